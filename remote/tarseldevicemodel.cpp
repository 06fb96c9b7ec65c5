/*
 * Turns one device row into a map keyed by role name, asking discoveredDeviceValue for the value
 * of each role that roleNames lists.
 */
#include "tarseldevicemodel.h"

namespace tarsel {

RemoteDeviceModel::RemoteDeviceModel(QObject *parent)
    : DiscoveredDeviceModel(parent)
{ }

QVariantMap RemoteDeviceModel::deviceAt(int row) const
{
    QVariantMap map;
    if (row < 0 || row >= count())
        return map;
    const auto names = roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        map.insert(QString::fromLatin1(it.value()),
                   discoveredDeviceValue(devices().at(row), it.key()));
    return map;
}

} // namespace tarsel
