#pragma once

#include "discovereddevice.h"

#include <QAbstractListModel>
#include <QList>

class SourceManager;

// The devices the last discovery sweep found, sorted for display, each with whether it is
// already remembered.
// Thread contract: GUI thread only.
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
        AddedRole = DeviceRoles::End,
    };

    explicit RemoteDeviceModel(SourceManager *manager, QObject *parent = nullptr);
    ~RemoteDeviceModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_devices.size()); }

public slots:
    void setDevices(const QList<imgr::ImgrMsg> &devices);

signals:
    void countChanged();

private:
    void onSourcesChanged();

    SourceManager *m_manager = nullptr;
    QList<imgr::ImgrMsg> m_devices;
};
