#include "appobjects.h"
#include "lifetime.h"
#include "nopipeliningnam.h"
#include "ombrel_version.h"
#include "platform.h"
#include "selftest.h"
#include "startup.h"
#include "windowactions.h"
#include "workmark.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QIcon>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickView>
#include <QSettings>
#include <QStandardPaths>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

int main(int argc, char *argv[])
{
    // Usage and version are answered on standard output before any window system is needed.
    if (const std::optional<int> answered = answerHelpOrVersion(argc, argv, ombrelUsage()))
        return *answered;

    Platform::limitHeapArenas();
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
    auto owned = std::make_unique<AppObjects>(options);
    AppObjects &objects = *owned;
    Settings &settings = objects.settings;
    MainWindow &window = objects.window;
    VlcPlayer &player = objects.player;

    // Downloads and exports that an ended run (killed, crashed) left half-written; another
    // instance that still runs keeps its own.
    const QStringList leftovers = clearAbandonedWork(
            settings.libraryRoot().toLocalFile(),
            {settings.exportDir().toLocalFile(), Settings::defaultExportDir().toLocalFile()});
    for (const QString &path : leftovers)
        qInfo().noquote() << "Ombrel: removed unfinished work of an earlier run:" << path;

    // The view of the scene; the window owns it once it is in the central widget.
    static NoPipeliningNamFactory networkFactory;
    QQuickView *view = createSceneView(&networkFactory);

    // Root-context properties, in this order, all before the scene loads.
    QQmlContext *context = view->rootContext();
    objects.publish(context);

    loadScene(view, &window);

    // Menus (shortcutText and menuActions are published from here), then the keyboard.
    const MenuActions menus = createMenus(&window, context);
    QObject::connect(menus.open, &QAction::triggered, &window, [&objects, &settings, &player] {
        const QUrl file = askForPlaylist(objects.filePicker, settings);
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

    // A session that ends, kill or Ctrl+C take the way of Quit, without the question nobody is
    // there to answer: jobs are cancelled and cleaned up, a stream gets its exit stop.
    Platform::onTerminationRequest(&window, [&window](int signalNumber) {
        qInfo().noquote() << "Ombrel: signal" << signalNumber << "received, quitting";
        window.confirmQuit();
        // Also when a modal dialog keeps a window open.
        QCoreApplication::quit();
    });

    // The size and place of the last run, or the first size, fitted to the screen's free area.
    const QRect remembered = QSettings().value(QStringLiteral("windowGeometry")).toRect();
    const WindowPlacement placement = placeWindow(kMainWindowSizes, availableAreaFor(remembered),
                                                  remembered);
    window.setMinimumSize(placement.minimum);
    window.setGeometry(placement.geometry);
    Platform::applyWindowChrome(window.winId());
    // Loading the scene leaves much freed behind (the QML compiled, the first images decoded);
    // once its first frame is shown, hand it back.
    QObject::connect(
            view, &QQuickWindow::frameSwapped, &window, [] { Platform::releaseFreedHeap(); },
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    window.show();
    const int result = app.exec();
    // Full screen or maximised, the normal geometry is the one to come back to.
    QSettings().setValue(QStringLiteral("windowGeometry"), window.normalGeometry());

    // The scene binds to the objects above; it must stop using them before the first of them is
    // destroyed: playback stops and the video item lets go of the player first, then the scene
    // goes, with its view.
    objects.stopPlayback();
    releaseScene(&window);

    // Every object waits for the work of its own that must end (downloads cancelled and cleaned
    // up, ffmpeg stopped, the stream's exit stop, positions written).
    owned.reset();
    // What may still run on the thread pool are reads of devices (listing, pings, a probe) whose
    // answers nobody takes any more; a device that stopped answering would hold the exit for
    // their time-outs, which the application's own end waits out.
    const int stillRunning = QThreadPool::globalInstance()->activeThreadCount();
    if (stillRunning > 0) {
        qInfo().noquote() << "Ombrel: not waiting for" << stillRunning
                          << "device requests still under way";
        std::fflush(nullptr);
        std::_Exit(result);
    }
    return result;
}
