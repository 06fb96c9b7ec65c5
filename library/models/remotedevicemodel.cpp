/*
 * Extends the discovered-device list by one role that tells whether the manager already has the
 * device. The answer is asked for on each read and not stored, so a change of sources needs just a
 * signal for that role, not a change of rows.
 */
#include "remotedevicemodel.h"

#include "sourcemanager.h"

RemoteDeviceModel::RemoteDeviceModel(SourceManager *manager, QObject *parent)
    : DiscoveredDeviceModel(parent)
    , m_manager(manager)
{
    connect(manager, &SourceManager::sourcesChanged, this, &RemoteDeviceModel::onSourcesChanged);
}

RemoteDeviceModel::~RemoteDeviceModel() = default;

QVariant RemoteDeviceModel::data(const QModelIndex &index, int role) const
{
    if (role != AddedRole)
        return DiscoveredDeviceModel::data(index, role);
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return QVariant();
    const imgr::ImgrMsg &d = devices().at(index.row());
    return m_manager->isAdded(imgr::fieldToString(d.deviceId), imgr::fieldToString(d.ip));
}

QHash<int, QByteArray> RemoteDeviceModel::roleNames() const
{
    QHash<int, QByteArray> names = DiscoveredDeviceModel::roleNames();
    names.insert(AddedRole, "added");
    return names;
}

void RemoteDeviceModel::onSourcesChanged()
{
    // With no devices, count() - 1 would be -1 and give an invalid index.
    if (count() > 0)
        emit dataChanged(index(0), index(count() - 1), {AddedRole});
}
