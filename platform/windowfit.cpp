/*
 * Fits a window's client area, with its frame, into the available part of a screen. placeWindow
 * settles the size first, since the range left for the corner depends on it. With an empty area,
 * such as availableAreaFor returns when there is no screen, the room is still 1 x 1.
 */
#include "windowfit.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

WindowPlacement placeWindow(const WindowSizes &sizes, const QRect &available, const QRect &remembered)
{
    const QMargins frame = kWindowFrameAllowance;
    const QSize room(std::max(1, available.width() - frame.left() - frame.right()),
                     std::max(1, available.height() - frame.top() - frame.bottom()));

    WindowPlacement placement;
    placement.minimum = sizes.minimum.boundedTo(room);

    const bool useRemembered = remembered.isValid() && !remembered.isEmpty();
    const QSize wanted = useRemembered ? remembered.size() : sizes.preferred;
    // The minimum already fits the room, so growing to it cannot overflow. Room 1000 x 700, wanted
    // 1200 x 300 and minimum 640 x 400 give 1000 x 400.
    const QSize size = wanted.boundedTo(room).expandedTo(placement.minimum);

    // The client area's top-left corner may range so that the frame stays inside the area.
    const int left = available.left() + frame.left();
    const int top = available.top() + frame.top();
    // With left 8, room 1000 and width 900, x may range from 8 to 108.
    const int right = left + room.width() - size.width();
    const int bottom = top + room.height() - size.height();
    QPoint corner;
    if (useRemembered)
        corner = remembered.topLeft();
    else
        corner = QPoint(left + (room.width() - size.width()) / 2,
                        top + (room.height() - size.height()) / 2);
    corner.setX(std::clamp(corner.x(), left, std::max(left, right)));
    corner.setY(std::clamp(corner.y(), top, std::max(top, bottom)));

    placement.geometry = QRect(corner, size);
    return placement;
}

QRect availableAreaFor(const QRect &remembered)
{
    // A centre on no current screen, as after a monitor is unplugged, falls back to the primary
    // screen.
    QScreen *screen = remembered.isValid() ? QGuiApplication::screenAt(remembered.center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}
