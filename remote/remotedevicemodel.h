#pragma once

#include "discovereddevice.h"

#include <QAbstractListModel>
#include <QList>
#include <QVariantMap>

namespace tarsel {

// The devices of the last finished discovery sweep, sorted by name (locale-aware) and, for equal
// names, by raw device id. Thread contract: GUI thread only.
class RemoteDeviceModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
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

    explicit RemoteDeviceModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_devices.size()); }
    // The row's values keyed by role name; empty for a row out of range.
    Q_INVOKABLE QVariantMap deviceAt(int row) const;

public slots:
    void setDevices(const QList<imgr::ImgrMsg> &devices);

signals:
    void countChanged();

private:
    QList<imgr::ImgrMsg> m_devices;
};

} // namespace tarsel
