/*
 * Shows the found devices as a flat, sorted list. Whether a device is added is not stored with its
 * row but asked of the SourceManager at each read, so a change there only needs to be announced.
 */
#include "remotedevicemodel.h"

#include "sourcemanager.h"

#include <algorithm>

RemoteDeviceModel::RemoteDeviceModel(SourceManager *manager, QObject *parent)
    : QAbstractListModel(parent)
    , m_manager(manager)
{
    connect(manager, &SourceManager::sourcesChanged, this, &RemoteDeviceModel::onSourcesChanged);
}

RemoteDeviceModel::~RemoteDeviceModel() = default;

int RemoteDeviceModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_devices.size());
}

QVariant RemoteDeviceModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_devices.size())
        return QVariant();
    const imgr::ImgrMsg &d = m_devices.at(index.row());
    // Answered before the shared lookup, because this role lies past the shared device roles.
    if (role == AddedRole)
        return m_manager->isAdded(imgr::fieldToString(d.deviceId), imgr::fieldToString(d.ip));
    return discoveredDeviceValue(d, role);
}

QHash<int, QByteArray> RemoteDeviceModel::roleNames() const
{
    QHash<int, QByteArray> names = discoveredDeviceRoleNames();
    names.insert(AddedRole, "added");
    return names;
}

void RemoteDeviceModel::setDevices(const QList<imgr::ImgrMsg> &devices)
{
    // Sorting inside the reset keeps views from seeing rows in the unsorted order.
    beginResetModel();
    m_devices = devices;
    std::sort(m_devices.begin(), m_devices.end(), deviceLessThan);
    endResetModel();
    emit countChanged();
}

void RemoteDeviceModel::onSourcesChanged()
{
    // Without rows the last index would be row -1, which is no valid range to announce.
    if (m_devices.isEmpty())
        return;
    emit dataChanged(index(0), index(int(m_devices.size()) - 1), {AddedRole});
}
