#pragma once

// The player and its video item in an offscreen window, as the program shows them.

#include "vlcplayer.h"
#include "vlcvideoitem.h"

#include <QQuickWindow>

#include <memory>

namespace bench {

inline void useOffscreenScene()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
}

struct Scene
{
    explicit Scene(QSize size)
        : player(QStringList{QStringLiteral("--aout=dummy")})
    {
        window.resize(size);
        window.setColor(Qt::black);
        item = new VlcVideoItem(window.contentItem());
        item->setSize(size);
        window.show();
        item->setPlayer(&player);
    }
    ~Scene() { item->setPlayer(nullptr); }

    VlcPlayer player;
    QQuickWindow window;
    VlcVideoItem *item = nullptr;
};

} // namespace bench
