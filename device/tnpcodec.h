#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <array>

// The 64-byte header that begins every request and reply spoken with a device (port 31065).
// Every function here is pure (signPing aside, which draws random bytes) and reentrant.

constexpr int kTnpHeaderSize = 64;

struct TnpHeader
{
    std::array<quint8, 4> flagBytes{0, 0, 16, 0};
    QByteArray deviceId;
    quint16 seq = 1;
    quint16 api = 0;
    quint32 p0 = 0;
    quint32 p1 = 0;
    quint32 p2 = 0;
    quint32 p3 = 0;
    quint32 p4 = 0;
    quint32 p5 = 0;
    quint32 p6 = 0;
    quint32 p7 = 0;
    quint32 p8 = 0;
};

// Bit 1 of flag byte 3 of a reply: its payload is a zlib stream.
constexpr quint8 kTnpFlagCompressed = 0x02;

TnpHeader makeTnpHeader(quint16 api, const QByteArray &deviceIdField, quint32 p0 = 0,
                        quint32 p1 = 0, quint32 p2 = 0, quint32 p5 = 0, quint16 seq = 1);

QByteArray encodeHeader(const TnpHeader &header);
// True and `out` filled when `bytes` is exactly 64 bytes long and starts with the magic.
bool decodeHeader(const QByteArray &bytes, TnpHeader &out);

// Inflates a zlib stream, growing the output as the stream inflates (`expectedSize`, a peer's
// claim, only caps the first allocation, so a small stream never costs a large buffer). Gives up
// once the output would exceed `limit` bytes (`*overLimit` set true, if given). Empty when it does
// not inflate.
QByteArray inflatePayload(const QByteArray &stream, quint32 expectedSize, qsizetype limit,
                          bool *overLimit = nullptr);

// Turns the `p4` bytes that followed a reply header into the payload handed to callers:
// inflated when the header says so, then cut before the terminating NUL. A header whose `p4` or
// (compressed) `p3` exceeds `limit`, or a stream that inflates beyond it, gives false and an
// error text; a stream that does not inflate is no error and gives an empty payload.
bool tnpUnpackPayload(const TnpHeader &header, const QByteArray &wireBytes, quint32 limit,
                      QByteArray &payload, QString &error);
// False and the error text when the header announces a payload of more than `limit` bytes:
// `p4` for a plain payload; `p3`, and `p4` beyond zlib's worst-case growth of `limit` bytes, for a
// compressed one.
bool tnpCheckPayloadSize(const TnpHeader &header, quint32 limit, QString &error);

quint32 fnv1a32(const QByteArray &bytes);

// The 16-byte pattern that stands in bytes 48 to 63 while a ping's hash is computed. The program
// sets it once at start-up, before any ping, from its preferences; until then, and when it sets
// none, the built-in default applies. The codec itself reads no preferences.
QByteArray defaultPingSigningPattern();
QByteArray pingSigningPattern();
// A pattern of 16 bytes; anything else restores the default.
void setPingSigningPattern(const QByteArray &pattern);
// The pattern that the text of a preference gives: 32 hexadecimal digits (blanks around them
// ignored), in either case; an empty array for any other text.
QByteArray parsePingSigningPattern(const QString &text);

// Sign and verify a 64-byte encoded ping header, with the configured pattern or a given one.
void signPing(QByteArray &packet);
void signPing(QByteArray &packet, const QByteArray &pattern);
bool verifyPing(const QByteArray &packet);
bool verifyPing(const QByteArray &packet, const QByteArray &pattern);
// The hash that bytes 53, 54, 57 and 58 of a signed ping carry (0 for a packet of another size).
quint32 pingCarriedHash(const QByteArray &packet);
