#pragma once

#include "discovery.h"
#include "imgrmsg.h"

#include <QFutureWatcher>
#include <QList>
#include <QObject>

#include <atomic>

class DeviceIdentity;

// Runs one discovery sweep at a time on the global thread pool and publishes its result.
// Thread contract: the object lives on the GUI thread; the sweep touches only the cancel flag.
class DiscoveryService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool scanning READ scanning NOTIFY scanningChanged)

public:
    explicit DiscoveryService(DeviceIdentity *identity, QObject *parent = nullptr);
    // The remote-control program passes DiscoverOptions::remoteControl().
    DiscoveryService(DeviceIdentity *identity, const DiscoverOptions &options,
                     QObject *parent = nullptr);
    // Cancels a running sweep and waits for it; no `finished` follows.
    ~DiscoveryService() override;

    bool scanning() const;

    // Starts a sweep unless one runs. The DISCOVERs carry the running program's name.
    Q_INVOKABLE void refresh();

    static constexpr unsigned int kSweepMs = 8000;

signals:
    void scanningChanged();
    void finished(const QList<imgr::ImgrMsg> &devices);

protected:
    // Runs the sweep on a worker thread; its result comes back through deliver().
    virtual void startSweep();
    // Hands a sweep's result out: scanning is already false for whoever handles `finished`.
    void deliver(const QList<imgr::ImgrMsg> &devices);

private slots:
    void onWatcherFinished();

private:
    DeviceIdentity *m_identity;
    DiscoverOptions m_options;
    QFutureWatcher<QList<imgr::ImgrMsg>> m_watcher;
    // From refresh until its result is handed out: the sweep's thread ending is not yet the end
    // of the scan for those who read the result on this thread.
    bool m_scanning = false;
    std::atomic<bool> m_cancel{false};
};
