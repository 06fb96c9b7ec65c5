#include "sceneobjects.h"

#include "startup.h"

#include <QDir>
#include <QQmlContext>

SceneObjects::SceneObjects(const QString &stateDir)
    : seenStore(stateDir + QStringLiteral("/ombrel_state.db"))
{
    sourceManager.setSeenStore(&seenStore);
    sourceManager.startAll();
    sourceList.setShowAtsc3(settings.showAtsc3());
    libraryModel.setLibraryRoot(settings.libraryRoot());
    QObject::connect(&settings, &Settings::libraryRootChanged, &libraryModel,
                     [this] { libraryModel.setLibraryRoot(settings.libraryRoot()); });
    QObject::connect(&settings, &Settings::showAtsc3Changed, &libraryModel, [this] {
        sourceList.setShowAtsc3(settings.showAtsc3());
        libraryFilter.setShowAtsc3(settings.showAtsc3());
        remoteRecordingsFilter.setShowAtsc3(settings.showAtsc3());
    });
    libraryFilter.setSourceModel(&libraryModel);
    libraryFilter.setShowAtsc3(settings.showAtsc3());
    QObject::connect(&recordingState, &RecordingState::positionPersisted,
                     sourceManager.localSource(), &LocalSource::updatePosition);
    QObject::connect(&discoveryService, &DiscoveryService::finished, &remoteDeviceModel,
                     &RemoteDeviceModel::setDevices);
    QObject::connect(&discoveryService, &DiscoveryService::finished, &sourceManager,
                     &SourceManager::mergeDiscovery);
    remoteRecordingsFilter.setSourceModel(&remoteRecordingsModel);
    remoteRecordingsFilter.setShowAtsc3(settings.showAtsc3());
    localSeries.setSource(&libraryFilter);
    boxSeries.setSource(&remoteRecordingsFilter);
    sourceManager.setWaitForPendingWrite([this] { recordingState.waitForPendingWrite(); });
    sourceManager.setLastStopRequest([this] { return remotePlayback.lastStopRequest(); });
    QObject::connect(&remotePlayback, &RemotePlayback::positionPersisted, &sourceManager,
                     [this](const QString &host, uint playId, int pos, bool played) {
                         sourceManager.updatePosition(host, playId, pos, played);
                     });
    QObject::connect(&remoteDownload, &RemoteDownload::downloaded, &libraryModel,
                     [this] { libraryModel.refresh(); });
    QObject::connect(&remoteDownload, &RemoteDownload::downloadedFrom, &sourceManager,
                     &SourceManager::markSeenByBasename);
    window.quitPrompt = [this] {
        return quitPromptText(activity.downloadsPending(), activity.exportsPending());
    };
    QObject::connect(&remoteDownload, &RemoteDownload::accepted, &activity,
                     [this](const QString &host, const QString &basename, const QString &name) {
                         activity.downloadAccepted(
                             basename, name, sourceManager.nameForId(sourceManager.idForHost(host)));
                     });
    QObject::connect(&remoteDownload, &RemoteDownload::jobStarted, &activity,
                     &ActivityModel::downloadStarted);
    QObject::connect(&remoteDownload, &RemoteDownload::jobEnded, &activity,
                     &ActivityModel::downloadEnded);
    QObject::connect(&transcoder, &Transcoder::accepted, &activity,
                     [this](const QString &recordingDir, const QString &name) {
                         activity.exportAccepted(
                             recordingDir, name,
                             QDir::toNativeSeparators(settings.exportDir().toLocalFile()));
                     });
    QObject::connect(&transcoder, &Transcoder::started, &activity,
                     [this](const QString &recordingDir, const QString &, const QString &destDir,
                            bool) { activity.exportStarted(recordingDir, destDir); });
    QObject::connect(&transcoder, &Transcoder::jobEnded, &activity, &ActivityModel::exportEnded);
}

void SceneObjects::publish(QQmlContext *context, bool fakePlayback)
{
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
    context->setContextProperty(QStringLiteral("remotePlayback"),
                                fakePlayback ? static_cast<QObject *>(&fakeRemotePlayback)
                                             : static_cast<QObject *>(&remotePlayback));
    context->setContextProperty(QStringLiteral("remoteDownload"), &remoteDownload);
    context->setContextProperty(QStringLiteral("transcoder"), &transcoder);
    context->setContextProperty(QStringLiteral("activity"), &activity);
    context->setContextProperty(QStringLiteral("sourceManager"), &sourceManager);
    context->setContextProperty(QStringLiteral("sourceList"), &sourceList);
    context->setContextProperty(QStringLiteral("liveTvEnabled"), QVariant(false));
}

void SceneObjects::publishMenus(QQmlContext *context)
{
    QVariantMap menus;
    menus.insert(QStringLiteral("open"), QVariant::fromValue<QObject *>(&openAction));
    menus.insert(QStringLiteral("guide"), QVariant::fromValue<QObject *>(&guideAction));
    menus.insert(QStringLiteral("about"), QVariant::fromValue<QObject *>(&aboutAction));
    menus.insert(QStringLiteral("exit"), QVariant::fromValue<QObject *>(&exitAction));
    context->setContextProperty(QStringLiteral("menuActions"), menus);
}
