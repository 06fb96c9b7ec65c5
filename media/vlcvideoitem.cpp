#include "vlcvideoitem.h"

#include <QImage>
#include <QMetaObject>
#include <QMutexLocker>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QSGTexture>

#include <cstdlib>
#include <cstring>

QRectF videoTargetRect(const QSizeF &itemSize, double forcedAspect, double sourceAspect,
                       const QSize &frameSize)
{
    QRectF rect(QPointF(0, 0), itemSize);
    double aspect = forcedAspect > 0 ? forcedAspect : sourceAspect;
    if (!(aspect > 0) && frameSize.height() > 0)
        aspect = double(frameSize.width()) / frameSize.height();
    if (!(aspect > 0) || itemSize.height() <= 0)
        return rect;
    const double itemAspect = itemSize.width() / itemSize.height();
    if (aspect > itemAspect) {
        const double h = itemSize.width() / aspect;
        rect.setTop((itemSize.height() - h) * 0.5);
        rect.setHeight(h);
    } else if (itemAspect > aspect) {
        const double w = itemSize.height() * aspect;
        rect.setLeft((itemSize.width() - w) * 0.5);
        rect.setWidth(w);
    }
    return rect;
}

VlcVideoItem::VlcVideoItem(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

VlcVideoItem::~VlcVideoItem()
{
    // libvlc must not keep writing into a buffer that is about to go away.
    if (m_player)
        m_player->detachVideoItem();
    QMutexLocker lock(&m_frameMutex);
    freeBuffer();
}

void VlcVideoItem::setPlayer(VlcPlayer *player)
{
    if (player == m_player)
        return;
    if (m_player)
        m_player->detachVideoItem();
    m_player = player;
    m_firstFrame.store(false);
    if (m_player)
        m_player->attachVideoItem(this);
    emit playerChanged();
}

void VlcVideoItem::setSourceAspect(double aspect)
{
    {
        QMutexLocker lock(&m_frameMutex);
        if (m_sourceAspect == aspect)
            return;
        m_sourceAspect = aspect;
    }
    update();
}

void VlcVideoItem::setForcedAspect(double aspect)
{
    {
        QMutexLocker lock(&m_frameMutex);
        if (m_forcedAspect == aspect)
            return;
        m_forcedAspect = aspect;
    }
    update();
}

void VlcVideoItem::setVisibleSize(const QSize &size)
{
    {
        QMutexLocker lock(&m_frameMutex);
        if (m_visibleSize == size)
            return;
        m_visibleSize = size;
    }
    update();
}

void VlcVideoItem::freeBuffer()
{
    std::free(m_frameBuffer);
    m_frameBuffer = nullptr;
    m_frameWidth = 0;
    m_frameHeight = 0;
}

unsigned VlcVideoItem::formatCallback(void **opaque, char *chroma, unsigned *width,
                                      unsigned *height, unsigned *pitches, unsigned *lines)
{
    auto *self = static_cast<VlcVideoItem *>(*opaque);
    std::memcpy(chroma, "RV32", 4);
    {
        QMutexLocker lock(&self->m_frameMutex);
        // The decoder proposes its padded buffer size; libvlc would stretch the picture into it.
        if (!self->m_visibleSize.isEmpty()) {
            *width = unsigned(self->m_visibleSize.width());
            *height = unsigned(self->m_visibleSize.height());
        }
        pitches[0] = *width * 4;
        lines[0] = *height;
        self->freeBuffer();
        self->m_frameWidth = *width;
        self->m_frameHeight = *height;
        self->m_frameBuffer = static_cast<uchar *>(std::calloc(size_t(*width) * *height, 4));
    }
    self->m_firstFrame.store(false);
    return 1;
}

void VlcVideoItem::cleanupCallback(void *opaque)
{
    auto *self = static_cast<VlcVideoItem *>(opaque);
    QMutexLocker lock(&self->m_frameMutex);
    self->freeBuffer();
}

void *VlcVideoItem::lockCallback(void *opaque, void **planes)
{
    auto *self = static_cast<VlcVideoItem *>(opaque);
    self->m_frameMutex.lock();
    planes[0] = self->m_frameBuffer;
    return self->m_frameBuffer;
}

void VlcVideoItem::unlockCallback(void *opaque, void *, void *const *)
{
    static_cast<VlcVideoItem *>(opaque)->m_frameMutex.unlock();
}

void VlcVideoItem::displayCallback(void *opaque, void *)
{
    QMetaObject::invokeMethod(static_cast<VlcVideoItem *>(opaque), "onFrameReady",
                              Qt::QueuedConnection);
}

void VlcVideoItem::onFrameReady()
{
    // libvlc publishes the picture size only around the first frames; look for it before each
    // frame is drawn until it is known, so frames do not show at the padded buffer's ratio.
    if (m_player) {
        bool known;
        {
            QMutexLocker lock(&m_frameMutex);
            known = m_sourceAspect > 0;
        }
        if (!known)
            m_player->resolveSourceAspect();
    }
    update();
    bool expected = false;
    if (m_firstFrame.compare_exchange_strong(expected, true))
        emit firstFrameReceived();
}

QSGNode *VlcVideoItem::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    QMutexLocker lock(&m_frameMutex);
    if (!m_frameBuffer || m_frameWidth == 0 || m_frameHeight == 0) {
        delete oldNode;
        return nullptr;
    }
    auto *node = static_cast<QSGSimpleTextureNode *>(oldNode);
    if (!node) {
        node = new QSGSimpleTextureNode;
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
    }
    const QImage frame(m_frameBuffer, int(m_frameWidth), int(m_frameHeight),
                       int(m_frameWidth * 4), QImage::Format_RGB32);
    node->setTexture(window()->createTextureFromImage(frame.copy()));
    const QSize frameSize = m_visibleSize.isEmpty() ? QSize(int(m_frameWidth), int(m_frameHeight))
                                                    : m_visibleSize;
    node->setRect(videoTargetRect(size(), m_forcedAspect, m_sourceAspect, frameSize));
    return node;
}
