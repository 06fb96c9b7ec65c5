// Qt Quick tests of Tarsel's window, over its real QML module, with a key sender that records
// every key instead of sending it and a discovery service whose sweeps the tests finish.
#include "imgrmsg.h"
#include "keysender.h"
#include "remotedevicemodel.h"
#include "settings.h"

#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQuickTest>

namespace {

// The real key sender's device properties and signals, but every key is recorded, reported as
// sent and never leaves the process; the tests acknowledge or fail keys themselves.
class RecordingKeySender : public tarsel::KeySender
{
    Q_OBJECT
    Q_PROPERTY(QStringList sent READ sent NOTIFY sentChanged)

public:
    QStringList sent() const { return m_sent; }

    // Hides KeySender::sendKey, for QML as well: the scene calls this one.
    Q_INVOKABLE void sendKey(const QString &keys)
    {
        m_sent << keys;
        emit sentChanged();
        emit keySent(keys);
    }
    Q_INVOKABLE void clear()
    {
        m_sent.clear();
        emit sentChanged();
    }
    Q_INVOKABLE void acknowledge(const QString &keys) { emit keyAcknowledged(keys); }
    Q_INVOKABLE void fail(const QString &keys, const QString &reason) { emit keyFailed(keys, reason); }

signals:
    void sentChanged();

private:
    QStringList m_sent;
};

// Counts the sweeps asked for; a test ends the running one with finish(devices).
class ScriptedDiscovery : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool scanning READ scanning NOTIFY scanningChanged)
    Q_PROPERTY(int refreshCalls READ refreshCalls NOTIFY refreshCallsChanged)

public:
    bool scanning() const { return m_scanning; }
    int refreshCalls() const { return m_refreshCalls; }

    Q_INVOKABLE void refresh()
    {
        ++m_refreshCalls;
        emit refreshCallsChanged();
        if (!m_scanning) {
            m_scanning = true;
            emit scanningChanged();
        }
    }
    // devices: maps with name, ip, id, model, tuners, flags.
    Q_INVOKABLE void finish(const QVariantList &devices)
    {
        QList<imgr::ImgrMsg> list;
        for (const QVariant &v : devices) {
            const QVariantMap m = v.toMap();
            imgr::ImgrMsg msg;
            msg.type = imgr::kTypeAnswer;
            msg.name = m.value("name").toString().toLatin1();
            msg.ip = m.value("ip").toString().toLatin1();
            msg.deviceId = m.value("id", "00112233aabb").toString().toLatin1();
            msg.model = m.value("model", "TN-4").toString().toLatin1();
            msg.numTuners = quint8(m.value("tuners").toInt());
            msg.flags = quint8(m.value("flags", 3).toInt());
            list << msg;
        }
        emit finished(list);
        m_scanning = false;
        emit scanningChanged();
    }
    Q_INVOKABLE void reset()
    {
        m_scanning = false;
        m_refreshCalls = 0;
        emit scanningChanged();
        emit refreshCallsChanged();
    }

signals:
    void scanningChanged();
    void refreshCallsChanged();
    void finished(const QList<imgr::ImgrMsg> &devices);

private:
    bool m_scanning = false;
    int m_refreshCalls = 0;
};

} // namespace

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
        QCoreApplication::setApplicationName(QStringLiteral("Tarsel"));
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        connect(&m_discovery, &ScriptedDiscovery::finished, &m_devices, &tarsel::RemoteDeviceModel::setDevices);
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QQmlContext *context = engine->rootContext();
        context->setContextProperty(QStringLiteral("settings"), &m_settings);
        context->setContextProperty(QStringLiteral("keySender"), &m_keySender);
        context->setContextProperty(QStringLiteral("discoveryService"), &m_discovery);
        context->setContextProperty(QStringLiteral("remoteDeviceModel"), &m_devices);
    }

private:
    tarsel::Settings m_settings;
    RecordingKeySender m_keySender;
    ScriptedDiscovery m_discovery;
    tarsel::RemoteDeviceModel m_devices;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_tarsel_window, Setup)

#include "tst_tarsel_window.moc"
