// Qt Quick tests of the episode rows and cards, the play, delete, download and export controls
// and the activity drawer. The download and export services are the real job queue with jobs
// that the tests accept, advance and end by hand (no device or converter runs here); the
// activity model is the real one, fed by those queues as start-up wires it; the library is the
// real model over a temporary recordings folder. What the scene hands the desktop (a folder to
// show) and the calls it makes are recorded.
#include "activitymodel.h"
#include "jobrunner.h"
#include "librarymodel.h"
#include "localsource.h"
#include "recordingfixture.h"
#include "settings.h"
#include "qmlwarnings.h"
#include "scenetest.h"

#include <QCoreApplication>
#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQuickTest>

namespace {

// The services' job queue with hand-driven jobs: accept() queues or starts one, setProgress()
// and finish() move the running one on. cancel() is only recorded: a running job ends when the
// test finishes it, as a worker's end is reported later.
class ScriptedJobs : public JobRunner
{
    Q_OBJECT
    Q_PROPERTY(QStringList calls READ calls NOTIFY callsChanged)

public:
    QStringList calls() const { return m_calls; }

    // place: the device's name of a download, the export folder of an export.
    Q_INVOKABLE void accept(const QString &key, const QString &title, const QString &place)
    {
        if (runsOrWaits(key))
            return;
        emit accepted(key, title, place);
        startOrEnqueue(key, QVariantMap{{QStringLiteral("key"), key}, {QStringLiteral("place"), place}});
    }
    Q_INVOKABLE void setProgress(int value) { setProgressValue(value); }
    Q_INVOKABLE void finish(int outcome, const QString &detail) { endActive(outcome, detail); }
    void cancel() override { record(QStringLiteral("cancel()")); }

    // Ends every job, the waiting ones first, and forgets the calls.
    Q_INVOKABLE void reset()
    {
        for (const QString &key : queue())
            cancelQueued(key);
        if (active())
            endActive(Cancelled, QString());
        m_calls.clear();
        emit callsChanged();
    }

signals:
    void callsChanged();
    void accepted(const QString &key, const QString &title, const QString &place);
    void started(const QString &key, const QString &place);

protected:
    void record(const QString &call)
    {
        m_calls << call;
        emit callsChanged();
    }

    bool startJob(const QVariant &job) override
    {
        const QVariantMap m = job.toMap();
        enterActive(m.value(QStringLiteral("key")).toString());
        emit started(m.value(QStringLiteral("key")).toString(), m.value(QStringLiteral("place")).toString());
        return true;
    }

private:
    QStringList m_calls;
};

class ScriptedDownloads : public ScriptedJobs
{
    Q_OBJECT
    Q_PROPERTY(QString activeBasename READ activeBasename NOTIFY activeChanged)

public:
    QString activeBasename() const { return activeKey(); }
};

class ScriptedExports : public ScriptedJobs
{
    Q_OBJECT
    Q_PROPERTY(QString activePath READ activePath NOTIFY activeChanged)
    Q_PROPERTY(bool available READ available WRITE setAvailable NOTIFY availableChanged)

public:
    QString activePath() const { return activeKey(); }
    bool available() const { return m_available; }
    void setAvailable(bool available)
    {
        if (available == m_available)
            return;
        m_available = available;
        emit availableChanged();
    }

    Q_INVOKABLE void transcode(const QString &recordingDir, const QString &name, int durationSeconds)
    {
        record(QStringLiteral("transcode(%1, %2, %3)").arg(recordingDir, name).arg(durationSeconds));
        accept(recordingDir, name, QStringLiteral("/exports"));
    }

signals:
    void availableChanged();

private:
    bool m_available = true;
};

// The real activity model; the job ids that the drawer asks to cancel are recorded as well.
class RecordedActivity : public ActivityModel
{
    Q_OBJECT
    Q_PROPERTY(QVariantList cancelled READ cancelled NOTIFY cancelledChanged)

public:
    RecordedActivity() : ActivityModel(nullptr, nullptr) {}
    QVariantList cancelled() const { return m_cancelled; }

    Q_INVOKABLE void cancel(int jobId)
    {
        m_cancelled << jobId;
        emit cancelledChanged();
        ActivityModel::cancel(jobId);
    }
    Q_INVOKABLE void forgetCancels()
    {
        m_cancelled.clear();
        emit cancelledChanged();
    }

signals:
    void cancelledChanged();

private:
    QVariantList m_cancelled;
};

// The calls the scene makes on the window and the device model; the device model's host is
// whatever the test sets.
class WindowCalls : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList shown READ shown NOTIFY shownChanged)

public:
    QStringList shown() const { return m_shown; }
    Q_INVOKABLE void showInFolder(const QString &path)
    {
        m_shown << path;
        emit shownChanged();
    }
    Q_INVOKABLE void clear()
    {
        m_shown.clear();
        emit shownChanged();
    }

signals:
    void shownChanged();

private:
    QStringList m_shown;
};

class BoxHost : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString host MEMBER m_host NOTIFY hostChanged)

signals:
    void hostChanged();

private:
    QString m_host = QStringLiteral("127.0.16.5");
};

// What the tests set up: the library folder, warnings.
class Fixture : public QObject
{
    Q_OBJECT

public:
    explicit Fixture(LibraryModel *library) : m_library(library) {}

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

    Q_INVOKABLE QStringList takeWarnings() { return QmlWarnings::take(); }

private:
    QString write(const QString &folderName, const QString &name, int atsc)
    {
        const QString folder = libraryRoot() + QLatin1Char('/') + folderName;
        RecordingFixture::Metadata metadata;
        metadata.info = RecordingFixture::infoJson(
                "\"name\":\"" + name.toUtf8() + '"', "\"id\":\"" + QByteArray::number(atsc) + "000000000007005\"");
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

        // As start-up wires the two services to the activity list.
        connect(&m_downloads, &ScriptedJobs::accepted, &m_activity, &ActivityModel::downloadAccepted);
        connect(&m_downloads, &ScriptedJobs::started, &m_activity, &ActivityModel::downloadStarted);
        connect(&m_downloads, &JobRunner::jobEnded, &m_activity, &ActivityModel::downloadEnded);
        connect(&m_exports, &ScriptedJobs::accepted, &m_activity, &ActivityModel::exportAccepted);
        connect(&m_exports, &ScriptedJobs::started, &m_activity, &ActivityModel::exportStarted);
        connect(&m_exports, &JobRunner::jobEnded, &m_activity, &ActivityModel::exportEnded);
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        // On top of the test logger, which is in place by now (see qmlwarnings.h).
        QmlWarnings::install();
        QQmlContext *context = engine->rootContext();
        context->setContextProperty(QStringLiteral("settings"), &m_settings);
        context->setContextProperty(QStringLiteral("mainWindow"), &m_window);
        context->setContextProperty(QStringLiteral("libraryModel"), &m_library);
        context->setContextProperty(QStringLiteral("remoteRecordingsModel"), &m_box);
        context->setContextProperty(QStringLiteral("remoteDownload"), &m_downloads);
        context->setContextProperty(QStringLiteral("transcoder"), &m_exports);
        context->setContextProperty(QStringLiteral("activity"), &m_activity);
        context->setContextProperty(QStringLiteral("fixture"), &m_fixture);
    }

private:
    Settings m_settings;
    WindowCalls m_window;
    LocalSource m_localSource;
    LibraryModel m_library{&m_localSource};
    BoxHost m_box;
    ScriptedDownloads m_downloads;
    ScriptedExports m_exports;
    RecordedActivity m_activity;
    Fixture m_fixture{&m_library};
};

QUICK_TEST_MAIN_WITH_SETUP(tst_qml_episodes, Setup)

#include "setup.moc"
