// Qt Quick tests of the episode rows and cards, the play, delete, download and export controls
// and the activity drawer. The download and export services are the real job queue with jobs
// that the tests accept, advance and end by hand (no device or converter runs here); the
// activity model is the real one, fed by those queues as start-up wires it; everything else is
// the program's object table, its library over a temporary recordings folder. What the scene
// hands the desktop (a folder to show) and the calls it makes are recorded.
#include "librarymodel.h"
#include "qmlwarnings.h"
#include "recordingfixture.h"
#include "scenefixture.h"
#include "sceneobjects.h"
#include "scenetest.h"

#include <QApplication>

#include <QCoreApplication>
#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQuickTest>

namespace {

// What the tests set up: the library folder, warnings.
class Fixture : public SceneFixture
{
    Q_OBJECT

public:
    explicit Fixture(LibraryModel *library)
        : m_library(library)
    { }

    // recordings: maps with folder, name, and atsc (the channel's ATSC version, 1 unless given).
    // Replaces the library and returns the folder paths in the order given.
    Q_INVOKABLE QStringList setLibrary(const QVariantList &recordings)
    {
        m_dir.reset(new QTemporaryDir);
        QDir().mkpath(libraryRoot());
        QStringList paths;
        for (const QVariant &v : recordings) {
            const QVariantMap m = v.toMap();
            const QString folder = write(m.value(QStringLiteral("folder")).toString(),
                                         m.value(QStringLiteral("name")).toString(),
                                         m.value(QStringLiteral("atsc"), 1).toInt());
            if (folder.isEmpty())
                return {};
            paths << folder;
        }
        m_library->setLibraryRoot(QUrl::fromLocalFile(libraryRoot()));
        m_library->refresh();
        return paths;
    }

    Q_INVOKABLE QString libraryRoot() const
    {
        return m_dir ? m_dir->path() + QStringLiteral("/Recordings") : QString();
    }

    // One more recording in the current library, then a rescan, as after a finished download.
    Q_INVOKABLE void addRecording(const QString &folder, const QString &name, int atsc)
    {
        write(folder, name, atsc);
        m_library->refresh();
    }

    Q_INVOKABLE void rescan() { m_library->refresh(); }

private:
    QString write(const QString &folderName, const QString &name, int atsc)
    {
        const QString folder = libraryRoot() + QLatin1Char('/') + folderName;
        RecordingFixture::Metadata metadata;
        metadata.info = RecordingFixture::infoJson("\"name\":\"" + name.toUtf8() + '"',
                                                   "\"id\":\"" + QByteArray::number(atsc)
                                                           + "000000000007005\"");
        return RecordingFixture::writeMetadata(folder, metadata) ? folder : QString();
    }

    LibraryModel *m_library;
    std::unique_ptr<QTemporaryDir> m_dir;
};

} // namespace

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        prepareSceneTestApplication();
        m_objects = std::make_unique<SceneObjects>(m_dir.path());
        m_fixture = std::make_unique<Fixture>(&m_objects->libraryModel);

        // As start-up wires the two services to the activity list.
        connect(&m_downloads, &ScriptedJobs::jobAccepted, &m_activity,
                &ActivityModel::downloadAccepted);
        connect(&m_downloads, &ScriptedJobs::jobBegan, &m_activity, &ActivityModel::downloadStarted);
        connect(&m_downloads, &JobRunner::jobEnded, &m_activity, &ActivityModel::downloadEnded);
        connect(&m_exports, &ScriptedJobs::jobAccepted, &m_activity, &ActivityModel::exportAccepted);
        connect(&m_exports, &ScriptedJobs::jobBegan, &m_activity, &ActivityModel::exportStarted);
        connect(&m_exports, &JobRunner::jobEnded, &m_activity, &ActivityModel::exportEnded);
    }

    // The program's object table; the window, the device model's host, the two job services and
    // the activity list they feed are the stand-ins instead.
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        // On top of the test logger, which is in place by now (see qmlwarnings.h).
        QmlWarnings::install();
        // The module's directory file lies at qrc:/qml/Ombrel/qmldir; the test files live on disk.
        engine->addImportPath(QStringLiteral("qrc:/qml"));
        QQmlContext *context = engine->rootContext();
        m_objects->publish(context);
        m_objects->publishMenus(context);
        context->setContextProperty(QStringLiteral("mainWindow"), &m_window);
        context->setContextProperty(QStringLiteral("remoteRecordingsModel"), &m_box);
        context->setContextProperty(QStringLiteral("remoteDownload"), &m_downloads);
        context->setContextProperty(QStringLiteral("transcoder"), &m_exports);
        context->setContextProperty(QStringLiteral("activity"), &m_activity);
        context->setContextProperty(QStringLiteral("fixture"), m_fixture.get());
    }

    // The program's own shutdown, before the engine and the scene go.
    void cleanupTestCase() { m_objects->stopPlayback(); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SceneObjects> m_objects;
    std::unique_ptr<Fixture> m_fixture;
    SceneWindow m_window;
    BoxHost m_box;
    ScriptedDownloads m_downloads;
    ScriptedExports m_exports;
    RecordedActivity m_activity;
};

// The program's objects include its main window, a widget, so the test runs under a
// QApplication, made before the test runner looks for an application object.
int main(int argc, char **argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    QApplication app(argc, argv);
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "tst_qml_episodes", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "setup.moc"
