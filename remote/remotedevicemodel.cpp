#include "remotedevicemodel.h"

#include "deviceidentity.h"

#include <algorithm>

namespace tarsel {

namespace {

QVariant roleValue(const imgr::ImgrMsg &d, int role)
{
    switch (role) {
    case RemoteDeviceModel::NameRole: return imgr::fieldToString(d.name);
    case RemoteDeviceModel::DeviceIdRole: return formatDeviceId(imgr::fieldToString(d.deviceId));
    case RemoteDeviceModel::DeviceIdRawRole: return imgr::fieldToString(d.deviceId);
    case RemoteDeviceModel::IpRole: return imgr::fieldToString(d.ip);
    case RemoteDeviceModel::DeviceModelRole: return imgr::fieldToString(d.model);
    case RemoteDeviceModel::NumTunersRole: return int(d.numTuners);
    case RemoteDeviceModel::HasLibraryRole: return bool(d.flags & imgr::kFlagShareLibrary);
    case RemoteDeviceModel::HasTunerRole: return bool(d.flags & imgr::kFlagShareTuner);
    case RemoteDeviceModel::SubscriptionRole: return d.subscription != 0;
    default: return QVariant();
    }
}

bool comesFirst(const imgr::ImgrMsg &a, const imgr::ImgrMsg &b)
{
    const QString nameA = imgr::fieldToString(a.name);
    const QString nameB = imgr::fieldToString(b.name);
    if (nameA == nameB)
        return imgr::fieldToString(a.deviceId) < imgr::fieldToString(b.deviceId);
    return QString::localeAwareCompare(nameA, nameB) < 0;
}

} // namespace

RemoteDeviceModel::RemoteDeviceModel(QObject *parent) : QAbstractListModel(parent) {}

int RemoteDeviceModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant RemoteDeviceModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() < 0 || index.row() >= count())
        return QVariant();
    return roleValue(m_devices.at(index.row()), role);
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
    };
}

QVariantMap RemoteDeviceModel::deviceAt(int row) const
{
    QVariantMap map;
    if (row < 0 || row >= count())
        return map;
    const auto names = roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        map.insert(QString::fromLatin1(it.value()), roleValue(m_devices.at(row), it.key()));
    return map;
}

void RemoteDeviceModel::setDevices(const QList<imgr::ImgrMsg> &devices)
{
    beginResetModel();
    m_devices = devices;
    std::sort(m_devices.begin(), m_devices.end(), comesFirst);
    endResetModel();
    emit countChanged();
}

} // namespace tarsel
