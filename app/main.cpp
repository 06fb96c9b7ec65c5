#include "activitymodel.h"
#include "deviceidentity.h"
#include "discoveryservice.h"
#include "libraryfiltermodel.h"
#include "librarymodel.h"
#include "localsource.h"
#include "mainwindow.h"
#include "nopipeliningnam.h"
#include "platform.h"
#include "playlistgenerator.h"
#include "recordingstate.h"
#include "remotedownload.h"
#include "remoteplayback.h"
#include "remotedevicemodel.h"
#include "remoterecordingsfiltermodel.h"
#include "remoterecordingsmodel.h"
#include "seenstore.h"
#include "selftest.h"
#include "seriesmodel.h"
#include "settings.h"
#include "sourcelistmodel.h"
#include "sourcemanager.h"
#include "startup.h"
#include "transcoder.h"
#include "vlcplayer.h"
#include "windowactions.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWidget>
#include <QSettings>
#include <QStandardPaths>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);

    const StartupSwitches switches = scanSwitches(QCoreApplication::arguments());
    if (switches.console || switches.selftest)
        Platform::attachParentConsole();
    if (switches.selftest)
        return runSelfTest();

    QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    QCoreApplication::setApplicationVersion(QStringLiteral("4.0.0"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/app_icon.png")));
    QQuickStyle::setStyle(Platform::controlsStyle());
    registerFonts();

    // The long-lived objects, in creation order, each followed by its set-up and by the
    // connections whose two ends exist once it does. None has a parent; they are destroyed in
    // reverse order after the event loop, once the scene is gone (see the end of main).
    Settings settings;

    MainWindow window;
    window.setMinimumSize(960, 600);
    window.setWindowTitle(QStringLiteral("Ombrel"));

    VlcPlayer player;

    DeviceIdentity deviceIdentity;

    SeenStore seenStore(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                        + QStringLiteral("/ombrel_state.db"));

    SourceManager sourceManager(&deviceIdentity);
    sourceManager.setSeenStore(&seenStore);
    {
        QSettings stored;
        sourceManager.loadBoxes(stored);
    }
    sourceManager.setSaveEnabled(true);
    sourceManager.startAll();

    SourceListModel sourceList(&sourceManager);
    sourceList.setShowAtsc3(settings.showAtsc3());
    QObject::connect(&settings, &Settings::showAtsc3Changed, &sourceList,
                     [&] { sourceList.setShowAtsc3(settings.showAtsc3()); });

    LibraryModel libraryModel(sourceManager.localSource());
    libraryModel.setLibraryRoot(settings.libraryRoot());
    QObject::connect(&settings, &Settings::libraryRootChanged, &libraryModel,
                     [&] { libraryModel.setLibraryRoot(settings.libraryRoot()); });

    // The filter stores the value, refilters and announces it only when it differs.
    LibraryFilterModel libraryFilter;
    libraryFilter.setSourceModel(&libraryModel);
    libraryFilter.setShowAtsc3(settings.showAtsc3());
    QObject::connect(&settings, &Settings::showAtsc3Changed, &libraryFilter,
                     [&] { libraryFilter.setShowAtsc3(settings.showAtsc3()); });

    PlaylistGenerator playlistGenerator;
    QObject::connect(&playlistGenerator, &PlaylistGenerator::finished,
                     [](bool ok, const QString &path, const QString &error) {
                         if (!ok)
                             qWarning().noquote() << "PlaylistGenerator failed for" << path << ":"
                                                  << error;
                     });

    RecordingState recordingState(&player);
    QObject::connect(&recordingState, &RecordingState::positionPersisted,
                     sourceManager.localSource(), &LocalSource::updatePosition);

    DiscoveryService discoveryService(&deviceIdentity);

    RemoteDeviceModel remoteDeviceModel(&sourceManager);
    QObject::connect(&discoveryService, &DiscoveryService::finished, &remoteDeviceModel,
                     &RemoteDeviceModel::setDevices);
    QObject::connect(&discoveryService, &DiscoveryService::finished, &sourceManager,
                     &SourceManager::mergeDiscovery);
    // A remembered box gets its name, address and tuner count refreshed from one sweep.
    if (sourceManager.sources().size() >= 2)
        discoveryService.refresh();

    RemoteRecordingsModel remoteRecordingsModel(&sourceManager);

    RemoteRecordingsFilterModel remoteRecordingsFilter;
    remoteRecordingsFilter.setSourceModel(&remoteRecordingsModel);
    remoteRecordingsFilter.setShowAtsc3(settings.showAtsc3());
    QObject::connect(&settings, &Settings::showAtsc3Changed, &remoteRecordingsFilter,
                     [&] { remoteRecordingsFilter.setShowAtsc3(settings.showAtsc3()); });

    SeriesModel localSeries;
    localSeries.setSource(&libraryFilter);
    SeriesModel boxSeries;
    boxSeries.setSource(&remoteRecordingsFilter);

    // The manager waits for the last position write before it deletes a local recording.
    sourceManager.setWaitForPendingWrite([&recordingState] { recordingState.waitForPendingWrite(); });

    // A box delete waits for the stream's last DVR_STOP before its first DVR_DELETE.
    RemotePlayback remotePlayback(&player, &deviceIdentity);
    sourceManager.setLastStopRequest([&remotePlayback] { return remotePlayback.lastStopRequest(); });
    QObject::connect(&remotePlayback, &RemotePlayback::positionPersisted, &sourceManager,
                     [&sourceManager](const QString &host, uint playId, int pos, bool played) {
                         sourceManager.updatePosition(host, playId, pos, played);
                     });

    RemoteDownload remoteDownload(&deviceIdentity, &settings, &sourceManager);
    QObject::connect(&remoteDownload, &RemoteDownload::downloaded, &libraryModel,
                     [&libraryModel] { libraryModel.refresh(); });
    QObject::connect(&remoteDownload, &RemoteDownload::downloadedFrom, &sourceManager,
                     &SourceManager::markSeenByBasename);

    Transcoder transcoder(&settings, &playlistGenerator);

    ActivityModel activity(&remoteDownload, &transcoder);
    window.quitPrompt = [&activity] {
        return quitPromptText(activity.downloadsPending(), activity.exportsPending());
    };
    QObject::connect(&remoteDownload, &RemoteDownload::accepted, &activity,
                     [&activity, &sourceManager](const QString &host, const QString &basename,
                                                 const QString &name) {
                         activity.downloadAccepted(basename, name,
                                                   sourceManager.nameForId(sourceManager.idForHost(host)));
                     });
    QObject::connect(&remoteDownload, &RemoteDownload::jobStarted, &activity,
                     &ActivityModel::downloadStarted);
    QObject::connect(&remoteDownload, &RemoteDownload::jobEnded, &activity,
                     &ActivityModel::downloadEnded);
    QObject::connect(&transcoder, &Transcoder::accepted, &activity,
                     [&activity, &settings](const QString &recordingDir, const QString &name) {
                         activity.exportAccepted(recordingDir, name,
                                                 QDir::toNativeSeparators(settings.exportDir().toLocalFile()));
                     });
    QObject::connect(&transcoder, &Transcoder::started, &activity,
                     [&activity](const QString &recordingDir, const QString &, const QString &destDir,
                                 bool) { activity.exportStarted(recordingDir, destDir); });
    QObject::connect(&transcoder, &Transcoder::jobEnded, &activity, &ActivityModel::exportEnded);

    // The view of the scene; the window owns it once it is the central widget.
    static NoPipeliningNamFactory networkFactory;
    QQuickWidget *view = createSceneView(&networkFactory);

    // Root-context properties, in this order, all before the scene loads.
    QQmlContext *context = view->rootContext();
    context->setContextProperty(QStringLiteral("bridge"), &player);
    context->setContextProperty(QStringLiteral("settings"), &settings);
    context->setContextProperty(QStringLiteral("mainWindow"), &window);
    context->setContextProperty(QStringLiteral("libraryModel"), &libraryModel);
    context->setContextProperty(QStringLiteral("libraryFilter"), &libraryFilter);
    context->setContextProperty(QStringLiteral("shortcutText"), QVariantMap());
    context->setContextProperty(QStringLiteral("playlistGenerator"), &playlistGenerator);
    context->setContextProperty(QStringLiteral("recordingState"), &recordingState);
    context->setContextProperty(QStringLiteral("discoveryService"), &discoveryService);
    context->setContextProperty(QStringLiteral("remoteDeviceModel"), &remoteDeviceModel);
    context->setContextProperty(QStringLiteral("deviceIdentity"), &deviceIdentity);
    context->setContextProperty(QStringLiteral("remoteRecordingsModel"), &remoteRecordingsModel);
    context->setContextProperty(QStringLiteral("remoteRecordingsFilter"), &remoteRecordingsFilter);
    context->setContextProperty(QStringLiteral("localSeries"), &localSeries);
    context->setContextProperty(QStringLiteral("boxSeries"), &boxSeries);
    context->setContextProperty(QStringLiteral("remotePlayback"), &remotePlayback);
    context->setContextProperty(QStringLiteral("remoteDownload"), &remoteDownload);
    context->setContextProperty(QStringLiteral("transcoder"), &transcoder);
    context->setContextProperty(QStringLiteral("activity"), &activity);
    context->setContextProperty(QStringLiteral("sourceManager"), &sourceManager);
    context->setContextProperty(QStringLiteral("sourceList"), &sourceList);
    context->setContextProperty(QStringLiteral("liveTvEnabled"), QVariant(false));

    loadScene(view, &window);

    // Menus (shortcutText and menuActions are published from here), then the keyboard.
    const MenuActions menus = createMenus(&window, context);
    QObject::connect(menus.open, &QAction::triggered, &window, [&window, &settings, &player] {
        const QUrl file = askForPlaylist(&window, settings);
        if (file.isEmpty())
            return;
        // Played directly, past the library and the resume question.
        player.open(file);
    });

    PlayerKeys playerKeys;
    playerKeys.togglePlay = [&player] { player.toggle(); };
    playerKeys.seekBack = [&player] { player.seekRelative(-5000); };
    playerKeys.seekForward = [&player] { player.seekRelative(5000); };
    playerKeys.volumeUp = [&player] { player.setVolume(player.volume() + 5); };
    playerKeys.volumeDown = [&player] { player.setVolume(player.volume() - 5); };
    playerKeys.toggleMute = [&player] { player.setMuted(!player.muted()); };
    createWindowActions(&window, playerKeys);

    window.resize(1100, 619);
    Platform::applyWindowChrome(window.winId());
    window.show();
    const int result = app.exec();

    // The scene binds to the objects above; it must stop using them before the first of them is
    // destroyed: playback stops and the video item lets go of the player first, then the scene
    // goes, with its view.
    // A stream still playing ends through the session's own short exit stop, not the stop that
    // emptying the player would send.
    QObject::disconnect(&player, nullptr, &remotePlayback, nullptr);
    player.stop();
    player.detachVideoItem();
    releaseScene(&window);
    return result;
}
