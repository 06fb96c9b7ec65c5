// A reply's payload as it comes off the wire: plain or a zlib stream, with the sizes the header
// announces. Input: flag byte, p3, a limit, then the wire bytes.
#include "fuzzcheck.h"

#include "tnpcodec.h"
#include "tnptransport.h"

#include <zlib.h>

namespace {

QByteArray deflated(const QByteArray &bytes)
{
    uLongf length = compressBound(uLong(bytes.size()));
    QByteArray out(qsizetype(length), '\0');
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &length,
                  reinterpret_cast<const Bytef *>(bytes.constData()), uLong(bytes.size()), 6)
        != Z_OK)
        return {};
    out.truncate(qsizetype(length));
    return out;
}

// How many bytes the stream really inflates to, counted up to cap without keeping them.
qint64 inflatedLength(const QByteArray &stream, qint64 cap)
{
    z_stream zs{};
    if (stream.isEmpty() || inflateInit(&zs) != Z_OK)
        return 0;
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.constData()));
    zs.avail_in = uInt(stream.size());
    static Bytef scratch[65536];
    qint64 total = 0;
    int rc = Z_OK;
    while (rc == Z_OK && total <= cap) {
        zs.next_out = scratch;
        zs.avail_out = sizeof scratch;
        rc = inflate(&zs, Z_NO_FLUSH);
        total += qint64(sizeof scratch - zs.avail_out);
        if (rc == Z_BUF_ERROR && zs.avail_out == 0)
            rc = Z_OK;
    }
    inflateEnd(&zs);
    return qMin(total, cap);
}

// Unpacking may hold what the stream really inflates to (up to the limit) a few times over, and
// the wire bytes, but nothing in proportion to what the header merely announces.
qint64 heapAllowance(const QByteArray &wire, qint64 limit)
{
    return 3 * inflatedLength(wire, limit + 1) + 2 * wire.size() + (4 << 20);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    const quint8 flags = in.take<quint8>();
    const quint32 p3 = in.take<quint32>();
    // Limits from tiny to the transport's own.
    const quint32 limit = in.take<quint32>() % (kTnpMaxReplyPayload + 1);
    const QByteArray wire = in.rest();

    TnpHeader header;
    header.flagBytes[3] = flags;
    header.p3 = p3;
    header.p4 = quint32(wire.size());
    const bool compressed = flags & kTnpFlagCompressed;

    // Whatever the header claims, the payload stays within the limit.
    QByteArray payload;
    QString error;
    fuzzheap::reset();
    const bool ok = tnpUnpackPayload(header, wire, limit, payload, error);
    const qint64 heap = fuzzheap::growth();
    QString sizeError;
    const bool sizeOk = tnpCheckPayloadSize(header, limit, sizeError);
    if (!sizeOk)
        FUZZ_CHECK(!ok && error == sizeError);
    if (ok) {
        FUZZ_CHECK(error.isEmpty());
        FUZZ_CHECK(payload.size() <= qsizetype(limit));
        if (p3 != 0)
            FUZZ_CHECK(payload.size() < qsizetype(p3));
        if (!compressed)
            FUZZ_CHECK(wire.startsWith(payload));
    } else {
        FUZZ_CHECK(!error.isEmpty());
    }
    if (fuzzheap::available())
        FUZZ_CHECK(heap <= heapAllowance(wire, limit));

    // Inflating with a limit: over it, nothing comes back and the flag says so.
    bool over = true;
    fuzzheap::reset();
    const QByteArray inflated = inflatePayload(wire, p3, qsizetype(limit), &over);
    const qint64 inflateHeap = fuzzheap::growth();
    FUZZ_CHECK(inflated.size() <= qsizetype(limit));
    if (over)
        FUZZ_CHECK(inflated.isEmpty());
    if (fuzzheap::available())
        FUZZ_CHECK(inflateHeap <= heapAllowance(wire, limit));

    // Round trip: the wire bytes deflated and announced as the device does (size + 1 for the
    // NUL) unpack to themselves when the limit allows them.
    const QByteArray stream = deflated(wire);
    FUZZ_CHECK(!stream.isEmpty());
    TnpHeader packed;
    packed.flagBytes[3] = kTnpFlagCompressed;
    packed.p3 = quint32(wire.size()) + 1;
    packed.p4 = quint32(stream.size());
    QByteArray unpacked;
    QString packedError;
    const quint32 roomy = quint32(wire.size()) + 1;
    FUZZ_CHECK(tnpUnpackPayload(packed, stream, roomy, unpacked, packedError));
    FUZZ_CHECK(unpacked == wire || (wire.isEmpty() && unpacked.isEmpty()));
    if (!wire.isEmpty()) {
        bool tooBig = false;
        FUZZ_CHECK(inflatePayload(stream, packed.p3, wire.size() - 1, &tooBig).isEmpty());
        FUZZ_CHECK(tooBig);
    }
    return 0;
}
