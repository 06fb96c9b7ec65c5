#include "windowactions.h"

#include "mainwindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QQmlContext>
#include <QVariantMap>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("main", text);
}

QAction *newAction(MainWindow *window, const QKeySequence &key, const QString &text = QString())
{
    auto *action = new QAction(text, window);
    action->setShortcut(key);
    // A shortcut works only through a widget the action has been added to; being a child of the
    // window is not enough.
    window->addAction(action);
    return action;
}

// A player key: its effect (when there is one), then the activity that brings the controls back,
// since a key taken by a shortcut never reaches the window's key filter.
QAction *newPlayerKey(MainWindow *window, Qt::Key key, const std::function<void()> &effect)
{
    QAction *action = newAction(window, QKeySequence(key));
    // The effect is captured by copy, so the caller's PlayerKeys need not outlive
    // createWindowActions.
    QObject::connect(action, &QAction::triggered, window, [window, effect] {
        if (effect)
            effect();
        emit window->pointerActivity();
    });
    return action;
}

void disableWhileModal(MainWindow *window, QAction *action)
{
    // Only changes are followed, so the action stays enabled until the first signal. With the
    // action as context, the connection ends when the action is destroyed.
    QObject::connect(window, &MainWindow::modalOpenChanged, action,
                     [action](bool open) { action->setEnabled(!open); });
}

} // namespace

QList<QKeySequence> exitShortcuts(const QList<QKeySequence> &quitBindings)
{
    QList<QKeySequence> keys = quitBindings;
    const QKeySequence ctrlQ(QStringLiteral("Ctrl+Q"));
    // Ctrl+Q goes last so that a platform binding stays first, the one shortcut() returns for
    // display. An empty list gives just Ctrl+Q.
    if (!keys.contains(ctrlQ))
        keys.append(ctrlQ);
    return keys;
}

MenuActions createMenus(MainWindow *window, QQmlContext *context)
{
    MenuActions menus;
    QMenuBar *bar = window->menuBar();

    QMenu *file = bar->addMenu(tr("&File"));
    menus.open = file->addAction(tr("&Open..."));
    menus.open->setShortcut(QKeySequence::Open);
    file->addSeparator();
    menus.exit = file->addAction(tr("E&xit"));
    menus.exit->setShortcuts(exitShortcuts(QKeySequence::keyBindings(QKeySequence::Quit)));
    menus.exit->setMenuRole(QAction::QuitRole);
    QObject::connect(menus.exit, &QAction::triggered, window, &QWidget::close);

    context->setContextProperty(
            QStringLiteral("shortcutText"),
            QVariantMap{
                    {QStringLiteral("open"),
                     menus.open->shortcut().toString(QKeySequence::NativeText)},
                    {QStringLiteral("quit"),
                     menus.exit->shortcut().toString(QKeySequence::NativeText)},
                    {QStringLiteral("find"),
                     QKeySequence(QKeySequence::Find).toString(QKeySequence::NativeText)},
            });

    QMenu *help = bar->addMenu(tr("&Help"));
    menus.guide = help->addAction(tr("&User Guide..."));
    QObject::connect(menus.guide, &QAction::triggered, window, &MainWindow::openUserGuide);
    help->addSeparator();
    menus.about = help->addAction(tr("&About"));
    menus.about->setMenuRole(QAction::AboutRole);
    QObject::connect(menus.about, &QAction::triggered, window, &MainWindow::aboutRequested);

    window->addActions({menus.open, menus.exit, menus.guide, menus.about});
    bar->hide();

    context->setContextProperty(
            QStringLiteral("menuActions"),
            QVariantMap{
                    {QStringLiteral("open"), QVariant::fromValue<QObject *>(menus.open)},
                    {QStringLiteral("guide"), QVariant::fromValue<QObject *>(menus.guide)},
                    {QStringLiteral("about"), QVariant::fromValue<QObject *>(menus.about)},
                    {QStringLiteral("exit"), QVariant::fromValue<QObject *>(menus.exit)},
            });
    return menus;
}

QList<QAction *> WindowActions::playerKeys() const
{
    // fullScreenKey must stay first: createWindowActions recognises F by its place in this list.
    return {fullScreenKey, playPause, seekBack, seekForward, volumeUp, volumeDown, mute};
}

bool playerKeyEnabled(bool isFullScreenKey, bool textInputFocused, bool browsingList)
{
    // With a list open and no text field focused, F works and Space does not; with a text field
    // focused, neither does. A disabled action leaves its key to the focused item, so "f" can be
    // typed and the arrows can move through a list.
    return !textInputFocused && (isFullScreenKey || !browsingList);
}

void toggleFullScreen(QWidget *window)
{
    // Flipping the one bit keeps the rest: a maximised window becomes maximised and full screen,
    // and the next call returns it to maximised.
    window->setWindowState(window->windowState() ^ Qt::WindowFullScreen);
}

WindowActions createWindowActions(MainWindow *window, const PlayerKeys &player)
{
    WindowActions a;

    a.help = newAction(window, QKeySequence(Qt::Key_F1));
    QObject::connect(a.help, &QAction::triggered, window, &MainWindow::helpRequested);

    a.find = newAction(window, QKeySequence(QKeySequence::Find));
    QObject::connect(a.find, &QAction::triggered, window, &MainWindow::findRequested);
    disableWhileModal(window, a.find);

    QObject::connect(window, &MainWindow::toggleFullScreenRequested, window,
                     [window] { toggleFullScreen(window); });

    a.fullScreen = newAction(window, QKeySequence(QKeySequence::FullScreen), tr("&Fullscreen"));
    QObject::connect(a.fullScreen, &QAction::triggered, window,
                     [window] { toggleFullScreen(window); });

    QAction *fullScreen = a.fullScreen;
    a.fullScreenKey = newPlayerKey(window, Qt::Key_F, [fullScreen] { fullScreen->trigger(); });

    a.escape = newAction(window, QKeySequence(Qt::Key_Escape));
    QObject::connect(a.escape, &QAction::triggered, window, [window] {
        if (window->isFullScreen())
            window->setWindowState(window->windowState() & ~Qt::WindowFullScreen);
        else
            emit window->libraryToggleRequested();
    });
    disableWhileModal(window, a.escape);

    a.playPause = newPlayerKey(window, Qt::Key_Space, player.togglePlay);
    a.seekBack = newPlayerKey(window, Qt::Key_Left, player.seekBack);
    a.seekForward = newPlayerKey(window, Qt::Key_Right, player.seekForward);
    a.volumeUp = newPlayerKey(window, Qt::Key_Up, player.volumeUp);
    a.volumeDown = newPlayerKey(window, Qt::Key_Down, player.volumeDown);
    a.mute = newPlayerKey(window, Qt::Key_M, player.toggleMute);

    const QList<QAction *> keys = a.playerKeys();
    auto applyRule = [window, keys] {
        for (QAction *key : keys)
            key->setEnabled(playerKeyEnabled(key == keys.first(), window->textInputFocused(),
                                             window->browsingList()));
    };
    applyRule();
    QObject::connect(window, &MainWindow::textInputFocusedChanged, window, applyRule);
    QObject::connect(window, &MainWindow::browsingListChanged, window, applyRule);
    return a;
}
