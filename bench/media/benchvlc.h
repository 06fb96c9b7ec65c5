#pragma once

// A minimal libvlc program: one player with RV32 memory callbacks that take libvlc's proposed
// format as it is, the peer the player is measured against. Asked to, it answers a buffer of the
// picture's own size, as the player's video item does, so that libvlc does the same work in both.

#include <QSize>
#include <QString>

#include "vlcvideoitem.h"

#include <vlc/vlc.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace bench {

class MinimalVlc
{
public:
    explicit MinimalVlc(bool pictureSizedBuffer = false)
        : m_pictureSized(pictureSizedBuffer)
    {
        const char *args[] = {"--no-video-title-show", "--no-snapshot-preview", "--sub-text-scale=80",
                              "--freetype-outline-thickness=4", "--aout=dummy"};
        m_vlc = libvlc_new(5, args);
        m_player = libvlc_media_player_new(m_vlc);
        libvlc_video_set_callbacks(m_player, &MinimalVlc::lock, nullptr, &MinimalVlc::display, this);
        libvlc_video_set_format_callbacks(m_player, &MinimalVlc::format, nullptr);
    }
    ~MinimalVlc()
    {
        libvlc_media_player_stop(m_player);
        libvlc_media_player_release(m_player);
        libvlc_release(m_vlc);
    }

    void play(const QString &path)
    {
        libvlc_media_t *m = libvlc_media_new_path(m_vlc, path.toLocal8Bit().constData());
        libvlc_media_add_option(m, ":network-caching=1500");
        libvlc_media_player_set_media(m_player, m);
        libvlc_media_release(m);
        libvlc_media_player_play(m_player);
    }
    void stop() { libvlc_media_player_stop(m_player); }
    bool ended() const { return libvlc_media_player_get_state(m_player) == libvlc_Ended; }

    std::atomic<int> frames{0};

private:
    static unsigned format(void **opaque, char *chroma, unsigned *w, unsigned *h, unsigned *pitches,
                           unsigned *lines)
    {
        auto *self = static_cast<MinimalVlc *>(*opaque);
        if (self->m_pictureSized) {
            const QSize picture = proposedPictureSize(w, h);
            if (!picture.isEmpty()) {
                *w = unsigned(picture.width());
                *h = unsigned(picture.height());
            }
        }
        std::memcpy(chroma, "RV32", 4);
        pitches[0] = *w * 4;
        lines[0] = *h;
        self->m_buffer.assign(size_t(*w) * *h * 4, 0);
        return 1;
    }
    static void *lock(void *opaque, void **planes)
    {
        planes[0] = static_cast<MinimalVlc *>(opaque)->m_buffer.data();
        return nullptr;
    }
    static void display(void *opaque, void *) { ++static_cast<MinimalVlc *>(opaque)->frames; }

    bool m_pictureSized = false;
    libvlc_instance_t *m_vlc = nullptr;
    libvlc_media_player_t *m_player = nullptr;
    std::vector<unsigned char> m_buffer;
};

} // namespace bench
