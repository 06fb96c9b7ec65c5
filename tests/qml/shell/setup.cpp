// Qt Quick tests of the window shell and the root scene, over the real QML module and the core
// objects as start-up makes them (stand-ins for those still to come); fixture is a helper
// object for what QML cannot do itself: write recording folders and collect warnings.
#include "boxsource.h"
#include "qmlwarnings.h"
#include "recordingfixture.h"
#include "scenefixture.h"
#include "sceneobjects.h"
#include "scenetest.h"
#include "simprocess.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QUrl>
#include <QtQuickTest>

#include <memory>

class Fixture : public SceneFixture
{
    Q_OBJECT
    Q_PROPERTY(QString root READ root CONSTANT)

public:
    Fixture(const QString &root, MainWindow *window, SourceManager *manager)
        : m_root(root)
        , m_window(window)
        , m_manager(manager)
    { }
    QString root() const { return m_root; }

    // The discovery sweep's note that a namespace with only loopback has nothing to broadcast on.
    bool expected(const QString &warning) const override
    {
        return warning.startsWith(QLatin1String("tnpDiscover:"));
    }

    // A fresh library folder holding one readable recording per name; returns its folder paths.
    Q_INVOKABLE QStringList makeLibrary(const QString &folderName, const QStringList &names)
    {
        const QString dir = m_root + QLatin1Char('/') + folderName;
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        QStringList paths;
        for (int i = 0; i < names.size(); ++i) {
            const QString path = dir + QStringLiteral("/rec%1").arg(i);
            if (!RecordingFixture::writeRecording(path, names.at(i)))
                return {};
            paths << path;
        }
        return paths;
    }

    // One recording folder with metadata only (no media), which playlist generation refuses.
    Q_INVOKABLE bool writeRecording(const QString &folder, const QString &name)
    {
        return RecordingFixture::writeRecording(folder, name);
    }

    Q_INVOKABLE QUrl urlOf(const QString &path) const { return QUrl::fromLocalFile(path); }

    // A playable recording folder as a tuner writes it (tools/make_recording.py args...).
    Q_INVOKABLE bool makeRecording(const QString &folder, const QStringList &args)
    {
        QString error;
        const bool ok = !SimProcess::makeRecording(folder, args, &error).isEmpty();
        if (!ok)
            qWarning("Fixture: %s", qPrintable(error));
        return ok;
    }

    Q_INVOKABLE bool exists(const QString &path) const { return QFileInfo::exists(path); }

    // The main window in or out of full screen, as its full-screen action puts it.
    Q_INVOKABLE void setFullScreen(bool on)
    {
        if (on)
            m_window->showFullScreen();
        else
            m_window->showNormal();
    }
    Q_INVOKABLE void hideWindow() { m_window->hide(); }

    // A discovery sweep's answer for one device, handed to the source manager as start-up hands
    // it every sweep's result.
    Q_INVOKABLE void discovered(const QString &deviceId, const QString &ip, const QString &name,
                                int tuners)
    {
        imgr::ImgrMsg msg;
        msg.type = imgr::kTypeAnswer;
        msg.deviceId = deviceId.toLatin1();
        msg.ip = ip.toLatin1();
        msg.name = name.toLatin1();
        msg.model = "SIMTUNER";
        msg.numTuners = quint8(tuners);
        msg.flags = 3;
        m_manager->mergeDiscovery({msg});
    }

    // Simulated tuners, each a map of the simulator's device fields (address, drive, device_id,
    // name, tuners, ...).
    Q_INVOKABLE bool startSim(const QVariantList &devices)
    {
        m_sim = std::make_unique<SimProcess>();
        QJsonArray list;
        for (const QVariant &d : devices)
            list.append(QJsonObject::fromVariantMap(d.toMap()));
        if (m_sim->start(QJsonObject{{"devices", list}}))
            return true;
        qWarning("Fixture: %s", qPrintable(m_sim->errorString()));
        return false;
    }
    // How many TCP requests of one operation ("DVR_LIST", ...) the tuner at address received.
    Q_INVOKABLE int requestCount(const QString &apiName, const QString &address)
    {
        if (!m_sim)
            return 0;
        int n = 0;
        for (const QJsonObject &r : m_sim->requests(QStringLiteral("tnp-tcp"), address))
            n += r.value(QStringLiteral("api_name")).toString() == apiName;
        return n;
    }
    Q_INVOKABLE void stopSim() { m_sim.reset(); }
    // Whether the box of a source id is listing now (a listing starts as it is asked for).
    Q_INVOKABLE bool listing(const QString &sourceId) const
    {
        const BoxSource *box = m_manager->boxForId(sourceId);
        return box && box->isListing();
    }

private:
    QString m_root;
    MainWindow *m_window;
    SourceManager *m_manager;
    std::unique_ptr<SimProcess> m_sim;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        prepareSceneTestApplication();
        m_objects = std::make_unique<SceneObjects>(m_dir.path());
        m_fixture = std::make_unique<Fixture>(m_dir.path(), &m_objects->window,
                                              &m_objects->sourceManager);
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        // On top of the test logger, which is in place by now (see qmlwarnings.h).
        QmlWarnings::install();
        // The module's directory file lies at qrc:/qml/Ombrel/qmldir; the test files live on disk.
        engine->addImportPath(QStringLiteral("qrc:/qml"));
        QQmlContext *context = engine->rootContext();
        m_objects->publish(context, true);
        m_objects->publishMenus(context);
        context->setContextProperty(QStringLiteral("fixture"), m_fixture.get());
        context->setContextProperty(QStringLiteral("fakeRemotePlayback"),
                                    &m_objects->fakeRemotePlayback);
    }

    // The program's own shutdown, before the engine and the scene go.
    void cleanupTestCase() { m_objects->stopPlayback(); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SceneObjects> m_objects;
    std::unique_ptr<Fixture> m_fixture;
};

// The main window is a widget, so the test runs under a QApplication, made before the test
// runner looks for an application object.
int main(int argc, char **argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    QApplication app(argc, argv);
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "tst_qml_shell", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "setup.moc"
