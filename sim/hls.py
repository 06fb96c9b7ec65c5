"""Playlists the tuner's web server hands out for one recording."""

import re

EXTINF = re.compile(r"#EXTINF:([\d.]+)")


def segment_durations(stream, nominal=2.002):
    """The per-segment durations of a stream: those of the device's stored playlist when it has
    one per range, else the nominal length for each."""
    found = [float(m) for m in EXTINF.findall(stream.get("playlist") or "")]
    if len(found) == len(stream["ranges"]):
        return found
    if found:
        nominal = found[0]
    return [nominal] * len(stream["ranges"])


def media_playlist(stream, media_name, file_size, init_name=None):
    """A byte-range media playlist over one stream's media file."""
    durations = segment_durations(stream)
    ranges = stream["ranges"]
    target = max([1] + [int(-(-d // 1)) for d in durations])
    lines = ["#EXTM3U", "#EXT-X-VERSION:%d" % (7 if init_name else 4),
             "#EXT-X-TARGETDURATION:%d" % target, "#EXT-X-MEDIA-SEQUENCE:0",
             "#EXT-X-PLAYLIST-TYPE:VOD"]
    if init_name:
        lines.append('#EXT-X-MAP:URI="%s"' % init_name)
    for i, off in enumerate(ranges):
        end = ranges[i + 1] if i + 1 < len(ranges) else file_size
        lines += ["#EXTINF:%.3f," % durations[i], "#EXT-X-BYTERANGE:%d@%d" % (end - off, off),
                  media_name]
    lines.append("#EXT-X-ENDLIST")
    return "\n".join(lines) + "\n"


def master_playlist(audio_tracks, fmp4, base_url, line_end="\n"):
    """The master playlist in the device's own form: an audio group, one video variant with a
    relative URI after a blank line, a variant that merely repeats an audio rendition, an
    absolute variant URI, an I-frame line with its own URI attribute, and blank lines."""
    codecs = "hvc1.2.4.L120.B0,ec-3" if fmp4 else "avc1.42e01e,ac-3"
    audio_codec = "ec-3" if fmp4 else "ac-3"
    lines = ["#EXTM3U", "#EXT-X-VERSION:6", "#EXT-X-INDEPENDENT-SEGMENTS", ""]
    for i, track in enumerate(audio_tracks):
        lines.append('#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="aud",LANGUAGE="en",NAME="Audio %d",'
                     'DEFAULT=%s,AUTOSELECT=YES,CHANNELS="2",URI="audio%d.m3u8"'
                     % (track, "YES" if i == 0 else "NO", track))
    lines += ["", '#EXT-X-STREAM-INF:BANDWIDTH=2000000,CODECS="%s",AUDIO="aud"' % codecs, "",
              "video.m3u8", ""]
    if audio_tracks:
        lines += ['#EXT-X-STREAM-INF:BANDWIDTH=128000,CODECS="%s",AUDIO="aud"' % audio_codec,
                  "audio%d.m3u8" % audio_tracks[0]]
    lines += ['#EXT-X-STREAM-INF:BANDWIDTH=1000000,CODECS="%s",AUDIO="aud"' % codecs,
              base_url + "video.m3u8",
              '#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=200000,CODECS="%s",URI="video.m3u8"'
              % codecs.split(",")[0]]
    return line_end.join(lines) + line_end
