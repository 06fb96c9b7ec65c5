// The discovery datagram: every device on the network may send one, of any length.
#include "fuzzcheck.h"

#include "imgrmsg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram(reinterpret_cast<const char *>(data), qsizetype(size));

    imgr::ImgrMsg msg;
    msg.numTuners = 77;
    const bool decoded = imgr::decodeMsg(datagram, msg);
    FUZZ_CHECK(decoded == (datagram.size() >= imgr::kMsgSize && datagram.startsWith("TNov")));
    if (!decoded) {
        FUZZ_CHECK(msg.numTuners == 77 && msg.deviceId.isEmpty());
        return 0;
    }

    // All 92 bytes land in a field; the bytes after them are ignored.
    for (const QByteArray *field : {&msg.deviceId, &msg.ip, &msg.name, &msg.model})
        FUZZ_CHECK(field->size() == 16);
    const QByteArray encoded = imgr::encodeMsg(msg);
    FUZZ_CHECK(encoded == datagram.left(imgr::kMsgSize));

    // A field's text ends at its first NUL and is at most the field long.
    for (const QByteArray *field : {&msg.deviceId, &msg.ip, &msg.name, &msg.model}) {
        const QString text = imgr::fieldToString(*field);
        FUZZ_CHECK(text.size() <= 16);
        FUZZ_CHECK(!text.contains(QChar(0)));
        FUZZ_CHECK(field->startsWith(text.toLatin1()));
    }
    return 0;
}
