// Qt Quick tests of Tarsel's window, over its real QML module, with a key sender that records
// every key instead of sending it and a discovery service whose sweeps the tests finish.
#include "imgrmsg.h"
#include "keysender.h"
#include "scripteddiscovery.h"
#include "tarseldevicemodel.h"
#include "tarselsettings.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QWindow>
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
    Q_INVOKABLE void fail(const QString &keys, const QString &reason)
    {
        emit keyFailed(keys, reason);
    }

signals:
    void sentChanged();

private:
    QStringList m_sent;
};

// Key events as X delivers them: with a timestamp, flagged as auto-repeat or not.
class KeyEvents : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE void send(QObject *window, bool press, int key, bool autoRepeat, qulonglong timestamp)
    {
        auto *target = qobject_cast<QWindow *>(window);
        if (!target)
            return;
        QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::NoModifier,
                        QString(), autoRepeat);
        event.setTimestamp(timestamp);
        QCoreApplication::sendEvent(target, &event);
    }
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
        connect(&m_discovery, &ScriptedDiscovery::finished, &m_devices,
                &tarsel::RemoteDeviceModel::setDevices);
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QQmlContext *context = engine->rootContext();
        context->setContextProperty(QStringLiteral("settings"), &m_settings);
        context->setContextProperty(QStringLiteral("keySender"), &m_keySender);
        context->setContextProperty(QStringLiteral("discoveryService"), &m_discovery);
        context->setContextProperty(QStringLiteral("remoteDeviceModel"), &m_devices);
        context->setContextProperty(QStringLiteral("keyEvents"), &m_keyEvents);
    }

private:
    tarsel::Settings m_settings;
    RecordingKeySender m_keySender;
    ScriptedDiscovery m_discovery;
    tarsel::RemoteDeviceModel m_devices;
    KeyEvents m_keyEvents;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_tarsel_window, Setup)

#include "tst_tarsel_window.moc"
