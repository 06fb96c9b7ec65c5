#pragma once

#include "discovereddevice.h"

class SourceManager;

// The devices the last discovery sweep found, sorted for display, each with whether it is
// already remembered.
// Thread contract: GUI thread only.
class RemoteDeviceModel : public DiscoveredDeviceModel
{
    Q_OBJECT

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

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void onSourcesChanged();

    SourceManager *m_manager = nullptr;
};
