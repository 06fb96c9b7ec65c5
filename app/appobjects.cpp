/*
 * Builds the wiring between the program's long-lived objects and hands them to the QML scene. The
 * constructor pushes the current preferences into the models and connects change signals to keep
 * them in step; components that need each other's state get callbacks, which look it up when
 * called. Local recordings and box recordings run through parallel chains of model, filter and
 * series model. Downloads and exports report to one activity model, which also supplies the
 * question asked on quitting. publish must run before the scene loads, and stopPlayback before the
 * scene is released.
 */
#include "appobjects.h"

#include "boxsource.h"
#include "localsource.h"
#include "startup.h"

#include <QDebug>
#include <QDir>
#include <QQmlContext>
#include <QSettings>

// exportDir is filled in only when the user has chosen a folder, while defaultExportDir is filled
// in every time, so the reader can tell a choice from the fallback. The result is a snapshot: a
// later change in settings does not reach it.
Transcoder::Preferences exportPreferences(const Settings &settings)
{
    Transcoder::Preferences prefs;
    if (settings.exportDirCustom())
        prefs.exportDir = settings.exportDir().toLocalFile();
    prefs.defaultExportDir = Settings::defaultExportDir().toLocalFile();
    prefs.videoCodec = settings.videoCodec();
    prefs.audioCodec = settings.audioCodec();
    return prefs;
}

// The members already exist when the body runs, built in the header's declaration order, not in
// the order written here. Several take pointers to earlier members, so moving a declaration can
// hand out a pointer to something not yet constructed.
AppObjects::AppObjects(const Options &options)
    : player(options.playerArguments)
    , seenStore(options.stateDatabase)
{
    // Provisional for the real program: main replaces this minimum with one fitted to the screen
    // before it shows the window.
    window.setMinimumSize(kMainWindowSizes.minimum);
    window.setWindowTitle(QStringLiteral("Ombrel"));

    sourceManager.setSeenStore(&seenStore);
    // The remembered boxes live in the preferences' store: one warning covers both.
    QObject::connect(&sourceManager, &SourceManager::saveFailed, &settings,
                     &Settings::reportUnwritable);
    if (options.rememberedBoxes) {
        // A default QSettings finds its store through the organisation and application names, so
        // main sets those before it creates this object.
        QSettings stored;
        sourceManager.loadBoxes(stored);
        // Saving is switched on only after the load has finished. With rememberedBoxes false,
        // neither happens here.
        sourceManager.setSaveEnabled(true);
    }
    sourceManager.startAll();

    // The signal reports changes only, so the starting value has to be pushed once by hand. The
    // receiver is also the lambda's context object, which ends the connection when the receiver is
    // destroyed.
    sourceList.setShowAtsc3(settings.showAtsc3());
    QObject::connect(&settings, &Settings::showAtsc3Changed, &sourceList,
                     [this] { sourceList.setShowAtsc3(settings.showAtsc3()); });

    libraryModel.setLibraryRoot(settings.libraryRoot());
    QObject::connect(&settings, &Settings::libraryRootChanged, &libraryModel,
                     [this] { libraryModel.setLibraryRoot(settings.libraryRoot()); });

    // The filter stores the value, refilters and announces it only when it differs.
    libraryFilter.setSourceModel(&libraryModel);
    libraryFilter.setShowAtsc3(settings.showAtsc3());
    QObject::connect(&settings, &Settings::showAtsc3Changed, &libraryFilter,
                     [this] { libraryFilter.setShowAtsc3(settings.showAtsc3()); });

    QObject::connect(&playlistGenerator, &PlaylistGenerator::finished,
                     [](bool ok, const QString &path, const QString &error) {
                         if (!ok)
                             qWarning().noquote()
                                     << "PlaylistGenerator failed for" << path << ":" << error;
                     });

    QObject::connect(&recordingState, &RecordingState::positionPersisted,
                     sourceManager.localSource(), &LocalSource::updatePosition);

    QObject::connect(&discoveryService, &DiscoveryService::finished, &remoteDeviceModel,
                     &RemoteDeviceModel::setDevices);
    // Slots run in the order they were connected, so the device model gets a sweep's result before
    // the merge. Both connections are made ahead of refresh() below, so the first sweep reaches
    // them too.
    QObject::connect(&discoveryService, &DiscoveryService::finished, &sourceManager,
                     &SourceManager::mergeDiscovery);
    // A remembered box gets its name, address and tuner count refreshed from one sweep.
    if (sourceManager.sources().size() >= 2)
        discoveryService.refresh();

    remoteRecordingsFilter.setSourceModel(&remoteRecordingsModel);
    remoteRecordingsFilter.setShowAtsc3(settings.showAtsc3());
    QObject::connect(&settings, &Settings::showAtsc3Changed, &remoteRecordingsFilter,
                     [this] { remoteRecordingsFilter.setShowAtsc3(settings.showAtsc3()); });

    // The series models sit on the filters, not on the raw models, so they work from what the
    // filters let through.
    localSeries.setSource(&libraryFilter);
    boxSeries.setSource(&remoteRecordingsFilter);

    // Before it deletes, the manager waits for the last position write of a local recording
    // and for the stream's last DVR_STOP on a box.
    sourceManager.setWaitForPendingWrite([this] { recordingState.waitForPendingWrite(); });
    sourceManager.setLastStopRequest([this] { return remotePlayback.lastStopRequest(); });
    // The name is looked up at each call, so one refreshed by discovery shows up without further
    // wiring. A host that matches no box gives an empty string.
    const auto deviceNames = [this](const QString &host) {
        const BoxSource *box = sourceManager.boxForHost(host);
        return box ? box->displayName() : QString();
    };
    remotePlayback.setDeviceNames(deviceNames);
    remoteDownload.setDeviceNames(deviceNames);
    remotePlayback.setListCheck(
            [this](const QString &host) { return sourceManager.playRefusal(host); });
    QObject::connect(&remotePlayback, &RemotePlayback::positionPersisted, &sourceManager,
                     [this](const QString &host, uint playId, int pos, bool played) {
                         sourceManager.updatePosition(host, playId, pos, played);
                     });

    // A delete of the recording being streamed stops playback first.
    boxRecordingActions.setPlayingStream([this] {
        // Built afresh for each delete. If play id 42 of one box is streaming, deleting 41 and 42
        // on that box stops playback; deleting 42 on another box does not, since the host must
        // match as well.
        return PlayingStream{remotePlayback.active(), remotePlayback.activeHost(),
                             remotePlayback.activePlayId()};
    });
    boxRecordingActions.setStopPlayback([this] { player.stop(); });

    // Downloads and exports read the preferences at the moment they need them.
    remoteDownload.setLibraryRoot([this] { return settings.libraryRoot().toLocalFile(); });
    transcoder.setPreferences([this] { return exportPreferences(settings); });

    QObject::connect(&remoteDownload, &RemoteDownload::downloaded, &libraryModel,
                     [this] { libraryModel.refresh(); });
    QObject::connect(&remoteDownload, &RemoteDownload::downloadedFrom, &sourceManager,
                     &SourceManager::markSeenByBasename);

    // Asked when the window is about to close without confirmation: an empty text lets it close,
    // any other text cancels the close and goes to the scene as the question.
    window.quitPrompt = [this] {
        return quitPromptText(activity.downloadsPending(), activity.exportsPending());
    };
    QObject::connect(&remoteDownload, &RemoteDownload::accepted, &activity,
                     [this](const QString &host, const QString &basename, const QString &name) {
                         activity.downloadAccepted(
                                 basename, name,
                                 sourceManager.nameForId(sourceManager.idForHost(host)));
                     });
    QObject::connect(&remoteDownload, &RemoteDownload::jobStarted, &activity,
                     &ActivityModel::downloadStarted);
    QObject::connect(&remoteDownload, &RemoteDownload::jobEnded, &activity,
                     &ActivityModel::downloadEnded);
    QObject::connect(&transcoder, &Transcoder::accepted, &activity,
                     [this](const QString &recordingDir, const QString &name) {
                         // At acceptance the destination shown is the present preference; the
                         // folder the job really uses arrives with started, below.
                         activity.exportAccepted(
                                 recordingDir, name,
                                 QDir::toNativeSeparators(settings.exportDir().toLocalFile()));
                     });
    QObject::connect(&transcoder, &Transcoder::started, &activity,
                     [this](const QString &recordingDir, const QString &, const QString &destDir,
                            bool) { activity.exportStarted(recordingDir, destDir); });
    QObject::connect(&transcoder, &Transcoder::jobEnded, &activity, &ActivityModel::exportEnded);
}

void AppObjects::stopPlayback()
{
    // Drops every connection from the player to the session, so it must come before stop(), whose
    // signals would otherwise reach the session. Nothing reconnects them, so this is for shutdown
    // only.
    QObject::disconnect(&player, nullptr, &remotePlayback, nullptr);
    player.stop();
    player.detachVideoItem();
}

void AppObjects::publish(QQmlContext *context, QObject *playback)
{
    // The context stores bare pointers and takes no ownership, so these objects must outlive the
    // scene. The strings are the names QML looks up; renaming one here breaks the bindings that
    // use it.
    context->setContextProperty(QStringLiteral("bridge"), &player);
    context->setContextProperty(QStringLiteral("settings"), &settings);
    context->setContextProperty(QStringLiteral("mainWindow"), &window);
    context->setContextProperty(QStringLiteral("filePicker"), &filePicker);
    context->setContextProperty(QStringLiteral("libraryModel"), &libraryModel);
    context->setContextProperty(QStringLiteral("libraryFilter"), &libraryFilter);
    // An empty map until createMenus publishes the real texts after the scene has loaded, so
    // bindings evaluated earlier find a defined name.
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
    // A replacement is seen by the scene alone; the constructor's connections and callbacks still
    // use remotePlayback.
    context->setContextProperty(QStringLiteral("remotePlayback"),
                                playback ? playback : static_cast<QObject *>(&remotePlayback));
    context->setContextProperty(QStringLiteral("remoteDownload"), &remoteDownload);
    context->setContextProperty(QStringLiteral("transcoder"), &transcoder);
    context->setContextProperty(QStringLiteral("activity"), &activity);
    context->setContextProperty(QStringLiteral("sourceManager"), &sourceManager);
    context->setContextProperty(QStringLiteral("sourceList"), &sourceList);
    context->setContextProperty(QStringLiteral("boxRecordingActions"), &boxRecordingActions);
    context->setContextProperty(QStringLiteral("liveTvEnabled"), QVariant(false));
}
