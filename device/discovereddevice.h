#pragma once

#include "imgrmsg.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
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

// Display order of two discovered devices: by name in the user's locale, and devices of the very
// same name by their id text (code units, case-sensitive).
bool deviceLessThan(const imgr::ImgrMsg &a, const imgr::ImgrMsg &b);

// The devices of the last finished discovery sweep, in display order, with the shared roles.
// Each program's device list derives from it and adds what only it shows.
// Thread contract: GUI thread only.
class DiscoveredDeviceModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // The shared roles; a model's own start at DeviceRoles::End.
    enum Role {
        NameRole = DeviceRoles::Name,
        DeviceIdRole = DeviceRoles::DeviceId,
        DeviceIdRawRole = DeviceRoles::DeviceIdRaw,
        IpRole = DeviceRoles::Ip,
        DeviceModelRole = DeviceRoles::DeviceModel,
        NumTunersRole = DeviceRoles::NumTuners,
        HasLibraryRole = DeviceRoles::HasLibrary,
        HasTunerRole = DeviceRoles::HasTuner,
        SubscriptionRole = DeviceRoles::Subscription,
    };
    Q_ENUM(Role)

    explicit DiscoveredDeviceModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_devices.size()); }

public slots:
    // Replaces every row (a model reset), sorted for display, then announces the count.
    void setDevices(const QList<imgr::ImgrMsg> &devices);

signals:
    void countChanged();

protected:
    const QList<imgr::ImgrMsg> &devices() const { return m_devices; }

private:
    QList<imgr::ImgrMsg> m_devices;
};
