/*
 * Turns decoded discovery answers into rows for a list view. A sweep's result enters through
 * setDevices, which sorts a copy with deviceLessThan, and data() then hands each row to
 * discoveredDeviceValue. The two free functions keep no state, so other models can use the same
 * values and order.
 */
#include "discovereddevice.h"

#include "deviceidentity.h"

#include <algorithm>

QVariant discoveredDeviceValue(const imgr::ImgrMsg &d, int role)
{
    switch (role) {
    case DeviceRoles::Name:
        return imgr::fieldToString(d.name);
    case DeviceRoles::DeviceId:
        return formatDeviceId(imgr::fieldToString(d.deviceId));
    case DeviceRoles::DeviceIdRaw:
        return imgr::fieldToString(d.deviceId);
    case DeviceRoles::Ip:
        return imgr::fieldToString(d.ip);
    case DeviceRoles::DeviceModel:
        return imgr::fieldToString(d.model);
    case DeviceRoles::NumTuners:
        return int(d.numTuners);
    case DeviceRoles::HasLibrary:
        // One flag word carries both sharing bits; each role tests its own.
        return bool(d.flags & imgr::kFlagShareLibrary);
    case DeviceRoles::HasTuner:
        return bool(d.flags & imgr::kFlagShareTuner);
    case DeviceRoles::Subscription:
        return d.subscription != 0;
    // A derived model can tell its own roles from the shared ones by this invalid value.
    default:
        return QVariant();
    }
}

bool deviceLessThan(const imgr::ImgrMsg &a, const imgr::ImgrMsg &b)
{
    const QString nameA = imgr::fieldToString(a.name);
    const QString nameB = imgr::fieldToString(b.name);
    if (nameA == nameB)
        return imgr::fieldToString(a.deviceId) < imgr::fieldToString(b.deviceId);
    return QString::localeAwareCompare(nameA, nameB) < 0;
}

DiscoveredDeviceModel::DiscoveredDeviceModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

int DiscoveredDeviceModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a row has no children, so a valid parent has zero rows.
    return parent.isValid() ? 0 : count();
}

QVariant DiscoveredDeviceModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() < 0 || index.row() >= count())
        return QVariant();
    return discoveredDeviceValue(m_devices.at(index.row()), role);
}

QHash<int, QByteArray> DiscoveredDeviceModel::roleNames() const
{
    // Views bind to these names, so renaming one breaks its users.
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

void DiscoveredDeviceModel::setDevices(const QList<imgr::ImgrMsg> &devices)
{
    beginResetModel();
    m_devices = devices;
    // Sorted inside the reset, so views never see the unsorted rows.
    std::sort(m_devices.begin(), m_devices.end(), deviceLessThan);
    endResetModel();
    // Sent after every reset, even when the count is unchanged.
    emit countChanged();
}
