#include "tnpcodec.h"

#include <QMutex>
#include <QRandomGenerator>
#include <QtEndian>

#include <zlib.h>

#include <cctype>
#include <cstring>

namespace {

constexpr char kMagic[] = "TNrp";
constexpr int kIdOffset = 8;
constexpr int kIdSize = 16;
// These 16 bytes are also the words p5 to p8, so signing a packet replaces them.
constexpr int kSignatureOffset = 48;
constexpr int kSignatureSize = 16;
constexpr char kDefaultPatternHex[] = "14f92dd63b2432e960107d5117f2dfac";

// A generous first guess for an inflated payload; a larger one grows to its size.
constexpr qsizetype kFirstInflateBuffer = 64 * 1024;

constexpr quint32 kFnvOffsetBasis = 2166136261u;
constexpr quint32 kFnvPrime = 16777619u;

void putWord(char *at, quint32 value)
{
    qToBigEndian(value, at);
}

quint32 getWord(const char *at)
{
    return qFromBigEndian<quint32>(at);
}

// Takes the packet by value, so the pattern is written into a copy. Signer and verifier thus hash
// the same 64 bytes whatever the signature area holds. Callers must have checked both sizes.
quint32 hashWithPattern(QByteArray packet, const QByteArray &pattern)
{
    std::memcpy(packet.data() + kSignatureOffset, pattern.constData(), kSignatureSize);
    return fnv1a32(packet);
}

} // namespace

// p3, p4, p6 to p8 and the flag bytes keep their defaults; a caller that needs others sets them
// afterwards.
TnpHeader makeTnpHeader(quint16 api, const QByteArray &deviceIdField, quint32 p0, quint32 p1,
                        quint32 p2, quint32 p5, quint16 seq)
{
    TnpHeader h;
    h.api = api;
    h.deviceId = deviceIdField;
    h.p0 = p0;
    h.p1 = p1;
    h.p2 = p2;
    h.p5 = p5;
    h.seq = seq;
    return h;
}

QByteArray encodeHeader(const TnpHeader &h)
{
    QByteArray out(kTnpHeaderSize, '\0');
    char *d = out.data();
    std::memcpy(d, kMagic, 4);
    for (int i = 0; i < 4; ++i)
        d[4 + i] = char(h.flagBytes[size_t(i)]);
    std::memcpy(d + kIdOffset, h.deviceId.constData(),
                size_t(qMin<qsizetype>(h.deviceId.size(), kIdSize)));
    qToBigEndian(h.seq, d + 24);
    qToBigEndian(h.api, d + 26);
    const quint32 words[9] = {h.p0, h.p1, h.p2, h.p3, h.p4, h.p5, h.p6, h.p7, h.p8};
    for (int i = 0; i < 9; ++i)
        putWord(d + 28 + 4 * i, words[i]);
    return out;
}

bool decodeHeader(const QByteArray &bytes, TnpHeader &out)
{
    if (bytes.size() != kTnpHeaderSize || !bytes.startsWith(kMagic))
        return false;
    const char *d = bytes.constData();
    TnpHeader h;
    for (int i = 0; i < 4; ++i)
        h.flagBytes[size_t(i)] = quint8(d[4 + i]);
    h.deviceId = bytes.mid(kIdOffset, kIdSize);
    h.seq = qFromBigEndian<quint16>(d + 24);
    h.api = qFromBigEndian<quint16>(d + 26);
    // The order must match the word list in encodeHeader.
    quint32 *words[9] = {&h.p0, &h.p1, &h.p2, &h.p3, &h.p4, &h.p5, &h.p6, &h.p7, &h.p8};
    for (int i = 0; i < 9; ++i)
        *words[i] = getWord(d + 28 + 4 * i);
    out = h;
    return true;
}

QByteArray inflatePayload(const QByteArray &stream, quint32 expectedSize, qsizetype limit,
                          bool *overLimit)
{
    // Cleared before the early returns, so the caller never sees a stale value.
    if (overLimit)
        *overLimit = false;
    if (stream.isEmpty())
        return {};

    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return {};

    QByteArray out;
    // The first buffer is small whatever the header claims; it doubles as the output grows.
    qsizetype presize = qBound<qsizetype>(1, qsizetype(expectedSize), kFirstInflateBuffer);
    limit = qMax<qsizetype>(limit, 0);
    // One byte beyond the limit is allowed so that output of exactly `limit` bytes can be told
    // from output that exceeds it.
    presize = qMin(presize, limit + 1);
    out.resize(presize);

    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.constData()));
    zs.avail_in = uInt(stream.size());
    qsizetype produced = 0;
    int rc = Z_OK;
    for (;;) {
        // Growth runs only on a full buffer and always adds room. With limit 100 and a first size
        // of 60, the next size is min(120, 101) = 101; filling that too proves the excess and ends
        // the loop.
        if (produced == out.size()) {
            if (produced > limit)
                break;
            const qsizetype grown = qMin(out.size() * 2, limit + 1);
            out.resize(grown);
        }
        // Set again on each pass, because resize may have moved the buffer.
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
        zs.avail_out = uInt(out.size() - produced);
        rc = inflate(&zs, Z_NO_FLUSH);
        produced = out.size() - qsizetype(zs.avail_out);
        // A truncated stream ends here: once the input is used up, inflate makes no progress and
        // returns Z_BUF_ERROR with avail_in 0.
        if (rc == Z_OK || (rc == Z_BUF_ERROR && zs.avail_in > 0))
            continue;
        break; // the end of the stream, an error, or input that ends early
    }
    inflateEnd(&zs);

    // Tested before `rc`, since a loop stopped by the limit usually leaves Z_OK there.
    if (produced > limit) {
        if (overLimit)
            *overLimit = true;
        return {};
    }
    // Output of a broken or truncated stream is dropped whole, not returned in part.
    if (rc != Z_STREAM_END)
        return {};
    out.truncate(produced);
    return out;
}

bool tnpCheckPayloadSize(const TnpHeader &header, quint32 limit, QString &error)
{
    const bool compressed = header.flagBytes[3] & kTnpFlagCompressed;
    // A zlib stream of incompressible bytes is slightly longer than the bytes themselves.
    const quint64 wireLimit = compressed ? quint64(compressBound(uLong(limit))) : quint64(limit);
    quint64 size = 0;
    quint64 allowed = 0;
    // p4 counts the bytes on the wire and p3, for a compressed reply, the bytes after inflating.
    // With limit 1000, a plain p4 of 1001 is refused, while a compressed one still fits under the
    // slightly higher wire limit.
    if (header.p4 > wireLimit) {
        size = header.p4;
        allowed = wireLimit;
    } else if (compressed && header.p3 > limit) {
        size = header.p3;
        allowed = limit;
    } else {
        return true;
    }
    error = QStringLiteral("response payload too large (%1 bytes, limit %2)").arg(size).arg(allowed);
    return false;
}

bool tnpUnpackPayload(const TnpHeader &header, const QByteArray &wireBytes, quint32 limit,
                      QByteArray &payload, QString &error)
{
    if (!tnpCheckPayloadSize(header, limit, error))
        return false;
    const bool compressed = header.flagBytes[3] & kTnpFlagCompressed;
    QByteArray bytes = wireBytes;
    if (compressed) {
        bool over = false;
        // p3 is only the peer's claim, so the limit is enforced again on the real output.
        bytes = inflatePayload(wireBytes, header.p3, qsizetype(limit), &over);
        if (over) {
            error = QStringLiteral("inflated response payload too large (limit %1 bytes)").arg(limit);
            return false;
        }
    }
    // p3 counts the terminating NUL: with p3 = 34, at most 33 bytes stay. A shorter payload is
    // left as it is, and p3 = 0 means no cut.
    if (header.p3 != 0 && !bytes.isEmpty() && bytes.size() > qsizetype(header.p3) - 1)
        bytes.truncate(qsizetype(header.p3) - 1);
    payload = bytes;
    return true;
}

quint32 fnv1a32(const QByteArray &bytes)
{
    quint32 h = kFnvOffsetBasis;
    for (char c : bytes) {
        // The cast matters where char is signed: a byte above 127 would otherwise be sign-extended
        // and change the upper bits too. The product wraps modulo 2^32 by design of the hash.
        h ^= quint8(c);
        h *= kFnvPrime;
    }
    return h;
}

QByteArray defaultPingSigningPattern()
{
    return QByteArray::fromHex(kDefaultPatternHex);
}

namespace {
QMutex g_patternMutex;
QByteArray g_pattern; // empty: the default
} // namespace

QByteArray pingSigningPattern()
{
    // The lock is held until the return value has been made, so a concurrent set cannot change the
    // pattern midway.
    QMutexLocker lock(&g_patternMutex);
    return g_pattern.isEmpty() ? defaultPingSigningPattern() : g_pattern;
}

void setPingSigningPattern(const QByteArray &pattern)
{
    QMutexLocker lock(&g_patternMutex);
    g_pattern = pattern.size() == kSignatureSize ? pattern : QByteArray();
}

QByteArray parsePingSigningPattern(const QString &text)
{
    const QByteArray hex = text.trimmed().toLatin1();
    if (hex.size() != 2 * kSignatureSize)
        return {};
    // QByteArray::fromHex skips characters that are not hex digits, so without this test a bad
    // text would give a short pattern instead of an empty one.
    for (char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
    }
    return QByteArray::fromHex(hex);
}

void signPing(QByteArray &packet)
{
    signPing(packet, pingSigningPattern());
}

void signPing(QByteArray &packet, const QByteArray &pattern)
{
    // A wrong size leaves the packet unsigned without any report.
    if (packet.size() != kTnpHeaderSize || pattern.size() != kSignatureSize)
        return;
    const quint32 h = hashWithPattern(packet, pattern);
    quint32 random[4];
    QRandomGenerator::system()->fillRange(random);
    char *d = packet.data();
    // The random fill must come before the hash bytes, which overwrite four of the sixteen. Hash
    // 0x8e22d3fc puts 8e, 22, d3 and fc into bytes 53, 54, 57 and 58.
    std::memcpy(d + kSignatureOffset, random, sizeof random);
    d[53] = char(h >> 24);
    d[54] = char(h >> 16);
    d[57] = char(h >> 8);
    d[58] = char(h);
}

quint32 pingCarriedHash(const QByteArray &packet)
{
    if (packet.size() != kTnpHeaderSize)
        return 0;
    const auto b = [&](int i) { return quint32(quint8(packet.at(i))); };
    return (b(53) << 24) | (b(54) << 16) | (b(57) << 8) | b(58);
}

bool verifyPing(const QByteArray &packet)
{
    return verifyPing(packet, pingSigningPattern());
}

bool verifyPing(const QByteArray &packet, const QByteArray &pattern)
{
    if (packet.size() != kTnpHeaderSize || pattern.size() != kSignatureSize)
        return false;
    // Only the four hash bytes of the signature area count; the random ones around them do not
    // affect the result.
    return pingCarriedHash(packet) == hashWithPattern(packet, pattern);
}
