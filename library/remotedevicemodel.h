#pragma once

#include "imgrmsg.h"

#include <QAbstractListModel>
#include <QList>

class SourceManager;

// Display order of two discovered devices: by name in the user's locale, and devices of the very
// same name by their id text (code units, case-sensitive).
bool deviceLessThan(const imgr::ImgrMsg &a, const imgr::ImgrMsg &b);

// The devices the last discovery sweep found, sorted for display, each with whether it is
// already remembered.
// Thread contract: GUI thread only.
class RemoteDeviceModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        DeviceIdRole,
        DeviceIdRawRole,
        IpRole,
        DeviceModelRole,
        NumTunersRole,
        HasLibraryRole,
        HasTunerRole,
        SubscriptionRole,
        AddedRole,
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
