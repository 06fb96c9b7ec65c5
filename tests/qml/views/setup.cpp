// Qt Quick tests of the three source views over the real library, source, series, download and
// box-recording action objects. The player, the window, the streaming session and the exporter are
// small stand-ins with the real members that record what the views ask of them; discovery is
// scripted. Box tests and downloads run against simulated devices on 127.0.14.x.
#include "sourcefixture.h"

#include "boxrecordingactions.h"
#include "deviceidentity.h"
#include "libraryfiltermodel.h"
#include "librarymodel.h"
#include "qmlwarnings.h"
#include "recordingfixture.h"
#include "remotedevicemodel.h"
#include "remotedownload.h"
#include "remoterecordingsfiltermodel.h"
#include "remoterecordingsmodel.h"
#include "scenedoubles.h"
#include "scenefixture.h"
#include "scenetest.h"
#include "scripteddiscovery.h"
#include "seenstore.h"
#include "seriesmodel.h"
#include "settings.h"
#include "simprocess.h"
#include "sourcelistmodel.h"
#include "sourcemanager.h"
#include "testfilepicker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QSettings>
#include <QTemporaryDir>
#include <QWindow>
#include <QtQuickTest>

namespace {

// Fixtures for the QML side: warnings, recording folders, the simulator.
class TestEnv : public SceneFixture
{
    Q_OBJECT

public:
    explicit TestEnv(SourceManager *manager)
        : m_manager(manager)
    { }

    // A fresh empty folder under the test's temporary folder, as a file URL.
    Q_INVOKABLE QUrl newFolder()
    {
        const QString path = m_root.path() + QStringLiteral("/f%1").arg(++m_folders);
        QDir().mkpath(path);
        return QUrl::fromLocalFile(path);
    }

    // Writes one recording folder: program members as a JSON object text (name, title, season_num,
    // series_id, start_time, device_id, ...), the channel id in hex ("3..." for ATSC 3.0) and
    // whether its master playlist exists. Returns the folder path.
    Q_INVOKABLE QString writeRecording(const QUrl &library, const QString &basename,
                                       const QString &programJson, const QString &channelId,
                                       bool withPlaylist)
    {
        const QString folder = library.toLocalFile() + QLatin1Char('/') + basename;
        RecordingFixture::Metadata metadata;
        const QByteArray program = programJson.toUtf8();
        const QByteArray members = program.mid(1, program.size() - 2);
        metadata.info = RecordingFixture::infoJson(
                members, channelId.isEmpty() ? QByteArray() : "\"id\":\"" + channelId.toUtf8() + '"');
        if (!RecordingFixture::writeMetadata(folder, metadata))
            return QString();
        if (withPlaylist)
            RecordingFixture::writeFile(folder + QStringLiteral("/master.m3u8"), "#EXTM3U\n");
        return folder;
    }

    // A folder whose tn_metadata.db is no database: a recording that cannot be read.
    Q_INVOKABLE QString writeBrokenRecording(const QUrl &library, const QString &basename)
    {
        const QString folder = library.toLocalFile() + QLatin1Char('/') + basename;
        return RecordingFixture::writeFile(folder + QStringLiteral("/tn_metadata.db"), "broken")
                ? folder
                : QString();
    }

    Q_INVOKABLE bool removeFolder(const QString &path) { return QDir(path).removeRecursively(); }
    Q_INVOKABLE bool exists(const QString &path) const { return QFileInfo::exists(path); }

    // Starts the simulator with the given devices: maps with address, device_id, name, tuners,
    // share_library and recordings (a list of {basename, name, title, program, channel}).
    Q_INVOKABLE bool startSim(const QVariantList &devices)
    {
        m_sim.stop();
        QJsonArray list;
        for (const QVariant &v : devices) {
            QVariantMap d = v.toMap();
            const QString drive = driveOf(d.value("address").toString());
            QDir(drive).removeRecursively();
            QDir().mkpath(drive);
            for (const QVariant &r : d.take("recordings").toList()) {
                if (!writeDriveRecording(drive, r.toMap()))
                    return false;
            }
            QJsonObject device = QJsonObject::fromVariantMap(d);
            device.insert("drive", drive);
            list.append(device);
        }
        if (!m_sim.start(QJsonObject{{"devices", list}})) {
            qWarning().noquote() << "TestEnv: simulator did not start:" << m_sim.errorString();
            return false;
        }
        return true;
    }
    // Puts one more recording on a simulated device's drive; its next listing shows it.
    Q_INVOKABLE bool addDriveRecording(const QString &address, const QVariantMap &recording)
    {
        return writeDriveRecording(driveOf(address), recording);
    }
    Q_INVOKABLE bool removeDriveRecording(const QString &address, const QString &basename)
    {
        return QDir(driveOf(address) + QLatin1Char('/') + basename).removeRecursively();
    }
    Q_INVOKABLE void stopSim() { m_sim.stop(); }
    Q_INVOKABLE bool setFaults(const QString &address, const QVariantMap &switches)
    {
        return m_sim.setFaults(address, QJsonObject::fromVariantMap(switches));
    }
    // Back to the configured state: switches, instance, positions, deletions.
    Q_INVOKABLE bool resetSim() { return m_sim.reset(); }
    Q_INVOKABLE bool releaseDownloads() { return m_sim.release(); }
    Q_INVOKABLE bool updateDevice(const QString &address, const QVariantMap &fields)
    {
        return m_sim.update(address, QJsonObject::fromVariantMap(fields));
    }
    // DVR_LIST requests a device received so far.
    Q_INVOKABLE int listRequests(const QString &address)
    {
        return SourceFixture::tcpRequests(m_sim, address, 1).size();
    }

    // Remembers one box as the preferences hold it, and loads it as start-up does.
    Q_INVOKABLE void loadStoredBox(const QString &key, const QString &ip, const QString &alias)
    {
        QSettings settings;
        settings.beginWriteArray(QStringLiteral("boxes"));
        settings.setArrayIndex(0);
        settings.setValue(QStringLiteral("key"), key);
        settings.setValue(QStringLiteral("ip"), ip);
        settings.setValue(QStringLiteral("alias"), alias);
        settings.endArray();
        m_manager->loadBoxes(settings);
    }

    // Forgets every remembered box and the stored preferences.
    Q_INVOKABLE void forgetBoxes()
    {
        const QList<BoxSource *> boxes = m_manager->boxes();
        for (BoxSource *box : boxes)
            m_manager->removeBox(m_manager->idForHost(box->host()));
        QSettings().clear();
    }

    // Whether the box at an address has a delete or a restore running or waiting; one starts as
    // it is asked for.
    Q_INVOKABLE bool boxBusy(const QString &address) const
    {
        const BoxSource *box = m_manager->boxForId(m_manager->idForHost(address));
        return box && box->isOpBusy();
    }

private:
    QString driveOf(const QString &address) const
    {
        return m_root.path() + QStringLiteral("/drive-") + address;
    }

    static bool writeDriveRecording(const QString &drive, const QVariantMap &rec)
    {
        QJsonObject program =
                QJsonDocument::fromJson(rec.value("program", "{}").toString().toUtf8()).object();
        program.insert("name", rec.value("name").toString());
        program.insert("title", rec.value("title").toString());
        const QByteArray members =
                QJsonDocument(program).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        const QString channel = rec.value("channel").toString();
        RecordingFixture::Metadata metadata;
        metadata.info = RecordingFixture::infoJson(
                members, channel.isEmpty() ? QByteArray() : "\"id\":\"" + channel.toUtf8() + '"');
        return RecordingFixture::writeMetadata(
                drive + QLatin1Char('/') + rec.value("basename").toString(), metadata);
    }

    SourceManager *m_manager;
    QTemporaryDir m_root;
    int m_folders = 0;
    SimProcess m_sim;
};

} // namespace

class Setup : public QObject
{
    Q_OBJECT

public:
    Setup()
        : m_seenStore(m_stateDir.path() + QStringLiteral("/ombrel_state.db"))
        , m_manager(&m_identity)
        , m_sources(&m_manager)
        , m_library(m_manager.localSource())
        , m_devices(&m_manager)
        , m_remote(&m_manager)
        , m_download(&m_identity,
                     [this](const QString &host, const QString &basename) {
                         return m_manager.isRecordingActive(host, basename);
                     })
        , m_env(&m_manager)
    {
        m_download.setLibraryRoot([this] { return m_settings.libraryRoot().toLocalFile(); });
        m_boxActions.setPlayingStream([this] {
            return PlayingStream{m_playback.active(), m_playback.activeHost(),
                                 m_playback.activePlayId()};
        });
        m_boxActions.setStopPlayback([this] { m_bridge.stop(); });
    }

public slots:
    void applicationAvailable()
    {
        prepareSceneTestApplication();
        QSettings().clear();

        m_manager.setSeenStore(&m_seenStore);
        m_manager.setBoxTiming(SourceFixture::fastTiming());
        m_manager.setSaveEnabled(true);
        m_manager.startAll();

        m_library.setLibraryRoot(m_settings.libraryRoot());
        connect(&m_settings, &Settings::libraryRootChanged, &m_library,
                [this] { m_library.setLibraryRoot(m_settings.libraryRoot()); });
        m_filter.setSourceModel(&m_library);
        m_remoteFilter.setSourceModel(&m_remote);
        const auto atsc = [this] {
            m_filter.setShowAtsc3(m_settings.showAtsc3());
            m_remoteFilter.setShowAtsc3(m_settings.showAtsc3());
            m_sources.setShowAtsc3(m_settings.showAtsc3());
        };
        atsc();
        connect(&m_settings, &Settings::showAtsc3Changed, this, atsc);
        m_localSeries.setSource(&m_filter);
        m_boxSeries.setSource(&m_remoteFilter);
        connect(&m_discovery, &ScriptedDiscovery::finished, &m_devices,
                &RemoteDeviceModel::setDevices);
        // The stand-ins' calls in one log, in the order the views make them.
        const auto share = [this](FakeCallLog *standIn, const QString &name) {
            connect(standIn, &FakeCallLog::called, &m_log, [this, name](const QString &call) {
                m_log.add(name + QLatin1Char('.') + call);
            });
        };
        share(&m_bridge, QStringLiteral("bridge"));
        share(&m_recordingState, QStringLiteral("recordingState"));
        share(&m_playback, QStringLiteral("remotePlayback"));
        connect(&m_manager, &SourceManager::deleteFinished, &m_log,
                [this](const QString &message) { m_log.add(QStringLiteral("deleted ") + message); });
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        // On top of the test logger, which is in place by now (see qmlwarnings.h).
        QmlWarnings::install();
        QQmlContext *c = engine->rootContext();
        c->setContextProperty(QStringLiteral("bridge"), &m_bridge);
        c->setContextProperty(QStringLiteral("settings"), &m_settings);
        c->setContextProperty(QStringLiteral("mainWindow"), &m_window);
        c->setContextProperty(QStringLiteral("filePicker"), &m_picker);
        c->setContextProperty(QStringLiteral("libraryModel"), &m_library);
        c->setContextProperty(QStringLiteral("libraryFilter"), &m_filter);
        c->setContextProperty(QStringLiteral("recordingState"), &m_recordingState);
        c->setContextProperty(QStringLiteral("discoveryService"), &m_discovery);
        c->setContextProperty(QStringLiteral("remoteDeviceModel"), &m_devices);
        c->setContextProperty(QStringLiteral("deviceIdentity"), &m_identity);
        c->setContextProperty(QStringLiteral("remoteRecordingsModel"), &m_remote);
        c->setContextProperty(QStringLiteral("remoteRecordingsFilter"), &m_remoteFilter);
        c->setContextProperty(QStringLiteral("localSeries"), &m_localSeries);
        c->setContextProperty(QStringLiteral("boxSeries"), &m_boxSeries);
        c->setContextProperty(QStringLiteral("remotePlayback"), &m_playback);
        c->setContextProperty(QStringLiteral("remoteDownload"), &m_download);
        c->setContextProperty(QStringLiteral("transcoder"), &m_transcoder);
        c->setContextProperty(QStringLiteral("sourceManager"), &m_manager);
        c->setContextProperty(QStringLiteral("sourceList"), &m_sources);
        c->setContextProperty(QStringLiteral("boxRecordingActions"), &m_boxActions);
        c->setContextProperty(QStringLiteral("callLog"), &m_log);
        c->setContextProperty(QStringLiteral("testEnv"), &m_env);
    }

    void cleanupTestCase() { m_env.stopSim(); }

private:
    Settings m_settings;
    DeviceIdentity m_identity;
    QTemporaryDir m_stateDir;
    SeenStore m_seenStore;
    SourceManager m_manager;
    SourceListModel m_sources;
    LibraryModel m_library;
    LibraryFilterModel m_filter;
    RemoteDeviceModel m_devices;
    RemoteRecordingsModel m_remote;
    RemoteRecordingsFilterModel m_remoteFilter;
    SeriesModel m_localSeries;
    SeriesModel m_boxSeries;
    CallLog m_log;
    SceneWindow m_window;
    TestFilePicker m_picker;
    ScriptedPlayer m_bridge;
    FakeRecordingState m_recordingState;
    ScriptedExports m_transcoder;
    RemoteDownload m_download;
    FakeRemotePlayback m_playback;
    BoxRecordingActions m_boxActions{&m_manager, &m_download, &m_settings, &m_picker};
    ScriptedDiscovery m_discovery;
    TestEnv m_env;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_qml_views, Setup)

#include "setup.moc"
