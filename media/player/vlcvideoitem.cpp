#include "vlcvideoitem.h"

#include "platform.h"

#include <QImage>
#include <QMetaObject>
#include <QMutexLocker>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSGSimpleTextureNode>
#include <QSGTexture>

#include <climits>
#include <cstring>

namespace {

// Draws the frames through one OpenGL texture of the frame's size, written over in place for each
// new frame, so that a frame costs one upload and no allocation. Made, written and deleted on the
// render thread with the scene's context current (the scene graph destroys its nodes there).
class FrameTextureNode : public QSGSimpleTextureNode
{
public:
    FrameTextureNode()
    {
        setOwnsTexture(true);
        setFiltering(QSGTexture::Linear);
    }
    ~FrameTextureNode() override { deleteTexture(); }

    // False when the scene does not draw with OpenGL; the caller then hands the frame to the
    // scene graph as an image.
    bool upload(QQuickWindow *window, const QImage &frame)
    {
        QOpenGLContext *context = QOpenGLContext::currentContext();
        if (!context || frame.format() != QImage::Format_RGB32
            || frame.bytesPerLine() != frame.width() * 4)
            return false;
        QOpenGLFunctions *gl = context->functions();
        GLint bound = 0;
        gl->glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        if (m_id == 0 || m_size != frame.size()) {
            deleteTexture();
            gl->glGenTextures(1, &m_id);
            gl->glBindTexture(GL_TEXTURE_2D, m_id);
            gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            // RV32 lies in memory as B, G, R, X.
            gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, frame.width(), frame.height(), 0, GL_BGRA,
                             GL_UNSIGNED_BYTE, frame.constBits());
            m_size = frame.size();
            setTexture(QNativeInterface::QSGOpenGLTexture::fromNative(
                    m_id, window, m_size, QQuickWindow::TextureIsOpaque));
        } else {
            gl->glBindTexture(GL_TEXTURE_2D, m_id);
            gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame.width(), frame.height(), GL_BGRA,
                                GL_UNSIGNED_BYTE, frame.constBits());
            // The scene graph's batch renderer compares textures, not their contents.
            markDirty(QSGNode::DirtyMaterial);
        }
        gl->glBindTexture(GL_TEXTURE_2D, GLuint(bound));
        return true;
    }

    // The frame as an image texture, for a scene that does not draw with OpenGL.
    void showImage(QQuickWindow *window, const QImage &frame)
    {
        deleteTexture();
        setTexture(window->createTextureFromImage(frame));
    }

private:
    void deleteTexture()
    {
        if (m_id == 0)
            return;
        if (QOpenGLContext *context = QOpenGLContext::currentContext())
            context->functions()->glDeleteTextures(1, &m_id);
        m_id = 0;
        m_size = QSize();
    }

    GLuint m_id = 0;
    QSize m_size;
};

// The player hands its freed decoder buffers back to the system when the media ends, but the
// frame's texture (a picture-sized buffer in a software renderer) is only freed here, and the
// renderer lets go of it once a frame without it has been drawn: hand the heap back again then.
void releaseFreedHeapAfterNextFrame(QQuickWindow *window)
{
    if (window)
        QObject::connect(
                window, &QQuickWindow::frameSwapped, window, [] { Platform::releaseFreedHeap(); },
                static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
}

bool drawsWithOpenGL(QQuickWindow *window)
{
    const QSGRendererInterface *renderer = window ? window->rendererInterface() : nullptr;
    return renderer && renderer->graphicsApi() == QSGRendererInterface::OpenGL;
}

} // namespace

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

QSize VlcVideoItem::frameSize() const
{
    QMutexLocker lock(&m_frameMutex);
    return QSize(int(m_frameWidth), int(m_frameHeight));
}

void VlcVideoItem::freeBuffer()
{
    for (QImage &frame : m_frames)
        frame = QImage();
    m_shownFrame = -1;
    m_readyFrame = -1;
    ++m_frameSerial;
    m_frameWidth = 0;
    m_frameHeight = 0;
}

unsigned VlcVideoItem::formatCallback(void **opaque, char *chroma, unsigned *width,
                                      unsigned *height, unsigned *pitches, unsigned *lines)
{
    auto *self = static_cast<VlcVideoItem *>(*opaque);
    std::memcpy(chroma, "RV32", 4);
    bool allocated = true;
    {
        QMutexLocker lock(&self->m_frameMutex);
        // The decoder proposes its padded buffer; a buffer of the picture's own size lets libvlc
        // convert the picture line for line instead of resampling it into the padding.
        const QSize picture = pictureSizeForBuffer(self->m_visibleSize, width, height);
        if (!picture.isEmpty()) {
            *width = unsigned(picture.width());
            *height = unsigned(picture.height());
        }
        pitches[0] = *width * 4;
        lines[0] = *height;
        self->freeBuffer();
        if (*width > 0 && *height > 0 && *width <= INT_MAX && *height <= INT_MAX) {
            for (QImage &frame : self->m_frames) {
                frame = QImage(int(*width), int(*height), QImage::Format_RGB32);
                allocated = allocated && !frame.isNull();
            }
        } else {
            allocated = false;
        }
        if (allocated) {
            // Black until the first picture is displayed.
            self->m_frames[0].fill(0);
            self->m_shownFrame = 0;
            self->m_frameWidth = *width;
            self->m_frameHeight = *height;
        } else {
            self->freeBuffer();
        }
    }
    self->m_firstFrame.store(false);
    // No buffer: libvlc gives up this video output instead of writing through a null plane.
    return allocated ? 1 : 0;
}

void VlcVideoItem::cleanupCallback(void *opaque)
{
    auto *self = static_cast<VlcVideoItem *>(opaque);
    {
        QMutexLocker lock(&self->m_frameMutex);
        self->freeBuffer();
    }
    // The last picture must not stay on screen once its video output is gone.
    QMetaObject::invokeMethod(self, "update", Qt::QueuedConnection);
}

// libvlc holds one picture at a time (the format callback answers one buffer): it is written
// between lock and display, into a buffer that is neither drawn nor waiting to be drawn.
void *VlcVideoItem::lockCallback(void *opaque, void **planes)
{
    auto *self = static_cast<VlcVideoItem *>(opaque);
    QMutexLocker lock(&self->m_frameMutex);
    int slot = 0;
    while (slot == self->m_shownFrame || slot == self->m_readyFrame)
        ++slot;
    QImage &frame = self->m_frames[slot];
    // A texture may still share the buffer: write into a fresh one rather than under it.
    if (!frame.isNull() && !frame.isDetached())
        frame = QImage(frame.size(), QImage::Format_RGB32);
    planes[0] = frame.isNull() ? nullptr : frame.bits();
    return reinterpret_cast<void *>(quintptr(slot + 1));
}

void VlcVideoItem::unlockCallback(void *, void *, void *const *) { }

void VlcVideoItem::displayCallback(void *opaque, void *picture)
{
    auto *self = static_cast<VlcVideoItem *>(opaque);
    {
        QMutexLocker lock(&self->m_frameMutex);
        const int slot = int(reinterpret_cast<quintptr>(picture)) - 1;
        if (slot < 0 || slot >= kFrameBuffers || self->m_frames[slot].isNull())
            return;
        self->m_readyFrame = slot;
        ++self->m_frameSerial;
    }
    // One queued call at a time: a frame displayed before it runs is drawn by the same update.
    if (!self->m_frameReadyPosted.exchange(true))
        QMetaObject::invokeMethod(self, "onFrameReady", Qt::QueuedConnection);
}

void VlcVideoItem::onFrameReady()
{
    m_frameReadyPosted.store(false);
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
    QImage frame;
    quint64 serial;
    QRectF rect;
    {
        QMutexLocker lock(&m_frameMutex);
        if (m_shownFrame < 0 || m_frameWidth == 0 || m_frameHeight == 0) {
            if (oldNode) {
                delete oldNode;
                releaseFreedHeapAfterNextFrame(window());
            }
            return nullptr;
        }
        if (m_readyFrame >= 0) {
            m_shownFrame = m_readyFrame;
            m_readyFrame = -1;
        }
        // A shallow copy: libvlc never writes the shown buffer, and one still shared when it is
        // handed out again is replaced first.
        frame = m_frames[m_shownFrame];
        serial = m_frameSerial;
        const QSize frameSize = m_visibleSize.isEmpty()
                ? QSize(int(m_frameWidth), int(m_frameHeight))
                : m_visibleSize;
        rect = videoTargetRect(size(), m_forcedAspect, m_sourceAspect, frameSize);
    }
    auto *node = static_cast<FrameTextureNode *>(oldNode);
    if (!node)
        node = new FrameTextureNode;
    // A resize or a new aspect keeps the texture of a frame already drawn.
    if (!oldNode || !node->texture() || serial != m_drawnSerial) {
        if (!drawsWithOpenGL(window()) || !node->upload(window(), frame))
            node->showImage(window(), frame);
        m_drawnSerial = serial;
    }
    node->setRect(rect);
    return node;
}
