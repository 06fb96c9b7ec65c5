/*
 * Moves a blocking discovery sweep off the GUI thread. refresh() starts it on the pool, the future
 * watcher reports its end back on the object's thread, and deliver() publishes the devices.
 */
#include "discoveryservice.h"

#include "deviceidentity.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QtConcurrent/QtConcurrentRun>

DiscoveryService::DiscoveryService(DeviceIdentity *identity, QObject *parent)
    : DiscoveryService(identity, DiscoverOptions(), parent)
{ }

DiscoveryService::DiscoveryService(DeviceIdentity *identity, const DiscoverOptions &options,
                                   QObject *parent)
    : QObject(parent)
    , m_identity(identity)
    , m_options(options)
{
    qRegisterMetaType<imgr::ImgrMsg>();
    qRegisterMetaType<QList<imgr::ImgrMsg>>();
    connect(&m_watcher, &QFutureWatcherBase::finished, this, &DiscoveryService::onWatcherFinished);
}

DiscoveryService::~DiscoveryService()
{
    // The order matters: disconnecting first keeps a late result from being delivered, and the
    // wait keeps m_cancel alive while the sweep still reads it.
    m_watcher.disconnect(this);
    m_cancel = true;
    m_watcher.waitForFinished();
}

bool DiscoveryService::scanning() const
{
    return m_scanning;
}

void DiscoveryService::refresh()
{
    if (m_scanning)
        return;
    // Set before the start, so an override of startSweep that delivers at once is not left marked
    // as scanning.
    m_scanning = true;
    startSweep();
    emit scanningChanged();
}

void DiscoveryService::startSweep()
{
    m_cancel = false;
    // Read here and captured by value, so the worker never touches the identity or the application
    // object.
    const QByteArray idField = m_identity->requesterId();
    const QByteArray name = QCoreApplication::applicationName().toLatin1();
    const DiscoverOptions options = m_options;
    std::atomic<bool> *cancel = &m_cancel;
    m_watcher.setFuture(QtConcurrent::run([idField, name, cancel, options] {
        return tnpDiscover(idField, name, kSweepMs, cancel, QHostAddress(QHostAddress::Broadcast),
                           options);
    }));
}

void DiscoveryService::onWatcherFinished()
{
    deliver(m_watcher.future().result());
}

void DiscoveryService::deliver(const QList<imgr::ImgrMsg> &devices)
{
    m_scanning = false;
    emit finished(devices);
    emit scanningChanged();
}
