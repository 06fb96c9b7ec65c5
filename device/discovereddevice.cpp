#include "discovereddevice.h"

#include "deviceidentity.h"

QVariant discoveredDeviceValue(const imgr::ImgrMsg &d, int role)
{
    switch (role) {
    case DeviceRoles::Name: return imgr::fieldToString(d.name);
    case DeviceRoles::DeviceId: return formatDeviceId(imgr::fieldToString(d.deviceId));
    case DeviceRoles::DeviceIdRaw: return imgr::fieldToString(d.deviceId);
    case DeviceRoles::Ip: return imgr::fieldToString(d.ip);
    case DeviceRoles::DeviceModel: return imgr::fieldToString(d.model);
    case DeviceRoles::NumTuners: return int(d.numTuners);
    case DeviceRoles::HasLibrary: return bool(d.flags & imgr::kFlagShareLibrary);
    case DeviceRoles::HasTuner: return bool(d.flags & imgr::kFlagShareTuner);
    case DeviceRoles::Subscription: return d.subscription != 0;
    default: return QVariant();
    }
}

QHash<int, QByteArray> discoveredDeviceRoleNames()
{
    return {
        {DeviceRoles::Name, "name"},
        {DeviceRoles::DeviceId, "deviceId"},
        {DeviceRoles::DeviceIdRaw, "deviceIdRaw"},
        {DeviceRoles::Ip, "ip"},
        {DeviceRoles::DeviceModel, "deviceModel"},
        {DeviceRoles::NumTuners, "numTuners"},
        {DeviceRoles::HasLibrary, "hasLibrary"},
        {DeviceRoles::HasTuner, "hasTuner"},
        {DeviceRoles::Subscription, "subscription"},
    };
}

bool deviceLessThan(const imgr::ImgrMsg &a, const imgr::ImgrMsg &b)
{
    const QString nameA = imgr::fieldToString(a.name);
    const QString nameB = imgr::fieldToString(b.name);
    if (nameA == nameB)
        return imgr::fieldToString(a.deviceId) < imgr::fieldToString(b.deviceId);
    return QString::localeAwareCompare(nameA, nameB) < 0;
}
