#pragma once

#include <QMutex>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QSize>

#include <atomic>

#include "vlcplayer.h"

// Where a picture of the given display aspect is drawn, letterboxed and centred, in an item of
// the given size. The aspect is the forced one when > 0, else the source's when > 0, else the
// frame's own width / height.
QRectF videoTargetRect(const QSizeF &itemSize, double forcedAspect, double sourceAspect,
                       const QSize &frameSize);

// Shows the frames that libvlc decodes into the item's own buffer (software rendering through
// libvlc's video callbacks), letterboxed inside the item.
// Threads: libvlc's video thread runs the five callbacks, the GUI thread runs setPlayer,
// onFrameReady and the setters, the render thread runs updatePaintNode; the frame mutex guards the
// buffer, its size, the visible size and both aspects.
class VlcVideoItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(VlcPlayer *player READ player WRITE setPlayer NOTIFY playerChanged)

public:
    explicit VlcVideoItem(QQuickItem *parent = nullptr);
    ~VlcVideoItem() override;

    VlcPlayer *player() const { return m_player; }
    void setPlayer(VlcPlayer *player);

    void setSourceAspect(double aspect);
    void setForcedAspect(double aspect);
    // The picture size of the video track as libvlc reports it once known (0 x 0 = not known);
    // the decoder's proposed buffer can be taller than the picture.
    void setVisibleSize(const QSize &size);

    // libvlc video callbacks; the opaque pointer is the item.
    static unsigned formatCallback(void **opaque, char *chroma, unsigned *width, unsigned *height,
                                   unsigned *pitches, unsigned *lines);
    static void cleanupCallback(void *opaque);
    static void *lockCallback(void *opaque, void **planes);
    static void unlockCallback(void *opaque, void *picture, void *const *planes);
    static void displayCallback(void *opaque, void *picture);

signals:
    void playerChanged();
    void firstFrameReceived();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;

private slots:
    void onFrameReady();

private:
    void freeBuffer();

    QPointer<VlcPlayer> m_player;
    QMutex m_frameMutex;
    uchar *m_frameBuffer = nullptr;
    unsigned m_frameWidth = 0;
    unsigned m_frameHeight = 0;
    double m_sourceAspect = 0.0;
    double m_forcedAspect = 0.0;
    QSize m_visibleSize;
    std::atomic<bool> m_firstFrame{false};
};
