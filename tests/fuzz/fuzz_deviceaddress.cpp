// A device address as a person types it or a file holds it.
#include "fuzzcheck.h"

#include "deviceaddress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    const QHostAddress address = parseDeviceAddress(text);
    const QString canonical = canonicalDeviceAddress(text);
    FUZZ_CHECK(address.isNull() == canonical.isEmpty());
    if (address.isNull())
        return 0;

    // Never an address that names no single host.
    FUZZ_CHECK(!address.isMulticast());
    FUZZ_CHECK(address != QHostAddress(QHostAddress::AnyIPv4)
               && address != QHostAddress(QHostAddress::AnyIPv6)
               && address != QHostAddress(QHostAddress::Broadcast));

    // The canonical text reads back as the same address, and is its own canonical text.
    FUZZ_CHECK(parseDeviceAddress(canonical) == address);
    FUZZ_CHECK(canonicalDeviceAddress(canonical) == canonical);

    // An IPv4 address is accepted only as its own dotted text, so a text never names another
    // host than the one it reads as.
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
        FUZZ_CHECK(text.trimmed() == canonical);
    else
        FUZZ_CHECK(address.protocol() == QAbstractSocket::IPv6Protocol);
    return 0;
}
