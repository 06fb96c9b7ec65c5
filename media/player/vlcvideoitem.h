#pragma once

#include <QImage>
#include <QMutex>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QSize>
#include <QtQml/qqmlregistration.h>

#include <atomic>

#include "videosink.h"
#include "vlcpicturesize.h"
#include "vlcplayer.h"

// Where a picture of the given display aspect is drawn, letterboxed and centred, in an item of
// the given size. The aspect is the forced one when > 0, else the source's when > 0, else the
// frame's own width / height.
QRectF videoTargetRect(const QSizeF &itemSize, double forcedAspect, double sourceAspect,
                       const QSize &frameSize);

// Shows the frames that libvlc decodes into the item's own buffers (software rendering through
// libvlc's video callbacks), letterboxed inside the item. In QML it is VlcVideoItem of the
// scene's module "Ombrel" 1.0, which registers it from this header (qml/CMakeLists.txt).
// libvlc decodes into one of three frame buffers while the render thread draws another, so
// neither waits for the other: the display callback publishes the buffer just written and the
// render thread takes the latest published one; a buffer is written again only once no texture
// still shares it.
// Threads: libvlc's video thread runs the five callbacks, the GUI thread runs setPlayer,
// onFrameReady and the setters, the render thread runs updatePaintNode; the frame mutex guards the
// buffers and their roles, the size, the visible size and both aspects (never held while libvlc
// writes a picture or a texture is made).
class VlcVideoItem : public QQuickItem, public VideoSink
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(VlcPlayer *player READ player WRITE setPlayer NOTIFY playerChanged)

public:
    explicit VlcVideoItem(QQuickItem *parent = nullptr);
    ~VlcVideoItem() override;

    VlcPlayer *player() const { return m_player; }
    void setPlayer(VlcPlayer *player);

    Callbacks videoCallbacks() override
    {
        return {this,          &formatCallback, &cleanupCallback,
                &lockCallback, &unlockCallback, &displayCallback};
    }
    void setSourceAspect(double aspect) override;
    void setForcedAspect(double aspect) override;
    // The decoder's proposed buffer can be taller than this picture size.
    void setVisibleSize(const QSize &size) override;
    // The size of the frame buffers libvlc writes into (0 x 0 = none).
    QSize frameSize() const;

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

    static constexpr int kFrameBuffers = 3;

    QPointer<VlcPlayer> m_player;
    mutable QMutex m_frameMutex;
    QImage m_frames[kFrameBuffers];
    int m_shownFrame = -1; // the buffer the render thread draws; -1 = none
    int m_readyFrame = -1; // the latest displayed buffer not yet drawn; -1 = none
    quint64 m_frameSerial = 0; // counts published frames and formats
    quint64 m_drawnSerial = 0; // render thread: the serial of the node's texture
    unsigned m_frameWidth = 0;
    unsigned m_frameHeight = 0;
    double m_sourceAspect = 0.0;
    double m_forcedAspect = 0.0;
    QSize m_visibleSize;
    std::atomic<bool> m_firstFrame{false};
    std::atomic<bool> m_frameReadyPosted{false};
};
