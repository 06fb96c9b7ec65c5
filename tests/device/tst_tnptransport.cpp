// The three transports against scripted peers on this test's loopback addresses.

#include "fakepeer.h"
#include "tnpcodec.h"
#include "tnpoperations.h"
#include "tnptransport.h"

#include <QElapsedTimer>
#include <QNetworkProxy>

#include <QTest>
#include <QThread>
#include <atomic>

namespace {

const QHostAddress kPeer(QStringLiteral("127.0.1.1"));
const QHostAddress kOther(QStringLiteral("127.0.1.2"));
const QString kPeerText = QStringLiteral("127.0.1.1");
const QString kNobody = QStringLiteral("127.0.1.3");
constexpr quint16 kPort = 31065;
// Twelve characters padded with NULs to 16 bytes.
const QByteArray kIdField = QByteArrayLiteral("9b1d4c7e2a58") + QByteArray(4, '\0');

// For a reply with a payload, p4 is the number of bytes on the wire and p3 the number after
// unpacking; they are equal when nothing is compressed. A flag3 of 2 marks a zlib payload.
QByteArray replyHeader(quint32 p0, quint32 p3 = 0, quint32 p4 = 0, quint8 flag3 = 0)
{
    TnpHeader h = makeTnpHeader(1, "a1b2c3d4e5f6", p0);
    h.p3 = p3;
    h.p4 = p4;
    h.flagBytes[3] = flag3;
    return encodeHeader(h);
}

QByteArray zlibStream(const QByteArray &data)
{
    // qCompress puts a 4-byte length before the zlib stream; the wire format carries the stream
    // alone.
    return qCompress(data, 9).mid(4);
}

using TcpScript = FakeTcpPeer::Script;
using UdpScript = FakeUdpPeer::Script;

// Keeps a script running until the client hangs up, so that the client's result comes from the
// bytes sent and not from an early close. The 10 seconds only bound a client that never closes.
void waitForClose(QTcpSocket &s)
{
    s.waitForDisconnected(10000);
}

// The reply header, then `chunks` pieces of `piece` payload bytes `gapMs` apart, as a slow link
// delivers them; stops early once the client has hung up.
void drip(QTcpSocket &s, quint32 announced, int piece, int chunks, int gapMs)
{
    readTnpRequest(s);
    sendAndWait(s, replyHeader(0, announced, announced));
    for (int i = 0; i < chunks && s.state() == QAbstractSocket::ConnectedState; ++i) {
        QThread::msleep(gapMs);
        QByteArray bytes(piece, 'd');
        if (i == chunks - 1)
            bytes.back() = '\0';
        sendAndWait(s, bytes);
    }
    waitForClose(s);
}

// One scripted conversation and what tnpRequest must return for it. An empty error means success;
// limit is the largest payload, in wire bytes, that the caller accepts.
struct TcpCase
{
    const char *name;
    TcpScript script;
    quint32 limit;
    const char *error;
    QByteArray payload;
};

const QList<TcpCase> &tcpCases()
{
    static const QByteArray json = QByteArray("{\"a\":1}") + '\0';
    static const QList<TcpCase> cases = {
            {"silent peer",
             [](QTcpSocket &s) { waitForClose(s); },
             kTnpMaxReplyPayload,
             "no response header (timeout/closed)",
             {}},
            {"40 bytes then close",
             [](QTcpSocket &s) {
                 readTnpRequest(s);
                 sendAndWait(s, replyHeader(0).left(40));
             },
             kTnpMaxReplyPayload,
             "no response header (timeout/closed)",
             {}},
            {"bad magic",
             [](QTcpSocket &s) {
                 readTnpRequest(s);
                 sendAndWait(s, "XXXX" + replyHeader(0).mid(4));
                 waitForClose(s);
             },
             kTnpMaxReplyPayload,
             "bad response header (magic/size)",
             {}},
            {"p4 100 with 60 bytes then close",
             [](QTcpSocket &s) {
                 readTnpRequest(s);
                 sendAndWait(s, replyHeader(0, 100, 100) + QByteArray(60, 'x'));
             },
             kTnpMaxReplyPayload,
             "truncated response payload",
             {}},
            {"compressed 7-byte text",
             [](QTcpSocket &s) {
                 readTnpRequest(s);
                 const QByteArray z = zlibStream(json);
                 sendAndWait(s, replyHeader(0, 8, quint32(z.size()), 2) + z);
                 waitForClose(s);
             },
             kTnpMaxReplyPayload, "", QByteArray("{\"a\":1}")},
            {"plain payload cut before its NUL, result code not judged",
             [](QTcpSocket &s) {
                 readTnpRequest(s);
                 sendAndWait(s, replyHeader(17, 6, 6) + QByteArray("hello", 6));
                 waitForClose(s);
             },
             kTnpMaxReplyPayload, "", QByteArray("hello")},
            {"payload over the operation's bound",
             [](QTcpSocket &s) {
                 readTnpRequest(s);
                 sendAndWait(s, replyHeader(0, 100, 100) + QByteArray(100, 'x'));
                 waitForClose(s);
             },
             17,
             "response payload too large (100 bytes, limit 17)",
             {}},
            // The time-out (800 ms) bounds the header and each silence in the payload, not the whole.
            {"payload arriving steadily for longer than the time-out",
             [](QTcpSocket &s) { drip(s, 1200, 100, 12, 100); }, kTnpMaxReplyPayload, "",
             QByteArray(1199, 'd')},
            {"payload stalling for longer than the time-out",
             [](QTcpSocket &s) {
                 readTnpRequest(s);
                 sendAndWait(s, replyHeader(0, 1000, 1000) + QByteArray(100, 'd'));
                 QThread::msleep(1500);
                 if (s.state() == QAbstractSocket::ConnectedState)
                     sendAndWait(s, QByteArray(900, 'd'));
                 waitForClose(s);
             },
             kTnpMaxReplyPayload,
             "response payload stalled (100 of 1000 bytes, nothing for 800 ms)",
             {}},
            {"payload announced larger than sent, connection kept open",
             [](QTcpSocket &s) {
                 readTnpRequest(s);
                 sendAndWait(s, replyHeader(0, 1000, 1000) + QByteArray(400, 'd'));
                 waitForClose(s);
             },
             kTnpMaxReplyPayload,
             "response payload stalled (400 of 1000 bytes, nothing for 800 ms)",
             {}},
            // Twice the time-out plus 2000 bytes at 64 kB/s: 1630 ms; the drip needs 3 s.
            {"payload arriving steadily but slower than the floor rate",
             [](QTcpSocket &s) { drip(s, 2000, 100, 20, 150); },
             kTnpMaxReplyPayload,
             "response payload too slow (2000 bytes not read within 1630 ms)",
             {}},
    };
    return cases;
}

// One scripted answer, used for both the plain UDP and the ping transport. p0 is the value
// expected in the returned header and stays 0 on failure, so a rejected datagram must not leak
// into the reply.
struct UdpCase
{
    const char *name;
    UdpScript script;
    const char *error; // "", "bad" or "timeout": the transport's text for it
    quint32 p0;
};

void answer(QUdpSocket &s, const QNetworkDatagram &request, const QByteArray &bytes)
{
    s.writeDatagram(bytes, request.senderAddress(), quint16(request.senderPort()));
}

// Sends a well-formed reply from the wrong address, so the sender is the only reason to ignore it.
void answerFromOther(const QNetworkDatagram &request, const QByteArray &bytes)
{
    QUdpSocket other;
    if (other.bind(kOther, 0))
        other.writeDatagram(bytes, request.senderAddress(), quint16(request.senderPort()));
}

const QList<UdpCase> &udpCases()
{
    static const QList<UdpCase> cases = {
            {"70-byte reply",
             [](QUdpSocket &s, const QNetworkDatagram &r) {
                 answer(s, r, replyHeader(7) + "extra!");
             },
             "", 7},
            {"63-byte reply",
             [](QUdpSocket &s, const QNetworkDatagram &r) { answer(s, r, replyHeader(7).left(63)); },
             "bad", 0},
            {"bad magic",
             [](QUdpSocket &s, const QNetworkDatagram &r) {
                 answer(s, r, "XXXX" + replyHeader(7).mid(4));
             },
             "bad", 0},
            {"other seq and api",
             [](QUdpSocket &s, const QNetworkDatagram &r) {
                 TnpHeader h = makeTnpHeader(77, "x", 9, 0, 0, 0, 999);
                 answer(s, r, encodeHeader(h));
             },
             "", 9},
            {"only another address answers",
             [](QUdpSocket &, const QNetworkDatagram &r) { answerFromOther(r, replyHeader(5)); },
             "timeout", 0},
            {"another address first, then the host",
             [](QUdpSocket &s, const QNetworkDatagram &r) {
                 answerFromOther(r, replyHeader(5));
                 QThread::msleep(50);
                 answer(s, r, replyHeader(6));
             },
             "", 6},
            {"silent peer", [](QUdpSocket &, const QNetworkDatagram &) {}, "timeout", 0},
    };
    return cases;
}

} // namespace

class TestTnpTransport : public QObject
{
    Q_OBJECT

private slots:
    void tcp_data();
    void tcp();
    void tcpAborted();
    void tcpConnectRefused_data();
    void tcpConnectRefused();
    void tcpRequestOnTheWire();
    void tcpSendTimesOut_data();
    void tcpSendTimesOut();
    void fileDownloadChunkBound_data();
    void fileDownloadChunkBound();
    void udp_data();
    void udp();
    void pingSignature_data();
    void pingSignature();
    void hostNameOverUdp_data();
    void hostNameOverUdp();
    void applicationProxyNotUsed();
};

void TestTnpTransport::tcp_data()
{
    // Rows carry an index because a script cannot pass through the data table without being
    // registered as a meta type.
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("abortable"); // with an abort check that never answers true
    for (int i = 0; i < tcpCases().size(); ++i) {
        QTest::newRow(tcpCases().at(i).name) << i << false;
        QTest::addRow("%s, abortable", tcpCases().at(i).name) << i << true;
    }
}

void TestTnpTransport::tcp()
{
    QFETCH(int, index);
    QFETCH(bool, abortable);
    const TcpCase &c = tcpCases().at(index);
    const int timeoutMs = 800;
    TnpReply reply;
    QElapsedTimer timer;
    {
        FakeTcpPeer peer(kPeer, kPort, c.script);
        QVERIFY(peer.ready());
        timer.start();
        const TnpHeader header = tnpDvrListCall(kIdField).header;
        reply = abortable
                ? tnpRequest(kPeerText, kPort, header, {}, timeoutMs, c.limit, [] { return false; })
                : tnpRequest(kPeerText, kPort, header, {}, timeoutMs, c.limit);
    }
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(reply.error, QString::fromLatin1(c.error));
    QCOMPARE(reply.payload, c.payload);
    if (QByteArray(c.name) == "silent peer")
        QVERIFY2(elapsed >= timeoutMs - 20, "gave up before the time-out");
    if (QByteArray(c.name) == "40 bytes then close")
        QVERIFY2(elapsed < timeoutMs, "waited for the time-out on a closed connection");
    if (QByteArray(c.name).startsWith("p4 100")) // the header read before the failure stays
        QCOMPARE(reply.header.p4, 100u);
}

void TestTnpTransport::tcpAborted()
{
    // The peer reads the request and says nothing; the caller gives up long before the time-out.
    std::atomic<bool> asked{false};
    TnpReply reply;
    {
        // The flag is atomic because the peer sets it while the caller's abort check polls it. It
        // is set only after the request has been read, so the abort strikes during the wait for a
        // reply. With a ten-minute time-out, nothing else could end that wait soon.
        FakeTcpPeer peer(kPeer, kPort, [&asked](QTcpSocket &s) {
            readTnpRequest(s);
            asked = true;
            waitForClose(s);
        });
        QVERIFY(peer.ready());
        reply = tnpRequest(kPeerText, kPort, tnpDvrListCall(kIdField).header, {}, 600000,
                           kTnpMaxReplyPayload, [&asked] { return asked.load(); });
    }
    QCOMPARE(reply.error, QString::fromLatin1(kTnpAbortedText));
    QCOMPARE(reply.payload, QByteArray());
}

void TestTnpTransport::tcpConnectRefused_data()
{
    QTest::addColumn<bool>("abortable");
    QTest::newRow("plain") << false;
    QTest::newRow("abortable") << true;
}

void TestTnpTransport::tcpConnectRefused()
{
    QFETCH(bool, abortable);
    const TnpHeader header = tnpDvrListCall(kIdField).header;
    const TnpReply reply = abortable
            ? tnpRequest(kNobody, kPort, header, {}, 500, kTnpMaxReplyPayload, [] { return false; })
            : tnpRequest(kNobody, kPort, header, {}, 500);
    QCOMPARE(reply.error, QStringLiteral("connect to 127.0.1.3:31065 failed: Connection refused"));
    QCOMPARE(reply.header.p0, 0u);
    QCOMPARE(reply.header.seq, quint16(1));
}

void TestTnpTransport::tcpRequestOnTheWire()
{
    QByteArray received;
    const QByteArray json(33, 'j');
    TnpReply reply;
    {
        FakeTcpPeer peer(kPeer, kPort, [&received](QTcpSocket &s) {
            received = readTnpRequest(s);
            // A bare header with p3 and p4 at 0 is a complete reply, so the request ends without
            // an error.
            sendAndWait(s, replyHeader(0));
            waitForClose(s);
        });
        QVERIFY(peer.ready());
        TnpCall call = tnpFileDownloadCall(kIdField, "/x", 0);
        // Replaces the call's own payload by one of known size. The transport adds a NUL: 33 bytes
        // become 34 on the wire, both length fields count it, and it sits at index 64 + 33 = 97.
        call.payload = json;
        reply = tnpSend(kPeerText, call, kPort);
    }
    QCOMPARE(reply.error, QString());
    QCOMPARE(received.size(), 64 + 34);
    TnpHeader h;
    QVERIFY(decodeHeader(received.left(64), h));
    QCOMPARE(h.p3, 34u);
    QCOMPARE(h.p4, 34u);
    QCOMPARE(h.api, kTnpApiFileDownload);
    QCOMPARE(received.mid(64, 33), json);
    QCOMPARE(received.at(97), '\0');
}

void TestTnpTransport::tcpSendTimesOut_data()
{
    QTest::addColumn<bool>("abortable");
    QTest::newRow("plain") << false;
    QTest::newRow("abortable") << true;
}

void TestTnpTransport::tcpSendTimesOut()
{
    QFETCH(bool, abortable);
    // A peer that never reads: a request far larger than the socket buffers cannot be written.
    TnpReply reply;
    {
        // The sleep outlasts the 300 ms time-out, so the connection is still open, but unread,
        // when the client gives up.
        FakeTcpPeer peer(kPeer, kPort, [](QTcpSocket &) { QThread::msleep(1000); });
        QVERIFY(peer.ready());
        // 64 MiB cannot fit in the socket buffers, so the write stalls. A default-constructed
        // TnpAbortCheck stands for no abort check.
        reply = tnpRequest(kPeerText, kPort, makeTnpHeader(18, kIdField),
                           QByteArray(64 * 1024 * 1024, 'x'), 300, kTnpMaxReplyPayload,
                           abortable ? TnpAbortCheck([] { return false; }) : TnpAbortCheck());
    }
    QCOMPARE(reply.error, QStringLiteral("send timed out"));
}

void TestTnpTransport::fileDownloadChunkBound_data()
{
    QTest::addColumn<quint32>("wireBytes");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("payloadSize");
    QTest::newRow("the length asked for and its NUL") << 17u << QString() << 16;
    QTest::newRow("one byte more")
            << 18u << QStringLiteral("response payload too large (18 bytes, limit 17)") << 0;
}

void TestTnpTransport::fileDownloadChunkBound()
{
    QFETCH(quint32, wireBytes);
    QFETCH(QString, error);
    QFETCH(int, payloadSize);
    TnpReply reply;
    {
        FakeTcpPeer peer(kPeer, kPort, [wireBytes](QTcpSocket &s) {
            readTnpRequest(s);
            // Even the last byte is a 'd', so the 16 bytes expected from 17 show that the final
            // byte is dropped by position, not because it is a NUL.
            sendAndWait(s, replyHeader(0, wireBytes, wireBytes) + QByteArray(int(wireBytes), 'd'));
            waitForClose(s);
        });
        QVERIFY(peer.ready());
        reply = tnpSend(kPeerText, tnpFileDownloadCall(kIdField, "/r/f", 0, 16), kPort);
    }
    QCOMPARE(reply.error, error);
    QCOMPARE(reply.payload.size(), payloadSize);
}

void TestTnpTransport::udp_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("ping");
    for (int i = 0; i < udpCases().size(); ++i) {
        QTest::addRow("udp: %s", udpCases().at(i).name) << i << false;
        QTest::addRow("ping: %s", udpCases().at(i).name) << i << true;
    }
}

void TestTnpTransport::udp()
{
    QFETCH(int, index);
    QFETCH(bool, ping);
    const UdpCase &c = udpCases().at(index);
    const int timeoutMs = 300;
    QByteArray request;
    TnpReply reply;
    {
        FakeUdpPeer peer(kPeer, kPort, [&c, &request](QUdpSocket &s, const QNetworkDatagram &r) {
            request = r.data();
            c.script(s, r);
        });
        QVERIFY(peer.ready());
        // tnpSend picks the transport from the call, so the same script meets either the ping or
        // the plain UDP code.
        TnpCall call = ping ? tnpPingCall(kIdField) : tnpPlayPosCall(kIdField, 3, 59);
        call.timeoutMs = timeoutMs;
        reply = tnpSend(kPeerText, call, kPort);
    }
    QString error = QString::fromLatin1(c.error);
    // The two transports fail under the same conditions but word the error differently; the 300ms
    // in the text is the call's own time-out.
    if (error == QLatin1String("bad"))
        error = ping ? QStringLiteral("bad ping response") : QStringLiteral("bad udp response");
    else if (error == QLatin1String("timeout"))
        error = ping ? QStringLiteral("ping timed out after 300ms")
                     : QStringLiteral("udp request timed out after 300ms");
    QCOMPARE(reply.error, error);
    QCOMPARE(reply.header.p0, c.p0);
    QCOMPARE(reply.payload, QByteArray());

    // What went out: the bare header, signed for a ping.
    QCOMPARE(request.size(), 64);
    TnpHeader sent;
    QVERIFY(decodeHeader(request, sent));
    QCOMPARE(sent.api, ping ? kTnpApiPing : kTnpApiPlayPos);
    // Must hold in both directions: a ping verifies with the default pattern, and a plain UDP
    // request must not.
    QCOMPARE(verifyPing(request, defaultPingSigningPattern()), ping);
}

void TestTnpTransport::pingSignature_data()
{
    QTest::addColumn<bool>("echo");
    QTest::newRow("reply signed like the request") << true;
    QTest::newRow("reply without a valid signature") << false;
}

// A missing or wrong signature is reported in signatureOk and is not an error. The echoed request
// verifies only because tnpPing signed the header before sending it.
void TestTnpTransport::pingSignature()
{
    QFETCH(bool, echo);
    TnpReply reply;
    {
        FakeUdpPeer peer(kPeer, kPort, [echo](QUdpSocket &s, const QNetworkDatagram &r) {
            answer(s, r, echo ? r.data() : replyHeader(0));
        });
        QVERIFY(peer.ready());
        reply = tnpPing(kPeerText, kPort, tnpPingCall(kIdField).header, 500);
    }
    QCOMPARE(reply.error, QString());
    QCOMPARE(reply.signatureOk, echo);
}

void TestTnpTransport::hostNameOverUdp_data()
{
    QTest::addColumn<bool>("ping");
    QTest::newRow("udp") << false;
    QTest::newRow("ping") << true;
}

void TestTnpTransport::hostNameOverUdp()
{
    QFETCH(bool, ping);
    const TnpHeader h = makeTnpHeader(ping ? 0 : 4, kIdField);
    const TnpReply reply = ping ? tnpPing("localhost", kPort, h, 200)
                                : tnpUdpRequest("localhost", kPort, h, 200);
    QCOMPARE(reply.error,
             ping ? QStringLiteral("ping send failed: Host not found")
                  : QStringLiteral("udp send failed: Host not found"));
}

// Devices are on the local network: a proxy the application sets (or the system's settings name)
// never carries their traffic. Qt leaves connections to a loopback address alone by itself, but
// not a datagram socket that binds as it first sends; requests over TCP and the discovery sweep
// are checked on a local network of their own in the sweep's test.
void TestTnpTransport::applicationProxyNotUsed()
{
    // The stand-in device opens its socket before the proxy is set.
    FakeUdpPeer peer(kPeer, kPort,
                     [](QUdpSocket &s, const QNetworkDatagram &r) { answer(s, r, replyHeader(0)); });
    QVERIFY(peer.ready());
    // The stand-in proxy accepts and never answers: a ping sent through it fails, and shows.
    QTcpServer proxy;
    QVERIFY(proxy.listen(QHostAddress(QStringLiteral("127.0.1.4")), 0));
    const QNetworkProxy before = QNetworkProxy::applicationProxy();
    QNetworkProxy::setApplicationProxy(QNetworkProxy(
            QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.1.4"), proxy.serverPort()));
    struct Restore
    {
        QNetworkProxy proxy;
        ~Restore() { QNetworkProxy::setApplicationProxy(proxy); }
    } restore{before};

    TnpCall call = tnpPingCall(kIdField);
    call.timeoutMs = 800;
    const TnpReply reply = tnpSend(kPeerText, call, kPort);
    QCOMPARE(reply.error, QString());
    QVERIFY(!proxy.waitForNewConnection(0));
}

QTEST_GUILESS_MAIN(TestTnpTransport)
#include "tst_tnptransport.moc"
