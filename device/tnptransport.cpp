#include "tnptransport.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

namespace {

// How long one wait lasts before a caller's abort check is asked again.
constexpr int kAbortSliceMs = 50;

// Runs wait(ms) until it succeeds, the deadline passes or the socket leaves the states in which
// waiting can still succeed (pending(): true while it may). With an abort check, waits in slices,
// asks the check between them and sets *aborted when it answers true.
template <typename Wait, typename Pending>
bool waitAbortable(Wait wait, Pending pending, const QDeadlineTimer &deadline,
                   const TnpAbortCheck &abortCheck, bool *aborted)
{
    for (;;) {
        // Asked before the deadline is looked at, so an abort is reported as such even when the
        // time is up too.
        if (abortCheck && abortCheck()) {
            *aborted = true;
            return false;
        }
        const qint64 left = deadline.remainingTime();
        if (left < 1)
            return false;
        // With nobody to ask, a single wait covers all the time left.
        if (!abortCheck)
            return wait(int(left));
        // With 120 ms left and no data, the waits last about 50, 50 and 20 ms.
        if (wait(int(qMin<qint64>(left, kAbortSliceMs))))
            return true;
        // On a closed socket a wait fails at once, so without this test the loop would spin until
        // the deadline.
        if (!pending())
            return false;
    }
}

// waitForConnected, which gives up the connection when its time runs out, cannot be cut into
// slices: waits in an event loop of its own instead, asking the abort check between turns.
bool connectAbortable(QTcpSocket &socket, int timeoutMs, const TnpAbortCheck &abortCheck,
                      bool *aborted, QString *errorText)
{
    const QDeadlineTimer deadline(timeoutMs);
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&socket, &QAbstractSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (abortCheck()) {
            *aborted = true;
            loop.quit();
        } else if (deadline.hasExpired()) {
            loop.quit();
        }
    });
    if (socket.state() != QAbstractSocket::ConnectedState && !abortCheck()) {
        tick.start(kAbortSliceMs);
        if (socket.state() == QAbstractSocket::HostLookupState
            || socket.state() == QAbstractSocket::ConnectingState)
            loop.exec();
    } else if (socket.state() != QAbstractSocket::ConnectedState) {
        *aborted = true;
    }
    if (socket.state() == QAbstractSocket::ConnectedState)
        return true;
    *errorText = socket.error() == QAbstractSocket::UnknownSocketError
            ? QStringLiteral("Socket operation timed out")
            : socket.errorString();
    socket.abort();
    return false;
}

// Reads until `out` holds `size` bytes; false when the deadline passes, the peer closes first or
// the abort check answers true.
bool readExactly(QTcpSocket &socket, qsizetype size, const QDeadlineTimer &deadline,
                 QByteArray &out, const TnpAbortCheck &abortCheck, bool *aborted)
{
    while (out.size() < size) {
        // Waits only when nothing is buffered: waitForReadyRead waits for new data, and a payload
        // that arrived together with its header would otherwise be waited for in vain.
        if (socket.bytesAvailable() == 0) {
            const bool ready = waitAbortable(
                    [&](int ms) { return socket.waitForReadyRead(ms); },
                    [&] { return socket.state() == QAbstractSocket::ConnectedState; }, deadline,
                    abortCheck, aborted);
            if (!ready)
                return false;
        }
        // Takes no more than is missing, so payload bytes that follow a header stay in the socket
        // for the next call.
        const QByteArray chunk = socket.read(size - out.size());
        // Bytes that were buffered before the peer closed are still used; only an empty read on a
        // closed socket ends the attempt.
        if (chunk.isEmpty() && socket.state() != QAbstractSocket::ConnectedState)
            return false;
        out += chunk;
    }
    return true;
}

enum class PayloadEnd { Done, Closed, Stalled, TooSlow, Aborted };

// Reads the `size` payload bytes a reply header announced. The payload may take long on a slow
// link: it fails only when nothing arrives for `stallMs`, when the peer closes first, or when
// `total` has passed.
PayloadEnd readPayload(QTcpSocket &socket, qsizetype size, int stallMs, const QDeadlineTimer &total,
                       QByteArray &out, const TnpAbortCheck &abortCheck, bool *aborted)
{
    QDeadlineTimer stall(stallMs);
    while (out.size() < size) {
        if (socket.bytesAvailable() == 0) {
            const QDeadlineTimer until = stall.deadline() < total.deadline() ? stall : total;
            const bool ready = waitAbortable(
                    [&](int ms) { return socket.waitForReadyRead(ms); },
                    [&] { return socket.state() == QAbstractSocket::ConnectedState; }, until,
                    abortCheck, aborted);
            if (!ready && socket.bytesAvailable() == 0) {
                if (*aborted)
                    return PayloadEnd::Aborted;
                if (socket.state() != QAbstractSocket::ConnectedState)
                    return PayloadEnd::Closed;
                return total.hasExpired() ? PayloadEnd::TooSlow : PayloadEnd::Stalled;
            }
        }
        const QByteArray chunk = socket.read(size - out.size());
        if (chunk.isEmpty() && socket.state() != QAbstractSocket::ConnectedState)
            return PayloadEnd::Closed;
        if (!chunk.isEmpty())
            stall.setRemainingTime(stallMs);
        out += chunk;
    }
    return PayloadEnd::Done;
}

// Latin-1 texts for one kind of exchange. The %1 in sendFailed takes the reason and the one in
// timedOut the milliseconds; badResponse is used as it stands.
struct UdpTexts
{
    const char *sendFailed;
    const char *timedOut;
    const char *badResponse;
};

TnpReply udpExchange(const QString &host, quint16 port, const QByteArray &datagram, int timeoutMs,
                     const UdpTexts &texts, QByteArray *received)
{
    TnpReply reply;
    const QHostAddress address(host);
    // A text that is no address would otherwise go out to 0.0.0.0, which is this machine.
    if (address.isNull()) {
        reply.error = QString::fromLatin1(texts.sendFailed).arg(QStringLiteral("Host not found"));
        return reply;
    }
    QUdpSocket socket;
    // Devices are on the local network: reached directly, never through the application's proxy.
    socket.setProxy(QNetworkProxy::NoProxy);
    if (socket.writeDatagram(datagram, address, port) != datagram.size()) {
        reply.error = QString::fromLatin1(texts.sendFailed).arg(socket.errorString());
        return reply;
    }

    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (!socket.hasPendingDatagrams()) {
            const qint64 left = deadline.remainingTime();
            if (left < 1 || !socket.waitForReadyRead(int(left))) {
                reply.error = QString::fromLatin1(texts.timedOut).arg(timeoutMs);
                return reply;
            }
        }
        while (socket.hasPendingDatagrams()) {
            QByteArray bytes(kTnpHeaderSize, '\0');
            QHostAddress sender;
            const qint64 got = socket.readDatagram(bytes.data(), bytes.size(), &sender);
            if (!sender.isEqual(address, QHostAddress::TolerantConversion))
                continue;
            bytes.truncate(qMax<qint64>(got, 0));
            if (bytes.size() < kTnpHeaderSize || !decodeHeader(bytes, reply.header)) {
                reply.error = QString::fromLatin1(texts.badResponse);
                return reply;
            }
            if (received)
                *received = bytes;
            return reply;
        }
    }
}

} // namespace

qint64 tnpPayloadBoundMs(quint32 payloadBytes, int timeoutMs)
{
    return 2 * qint64(timeoutMs) + qint64(payloadBytes) * 1000 / kTnpFloorBytesPerSecond;
}

TnpReply tnpRequest(const QString &host, quint16 port, TnpHeader header, const QByteArray &payload,
                    int timeoutMs, quint32 maxReplyPayload)
{
    // The empty check selects the plain blocking waits, with no event loop and no slices.
    return tnpRequest(host, port, header, payload, timeoutMs, maxReplyPayload, TnpAbortCheck());
}

TnpReply tnpRequest(const QString &host, quint16 port, TnpHeader header, const QByteArray &payload,
                    int timeoutMs, quint32 maxReplyPayload, const TnpAbortCheck &abortCheck)
{
    TnpReply reply;
    bool aborted = false;
    const auto failed = [&](const QString &text) {
        reply.error = aborted ? QString::fromLatin1(kTnpAbortedText) : text;
        return reply;
    };
    if (!payload.isEmpty()) {
        header.p3 = quint32(payload.size() + 1);
        header.p4 = header.p3;
    }

    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    socket.connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    QString connectError;
    const bool connected = abortCheck
            ? connectAbortable(socket, timeoutMs, abortCheck, &aborted, &connectError)
            : socket.waitForConnected(timeoutMs);
    if (!connected) {
        return failed(QStringLiteral("connect to %1:%2 failed: %3")
                              .arg(host)
                              .arg(port)
                              .arg(abortCheck ? connectError : socket.errorString()));
    }

    const QDeadlineTimer deadline(timeoutMs);
    QByteArray request = encodeHeader(header);
    if (!payload.isEmpty()) {
        request += payload;
        request += '\0';
    }
    socket.write(request);
    while (socket.bytesToWrite() > 0) {
        const bool written = waitAbortable(
                [&](int ms) { return socket.waitForBytesWritten(ms); },
                [&] { return socket.state() == QAbstractSocket::ConnectedState; }, deadline,
                abortCheck, &aborted);
        if (!written)
            return failed(QStringLiteral("send timed out"));
    }

    QByteArray headerBytes;
    if (!readExactly(socket, kTnpHeaderSize, deadline, headerBytes, abortCheck, &aborted))
        return failed(QStringLiteral("no response header (timeout/closed)"));
    TnpHeader decoded;
    if (!decodeHeader(headerBytes, decoded)) {
        reply.error = QStringLiteral("bad response header (magic/size)");
        return reply;
    }
    reply.header = decoded;
    if (decoded.p4 == 0)
        return reply;
    if (!tnpCheckPayloadSize(decoded, maxReplyPayload, reply.error))
        return reply;

    QByteArray wire;
    const QDeadlineTimer total(tnpPayloadBoundMs(decoded.p4, timeoutMs));
    switch (readPayload(socket, qsizetype(decoded.p4), timeoutMs, total, wire, abortCheck, &aborted)) {
    case PayloadEnd::Done:
        break;
    case PayloadEnd::Closed:
    case PayloadEnd::Aborted:
        return failed(QStringLiteral("truncated response payload"));
    case PayloadEnd::Stalled:
        return failed(QStringLiteral("response payload stalled (%1 of %2 bytes, nothing for %3 ms)")
                              .arg(wire.size())
                              .arg(decoded.p4)
                              .arg(timeoutMs));
    case PayloadEnd::TooSlow:
        return failed(QStringLiteral("response payload too slow (%1 bytes not read within %2 ms)")
                              .arg(decoded.p4)
                              .arg(tnpPayloadBoundMs(decoded.p4, timeoutMs)));
    }
    QByteArray unpacked;
    if (!tnpUnpackPayload(decoded, wire, maxReplyPayload, unpacked, reply.error))
        return reply;
    reply.payload = unpacked;
    return reply;
}

TnpReply tnpUdpRequest(const QString &host, quint16 port, const TnpHeader &header, int timeoutMs)
{
    static constexpr UdpTexts texts{"udp send failed: %1", "udp request timed out after %1ms",
                                    "bad udp response"};
    return udpExchange(host, port, encodeHeader(header), timeoutMs, texts, nullptr);
}

TnpReply tnpPing(const QString &host, quint16 port, const TnpHeader &header, int timeoutMs)
{
    static constexpr UdpTexts texts{"ping send failed: %1", "ping timed out after %1ms",
                                    "bad ping response"};
    const QByteArray pattern = pingSigningPattern();
    // Signing works on the encoded bytes, so it comes after encoding and before the send.
    QByteArray packet = encodeHeader(header);
    signPing(packet, pattern);
    QByteArray received;
    TnpReply reply = udpExchange(host, port, packet, timeoutMs, texts, &received);
    // A reply that fails verification leaves the error empty and only clears signatureOk. Without
    // a reply the flag keeps its default of true, so it means something only after the error was
    // found empty.
    if (reply.error.isEmpty())
        reply.signatureOk = verifyPing(received, pattern);
    return reply;
}
