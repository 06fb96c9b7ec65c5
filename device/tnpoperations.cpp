/*
 * Builds the requests for a device as plain values and hands them to the transport. Each builder
 * fills a TnpCall and touches no network; tnpSend later picks the exchange function by the call's
 * transport. Nothing is kept between calls, so the caller supplies the device id field, and where
 * needed the play id and instance, each time.
 */
#include "tnpoperations.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

namespace {

TnpCall tcpCall(const TnpHeader &header, int timeoutMs = kTnpRequestTimeoutMs)
{
    TnpCall call;
    call.header = header;
    call.timeoutMs = timeoutMs;
    return call;
}

} // namespace

TnpCall tnpPingCall(const QByteArray &deviceIdField)
{
    QRandomGenerator *random = QRandomGenerator::system();
    TnpCall call;
    call.transport = TnpTransport::Ping;
    call.header = makeTnpHeader(kTnpApiPing, deviceIdField, random->generate(), random->generate(),
                                random->generate());
    call.timeoutMs = kTnpPingTimeoutMs;
    return call;
}

TnpCall tnpDvrListCall(const QByteArray &deviceIdField)
{
    return tcpCall(makeTnpHeader(kTnpApiDvrList, deviceIdField, 1));
}

TnpCall tnpDvrStartCall(const QByteArray &deviceIdField, quint32 playId, quint32 instance)
{
    return tcpCall(makeTnpHeader(kTnpApiDvrStart, deviceIdField, playId, 0, instance));
}

TnpCall tnpDvrStopCall(const QByteArray &deviceIdField, quint32 playId, quint32 finalPosition,
                       bool shuttingDown)
{
    // Connecting and the exchange after it get this time-out each, so the 1500 ms used at shutdown
    // can still hold the thread for about 3 s.
    return tcpCall(makeTnpHeader(kTnpApiDvrStop, deviceIdField, playId, finalPosition),
                   shuttingDown ? kTnpStopAtShutdownTimeoutMs : kTnpRequestTimeoutMs);
}

TnpCall tnpPlayPosCall(const QByteArray &deviceIdField, quint32 playId, quint32 positionSeconds)
{
    TnpCall call;
    call.transport = TnpTransport::Udp;
    call.header = makeTnpHeader(kTnpApiPlayPos, deviceIdField, playId, positionSeconds);
    call.timeoutMs = kTnpPlayPosTimeoutMs;
    return call;
}

TnpCall tnpDvrDeleteCall(const QByteArray &deviceIdField, quint32 playId, quint32 instance)
{
    return tcpCall(makeTnpHeader(kTnpApiDvrDelete, deviceIdField, playId, 1, 1, instance));
}

TnpCall tnpDvrRestoreCall(const QByteArray &deviceIdField, quint32 playId, quint32 instance)
{
    // The same request as a delete; the 5 and 0 in place of its 1 and 1 make it a restore.
    return tcpCall(makeTnpHeader(kTnpApiDvrDelete, deviceIdField, playId, 5, 0, instance));
}

TnpCall tnpFileDownloadCall(const QByteArray &deviceIdField, const QString &path, quint64 offset,
                            quint32 length)
{
    TnpCall call = tcpCall(makeTnpHeader(kTnpApiFileDownload, deviceIdField),
                           kTnpFileDownloadTimeoutMs);
    QJsonObject request;
    // QJsonValue has no unsigned constructor and the call would be ambiguous, hence the signed
    // casts.
    request.insert(QStringLiteral("length"), qint64(length));
    request.insert(QStringLiteral("offset"), qint64(offset));
    request.insert(QStringLiteral("path"), path);
    // The NUL is left off here because tnpRequest appends it and counts it in the header.
    call.payload = QJsonDocument(request).toJson(QJsonDocument::Compact);
    // A chunk is at most the length asked for, plus the NUL the device may count in it.
    call.maxReplyPayload = length + 1;
    return call;
}

quint32 tnpPositionSeconds(qint64 timeMs)
{
    // Part seconds are dropped, so 1999 gives 1; times below 1, negative ones included, give 0.
    return timeMs < 1 ? 0 : quint32(timeMs / 1000);
}

TnpReply tnpSend(const QString &host, const TnpCall &call, quint16 port)
{
    // Payload and reply limit matter to TCP only; the two datagram paths ignore them.
    switch (call.transport) {
    case TnpTransport::Ping:
        return tnpPing(host, port, call.header, call.timeoutMs);
    case TnpTransport::Udp:
        return tnpUdpRequest(host, port, call.header, call.timeoutMs);
    case TnpTransport::Tcp:
        break;
    }
    return tnpRequest(host, port, call.header, call.payload, call.timeoutMs, call.maxReplyPayload);
}
