// The 64-byte header of every device request and reply, and the ping signature inside it.
#include "fuzzcheck.h"

#include "tnpcodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    TnpHeader header;
    header.p0 = 0xdeadbeef;
    const bool decoded = decodeHeader(bytes, header);
    FUZZ_CHECK(decoded == (bytes.size() == kTnpHeaderSize && bytes.startsWith("TNrp")));
    if (!decoded) {
        FUZZ_CHECK(header.p0 == 0xdeadbeef); // a refused header leaves the output alone
    } else {
        // Every byte of the header lands in a field: encoding gives the same 64 bytes back.
        FUZZ_CHECK(header.deviceId.size() == 16);
        FUZZ_CHECK(encodeHeader(header) == bytes);
    }

    // A ping signed with any 16-byte pattern verifies with that pattern, and the hash it carries
    // is the one verification recomputes.
    if (bytes.size() == kTnpHeaderSize + 16) {
        QByteArray packet = bytes.left(kTnpHeaderSize);
        const QByteArray pattern = bytes.mid(kTnpHeaderSize);
        signPing(packet, pattern);
        FUZZ_CHECK(packet.size() == kTnpHeaderSize);
        FUZZ_CHECK(packet.left(48) == bytes.left(48));
        FUZZ_CHECK(verifyPing(packet, pattern));
    }
    FUZZ_CHECK(pingCarriedHash(bytes) == 0 || bytes.size() == kTnpHeaderSize);

    // The pattern a preference's text gives: 32 hexadecimal digits or nothing; its own hex form
    // reads back as itself.
    const QString text = QString::fromUtf8(bytes);
    const QByteArray parsed = parsePingSigningPattern(text);
    FUZZ_CHECK(parsed.isEmpty() || parsed.size() == 16);
    if (!parsed.isEmpty())
        FUZZ_CHECK(parsed.toHex() == text.trimmed().toLatin1().toLower());
    if (bytes.size() >= 16) {
        const QByteArray pattern = bytes.right(16);
        FUZZ_CHECK(parsePingSigningPattern(QString::fromLatin1(" " + pattern.toHex().toUpper() + "\n"))
                   == pattern);
    }
    return 0;
}
