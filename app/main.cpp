#include "appobjects.h"
#include "nopipeliningnam.h"
#include "ombrel_version.h"
#include "platform.h"
#include "selftest.h"
#include "startup.h"
#include "windowactions.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWidget>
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
    QCoreApplication::setApplicationVersion(QStringLiteral(OMBREL_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(OMBREL_APP_ID));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/app_icon.png")));
    QQuickStyle::setStyle(Platform::controlsStyle());
    registerFonts();
    applyPingSigningPattern();

    // The long-lived objects, in creation order, each followed by its set-up and by the
    // connections whose two ends exist once it does. None has a parent; they are destroyed in
    // reverse order after the event loop, once the scene is gone (see the end of main).
    AppObjects::Options options;
    options.stateDatabase = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                            + QStringLiteral("/ombrel_state.db");
    AppObjects objects(options);
    Settings &settings = objects.settings;
    MainWindow &window = objects.window;
    VlcPlayer &player = objects.player;

    // The view of the scene; the window owns it once it is the central widget.
    static NoPipeliningNamFactory networkFactory;
    QQuickWidget *view = createSceneView(&networkFactory);

    // Root-context properties, in this order, all before the scene loads.
    QQmlContext *context = view->rootContext();
    objects.publish(context);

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
    // goes, with its view. A stream still playing ends through the session's own short exit
    // stop, not the stop that emptying the player would send.
    QObject::disconnect(&player, nullptr, &objects.remotePlayback, nullptr);
    player.stop();
    player.detachVideoItem();
    releaseScene(&window);
    return result;
}
