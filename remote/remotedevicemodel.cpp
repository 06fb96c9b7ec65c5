/*
 * Presents a sorted list of discovered devices to item views and, row by row, to QML. Each new
 * list replaces the old one as a whole, and both data and deviceAt take their values from
 * discoveredDeviceValue, so the two agree for a given role.
 */
#include "remotedevicemodel.h"

#include <algorithm>

namespace tarsel {

RemoteDeviceModel::RemoteDeviceModel(QObject *parent) : QAbstractListModel(parent) {}

int RemoteDeviceModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a device, which has no children.
    return parent.isValid() ? 0 : count();
}

QVariant RemoteDeviceModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() < 0 || index.row() >= count())
        return QVariant();
    return discoveredDeviceValue(m_devices.at(index.row()), role);
}

QHash<int, QByteArray> RemoteDeviceModel::roleNames() const
{
    return discoveredDeviceRoleNames();
}

QVariantMap RemoteDeviceModel::deviceAt(int row) const
{
    QVariantMap map;
    if (row < 0 || row >= count())
        return map;
    const auto names = roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        map.insert(QString::fromLatin1(it.value()), discoveredDeviceValue(m_devices.at(row), it.key()));
    return map;
}

void RemoteDeviceModel::setDevices(const QList<imgr::ImgrMsg> &devices)
{
    // Sorting happens inside the reset, so views never see the unsorted rows.
    beginResetModel();
    m_devices = devices;
    std::sort(m_devices.begin(), m_devices.end(), deviceLessThan);
    endResetModel();
    emit countChanged();
}

} // namespace tarsel
