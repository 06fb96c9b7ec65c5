#pragma once

#include <QSize>

// The picture inside the buffer that libvlc 3 proposes to the format callback, or 0 x 0 when the
// proposal does not show it. A decoder's buffer is padded below and right of the picture (1088 or
// 1090 lines around 1080, 738 around 720); answered as it is, libvlc resamples the whole picture
// into the padding with its scaler, which costs about as much as decoding and softens the picture.
// libvlc 3 hands over the width and height members of its video format, which goes on with the
// picture's offsets and its visible width and height; they are read only when the two pointers
// sit side by side as in that format, and taken only when the picture starts at the corner and
// fits inside the buffer less than kMaxBufferPadding away from its edges. The build checks that
// layout against libvlc's own video format and refuses a libvlc other than 3.
QSize proposedPictureSize(const unsigned *width, const unsigned *height);
constexpr unsigned kMaxBufferPadding = 64;

// The picture size to answer for the buffer libvlc proposes: the track's size when libvlc already
// knows it and it belongs to this buffer (not to the format before a change of resolution), else
// the picture the proposal shows (libvlc 3 only), else 0 x 0 (keep libvlc's buffer).
QSize pictureSizeForBuffer(const QSize &track, const unsigned *width, const unsigned *height);
