#include "remotedevicemodel.h"

#include "deviceidentity.h"
#include "sourcemanager.h"

#include <algorithm>

bool deviceLessThan(const imgr::ImgrMsg &a, const imgr::ImgrMsg &b)
{
    const QString nameA = imgr::fieldToString(a.name);
    const QString nameB = imgr::fieldToString(b.name);
    if (nameA == nameB)
        return imgr::fieldToString(a.deviceId) < imgr::fieldToString(b.deviceId);
    return QString::localeAwareCompare(nameA, nameB) < 0;
}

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
    switch (role) {
    case NameRole:
        return imgr::fieldToString(d.name);
    case DeviceIdRole:
        return formatDeviceId(imgr::fieldToString(d.deviceId));
    case DeviceIdRawRole:
        return imgr::fieldToString(d.deviceId);
    case IpRole:
        return imgr::fieldToString(d.ip);
    case DeviceModelRole:
        return imgr::fieldToString(d.model);
    case NumTunersRole:
        return int(d.numTuners);
    case HasLibraryRole:
        return bool(d.flags & imgr::kFlagShareLibrary);
    case HasTunerRole:
        return bool(d.flags & imgr::kFlagShareTuner);
    case SubscriptionRole:
        return d.subscription != 0;
    case AddedRole:
        return m_manager->isAdded(imgr::fieldToString(d.deviceId), imgr::fieldToString(d.ip));
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> RemoteDeviceModel::roleNames() const
{
    return {
        {NameRole, "name"},
        {DeviceIdRole, "deviceId"},
        {DeviceIdRawRole, "deviceIdRaw"},
        {IpRole, "ip"},
        {DeviceModelRole, "deviceModel"},
        {NumTunersRole, "numTuners"},
        {HasLibraryRole, "hasLibrary"},
        {HasTunerRole, "hasTuner"},
        {SubscriptionRole, "subscription"},
        {AddedRole, "added"},
    };
}

void RemoteDeviceModel::setDevices(const QList<imgr::ImgrMsg> &devices)
{
    beginResetModel();
    m_devices = devices;
    std::sort(m_devices.begin(), m_devices.end(), deviceLessThan);
    endResetModel();
    emit countChanged();
}

void RemoteDeviceModel::onSourcesChanged()
{
    if (m_devices.isEmpty())
        return;
    emit dataChanged(index(0), index(int(m_devices.size()) - 1), {AddedRole});
}
