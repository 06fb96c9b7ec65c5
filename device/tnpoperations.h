#pragma once

#include "tnpcodec.h"
#include "tnptransport.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The catalogue of requests the program sends to a device: one builder per operation, each
// giving the header, the request payload, the transport, the time-out and the largest reply
// payload the operation accepts.

constexpr quint16 kTnpPort = 31065;

constexpr quint16 kTnpApiPing = 0;
constexpr quint16 kTnpApiDvrList = 1;
constexpr quint16 kTnpApiDvrStart = 2;
constexpr quint16 kTnpApiDvrStop = 3;
constexpr quint16 kTnpApiPlayPos = 4;
constexpr quint16 kTnpApiDvrDelete = 5;
constexpr quint16 kTnpApiFileDownload = 18;

constexpr int kTnpPingTimeoutMs = 500;
constexpr int kTnpPlayPosTimeoutMs = 1000;
constexpr int kTnpRequestTimeoutMs = 5000; // DVR_LIST, DVR_START, DVR_STOP, DVR_DELETE
constexpr int kTnpStopAtShutdownTimeoutMs = 1500;
constexpr int kTnpFileDownloadTimeoutMs = 30000;

// The chunk size a FILE_DOWNLOAD asks for.
constexpr quint32 kTnpFileChunkLength = 4194304;

enum class TnpTransport { Tcp, Udp, Ping };

struct TnpCall
{
    TnpTransport transport = TnpTransport::Tcp;
    TnpHeader header;
    QByteArray payload; // request JSON without its NUL (TCP only)
    int timeoutMs = kTnpRequestTimeoutMs;
    quint32 maxReplyPayload = kTnpMaxReplyPayload;
};

// Ping: three fresh random words in p0 to p2; signed by the transport.
TnpCall tnpPingCall(const QByteArray &deviceIdField);
TnpCall tnpDvrListCall(const QByteArray &deviceIdField);
TnpCall tnpDvrStartCall(const QByteArray &deviceIdField, quint32 playId, quint32 instance);
// `finalPosition` in whole seconds, 0 when playback reached the end.
TnpCall tnpDvrStopCall(const QByteArray &deviceIdField, quint32 playId, quint32 finalPosition,
                       bool shuttingDown = false);
TnpCall tnpPlayPosCall(const QByteArray &deviceIdField, quint32 playId, quint32 positionSeconds);
TnpCall tnpDvrDeleteCall(const QByteArray &deviceIdField, quint32 playId, quint32 instance);
// The undo of a delete.
TnpCall tnpDvrRestoreCall(const QByteArray &deviceIdField, quint32 playId, quint32 instance);
// One chunk of a file: a reply payload larger than `length` is refused.
TnpCall tnpFileDownloadCall(const QByteArray &deviceIdField, const QString &path, quint64 offset,
                            quint32 length = kTnpFileChunkLength);

// A player time in milliseconds as the whole seconds that position reports carry.
quint32 tnpPositionSeconds(qint64 timeMs);

// Sends the call over its transport to `host`.
TnpReply tnpSend(const QString &host, const TnpCall &call, quint16 port = kTnpPort);
