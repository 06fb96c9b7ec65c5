#pragma once

#include "tnpcodec.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>

// One exchange with a device. Each call opens its own socket, blocks its thread for up to its
// time-out (over TCP: twice it until the reply header, then as long as the reply's payload
// keeps arriving, see tnpPayloadBoundMs), never retries and holds no shared state: call it from
// worker threads only, any number at once.

// The largest reply payload accepted where an operation sets no bound of its own: far above any
// list a device sends, well below what would exhaust memory.
constexpr quint32 kTnpMaxReplyPayload = 64u * 1024u * 1024u;

struct TnpReply
{
    TnpHeader header;
    QByteArray payload;
    QString error; // empty: a reply header arrived and decoded
    bool signatureOk = true; // set by tnpPing only
};

// The slowest rate at which a reply payload is still read to its end (a slow or lossy link).
constexpr qint64 kTnpFloorBytesPerSecond = 64 * 1024;
// The longest a reply payload of `payloadBytes` may take once its header has arrived: twice the
// operation's time-out plus the payload at the floor rate.
qint64 tnpPayloadBoundMs(quint32 payloadBytes, int timeoutMs);

// Over TCP; a non-empty `payload` goes out with its NUL and sets `p3` = `p4`. A reply whose
// payload is announced or inflates larger than `maxReplyPayload` fails with an error text.
// Connecting, sending and the reply header share the time-out; the payload then fails only
// when nothing of it arrives for the time-out, the peer closes early or it passes
// tnpPayloadBoundMs.
TnpReply tnpRequest(const QString &host, quint16 port, TnpHeader header, const QByteArray &payload,
                    int timeoutMs, quint32 maxReplyPayload = kTnpMaxReplyPayload);
// Asked about every 50 ms while a TCP request waits on the network (from the requesting thread);
// true ends the request at once with kTnpAbortedText as its error.
using TnpAbortCheck = std::function<bool()>;
inline constexpr char kTnpAbortedText[] = "request aborted";
TnpReply tnpRequest(const QString &host, quint16 port, TnpHeader header, const QByteArray &payload,
                    int timeoutMs, quint32 maxReplyPayload, const TnpAbortCheck &aborted);

// One bare header each way over UDP; `host` must be an address text.
TnpReply tnpUdpRequest(const QString &host, quint16 port, const TnpHeader &header, int timeoutMs);
// As tnpUdpRequest with a signed request; `signatureOk` tells whether the reply verifies.
TnpReply tnpPing(const QString &host, quint16 port, const TnpHeader &header, int timeoutMs);
