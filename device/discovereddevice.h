#pragma once

#include "imgrmsg.h"

#include <QByteArray>
#include <QHash>
#include <QVariant>

// What both programs' lists of discovered devices show of one discovery answer: the roles they
// share, their values and the display order.
namespace DeviceRoles {
enum : int {
    Name = Qt::UserRole + 1,
    DeviceId,
    DeviceIdRaw,
    Ip,
    DeviceModel,
    NumTuners,
    HasLibrary,
    HasTuner,
    Subscription,
    End // the first role number a model may add of its own
};
}

// The value of one shared role for a device; an invalid QVariant for any other role.
QVariant discoveredDeviceValue(const imgr::ImgrMsg &device, int role);

// The shared roles' names, as QML reads them.
QHash<int, QByteArray> discoveredDeviceRoleNames();

// Display order of two discovered devices: by name in the user's locale, and devices of the very
// same name by their id text (code units, case-sensitive).
bool deviceLessThan(const imgr::ImgrMsg &a, const imgr::ImgrMsg &b);
