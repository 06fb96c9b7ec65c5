#include "deviceidentity.h"
#include "mainwindow.h"
#include "nopipeliningnam.h"
#include "platform.h"
#include "selftest.h"
#include "settings.h"
#include "startup.h"
#include "windowactions.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWidget>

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

    // VlcPlayer player;

    DeviceIdentity deviceIdentity;

    // SeenStore seenStore(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
    //                     + QStringLiteral("/ombrel_state.db"));
    // SourceManager sourceManager(&deviceIdentity); ...setSeenStore, loadBoxes, setSaveEnabled, startAll
    // SourceListModel sourceList(&sourceManager); ...
    // LibraryModel libraryModel(...); LibraryFilterModel libraryFilter; ...
    // PlaylistGenerator playlistGenerator; RecordingState recordingState(&player); ...
    // DiscoveryService discoveryService(&deviceIdentity); RemoteDeviceModel remoteDeviceModel(...);
    //   -> with both finished connections made: the start-up sweep when a box is remembered.
    // RemoteRecordingsModel ...; RemoteRecordingsFilterModel ...; SeriesModel localSeries, boxSeries;
    // RemotePlayback ...; RemoteDownload ...; Transcoder ...;
    // ActivityModel activity(&remoteDownload, &transcoder);
    //   window.quitPrompt = [&activity] {
    //       return quitPromptText(activity.downloadsPending(), activity.exportsPending());
    //   };

    // The view of the scene; the window owns it once it is the central widget.
    static NoPipeliningNamFactory networkFactory;
    QQuickWidget *view = createSceneView(&networkFactory);

    // Root-context properties, in this order, all before the scene loads.
    QQmlContext *context = view->rootContext();
    // context->setContextProperty(QStringLiteral("bridge"), &player);
    context->setContextProperty(QStringLiteral("settings"), &settings);
    context->setContextProperty(QStringLiteral("mainWindow"), &window);
    // context->setContextProperty(QStringLiteral("libraryModel"), &libraryModel);
    // context->setContextProperty(QStringLiteral("libraryFilter"), &libraryFilter);
    context->setContextProperty(QStringLiteral("shortcutText"), QVariantMap());
    // playlistGenerator, recordingState, discoveryService, remoteDeviceModel
    context->setContextProperty(QStringLiteral("deviceIdentity"), &deviceIdentity);
    // remoteRecordingsModel, remoteRecordingsFilter, localSeries, boxSeries, remotePlayback,
    // remoteDownload, transcoder, activity, sourceManager, sourceList
    context->setContextProperty(QStringLiteral("liveTvEnabled"), QVariant(false));

    loadScene(view, &window);

    // Menus (shortcutText and menuActions are published from here), then the keyboard.
    const MenuActions menus = createMenus(&window, context);
    QObject::connect(menus.open, &QAction::triggered, &window, [&window, &settings] {
        const QUrl file = askForPlaylist(&window, settings);
        if (file.isEmpty())
            return;
        // The chosen file is played directly: player.open(file);
    });

    PlayerKeys playerKeys;
    // playerKeys.togglePlay = [&player] { player.toggle(); };
    // playerKeys.seekBack = [&player] { player.seekRelative(-5000); };
    // playerKeys.seekForward = [&player] { player.seekRelative(5000); };
    // playerKeys.volumeUp = [&player] { player.setVolume(player.volume() + 5); };
    // playerKeys.volumeDown = [&player] { player.setVolume(player.volume() - 5); };
    // playerKeys.toggleMute = [&player] { player.setMuted(!player.muted()); };
    createWindowActions(&window, playerKeys);

    window.resize(1100, 619);
    Platform::applyWindowChrome(window.winId());
    window.show();
    const int result = app.exec();

    // The scene binds to the objects above; it must stop using them before the first of them is
    // destroyed. Stop playback and detach the video item first, then drop the scene with its view.
    // player.stop(); (and detach the video item)
    releaseScene(&window);
    return result;
}
