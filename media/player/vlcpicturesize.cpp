#include "vlcpicturesize.h"

#include <vlc/libvlc_version.h>
#include <vlc/vlc.h>

#include <cstddef>
#include <cstring>
#include <type_traits>

// The peek below reads libvlc 3's video_format_t through a pointer to its width. Its layout is
// pinned here against libvlccore's own header, so a libvlc that moved these members fails the
// build instead of having its memory misread.
#if LIBVLC_VERSION_MAJOR != 3
#error "proposedPictureSize reads libvlc 3's video format; check the layout of this libvlc's"
#endif
#include <vlc_common.h>
#include <vlc_es.h>

namespace {

template <typename... Members>
constexpr bool allUnsigned = (std::is_same_v<Members, unsigned> && ...);

static_assert(allUnsigned<decltype(video_format_t::i_width), decltype(video_format_t::i_height),
                          decltype(video_format_t::i_x_offset), decltype(video_format_t::i_y_offset),
                          decltype(video_format_t::i_visible_width),
                          decltype(video_format_t::i_visible_height)>,
              "libvlc's video format no longer keeps its sizes as unsigned");

// Where proposedPictureSize reads the n-th unsigned counted from the width.
constexpr std::size_t fromWidth(std::size_t n)
{
    return offsetof(video_format_t, i_width) + n * sizeof(unsigned);
}

static_assert(offsetof(video_format_t, i_height) == fromWidth(1),
              "libvlc's video format no longer keeps the height right after the width");
static_assert(offsetof(video_format_t, i_x_offset) == fromWidth(2)
                      && offsetof(video_format_t, i_y_offset) == fromWidth(3),
              "libvlc's video format moved the picture's offsets");
static_assert(offsetof(video_format_t, i_visible_width) == fromWidth(4)
                      && offsetof(video_format_t, i_visible_height) == fromWidth(5),
              "libvlc's video format moved the picture's visible width and height");

bool fitsBuffer(unsigned picture, unsigned buffer)
{
    return picture > 0 && picture <= buffer && buffer - picture < kMaxBufferPadding;
}

// The library loaded at run time can differ from the headers built against: only libvlc 3 hands
// the format callback pointers into its own video format.
bool libvlcProposesInFormat()
{
    static const bool v3 = std::strncmp(libvlc_get_version(), "3.", 2) == 0;
    return v3;
}

} // namespace

QSize proposedPictureSize(const unsigned *width, const unsigned *height)
{
    if (!width || !height || height != width + 1)
        return QSize();
    // width, height, x offset, y offset, visible width, visible height
    const unsigned xOffset = width[2], yOffset = width[3];
    const unsigned pictureWidth = width[4], pictureHeight = width[5];
    if (xOffset != 0 || yOffset != 0 || !fitsBuffer(pictureWidth, *width)
        || !fitsBuffer(pictureHeight, *height))
        return QSize();
    return QSize(int(pictureWidth), int(pictureHeight));
}

QSize pictureSizeForBuffer(const QSize &track, const unsigned *width, const unsigned *height)
{
    if (!width || !height)
        return QSize();
    if (!track.isEmpty() && fitsBuffer(unsigned(track.width()), *width)
        && fitsBuffer(unsigned(track.height()), *height))
        return track;
    return libvlcProposesInFormat() ? proposedPictureSize(width, height) : QSize();
}
