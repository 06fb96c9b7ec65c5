/*
 * Gives the program's fixed requester id in two forms, grouped text for display and a padded field
 * for messages.
 */
#include "deviceidentity.h"

namespace {
constexpr int kIdFieldSize = 16;
}

QString formatDeviceId(const QString &id)
{
    if (id.size() < 12)
        return id;
    return id.mid(0, 4) + QLatin1Char('-') + id.mid(4, 4) + QLatin1Char('-') + id.mid(8, 4);
}

DeviceIdentity::DeviceIdentity(QObject *parent)
    : QObject(parent)
{ }

QString DeviceIdentity::deviceId() const
{
    return formatDeviceId(QString::fromLatin1(kRequesterId));
}

QByteArray DeviceIdentity::requesterId() const
{
    QByteArray field(kRequesterId);
    // 16 - 12 = 4 NUL bytes are added.
    field.append(kIdFieldSize - field.size(), '\0');
    return field;
}
