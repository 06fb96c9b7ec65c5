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
    // Its own role, after the shared ones of DiscoveredDeviceModel.
    enum OwnRole { AddedRole = DeviceRoles::End };

    explicit RemoteDeviceModel(SourceManager *manager, QObject *parent = nullptr);
    ~RemoteDeviceModel() override;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void onSourcesChanged();

    SourceManager *m_manager = nullptr;
};
