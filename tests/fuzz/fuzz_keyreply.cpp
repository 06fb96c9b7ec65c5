// Tarsel's key replies: any host may send a datagram to the key socket.
#include "fuzzcheck.h"

#include "keysender.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace tarsel;
    const QByteArray datagram(reinterpret_cast<const char *>(data), qsizetype(size));

    const std::optional<KeyReply> reply = parseKeyReply(datagram);
    const bool isReply = datagram.size() >= 8 && datagram.startsWith("Okey")
            && quint8(datagram[5]) == 1;
    FUZZ_CHECK(reply.has_value() == isReply);
    if (reply) {
        FUZZ_CHECK(reply->status == quint8(datagram[6]));
        FUZZ_CHECK(reply->sequenceId == quint8(datagram[7]));
    }

    // A request is never taken for a reply (a key must not acknowledge itself through an echo),
    // is always one full datagram and carries the key's bytes, cut at the longest key.
    const quint8 sequenceId = size > 0 ? quint8(data[0]) : 0;
    const QByteArray key = datagram.mid(1);
    const QByteArray request = buildKeyRequest(sequenceId, key);
    FUZZ_CHECK(request.size() == kKeyDatagramSize);
    FUZZ_CHECK(!parseKeyReply(request).has_value());
    FUZZ_CHECK(quint8(request[7]) == sequenceId);
    const QByteArray carried = request.mid(kKeyOffset, kMaxKeyBytes);
    FUZZ_CHECK(carried.startsWith(key.left(kMaxKeyBytes)));
    FUZZ_CHECK(request.mid(kKeyOffset + qMin<qsizetype>(key.size(), kMaxKeyBytes)).count('\0')
               == request.size() - kKeyOffset - qMin<qsizetype>(key.size(), kMaxKeyBytes));
    return 0;
}
