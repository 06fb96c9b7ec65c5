// Tarsel's window with its real objects against two simulated devices on a private test network:
//
//   this process   c0  10.55.0.1/24 broadcast 10.55.0.2, 10.55.0.4/24 broadcast 10.55.0.3
//   device host    s0  10.55.0.2/24, 10.55.0.3/24: the simulator (a namespace of its own)
//
// The simulator listens on its device addresses only, never on a broadcast address, so this
// side's interface names those addresses as its broadcast addresses: each discovery sweep then
// reaches both simulated devices. The process moves into a network namespace of its own before
// anything else runs, so nothing here can reach any other network.

#include "deviceidentity.h"
#include "discovery.h"
#include "discoveryservice.h"
#include "environmentskip.h"
#include "keysender.h"
#include "scene.h"
#include "simprocess.h"
#include "tarseldevicemodel.h"
#include "tarselsettings.h"
#include "tnpoperations.h"

#include <QGuiApplication>
#include <QNetworkInterface>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

#include <sched.h>

namespace {

bool g_isolated = false;

const QString kDen = QStringLiteral("10.55.0.2");
const QString kAttic = QStringLiteral("10.55.0.3");

bool run(const QStringList &command)
{
    QProcess p;
    p.start(command.first(), command.mid(1));
    const bool ok = p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit
            && p.exitCode() == 0;
    if (!ok)
        qWarning("%s: %s%s", qPrintable(command.join(' ')),
                 p.readAllStandardError().trimmed().constData(), qPrintable(p.errorString()));
    return ok;
}

// IFF_RUNNING: the link has its carrier. (/sys still shows the namespace it was mounted in.)
bool carrier(const char *interface)
{
    return QNetworkInterface::interfaceFromName(QLatin1String(interface))
            .flags()
            .testFlag(QNetworkInterface::IsRunning);
}

QList<QQuickItem *> descendants(QQuickItem *root)
{
    QList<QQuickItem *> out;
    QList<QQuickItem *> stack{root};
    while (!stack.isEmpty()) {
        QQuickItem *item = stack.takeLast();
        out << item;
        stack << item->childItems();
    }
    return out;
}

void click(QQuickWindow *window, QQuickItem *item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

} // namespace

class TstTarselLive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pickDiscoveredDeviceAndPressEveryKey();

private:
    QQuickItem *named(const char *name) const;

    QProcess m_deviceHost;
    QTemporaryDir m_dir;
    SimProcess m_sim;
    QQuickWindow *m_window = nullptr;
};

void TstTarselLive::initTestCase()
{
    if (!g_isolated)
        SKIP_FOR_ENVIRONMENT("private network namespaces");
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Tarsel"));
    QSettings().clear();

    QVERIFY(run({"ip", "link", "set", "lo", "up"}));
    // The device host says so once it is inside its own namespace; until then its process is still
    // in ours, and a veth end moved "into" it would land on this side.
    m_deviceHost.start("unshare", {"-n", "sh", "-c", "echo inside; exec sleep 600"});
    QVERIFY2(m_deviceHost.waitForStarted(), qPrintable(m_deviceHost.errorString()));
    QVERIFY(m_deviceHost.waitForReadyRead(10000));
    QCOMPARE(m_deviceHost.readLine().trimmed(), QByteArray("inside"));
    const QString host = QString::number(m_deviceHost.processId());
    QVERIFY(QFile::symLinkTarget(QStringLiteral("/proc/%1/ns/net").arg(host))
            != QFile::symLinkTarget(QStringLiteral("/proc/self/ns/net")));
    const QStringList inHost{"nsenter", "-t", host, "-n", "ip"};
    if (!run({"ip", "link", "add", "c0", "type", "veth", "peer", "name", "s0", "netns", host}))
        SKIP_FOR_ENVIRONMENT("virtual Ethernet pairs");
    QVERIFY(run(inHost + QStringList{"link", "set", "lo", "up"}));
    QVERIFY(run(inHost + QStringList{"addr", "add", kDen + "/24", "dev", "s0"}));
    QVERIFY(run(inHost + QStringList{"addr", "add", kAttic + "/24", "dev", "s0"}));
    QVERIFY(run(inHost + QStringList{"link", "set", "s0", "up"}));
    QVERIFY(run({"ip", "addr", "add", "10.55.0.1/24", "brd", kDen, "dev", "c0"}));
    QVERIFY(run({"ip", "addr", "add", "10.55.0.4/24", "brd", kAttic, "dev", "c0"}));
    QVERIFY(run({"ip", "link", "set", "c0", "up"}));
    QTRY_COMPARE(broadcastTargets(localInterfaces()).size(), 2);
    // A datagram sent before the pair has its carrier is dropped without a word.
    QTRY_VERIFY_WITH_TIMEOUT(carrier("c0"), 10000);

    // The simulator runs on the device host: its interpreter is started through nsenter.
    QVERIFY(m_dir.isValid());
    const QString wrapper = m_dir.filePath("python-on-device-host");
    QFile script(wrapper);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\nexec nsenter -t %1 -n '%2' \"$@\"\n")
                         .arg(host, SimProcess::python())
                         .toUtf8());
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("PYTHON3", wrapper.toLocal8Bit());
    const QJsonArray devices{
            QJsonObject{
                    {"address", kDen}, {"name", "Den"}, {"tuners", 2}, {"device_id", "5e0a370002a1"}},
            QJsonObject{{"address", kAttic},
                        {"name", "Attic"},
                        {"tuners", 4},
                        {"device_id", "5e0a370003a1"}},
    };
    QVERIFY2(m_sim.start(QJsonObject{{"control", false}, {"devices", devices}}),
             qPrintable(m_sim.errorString()));
    // Both devices answer across the pair before the window's one sweep goes out.
    DeviceIdentity identity;
    for (const QString &address : {kDen, kAttic})
        QTRY_VERIFY_WITH_TIMEOUT(
                tnpSend(address, tnpPingCall(identity.requesterId())).error.isEmpty(), 15000);
}

void TstTarselLive::cleanupTestCase()
{
    m_sim.stop();
    if (m_deviceHost.state() != QProcess::NotRunning) {
        m_deviceHost.kill();
        m_deviceHost.waitForFinished();
    }
}

QQuickItem *TstTarselLive::named(const char *name) const
{
    for (QQuickItem *item : descendants(m_window->contentItem())) {
        if (item->objectName() == QLatin1String(name))
            return item;
    }
    return nullptr;
}

void TstTarselLive::pickDiscoveredDeviceAndPressEveryKey()
{
    tarsel::Settings settings;
    tarsel::KeySender keySender;
    DeviceIdentity identity;
    DiscoveryService discovery(&identity, DiscoverOptions::remoteControl());
    tarsel::RemoteDeviceModel devices;
    QQmlApplicationEngine engine;
    tarsel::wireScene(engine.rootContext(), settings, keySender, discovery, devices);
    engine.load(QUrl(QStringLiteral("qrc:/qml/Tarsel/Main.qml")));
    QCOMPARE(engine.rootObjects().size(), 1);
    m_window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));

    // No device yet: the picker is open and its sweep finds both simulated devices.
    QObject *picker = m_window->findChild<QObject *>(QStringLiteral("picker"));
    QVERIFY(picker);
    QVERIFY(picker->property("visible").toBool());
    QVERIFY(discovery.scanning());
    QTRY_VERIFY_WITH_TIMEOUT(!discovery.scanning(), 15000);
    if (devices.count() != 2) {
        QFile requests(m_sim.logPath());
        if (requests.open(QIODevice::ReadOnly))
            qWarning("the simulator's requests:\n%s", requests.readAll().constData());
    }
    QCOMPARE(devices.count(), 2);
    QCOMPARE(devices.deviceAt(0).value("name").toString(), QStringLiteral("Attic"));
    QCOMPARE(devices.deviceAt(1).value("ip").toString(), kDen);
    // The simulator's request log (its control channel is not reachable from here).
    QFile log(m_sim.logPath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> entries = log.readAll().split('\n');
    const auto discover = std::find_if(entries.cbegin(), entries.cend(), [](const QByteArray &line) {
        return QJsonDocument::fromJson(line).object().value("kind").toString() == "discovery";
    });
    QVERIFY(discover != entries.cend());
    QCOMPARE(QJsonDocument::fromJson(*discover).object().value("message").toObject().value("name").toString(),
             QStringLiteral("Tarsel"));

    QQuickItem *denRow = nullptr;
    QTRY_VERIFY([&] {
        for (QQuickItem *item : descendants(named("deviceList"))) {
            if (item->property("ip").toString() == kDen && item->property("name").toString() == "Den")
                denRow = item;
        }
        return denRow != nullptr;
    }());
    // The list grows with its rows and the picker re-centres: click where the row ends up.
    QVERIFY(QQuickTest::qWaitForPolish(m_window));
    click(m_window, denRow);
    QTRY_VERIFY(!picker->property("visible").toBool());
    QCOMPARE(keySender.host(), kDen);
    QCOMPARE(keySender.deviceName(), QStringLiteral("Den"));
    QCOMPARE(settings.lastDeviceIp(), kDen);
    QCOMPARE(settings.lastDeviceName(), QStringLiteral("Den"));
    QCOMPARE(named("deviceLabel")->property("text").toString(), QStringLiteral("Den"));

    // A keyboard shortcut, acknowledged by the device: the LED flashes green.
    QSignalSpy acknowledged(&keySender, &tarsel::KeySender::keyAcknowledged);
    QSignalSpy failed(&keySender, &tarsel::KeySender::keyFailed);
    QQuickItem *led = named("statusLed");
    QObject::connect(&keySender, &tarsel::KeySender::keyAcknowledged, &engine,
                     [&] { QCOMPARE(led->property("color").value<QColor>(), QColor("#3ec46d")); });
    QTest::keyClick(m_window, Qt::Key_G);
    QTRY_COMPARE(acknowledged.size(), 1);
    QCOMPARE(acknowledged.first().first().toString(), QStringLiteral("guide"));

    // Every key of the drawn remote reaches the device and comes back acknowledged.
    QStringList clicked;
    for (QQuickItem *item : descendants(named("remoteBody"))) {
        const QVariant keys = item->property("keyCommand");
        if (keys.isValid() && item->property("holdThresholdMs").isValid()) {
            click(m_window, item);
            clicked << keys.toString();
        }
    }
    QCOMPARE(clicked.size(), 29);
    QTRY_COMPARE(acknowledged.size(), 1 + clicked.size());
    QStringList acked;
    for (const QList<QVariant> &args : std::as_const(acknowledged))
        acked << args.first().toString();
    acked.removeFirst();
    acked.sort();
    clicked.sort();
    QCOMPARE(acked, clicked);
    QCOMPARE(failed.size(), 0);
    m_window = nullptr;
}

int main(int argc, char *argv[])
{
    // Before any thread exists, so that every thread of the test shares the new namespace.
    g_isolated = unshare(CLONE_NEWNET) == 0;
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    TstTarselLive test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tarsel_live.moc"
