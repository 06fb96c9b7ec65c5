// The device codecs against bytes worked out by hand from the wire formats, the reply payload
// rules, ping signing, the result-code texts, the operation catalogue and the sweep's targets.

#include "deviceidentity.h"
#include "discovery.h"
#include "imgrmsg.h"
#include "tnpcodec.h"
#include "tnperrors.h"
#include "tnpoperations.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

Q_DECLARE_METATYPE(TnpCall)
Q_DECLARE_METATYPE(DiscoverInterface)

namespace {

// The id is twelve characters of text, not six bytes of hex, filled with NULs to the 16 bytes it
// takes on the wire. The expected hex strings below contain it, so a change here means changing
// them too.
const QByteArray kRequesterField = QByteArrayLiteral("9b1d4c7e2a58") + QByteArray(4, '\0');
const QByteArray kSampleField = QByteArrayLiteral("5f0e8b2c9d31") + QByteArray(4, '\0');
// Spelled out here and not taken from pingSigningPattern(), so that a change of the built-in
// pattern shows up as a failure in pingPatternSetting().
const QByteArray kDefaultPattern = QByteArray::fromHex("14f92dd63b2432e960107d5117f2dfac");

QByteArray zlibStream(const QByteArray &data)
{
    return qCompress(data, 9).mid(4); // drop Qt's length prefix
}

// One answer shared by goldenBytes_data() and imgrDecode(), so a changed value has to be changed
// in the expected bytes and in the decode checks as well. With flags at 3 both sharing bits that
// imgrDecode() looks for are set; the first word, 1700000000, is 6553f100 in the wire's hex.
imgr::ImgrMsg sampleAnswer()
{
    imgr::ImgrMsg m;
    m.type = 2;
    m.flags = 3;
    m.byte7 = 1;
    m.deviceId = "001122334455";
    m.ip = "192.168.11.126";
    m.name = "Living Room";
    m.model = "Model 7";
    m.numTuners = 4;
    m.subscription = 1;
    m.words = {1700000000, 0, 0, 0};
    return m;
}

// A null netmask leaves the entry without one, and a null broadcast gives it a null address, which
// stands for an interface that reports none.
QNetworkAddressEntry entry(const char *ip, const char *netmask, const char *broadcast)
{
    QNetworkAddressEntry e;
    // The address has to come first: setNetmask() drops a mask whose protocol is not that of the
    // address already set.
    e.setIp(QHostAddress(QString::fromLatin1(ip)));
    if (netmask)
        e.setNetmask(QHostAddress(QString::fromLatin1(netmask)));
    e.setBroadcast(broadcast ? QHostAddress(QString::fromLatin1(broadcast)) : QHostAddress());
    return e;
}

DiscoverInterface iface(const char *label, QList<QNetworkAddressEntry> entries, bool up = true,
                        bool running = true, bool loopback = false)
{
    DiscoverInterface d;
    d.label = QString::fromLatin1(label);
    d.up = up;
    d.running = running;
    d.loopback = loopback;
    d.entries = entries;
    return d;
}

} // namespace

// Each slot with a _data partner runs once for each row of its table, the others once. Of the
// slots here only pingPatternSetting() alters state shared by the process, the signing pattern,
// and it puts the default back at its end; pingMutation() and pingSigning() pass their pattern
// explicitly and so do not depend on it.
class TestDeviceCodecs : public QObject
{
    Q_OBJECT

private slots:
    void goldenBytes_data();
    void goldenBytes();
    void decodeHeaderAcceptsOnlyExactFrames_data();
    void decodeHeaderAcceptsOnlyExactFrames();
    void headerRoundTrip();
    void payloadRules_data();
    void payloadRules();
    void inflate();
    void fnv1a32KnownValues_data();
    void fnv1a32KnownValues();
    void pingMutation_data();
    void pingMutation();
    void pingSigning();
    void pingPatternSetting_data();
    void pingPatternSetting();
    void resultCodes_data();
    void resultCodes();
    void operationCatalogue_data();
    void operationCatalogue();
    void fileDownloadBoundsTheChunk();
    void positionSeconds_data();
    void positionSeconds();
    void imgrDecode();
    void fieldToString_data();
    void fieldToString();
    void broadcastTargets_data();
    void broadcastTargets();
};

// The rows hold finished bytes, since the encoders already run while the table is built. A header
// is 64 bytes: magic, 4 flag bytes, 16 bytes of id, sequence and API code of 2 bytes each, then p0
// to p8 of 4 bytes each, 4 + 4 + 16 + 2 + 2 + 36 = 64. Numbers go out with the high byte first.
void TestDeviceCodecs::goldenBytes_data()
{
    QTest::addColumn<QByteArray>("produced");
    QTest::addColumn<QByteArray>("expectedHex");

    const auto header = [](const TnpHeader &h) { return encodeHeader(h); };
    const auto call = [](const TnpCall &c) { return encodeHeader(c.header); };

    // Header builder and codec.
    QTest::newRow("api 1, p0 1, seq 1")
            << header(makeTnpHeader(1, kRequesterField, 1))
            << QByteArray(
                       "544e7270000010003962316434633765326135380000000000010001000000010000000000000000000000000000000000000000000000000000000000000000");
    QTest::newRow("12-byte id field is NUL-filled")
            << header(makeTnpHeader(1, "0123456789ab", 1))
            << QByteArray(
                       "544e7270000010003031323334353637383961620000000000010001000000010000000000000000000000000000000000000000000000000000000000000000");
    QTest::newRow("20-byte id field is cut at 16")
            << header(makeTnpHeader(1, "0123456789abcdefWXYZ", 1))
            << QByteArray(
                       "544e7270000010003031323334353637383961626364656600010001000000010000000000000000000000000000000000000000000000000000000000000000");

    // The operation catalogue with the requester id.
    QTest::newRow("DVR_LIST")
            << call(tnpDvrListCall(kRequesterField))
            << QByteArray(
                       "544e7270000010003962316434633765326135380000000000010001000000010000000000000000000000000000000000000000000000000000000000000000");
    // The play number goes in p0 and the instance in p2, with p1 left at 0. DVR_DELETE carries its
    // instance elsewhere, in p5, so the two are easy to mix up.
    QTest::newRow("DVR_START play 7 instance 3")
            << call(tnpDvrStartCall(kRequesterField, 7, 3))
            << QByteArray(
                       "544e7270000010003962316434633765326135380000000000010002000000070000000000000003000000000000000000000000000000000000000000000000");
    QTest::newRow("DVR_STOP play 7 at 1234 s")
            << call(tnpDvrStopCall(kRequesterField, 7, 1234))
            << QByteArray(
                       "544e727000001000396231643463376532613538000000000001000300000007000004d200000000000000000000000000000000000000000000000000000000");
    // The position is in whole seconds and travels in p1, as it does for DVR_STOP: 59 is 3b, and
    // 1234 above is 4d2.
    QTest::newRow("PLAY_POS play 7 at 59 s")
            << call(tnpPlayPosCall(kRequesterField, 7, 59))
            << QByteArray(
                       "544e7270000010003962316434633765326135380000000000010004000000070000003b00000000000000000000000000000000000000000000000000000000");
    QTest::newRow("DVR_DELETE delete play 42 instance 9")
            << call(tnpDvrDeleteCall(kRequesterField, 42, 9))
            << QByteArray(
                       "544e72700000100039623164346337653261353800000000000100050000002a0000000100000001000000000000000000000009000000000000000000000000");
    // Restoring uses the same API code 5 as deleting; only p1 and p2 tell them apart, 1 and 1 for
    // a delete against 5 and 0 for a restore.
    QTest::newRow("DVR_DELETE restore play 42 instance 9")
            << call(tnpDvrRestoreCall(kRequesterField, 42, 9))
            << QByteArray(
                       "544e72700000100039623164346337653261353800000000000100050000002a0000000500000000000000000000000000000009000000000000000000000000");
    QTest::newRow("FILE_DOWNLOAD header")
            << call(tnpFileDownloadCall(kRequesterField, "/rec/video1", 0))
            << QByteArray(
                       "544e7270000010003962316434633765326135380000000000010012000000000000000000000000000000000000000000000000000000000000000000000000");
    QTest::newRow("FILE_DOWNLOAD first request text")
            << tnpFileDownloadCall(kRequesterField, "/rec/video1", 0).payload
            << QByteArray(
                       "7b226c656e677468223a343139343330342c226f6666736574223a302c2270617468223a222f7265632f766964656f31227d");
    QTest::newRow("FILE_DOWNLOAD after a first chunk")
            << tnpFileDownloadCall(kRequesterField, "/rec/video1", 4194304).payload
            << QByteArray(
                       "7b226c656e677468223a343139343330342c226f6666736574223a343139343330342c2270617468223a222f7265632f766964656f31227d");

    // The discovery datagram.
    QTest::newRow("DISCOVER from Ombrel")
            << imgr::encodeMsg(
                       imgr::ImgrMsg(kRequesterField, "Ombrel", QStringLiteral("192.168.1.50")))
            << QByteArray(
                       "544e6f7600030001396231643463376532613538000000003139322e3136382e312e3530000000004f6d6272656c00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000");
    // The id has 20 characters and the name 19; both are cut to 16 bytes, which leaves the fields
    // without a closing NUL. fieldToString() has to cope with that when such a message is read.
    imgr::ImgrMsg longFields;
    longFields.type = 2;
    longFields.flags = 3;
    longFields.byte7 = 1;
    longFields.deviceId = "00112233445566778899";
    longFields.ip = "10.0.0.1";
    longFields.name = "ABCDEFGHIJKLMNOPQRS";
    longFields.model = "m";
    longFields.numTuners = 4;
    longFields.subscription = 1;
    QTest::newRow("answer with text fields cut at 16")
            << imgr::encodeMsg(longFields)
            << QByteArray(
                       "544e6f76000203013030313132323333343435353636373731302e302e302e3100000000000000004142434445464748494a4b4c4d4e4f506d0000000000000000000000000000000401000000000000000000000000000000000000");

    // The self-test's inputs.
    QTest::newRow("self-test ping")
            << header(makeTnpHeader(0, kSampleField, 0x11223344, 0x55667788, 0x99AABBCC, 0, 1))
            << QByteArray(
                       "544e7270000010003566306538623263396433310000000000010000112233445566778899aabbcc000000000000000000000000000000000000000000000000");
    QTest::newRow("self-test DVR_LIST seq 7")
            << header(makeTnpHeader(1, kSampleField, 1, 0, 0, 0, 7))
            << QByteArray(
                       "544e7270000010003566306538623263396433310000000000070001000000010000000000000000000000000000000000000000000000000000000000000000");
    QTest::newRow("self-test DVR_START seq 42")
            << header(makeTnpHeader(2, kSampleField, 7, 120, 1700000000, 0, 42))
            << QByteArray(
                       "544e72700000100035663065386232633964333100000000002a000200000007000000786553f100000000000000000000000000000000000000000000000000");
    // The arguments after the id fill p0, p1, p2 and p5 and then the sequence number; p3 and p4
    // are not among them. Here 1700000000 ends up in p5 as 6553f100, and 99 becomes the sequence
    // 63 in hex.
    QTest::newRow("self-test DVR_DELETE seq 99")
            << header(makeTnpHeader(5, kSampleField, 42, 1, 1, 1700000000, 99))
            << QByteArray(
                       "544e72700000100035663065386232633964333100000000006300050000002a000000010000000100000000000000006553f100000000000000000000000000");
    TnpHeader download = makeTnpHeader(18, kSampleField, 0, 0, 0, 0, 3);
    download.p3 = download.p4 = 34;
    QTest::newRow("self-test FILE_DOWNLOAD header")
            << header(download)
            << QByteArray(
                       "544e7270000010003566306538623263396433310000000000030012000000000000000000000000000000220000002200000000000000000000000000000000");
    QTest::newRow("self-test DISCOVER")
            << imgr::encodeMsg(imgr::ImgrMsg("5f0e8b2c9d31", "Python Test",
                                             QStringLiteral("192.168.11.50")))
            << QByteArray(
                       "544e6f7600030001356630653862326339643331000000003139322e3136382e31312e3530000000507974686f6e20546573740000000000000000000000000000000000000000000000000000000000000000000000000000000000");
    QTest::newRow("self-test answer")
            << imgr::encodeMsg(sampleAnswer())
            << QByteArray(
                       "544e6f7600020301303031313232333334343535000000003139322e3136382e31312e31323600004c6976696e6720526f6f6d00000000004d6f64656c2037000000000000000000040100006553f100000000000000000000000000");
}

void TestDeviceCodecs::goldenBytes()
{
    QFETCH(QByteArray, produced);
    QFETCH(QByteArray, expectedHex);
    QCOMPARE(produced.toHex(), expectedHex);
}

// What decides is the length, exactly 64 bytes, and the magic. A caller holding a header with
// payload behind it must cut the header off first, as the 65-byte row is refused;
// imgr::decodeMsg() differs and ignores a tail.
void TestDeviceCodecs::decodeHeaderAcceptsOnlyExactFrames_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("accepted");

    const QByteArray good = encodeHeader(makeTnpHeader(1, kRequesterField, 1));
    QByteArray odd = good;
    odd[4] = char(0xff); // flag bytes, sequence and API code are taken as they come
    odd[7] = char(0x7f);
    odd[24] = char(0xab);
    odd[27] = char(0xcd);
    QByteArray badMagic = good;
    badMagic[3] = 'q';

    QTest::newRow("64 bytes") << good << true;
    QTest::newRow("any flags, seq, api") << odd << true;
    QTest::newRow("63 bytes") << good.left(63) << false;
    QTest::newRow("65 bytes") << good + QByteArray(1, '\0') << false;
    QTest::newRow("wrong magic") << badMagic << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestDeviceCodecs::decodeHeaderAcceptsOnlyExactFrames()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, accepted);
    TnpHeader out;
    // A recognisable value in p8 shows whether a refused frame wrote to the result; 0 would not
    // do, since a header that had merely been reset would look the same.
    out.p8 = 0x5a5a5a5a;
    QCOMPARE(decodeHeader(bytes, out), accepted);
    if (!accepted)
        QCOMPARE(out.p8, 0x5a5a5a5au); // left untouched
}

// The nine p values differ from each other, so two fields swapped in only the encoder or only the
// decoder would show; a swap made in both is caught by goldenBytes(). Some have their top bit set,
// such as 0x80000000 and 0xffffffff, to catch a byte widened with its sign.
void TestDeviceCodecs::headerRoundTrip()
{
    TnpHeader h;
    h.flagBytes = {1, 2, 3, 4};
    h.deviceId = "abc"; // comes back as its 16 bytes on the wire
    h.seq = 0xfedc;
    h.api = 0x1234;
    h.p0 = 1;
    h.p1 = 0x80000000;
    h.p2 = 3;
    h.p3 = 4;
    h.p4 = 5;
    h.p5 = 0xdeadbeef;
    h.p6 = 7;
    h.p7 = 8;
    h.p8 = 0xffffffff;
    TnpHeader back;
    QVERIFY(decodeHeader(encodeHeader(h), back));
    QCOMPARE(back.flagBytes, h.flagBytes);
    QCOMPARE(back.deviceId, QByteArray("abc") + QByteArray(13, '\0'));
    QCOMPARE(back.seq, h.seq);
    QCOMPARE(back.api, h.api);
    const quint32 want[] = {h.p0, h.p1, h.p2, h.p3, h.p4, h.p5, h.p6, h.p7, h.p8};
    const quint32 got[] = {back.p0, back.p1, back.p2, back.p3, back.p4,
                           back.p5, back.p6, back.p7, back.p8};
    for (int i = 0; i < 9; ++i)
        QCOMPARE(got[i], want[i]);
}

// p4 is the number of payload bytes on the wire and p3 the length of the text with its NUL, after
// inflating if the payload is compressed. The text handed out is therefore cut to p3 - 1 bytes,
// while p3 of 0 means no cut at all. An oversized payload is an error; a damaged zlib stream is
// not, and yields an empty payload.
void TestDeviceCodecs::payloadRules_data()
{
    QTest::addColumn<quint32>("p3");
    QTest::addColumn<quint32>("p4");
    QTest::addColumn<bool>("compressed");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<quint32>("limit");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("error");

    const QByteArray json = QByteArray("{\"a\":1}") + '\0'; // 7 bytes of text and the NUL
    const QByteArray z = zlibStream(json);
    const quint32 zn = quint32(z.size());
    // 100000 equal bytes shrink to a small stream, so the sizes on the wire and in p3 pass and
    // only the inflated output breaks the limit of 1000.
    const QByteArray zeros = zlibStream(QByteArray(100000, '\0'));
    const quint32 big = 1000;

    QTest::newRow("p4 0: empty whatever p3 says")
            << 50u << 0u << false << QByteArray() << big << QByteArray() << QString();
    QTest::newRow("plain, cut before the NUL") << 6u << 6u << false << QByteArray("hello", 6) << big
                                               << QByteArray("hello") << QString();
    QTest::newRow("plain, p3 0: uncut") << 0u << 4u << false << QByteArray("abc", 4) << big
                                        << QByteArray("abc", 4) << QString();
    QTest::newRow("plain, p3 beyond the bytes: never lengthened")
            << 100u << 3u << false << QByteArray("abc") << big << QByteArray("abc") << QString();
    QTest::newRow("plain, p3 1: empty")
            << 1u << 3u << false << QByteArray("abc") << big << QByteArray() << QString();
    QTest::newRow("compressed, p3 8: the 7-byte text")
            << 8u << zn << true << z << big << QByteArray("{\"a\":1}") << QString();
    QTest::newRow("compressed, p3 smaller than inflated: cut")
            << 4u << zn << true << z << big << QByteArray("{\"a") << QString();
    QTest::newRow("compressed, p3 0: whole inflated")
            << 0u << zn << true << z << big << json << QString();
    QTest::newRow("compressed, not zlib: empty, no error")
            << 8u << 5u << true << QByteArray("hello") << big << QByteArray() << QString();
    // A zlib stream ends with a 4-byte checksum, so with 3 bytes gone the data itself is whole and
    // just the end is missing. It still counts as damaged. p4 is lowered too, to match the bytes
    // given.
    QTest::newRow("compressed, stream cut short: empty, no error")
            << 8u << zn - 3 << true << z.left(z.size() - 3) << big << QByteArray() << QString();
    QTest::newRow("plain, exactly the limit") << 10u << 10u << false << QByteArray("123456789", 10)
                                              << 10u << QByteArray("123456789") << QString();
    QTest::newRow("plain, p4 over the limit")
            << 11u << 11u << false << QByteArray(11, 'x') << 10u << QByteArray()
            << QStringLiteral("response payload too large (11 bytes, limit 10)");
    // The claim in p3 is enough for a refusal: the stream itself would inflate to only 8 bytes.
    QTest::newRow("compressed, p3 over the limit")
            << 100001u << zn << true << z << 1000u << QByteArray()
            << QStringLiteral("response payload too large (100001 bytes, limit 1000)");
    // The claim of 500 is within the limit, so this is caught while inflating and has a message of
    // its own.
    QTest::newRow("compressed, inflates beyond the limit")
            << 500u << quint32(zeros.size()) << true << zeros << 1000u << QByteArray()
            << QStringLiteral("inflated response payload too large (limit 1000 bytes)");
    QTest::newRow("compressed, inflates to exactly the limit")
            << 8u << zn << true << z << 8u << QByteArray("{\"a\":1}") << QString();
    // Compressed bytes may outnumber the limit a little, as zlib adds overhead to short data: for
    // 8 bytes it can need up to 8 + 13 = 21, and 100 is beyond that. The row above relies on this
    // allowance, its stream being longer than 8 bytes.
    QTest::newRow("compressed, wire bytes beyond zlib's growth")
            << 8u << 100u << true << QByteArray(100, 'x') << 8u << QByteArray()
            << QStringLiteral("response payload too large (100 bytes, limit 21)");
}

void TestDeviceCodecs::payloadRules()
{
    QFETCH(quint32, p3);
    QFETCH(quint32, p4);
    QFETCH(bool, compressed);
    QFETCH(QByteArray, bytes);
    QFETCH(quint32, limit);
    QFETCH(QByteArray, payload);
    QFETCH(QString, error);

    TnpHeader h;
    h.p3 = p3;
    h.p4 = p4;
    h.flagBytes[3] = compressed ? kTnpFlagCompressed : 0;
    // Starting from a non-empty value proves that an empty payload was written and not just left
    // alone.
    QByteArray got = "untouched";
    QString gotError;
    // The return value is false exactly when there is an error text, so a damaged stream, which
    // gives an empty payload, returns true.
    QCOMPARE(tnpUnpackPayload(h, bytes, limit, got, gotError), error.isEmpty());
    QCOMPARE(gotError, error);
    // What the payload holds after an error is left open, so callers must not rely on it.
    if (error.isEmpty())
        QCOMPARE(got, payload);
}

void TestDeviceCodecs::inflate()
{
    // The text is 22 bytes long, so below 22 is the right guess for the size, 1 is too small, and
    // 1 << 20 and 0xffffffff are too large.
    const QByteArray text = "{\"path\":\"/a/b\",\"n\":42}";
    const qsizetype limit = kTnpMaxReplyPayload;
    // The expected size only sizes the first buffer: a wrong guess still inflates the whole
    // stream, and a peer's claim of 4 GiB for a tiny stream is no error.
    QCOMPARE(inflatePayload(zlibStream(text), 22, limit), text);
    QCOMPARE(inflatePayload(zlibStream(text), 1, limit), text);
    QCOMPARE(inflatePayload(zlibStream(text), 1 << 20, limit), text);
    QCOMPARE(inflatePayload(zlibStream(text), 0xffffffffu, limit), text);
    QCOMPARE(inflatePayload(QByteArray("not zlib at all"), 15, limit), QByteArray());
    QCOMPARE(inflatePayload(QByteArray(), 0, limit), QByteArray());
    // Bytes after the end of the stream are ignored.
    QCOMPARE(inflatePayload(zlibStream(text) + "trailing", 22, limit), text);
    // Output beyond the limit is refused, however small the claim; output that grows past the
    // first buffer is whole.
    bool over = false;
    // The limit is 21 for a 22-byte text, so one byte too many is enough to lose the whole output,
    // not just the surplus.
    QCOMPARE(inflatePayload(zlibStream(text), 0xffffffffu, text.size() - 1, &over), QByteArray());
    QVERIFY(over);
    // Exactly 22 bytes are allowed. The flag is still true from the call before, so this also
    // shows that a call sets it back.
    QCOMPARE(inflatePayload(zlibStream(text), 0, text.size(), &over), text);
    QVERIFY(!over);
    const QByteArray large(3 * 1024 * 1024 + 17, 'x');
    QCOMPARE(inflatePayload(zlibStream(large), 8, limit, &over), large);
}

// Each step of FNV-1a XORs a byte into the hash and multiplies by 0x01000193. For the NUL row the
// XOR changes nothing, and 0x811c9dc5 * 0x01000193 modulo 2^32 is 0x050c5d1f; a hash that stopped
// at the NUL would give the offset basis instead.
void TestDeviceCodecs::fnv1a32KnownValues_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<quint32>("hash");
    QTest::newRow("empty: offset basis") << QByteArray() << 0x811c9dc5u;
    QTest::newRow("a") << QByteArray("a") << 0xe40c292cu;
    QTest::newRow("foobar") << QByteArray("foobar") << 0xbf9cf968u;
    QTest::newRow("NUL byte") << QByteArray(1, '\0') << 0x050c5d1fu;
}

void TestDeviceCodecs::fnv1a32KnownValues()
{
    QFETCH(QByteArray, bytes);
    QFETCH(quint32, hash);
    QCOMPARE(fnv1a32(bytes), hash);
}

// One row for each of the 64 bytes of a signed ping. The first 48 are covered by the signature,
// and of the last 16 the four at 53, 54, 57 and 58 carry the hash, so changing one of these 52
// bytes must break the check. The remaining 12 are random filler that does not affect the result.
void TestDeviceCodecs::pingMutation_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("stillVerifies");
    for (int i = 0; i < 64; ++i) {
        const bool randomByte = i >= 48 && i != 53 && i != 54 && i != 57 && i != 58;
        QTest::addRow("byte %d", i) << i << randomByte;
    }
}

void TestDeviceCodecs::pingMutation()
{
    QFETCH(int, index);
    QFETCH(bool, stillVerifies);
    QByteArray packet = encodeHeader(makeTnpHeader(0, kSampleField, 1, 2, 3));
    signPing(packet, kDefaultPattern);
    QVERIFY(verifyPing(packet, kDefaultPattern));
    // XOR with a non-zero value changes the byte whatever it was, which matters because the filler
    // is different on each run.
    packet[index] = char(packet.at(index) ^ 0x5a);
    QCOMPARE(verifyPing(packet, kDefaultPattern), stillVerifies);
}

void TestDeviceCodecs::pingSigning()
{
    const QByteArray unsignedPacket = encodeHeader(
            makeTnpHeader(0, kSampleField, 0x11223344, 0x55667788, 0x99AABBCC));
    QByteArray a = unsignedPacket;
    QByteArray b = unsignedPacket;
    signPing(a, kDefaultPattern);
    signPing(b, kDefaultPattern);
    // Signing overwrites the last 16 bytes, the place of p5 to p8, so a ping can carry values of
    // its own only in p0 to p4.
    QCOMPARE(a.left(48), unsignedPacket.left(48));
    QVERIFY(a.mid(48) != b.mid(48)); // fresh random bytes each time
    QCOMPARE(pingCarriedHash(a), pingCarriedHash(b));
    // The hash depends on the first 48 bytes and the pattern, not on the filler, so it is the same
    // for both packets and can be stated as a constant. Another id, sequence number or value in p0
    // to p4, or another pattern, would need a new constant.
    QCOMPARE(pingCarriedHash(a), 0x8e22d3fcu);

    // A packet that is not 64 bytes long is left as it is, and verifyPing() refuses such a length.
    QByteArray shortPacket = unsignedPacket.left(63);
    signPing(shortPacket, kDefaultPattern);
    QCOMPARE(shortPacket, unsignedPacket.left(63));
    QVERIFY(!verifyPing(a.left(63), kDefaultPattern));
    QVERIFY(!verifyPing(a + QByteArray(1, '\0'), kDefaultPattern));
    QVERIFY(!verifyPing(unsignedPacket, kDefaultPattern));

    // Signed with another pattern, the packet verifies only against that pattern.
    const QByteArray other = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    QByteArray c = unsignedPacket;
    signPing(c, other);
    QVERIFY(verifyPing(c, other));
    QVERIFY(!verifyPing(c, kDefaultPattern));
}

// Blanks at the ends are trimmed; after that exactly 32 hex digits must remain, and the rows that
// break this give an empty array.
void TestDeviceCodecs::pingPatternSetting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("parsed");
    const QByteArray digits = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    QTest::newRow("32 hex digits") << "00112233445566778899AABBCCDDEEFF" << digits;
    QTest::newRow("blanks around") << "  00112233445566778899aabbccddeeff\n" << digits;
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("too short") << "0011" << QByteArray();
    QTest::newRow("one digit too many") << "00112233445566778899aabbccddeeff0" << QByteArray();
    // This and the next row matter because QByteArray::fromHex() skips characters that are not hex
    // digits instead of failing, so a parser has to look at the characters itself.
    QTest::newRow("not hex") << "zz112233445566778899aabbccddeeff" << QByteArray();
    QTest::newRow("inner blank") << "0011223344556677 8899aabbccddeeff" << QByteArray();
}

void TestDeviceCodecs::pingPatternSetting()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, parsed);
    QCOMPARE(parsePingSigningPattern(text), parsed);

    // The pattern set is the one the one-argument forms sign and verify with; an unusable one
    // leaves the default.
    QCOMPARE(pingSigningPattern(), kDefaultPattern);
    setPingSigningPattern(parsed);
    const QByteArray used = parsed.isEmpty() ? kDefaultPattern : parsed;
    QCOMPARE(pingSigningPattern(), used);
    QByteArray packet = encodeHeader(makeTnpHeader(0, kSampleField));
    signPing(packet);
    QVERIFY(verifyPing(packet, used));
    QVERIFY(verifyPing(packet));
    setPingSigningPattern(QByteArray());
    QCOMPARE(pingSigningPattern(), kDefaultPattern);
}

// Codes without an entry get a name and message built around the number, as 7 and 25 show. The
// last row, 4294967295, makes sure that the number is printed unsigned and not as -1. Some
// numbers, such as 8 and 10, have no row, so the table does not fix what they give.
void TestDeviceCodecs::resultCodes_data()
{
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("0") << 0u << "SUCCESS"
                       << "TNP request completed successfully";
    QTest::newRow("1") << 1u << "FAIL"
                       << "Generic failure indication";
    QTest::newRow("2") << 2u << "BUSY"
                       << "Remote device is serving the maximum number of clients";
    QTest::newRow("3") << 3u << "BAD_API"
                       << "TNP_API_XXX value in message not recognized/supported";
    QTest::newRow("4") << 4u << "NOT_READY"
                       << "Remote device is loading the play database";
    QTest::newRow("5") << 5u << "NOT_FOUND"
                       << "Requested entry not found";
    QTest::newRow("6") << 6u << "NO_DATA"
                       << "Recording has no data";
    QTest::newRow("7 gap") << 7u << "UNKNOWN(7)"
                           << "Unexpected error from the device (code 7)";
    QTest::newRow("9") << 9u << "DATABASE_ERROR"
                       << "Database query failed";
    QTest::newRow("11") << 11u << "NOT_SHARED"
                        << "Requested drive is not shared";
    QTest::newRow("12") << 12u << "NETWORK_FAIL"
                        << "Network failure";
    QTest::newRow("13") << 13u << "BAD_PROTOCOL"
                        << "Unsupported protocol version";
    QTest::newRow("14") << 14u << "PACKET_ERROR"
                        << "TNP message contains errors";
    QTest::newRow("15") << 15u << "BAD_RESPONSE"
                        << "Response message doesn't match request";
    QTest::newRow("17") << 17u << "BAD_INSTANCE"
                        << "Request is based on stale data";
    QTest::newRow("18") << 18u << "NO_TUNER_AVAILABLE"
                        << "No free tuner is available to share";
    QTest::newRow("22") << 22u << "FILE_TOO_LARGE"
                        << "File is too large to transfer";
    QTest::newRow("23") << 23u << "FILE_CANCELLED"
                        << "File transfer is cancelled";
    QTest::newRow("24") << 24u << "RECORD_ACTIVE"
                        << "Recording is still active";
    QTest::newRow("25") << 25u << "UNKNOWN(25)"
                        << "Unexpected error from the device (code 25)";
    QTest::newRow("max") << 4294967295u << "UNKNOWN(4294967295)"
                         << "Unexpected error from the device (code 4294967295)";
}

void TestDeviceCodecs::resultCodes()
{
    QFETCH(quint32, code);
    QFETCH(QString, name);
    QFETCH(QString, message);
    QCOMPARE(tnpErrorName(code), name);
    QCOMPARE(tnpErrorMessage(code), message);
}

// What each operation builder fixes for the transport: the way to send, the time to wait and the
// largest reply to accept. PLAY_POS goes over UDP and waits 1 s, ordinary calls over TCP wait 5 s
// and a file chunk gets 30 s.
void TestDeviceCodecs::operationCatalogue_data()
{
    QTest::addColumn<TnpCall>("call");
    QTest::addColumn<int>("transport");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<quint32>("maxReply");

    const int tcp = int(TnpTransport::Tcp);
    QTest::newRow("ping") << tnpPingCall(kRequesterField) << int(TnpTransport::Ping) << 500
                          << kTnpMaxReplyPayload;
    QTest::newRow("DVR_LIST") << tnpDvrListCall(kRequesterField) << tcp << 5000
                              << kTnpMaxReplyPayload;
    QTest::newRow("DVR_START") << tnpDvrStartCall(kRequesterField, 1, 2) << tcp << 5000
                               << kTnpMaxReplyPayload;
    QTest::newRow("DVR_STOP") << tnpDvrStopCall(kRequesterField, 1, 2) << tcp << 5000
                              << kTnpMaxReplyPayload;
    // The last argument cuts the wait for a DVR_STOP from 5000 to 1500 ms, which bounds how long
    // it can hold up a shutdown.
    QTest::newRow("DVR_STOP at shutdown")
            << tnpDvrStopCall(kRequesterField, 1, 2, true) << tcp << 1500 << kTnpMaxReplyPayload;
    QTest::newRow("PLAY_POS") << tnpPlayPosCall(kRequesterField, 1, 2) << int(TnpTransport::Udp)
                              << 1000 << kTnpMaxReplyPayload;
    QTest::newRow("DVR_DELETE") << tnpDvrDeleteCall(kRequesterField, 1, 2) << tcp << 5000
                                << kTnpMaxReplyPayload;
    QTest::newRow("DVR_DELETE restore")
            << tnpDvrRestoreCall(kRequesterField, 1, 2) << tcp << 5000 << kTnpMaxReplyPayload;
    QTest::newRow("FILE_DOWNLOAD")
            << tnpFileDownloadCall(kRequesterField, "/r/f", 0) << tcp << 30000 << 4194305u;
}

void TestDeviceCodecs::operationCatalogue()
{
    QFETCH(TnpCall, call);
    QFETCH(int, transport);
    QFETCH(int, timeoutMs);
    QFETCH(quint32, maxReply);
    QCOMPARE(int(call.transport), transport);
    QCOMPARE(call.timeoutMs, timeoutMs);
    QCOMPARE(call.maxReplyPayload, maxReply);
    QCOMPARE(call.header.deviceId, kRequesterField);
    QCOMPARE(call.header.seq, quint16(1));
    // The third byte is 16 and the fourth, where the payload rules look for the compressed mark,
    // is 0. The parentheses keep the macro from taking the commas of the braces as its own.
    QCOMPARE(call.header.flagBytes, (std::array<quint8, 4>{0, 0, 16, 0}));
    QCOMPARE(call.header.p3, 0u); // the transport sets p3 and p4
    QCOMPARE(call.header.p4, 0u);
}

// A chunk length passed as the fourth argument takes the place of the default, and the accepted
// reply follows it: 1024 + 1 = 1025. The offset of 5000000000 is above 2^32 = 4294967296 and must
// reach the JSON text whole.
void TestDeviceCodecs::fileDownloadBoundsTheChunk()
{
    const TnpCall call = tnpFileDownloadCall(kRequesterField, "/r/f", 5000000000ull, 1024);
    QCOMPARE(call.maxReplyPayload, 1025u);
    const QJsonObject o = QJsonDocument::fromJson(call.payload).object();
    QCOMPARE(o.value("length").toInteger(), 1024);
    QCOMPARE(o.value("offset").toInteger(), 5000000000ll); // offsets beyond 32 bits
    QCOMPARE(o.value("path").toString(), QStringLiteral("/r/f"));

    // Fresh random words in every ping.
    const TnpHeader a = tnpPingCall(kRequesterField).header;
    const TnpHeader b = tnpPingCall(kRequesterField).header;
    QVERIFY(a.p0 != b.p0 || a.p1 != b.p1 || a.p2 != b.p2);
    QCOMPARE(a.api, quint16(0));
}

// Milliseconds become whole seconds, rounded down: 59900 gives 59, not 60. A negative position
// gives 0, as a wrap into the unsigned result would name a time near 2^32 seconds.
void TestDeviceCodecs::positionSeconds_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<quint32>("seconds");
    QTest::newRow("59.9 s") << qint64(59900) << 59u;
    QTest::newRow("0") << qint64(0) << 0u;
    QTest::newRow("negative") << qint64(-5) << 0u;
    QTest::newRow("999 ms") << qint64(999) << 0u;
    QTest::newRow("1 s") << qint64(1000) << 1u;
}

void TestDeviceCodecs::positionSeconds()
{
    QFETCH(qint64, ms);
    QFETCH(quint32, seconds);
    QCOMPARE(tnpPositionSeconds(ms), seconds);
}

void TestDeviceCodecs::imgrDecode()
{
    const QByteArray wire = imgr::encodeMsg(sampleAnswer());
    imgr::ImgrMsg m;
    // A message is 92 bytes, so 91 are one too few. m starts with type 0 and the sample has 2, so
    // the check of m.type below shows that neither refused input wrote to it.
    QVERIFY(!imgr::decodeMsg(wire.left(91), m));
    QByteArray badMagic = wire;
    badMagic[0] = 'X';
    QVERIFY(!imgr::decodeMsg(badMagic, m));
    QCOMPARE(m.type, quint8(0)); // untouched

    // A longer datagram decodes; its tail is ignored, and re-encoding gives its first 92 bytes.
    const QByteArray longer = wire + QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    QVERIFY(imgr::decodeMsg(longer, m));
    QVERIFY(m.flags & imgr::kFlagShareLibrary);
    QVERIFY(m.flags & imgr::kFlagShareTuner);
    QCOMPARE(m.numTuners, quint8(4));
    QCOMPARE(m.subscription, quint8(1));
    QCOMPARE(m.words[0], 1700000000u);
    // The id was set as 12 characters and comes back as the whole field with its NULs; to get
    // plain text from it, fieldToString() is needed. Encoding it again gives the same bytes, since
    // the padding is already there.
    QCOMPARE(m.deviceId.size(), 16);
    QCOMPARE(imgr::encodeMsg(m), wire);

    // A message nobody has filled in encodes to the 4-byte magic and 88 zero bytes, 92 in all, so
    // an unset field goes out as 0.
    const imgr::ImgrMsg zero;
    QCOMPARE(imgr::encodeMsg(zero), QByteArray("TNov") + QByteArray(88, '\0'));
}

// A field may fill its 16 bytes with no NUL or hold leftovers behind one, so the text ends at the
// first NUL or at the end of the field. Bytes are read as Latin-1: e9 is one letter here, whereas
// as UTF-8 it would be an incomplete sequence.
void TestDeviceCodecs::fieldToString_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("text");
    QTest::newRow("16 bytes without NUL") << QByteArray("ABCDEFGHIJKLMNOP") << "ABCDEFGHIJKLMNOP";
    QTest::newRow("starts with NUL") << QByteArray("\0abc", 4) << "";
    QTest::newRow("NUL-filled") << QByteArray("Den\0\0\0", 6) << "Den";
    QTest::newRow("stops at the first NUL") << QByteArray("ab\0cd", 5) << "ab";
    QTest::newRow("Latin-1") << QByteArray("Caf\xe9", 4) << QString::fromUtf8("Caf\u00e9");
}

void TestDeviceCodecs::fieldToString()
{
    QFETCH(QByteArray, field);
    QFETCH(QString, text);
    QCOMPARE(imgr::fieldToString(field), text);
}

// One target comes out per usable IPv4 entry, in the order given. An interface must be up, running
// and not loopback; a reported broadcast address is used as it is, and otherwise it is worked out
// from address and netmask.
void TestDeviceCodecs::broadcastTargets_data()
{
    QTest::addColumn<QList<DiscoverInterface>>("interfaces");
    QTest::addColumn<QStringList>("targets"); // "label|source|destination"

    QTest::newRow("broadcast reported") << QList<DiscoverInterface>{iface(
            "eth0", {entry("192.168.1.50", "255.255.255.0", "192.168.1.255")})}
                                        << QStringList{"eth0|192.168.1.50|192.168.1.255"};
    QTest::newRow("no broadcast: from the netmask")
            << QList<DiscoverInterface>{iface("wg0", {entry("10.0.5.7", "255.255.255.0", nullptr)})}
            << QStringList{"wg0|10.0.5.7|10.0.5.255"};
    // The mask ends inside the third number: 240 leaves 4 host bits there, so 37 keeps its 32 and
    // gains 15, which makes 47.
    QTest::newRow("no broadcast, /20 netmask") << QList<DiscoverInterface>{iface(
            "tun0", {entry("172.16.37.9", "255.255.240.0", nullptr)})}
                                               << QStringList{"tun0|172.16.37.9|172.16.47.255"};
    QTest::newRow("no broadcast, netmask 0: skipped")
            << QList<DiscoverInterface>{iface("ppp0", {entry("10.0.5.7", "0.0.0.0", nullptr)})}
            << QStringList{};
    QTest::newRow("no broadcast, no netmask: skipped")
            << QList<DiscoverInterface>{iface("ppp1", {entry("10.0.5.7", nullptr, nullptr)})}
            << QStringList{};
    QTest::newRow("loopback") << QList<DiscoverInterface>{iface(
            "lo", {entry("127.0.0.1", "255.0.0.0", "127.255.255.255")}, true, true, true)}
                              << QStringList{};
    QTest::newRow("down") << QList<DiscoverInterface>{iface(
            "eth1", {entry("10.1.0.2", "255.255.0.0", "10.1.255.255")}, false, false)}
                          << QStringList{};
    QTest::newRow("up, not running") << QList<DiscoverInterface>{iface(
            "eth2", {entry("10.2.0.2", "255.255.0.0", "10.2.255.255")}, true, false)}
                                     << QStringList{};
    // IPv6 has no broadcast, so its entries are passed over, without stopping at the first one:
    // the IPv4 entry between the two still yields a target.
    QTest::newRow("IPv6 entries skipped") << QList<DiscoverInterface>{iface(
            "eth0",
            {entry("fe80::1", "ffff:ffff:ffff:ffff::", nullptr),
             entry("192.168.1.50", "255.255.255.0", "192.168.1.255"),
             entry("2001:db8::5", "ffff:ffff:ffff:ffff::", nullptr)})}
                                          << QStringList{"eth0|192.168.1.50|192.168.1.255"};
    QTest::newRow("every entry, interfaces in order")
            << QList<DiscoverInterface>{iface("lo", {entry("127.0.0.1", "255.0.0.0", nullptr)},
                                              true, true, true),
                                        iface("Wi-Fi",
                                              {entry("192.168.1.50", "255.255.255.0", "192.168.1.255"),
                                               entry("192.168.7.3", "255.255.255.0", nullptr)}),
                                        iface("Ethernet 2",
                                              {entry("10.9.8.7", "255.0.0.0", "10.255.255.255")})}
            << QStringList{"Wi-Fi|192.168.1.50|192.168.1.255", "Wi-Fi|192.168.7.3|192.168.7.255",
                           "Ethernet 2|10.9.8.7|10.255.255.255"};
}

void TestDeviceCodecs::broadcastTargets()
{
    QFETCH(QList<DiscoverInterface>, interfaces);
    QFETCH(QStringList, targets);
    QStringList got;
    // The leading :: is needed because the slot has the same name as the function it tests. Each
    // target is joined into one string so that a failure shows all three parts.
    for (const DiscoverTarget &t : ::broadcastTargets(interfaces))
        got << t.label + '|' + t.sourceAddress + '|' + t.destination.toString();
    QCOMPARE(got, targets);
}

QTEST_GUILESS_MAIN(TestDeviceCodecs)
#include "tst_devicecodecs.moc"
