#include "tnptransport.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QUdpSocket>

namespace {

// Reads until `out` holds `size` bytes; false when the deadline passes or the peer closes first.
bool readExactly(QTcpSocket &socket, qsizetype size, const QDeadlineTimer &deadline,
                 QByteArray &out)
{
    while (out.size() < size) {
        if (socket.bytesAvailable() == 0) {
            const qint64 left = deadline.remainingTime();
            if (left < 1 || !socket.waitForReadyRead(int(left)))
                return false;
        }
        const QByteArray chunk = socket.read(size - out.size());
        if (chunk.isEmpty() && socket.state() != QAbstractSocket::ConnectedState)
            return false;
        out += chunk;
    }
    return true;
}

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

TnpReply tnpRequest(const QString &host, quint16 port, TnpHeader header, const QByteArray &payload,
                    int timeoutMs, quint32 maxReplyPayload)
{
    TnpReply reply;
    if (!payload.isEmpty()) {
        header.p3 = quint32(payload.size() + 1);
        header.p4 = header.p3;
    }

    QTcpSocket socket;
    socket.connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    if (!socket.waitForConnected(timeoutMs)) {
        reply.error = QStringLiteral("connect to %1:%2 failed: %3")
                          .arg(host)
                          .arg(port)
                          .arg(socket.errorString());
        return reply;
    }

    const QDeadlineTimer deadline(timeoutMs);
    QByteArray request = encodeHeader(header);
    if (!payload.isEmpty()) {
        request += payload;
        request += '\0';
    }
    socket.write(request);
    while (socket.bytesToWrite() > 0) {
        const qint64 left = deadline.remainingTime();
        if (left < 1 || !socket.waitForBytesWritten(int(left))) {
            reply.error = QStringLiteral("send timed out");
            return reply;
        }
    }

    QByteArray headerBytes;
    if (!readExactly(socket, kTnpHeaderSize, deadline, headerBytes)) {
        reply.error = QStringLiteral("no response header (timeout/closed)");
        return reply;
    }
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
    if (!readExactly(socket, qsizetype(decoded.p4), deadline, wire)) {
        reply.error = QStringLiteral("truncated response payload");
        return reply;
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
    QByteArray packet = encodeHeader(header);
    signPing(packet, pattern);
    QByteArray received;
    TnpReply reply = udpExchange(host, port, packet, timeoutMs, texts, &received);
    if (reply.error.isEmpty())
        reply.signatureOk = verifyPing(received, pattern);
    return reply;
}
