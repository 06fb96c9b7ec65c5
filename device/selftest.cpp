#include "selftest.h"
#include "selftest_p.h"

#include "imgrmsg.h"

#include <QString>

#include <cstdio>

namespace {

const QByteArray kSampleId = QByteArrayLiteral("5f0e8b2c9d31");

// Pads the 12-character id to the full 16 bytes, because decodeHeader returns the whole field and
// the round trip compares the ids byte for byte.
QByteArray sampleIdField()
{
    return kSampleId + QByteArray(4, '\0');
}

// Worked out once from the wire formats, with the built-in ping signing pattern.
constexpr char kPingHex[] =
        "544e7270000010003566306538623263396433310000000000010000112233445566778899aabbcc0000000000"
        "00000000000000000000000000000000000000";
constexpr char kDvrListHex[] =
        "544e7270000010003566306538623263396433310000000000070001000000010000000000000000000000000000"
        "000000000000000000000000000000000000";
constexpr char kDvrStartHex[] =
        "544e72700000100035663065386232633964333100000000002a000200000007000000786553f10000000000"
        "0000000000000000000000000000000000000000";
constexpr char kDvrDeleteHex[] =
        "544e72700000100035663065386232633964333100000000006300050000002a000000010000000100000000"
        "000000006553f100000000000000000000000000";
constexpr char kFileDownloadHex[] =
        "544e72700000100035663065386232633964333100000000000300120000000000000000000000000000002200"
        "00002200000000000000000000000000000000";
constexpr quint32 kPingHash = 0x8e22d3fc;
constexpr char kDiscoverHex[] =
        "544e6f7600030001356630653862326339643331000000003139322e3136382e31312e3530000000507974686f"
        "6e205465737400000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "00";
constexpr char kResponseHex[] =
        "544e6f7600020301303031313232333334343535000000003139322e3136382e31312e31323600004c6976696e"
        "6720526f6f6d00000000004d6f64656c2037000000000000000000040100006553f1000000000000000000000000"
        "00";

class Run
{
public:
    explicit Run(QTextStream &out)
        : m_out(out)
    { }

    // Comparing hex text catches a wrong length as well as wrong bytes. toHex gives lower-case
    // digits, so the expected constants must be lower case too.
    void bytes(const char *name, const QByteArray &got, const char *want)
    {
        const QString gotHex = QString::fromLatin1(got.toHex());
        const QString wantHex = QString::fromLatin1(want);
        if (gotHex == wantHex) {
            ok(name);
            return;
        }
        fail(name);
        m_out << "    got:  " << gotHex << '\n' << "    want: " << wantHex << '\n';
    }

    void check(const char *name, bool passed)
    {
        if (passed)
            ok(name);
        else
            fail(name);
    }

    void ok(const char *name) { m_out << "  OK   " << name << '\n'; }
    void fail(const char *name)
    {
        m_out << "  FAIL " << name << '\n';
        ++m_failures;
    }
    // For a check that has already written its own FAIL line; fail() would print a second one.
    void countFailure() { ++m_failures; }

    int failures() const { return m_failures; }
    QTextStream &out() { return m_out; }

private:
    QTextStream &m_out;
    int m_failures = 0;
};

QString hex32(quint32 v)
{
    return QString::number(v, 16);
}

} // namespace

int runSelfTest(const SelfTestCodec &codec, QTextStream &out)
{
    out << "TNP/TNov protocol self-test" << '\n';
    Run run(out);
    const QByteArray id = sampleIdField();

    const TnpHeader ping = makeTnpHeader(0, id, 0x11223344, 0x55667788, 0x99AABBCC, 0, 1);
    run.bytes("tnp_ping", codec.encode(ping), kPingHex);
    run.bytes("tnp_dvr_list_play", codec.encode(makeTnpHeader(1, id, 1, 0, 0, 0, 7)), kDvrListHex);
    run.bytes("tnp_dvr_start", codec.encode(makeTnpHeader(2, id, 7, 120, 1700000000, 0, 42)),
              kDvrStartHex);
    run.bytes("tnp_dvr_delete", codec.encode(makeTnpHeader(5, id, 42, 1, 1, 1700000000, 99)),
              kDvrDeleteHex);
    TnpHeader download = makeTnpHeader(18, id, 0, 0, 0, 0, 3);
    download.p3 = 34;
    download.p4 = 34;
    run.bytes("tnp_file_download_header", codec.encode(download), kFileDownloadHex);

    const TnpHeader sent = makeTnpHeader(2, id, 7, 120, 1700000000, 0xDEADBEEF, 42);
    TnpHeader back;
    const bool decoded = codec.decode(codec.encode(sent), back);
    run.check("tnp_unpack_ok", decoded);
    run.check("tnp_roundtrip",
              decoded && back.seq == sent.seq && back.api == sent.api && back.p0 == sent.p0
                      && back.p1 == sent.p1 && back.p2 == sent.p2 && back.deviceId == sent.deviceId);
    run.check("tnp_roundtrip_tail",
              decoded && back.p5 == sent.p5 && back.p6 == sent.p6 && back.p7 == sent.p7
                      && back.p8 == sent.p8);

    QByteArray signedPing = codec.encode(ping);
    signPing(signedPing, defaultPingSigningPattern());
    run.check("ping_sign_verify", verifyPing(signedPing, defaultPingSigningPattern()));
    const quint32 carried = pingCarriedHash(signedPing);
    if (carried == kPingHash) {
        run.ok("ping_expected_hash");
    } else {
        out << "  FAIL ping_expected_hash got=" << hex32(carried) << " want=" << hex32(kPingHash)
            << '\n';
        run.countFailure();
    }

    const QByteArray json = QByteArrayLiteral("{\"path\":\"/a/b\",\"n\":42}");
    run.check("inflate_roundtrip",
              inflatePayload(qCompress(json, 9).mid(4), quint32(json.size()), json.size()) == json);

    run.bytes("imgr_discover",
              imgr::encodeMsg(imgr::ImgrMsg(kSampleId, QByteArrayLiteral("Python Test"),
                                            QStringLiteral("192.168.11.50"))),
              kDiscoverHex);

    imgr::ImgrMsg answer;
    answer.byte4 = 0;
    answer.type = 2;
    answer.flags = 3;
    answer.byte7 = 1;
    answer.deviceId = QByteArrayLiteral("001122334455");
    answer.ip = QByteArrayLiteral("192.168.11.126");
    answer.name = QByteArrayLiteral("Living Room");
    answer.model = QByteArrayLiteral("Model 7");
    answer.numTuners = 4;
    answer.subscription = 1;
    answer.words = {1700000000, 0, 0, 0};
    const QByteArray answerBytes = imgr::encodeMsg(answer);
    run.bytes("imgr_response", answerBytes, kResponseHex);

    imgr::ImgrMsg unpacked;
    const bool unpackedOk = imgr::decodeMsg(answerBytes, unpacked)
            && imgr::fieldToString(unpacked.name) == QLatin1String("Living Room")
            && imgr::fieldToString(unpacked.ip) == QLatin1String("192.168.11.126")
            && unpacked.numTuners == 4 && (unpacked.flags & 0x03) == 0x03
            && unpacked.words[0] == 1700000000;
    run.check("imgr_unpack", unpackedOk);

    out << '\n';
    if (run.failures() == 0)
        out << "ALL PASS" << '\n';
    else
        out << QStringLiteral("%1 FAILURE(S)").arg(run.failures()) << '\n';
    out.flush();
    return run.failures();
}

int runSelfTest()
{
    QTextStream out(stdout);
    const int failures = runSelfTest(SelfTestCodec(), out);
    out.flush();
    // The text stream hands its text to stdout, which has a buffer of its own, so this flush must
    // come after the stream's.
    std::fflush(stdout);
    return failures;
}
