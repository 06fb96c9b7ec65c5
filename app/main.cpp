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

    // Here: VlcPlayer player;

    DeviceIdentity deviceIdentity;

    // Here, in this order, each with its set-up and then its connections: SeenStore (on
    // AppDataLocation + "/ombrel_state.db"), SourceManager, SourceListModel, LibraryModel,
    // LibraryFilterModel, PlaylistGenerator, RecordingState, DiscoveryService, RemoteDeviceModel
    // (then the start-up discovery sweep when a box is remembered), RemoteRecordingsModel,
    // RemoteRecordingsFilterModel, the local and the box SeriesModel, RemotePlayback,
    // RemoteDownload, Transcoder, and ActivityModel, right after which:
    //     window.quitPrompt = [&activity] {
    //         return quitPromptText(activity.downloadsPending(), activity.exportsPending());
    //     };

    // The view of the scene; the window owns it once it is the central widget.
    static NoPipeliningNamFactory networkFactory;
    QQuickWidget *view = createSceneView(&networkFactory);

    // Root-context properties, in this order, all before the scene loads. The ones of objects
    // still to come go in at the places named.
    QQmlContext *context = view->rootContext();
    // Here: bridge (the player).
    context->setContextProperty(QStringLiteral("settings"), &settings);
    context->setContextProperty(QStringLiteral("mainWindow"), &window);
    // Here: libraryModel, libraryFilter.
    context->setContextProperty(QStringLiteral("shortcutText"), QVariantMap());
    // Here: playlistGenerator, recordingState, discoveryService, remoteDeviceModel.
    context->setContextProperty(QStringLiteral("deviceIdentity"), &deviceIdentity);
    // Here: remoteRecordingsModel, remoteRecordingsFilter, localSeries, boxSeries,
    // remotePlayback, remoteDownload, transcoder, activity, sourceManager, sourceList.
    context->setContextProperty(QStringLiteral("liveTvEnabled"), QVariant(false));

    loadScene(view, &window);

    // Menus (shortcutText and menuActions are published from here), then the keyboard.
    const MenuActions menus = createMenus(&window, context);
    QObject::connect(menus.open, &QAction::triggered, &window, [&window, &settings] {
        const QUrl file = askForPlaylist(&window, settings);
        if (file.isEmpty())
            return;
        // Here: player.open(file); the file is played directly, past the library and resume.
    });

    PlayerKeys playerKeys; // Here, with the player:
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
    // destroyed. Here, first: stop the player and detach the video item from it. Then the scene
    // goes, with its view.
    releaseScene(&window);
    return result;
}
