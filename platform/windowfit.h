#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

// The first and the smallest size a program asks for its window (client area, without the
// window manager's frame).
struct WindowSizes
{
    QSize preferred;
    QSize minimum;
};

// Where a window goes on a screen and the smallest size it may take there.
struct WindowPlacement
{
    QRect geometry;
    QSize minimum;
};

// The room the window manager's frame takes around the client area (title bar on top, thin
// edges). The frame is known only once the window shows, so fitting reserves this much.
inline constexpr QMargins kWindowFrameAllowance{4, 32, 4, 4};

// Fits a window into a screen's available area (the screen less its panels). The sizes asked
// for hold where they fit; on a smaller screen both the first and the smallest size shrink to
// what the area leaves once the frame is counted. A remembered geometry (of an earlier run)
// gives the size and place when valid; it is shrunk and moved as far as needed to lie inside
// the area, so a window remembered on a larger or a lost screen comes back whole. Without one
// the window is centred in the area.
WindowPlacement placeWindow(const WindowSizes &sizes, const QRect &available,
                            const QRect &remembered = QRect());

// The available area of the screen that holds the middle of `remembered`, or of the primary
// screen when no screen does (or nothing is remembered). Empty without any screen.
QRect availableAreaFor(const QRect &remembered);
