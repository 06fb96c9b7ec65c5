#pragma once

#include "discovereddevice.h"

#include <QVariantMap>

namespace tarsel {

// The devices of the last finished discovery sweep, sorted by name (locale-aware) and, for equal
// names, by raw device id. Thread contract: GUI thread only.
class RemoteDeviceModel : public DiscoveredDeviceModel
{
    Q_OBJECT

public:
    explicit RemoteDeviceModel(QObject *parent = nullptr);

    // The row's values keyed by role name; empty for a row out of range.
    Q_INVOKABLE QVariantMap deviceAt(int row) const;
};

} // namespace tarsel
