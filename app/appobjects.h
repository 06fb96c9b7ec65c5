#pragma once

// The program's long-lived objects, in creation order, each set up right after it is made, with
// the connections between them. start-up holds one of these as a local; tests that load the
// scene hold one too, so the scene meets the same objects wired the same way. Members are
// destroyed in reverse order. Thread contract: GUI thread only.

#include "activitymodel.h"
#include "boxrecordingactions.h"
#include "deviceidentity.h"
#include "discoveryservice.h"
#include "filepicker.h"
#include "libraryfiltermodel.h"
#include "librarymodel.h"
#include "mainwindow.h"
#include "playlistgenerator.h"
#include "recordingstate.h"
#include "remotedevicemodel.h"
#include "remotedownload.h"
#include "remoteplayback.h"
#include "remoterecordingsfiltermodel.h"
#include "remoterecordingsmodel.h"
#include "seenstore.h"
#include "seriesmodel.h"
#include "settings.h"
#include "sourcelistmodel.h"
#include "sourcemanager.h"
#include "transcoder.h"
#include "vlcplayer.h"

#include <QStringList>

class QQmlContext;

// What an export reads of the preferences, as it stands now.
Transcoder::Preferences exportPreferences(const Settings &settings);

class AppObjects
{
public:
    struct Options
    {
        QString stateDatabase; // the seen store's file
        QStringList playerArguments; // extra libvlc arguments (tests: no audio device)
        bool rememberedBoxes = true; // load and save the remembered boxes in the preferences
    };

    explicit AppObjects(const Options &options);
    AppObjects(const AppObjects &) = delete;
    AppObjects &operator=(const AppObjects &) = delete;

    // The root-context properties, in start-up's order, all that are set before the scene loads.
    // `playback` stands in for the streaming session when given (tests that set its state).
    void publish(QQmlContext *context, QObject *playback = nullptr);

    // Before the scene goes: a stream still playing ends through the session's own short exit
    // stop, not the stop that emptying the player would send; then playback stops and the video
    // item lets go of the player.
    void stopPlayback();

    Settings settings;
    MainWindow window;
    FilePicker filePicker{&window};
    VlcPlayer player;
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
    RemoteDownload remoteDownload{&deviceIdentity,
                                  [this](const QString &host, const QString &basename) {
                                      return sourceManager.isRecordingActive(host, basename);
                                  }};
    Transcoder transcoder{&playlistGenerator};
    ActivityModel activity{&remoteDownload, &transcoder};
    BoxRecordingActions boxRecordingActions{&sourceManager, &remoteDownload, &settings, &filePicker};
};
