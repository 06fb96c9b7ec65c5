/*
 * Turns a text into a device address or refuses it with a null result. A colon decides the path:
 * without one the strict IPv4 reader here is used, with one QHostAddress parses the text and
 * anything but IPv6 is refused. canonicalDeviceAddress goes through the same parser, so both
 * functions accept the same texts.
 */
#include "deviceaddress.h"

namespace {

// Four parts of one to three decimal digits, no leading zero, each at most 255.
bool readStrictIpv4(QStringView text, quint32 *value)
{
    quint32 out = 0;
    int parts = 0;
    qsizetype i = 0;
    while (parts < 4) {
        const qsizetype start = i;
        uint part = 0;
        // Reading may go one digit past the limit, so "1234" is seen as four digits and refused,
        // and part stays at 9999 at most.
        while (i < text.size() && i - start < 4 && text.at(i) >= u'0' && text.at(i) <= u'9') {
            part = part * 10 + uint(text.at(i).unicode() - u'0');
            ++i;
        }
        const qsizetype digits = i - start;
        if (digits == 0 || digits > 3 || part > 255 || (digits > 1 && text.at(start) == u'0'))
            return false;
        out = (out << 8) | part;
        ++parts;
        if (parts < 4) {
            if (i >= text.size() || text.at(i) != u'.')
                return false;
            ++i;
        }
    }
    if (i != text.size())
        return false;
    *value = out;
    return true;
}

} // namespace

QHostAddress parseDeviceAddress(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    if (!trimmed.contains(u':')) {
        quint32 value = 0;
        if (!readStrictIpv4(trimmed, &value))
            return {};
        const QHostAddress address(value);
        if (value == 0 || value == 0xffffffffu || address.isMulticast())
            return {};
        return address;
    }
    QHostAddress address;
    if (!address.setAddress(trimmed) || address.protocol() != QAbstractSocket::IPv6Protocol)
        return {};
    if (address.isMulticast() || address == QHostAddress(QHostAddress::AnyIPv6))
        return {};
    return address;
}

QString canonicalDeviceAddress(const QString &text)
{
    const QHostAddress address = parseDeviceAddress(text);
    return address.isNull() ? QString() : address.toString();
}
