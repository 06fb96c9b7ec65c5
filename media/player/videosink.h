#pragma once

#include <QSize>

// Where the player's pictures go: libvlc's video callbacks with the opaque pointer they are given,
// and what the player learns about the picture of the current media. A sink detaches itself from
// the player before it goes (VlcPlayer::detachVideoItem).
// Threads: libvlc's video thread runs the callbacks; the player calls the rest on the GUI thread.
class VideoSink
{
public:
    struct Callbacks
    {
        void *opaque;
        unsigned (*format)(void **opaque, char *chroma, unsigned *width, unsigned *height,
                           unsigned *pitches, unsigned *lines);
        void (*cleanup)(void *opaque);
        void *(*lock)(void *opaque, void **planes);
        void (*unlock)(void *opaque, void *picture, void *const *planes);
        void (*display)(void *opaque, void *picture);
    };

    virtual ~VideoSink() = default;

    virtual Callbacks videoCallbacks() = 0;
    virtual void setSourceAspect(double aspect) = 0;
    virtual void setForcedAspect(double aspect) = 0;
    // The picture size of the video track as libvlc reports it once known (0 x 0 = not known).
    virtual void setVisibleSize(const QSize &size) = 0;
};
