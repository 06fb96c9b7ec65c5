#pragma once

// The program's long-lived objects, made and wired as start-up makes them, for tests that load
// the scene or parts of it. publish() sets every root-context property the scene reads; a test
// that needs to set the streaming session's state itself publishes the stand-in of scenefakes.h.

#include "activitymodel.h"
#include "deviceidentity.h"
#include "discoveryservice.h"
#include "libraryfiltermodel.h"
#include "librarymodel.h"
#include "mainwindow.h"
#include "playlistgenerator.h"
#include "recordingstate.h"
#include "remotedevicemodel.h"
#include "remoterecordingsfiltermodel.h"
#include "remotedownload.h"
#include "remoteplayback.h"
#include "remoterecordingsmodel.h"
#include "scenefakes.h"
#include "seenstore.h"
#include "seriesmodel.h"
#include "settings.h"
#include "sourcelistmodel.h"
#include "sourcemanager.h"
#include "transcoder.h"
#include "vlcplayer.h"

#include <QAction>
#include <QVariantMap>

class QQmlContext;

class SceneObjects
{
public:
    // stateDir holds the seen store's database.
    explicit SceneObjects(const QString &stateDir);

    // The root-context properties, in start-up's order, all but menuActions, which start-up
    // sets after the scene has loaded. With fakePlayback, remotePlayback is the stand-in whose
    // session a test sets, instead of the real streaming session.
    void publish(QQmlContext *context, bool fakePlayback = false);
    // menuActions over this fixture's own actions, which do nothing but trigger.
    void publishMenus(QQmlContext *context);

    Settings settings;
    MainWindow window;
    VlcPlayer player{QStringList{QStringLiteral("--aout=dummy")}};
    DeviceIdentity deviceIdentity;
    SeenStore seenStore;
    SourceManager sourceManager{&deviceIdentity};
    SourceListModel sourceList{&sourceManager};
    LibraryModel libraryModel{sourceManager.localSource()};
    LibraryFilterModel libraryFilter;
    PlaylistGenerator playlistGenerator;
    RecordingState recordingState{&player};
    DiscoveryService discoveryService{&deviceIdentity};
    RemoteDeviceModel remoteDeviceModel{&sourceManager};
    RemoteRecordingsModel remoteRecordingsModel{&sourceManager};
    RemoteRecordingsFilterModel remoteRecordingsFilter;
    SeriesModel localSeries;
    SeriesModel boxSeries;
    RemotePlayback remotePlayback{&player, &deviceIdentity};
    FakeRemotePlayback fakeRemotePlayback;
    RemoteDownload remoteDownload{&deviceIdentity, &settings, &sourceManager};
    Transcoder transcoder{&settings, &playlistGenerator};
    ActivityModel activity{&remoteDownload, &transcoder};
    QAction openAction{QStringLiteral("Open")};
    QAction guideAction{QStringLiteral("User Guide")};
    QAction aboutAction{QStringLiteral("About")};
    QAction exitAction{QStringLiteral("Exit")};
};
