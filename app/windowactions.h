#pragma once

#include <QKeySequence>
#include <QList>

#include <functional>

class MainWindow;
class QAction;
class QQmlContext;
class QWidget;

// The shortcut list of File > Exit: the platform's Quit bindings, with Ctrl+Q appended when they
// do not contain it already, so it is there exactly once.
QList<QKeySequence> exitShortcuts(const QList<QKeySequence> &quitBindings);

// The four actions of the hidden menu bar.
struct MenuActions
{
    QAction *open = nullptr;
    QAction *exit = nullptr;
    QAction *guide = nullptr;
    QAction *about = nullptr;
};

// Builds File (Open, Exit) and Help (User Guide, About) on the window's menu bar, publishes
// shortcutText once File exists and menuActions at the end, keeps the four actions working through
// the window and hides the menu bar. File > Open is left for the caller to connect.
MenuActions createMenus(MainWindow *window, QQmlContext *context);

// What the player keys do; an empty function leaves the key doing nothing but report activity.
struct PlayerKeys
{
    std::function<void()> togglePlay;
    std::function<void()> seekBack;
    std::function<void()> seekForward;
    std::function<void()> volumeUp;
    std::function<void()> volumeDown;
    std::function<void()> toggleMute;
};

// The window's keyboard actions, in creation order.
struct WindowActions
{
    QAction *help = nullptr;
    QAction *find = nullptr;
    QAction *fullScreen = nullptr;
    QAction *fullScreenKey = nullptr; // F
    QAction *escape = nullptr;
    QAction *playPause = nullptr;
    QAction *seekBack = nullptr;
    QAction *seekForward = nullptr;
    QAction *volumeUp = nullptr;
    QAction *volumeDown = nullptr;
    QAction *mute = nullptr;

    // The keys governed by the player-key rule, F first.
    QList<QAction *> playerKeys() const;
};

// Whether a player key works: never while a text field has focus, and, except for F, never while
// a list covers the video.
bool playerKeyEnabled(bool isFullScreenKey, bool textInputFocused, bool browsingList);

// Sets or clears the full-screen state, leaving the other state bits alone.
void toggleFullScreen(QWidget *window);

// Creates the window actions with their connections and keeps their enabled state following the
// window's modalOpen, textInputFocused and browsingList.
WindowActions createWindowActions(MainWindow *window, const PlayerKeys &player);
