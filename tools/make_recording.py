#!/usr/bin/env python3
"""Makes one recording folder as a tuner writes it to its drive.

The folder holds tn_metadata.db (tables info, state and flow), the video file "video1", one
"audio<N>" file per audio track, and optionally "title1" and "poster.png".

ATSC 1.0 recordings (--atsc 1, the default) carry H.264 video and AC-3 audio, each stream in its
own continuous MPEG transport stream; the device cuts them into segments of about 2.002 s that
start on key frames and lists the segment start offsets in flow.Range (8-byte little-endian
signed integers). flow.Init stays empty.

ATSC 3.0 recordings (--atsc 3) carry HEVC video in fragmented MP4. Each media file starts with its
initialisation segment (ftyp + moov), which flow.Init also holds, so the Range offsets begin past
it. The audio is E-AC-3: ffmpeg has no AC-4 encoder, so E-AC-3 stands in for it.

The media come from ffmpeg test sources; a recording of a few seconds takes about a second.
Prints a JSON summary of what it wrote on stdout.

Run with --help for every option; tools/README.md has examples.
"""

import argparse
import datetime
import json
import os
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile

CLOCK = 1 << 33          # MPEG clocks are 33-bit counters at 90 kHz
TS_PACKET = 188

DEFAULT_START_TIME = 1700000000   # 2023-11-14 22:13:20 UTC
DEFAULT_AIR_DATE = 1699920000     # 2023-11-14 00:00:00 UTC

START_TIME_FORMS = ("seconds", "seconds-string", "millis", "millis-string", "iso", "iso-local",
                    "zero", "junk", "bool", "object", "missing")
AIR_DATE_FORMS = ("number", "zero", "string", "missing")


# --------------------------------------------------------------------------------------------
# Metadata

def json_value(text):
    """A command-line value: JSON when it parses (2, "05", null, true), else the text itself."""
    try:
        return json.loads(text)
    except ValueError:
        return text


def apply_assignments(obj, items):
    """Applies KEY=JSON items to obj; a bare KEY removes the key."""
    for item in items or []:
        key, sep, value = item.partition("=")
        if not sep:
            obj.pop(key, None)
        else:
            obj[key] = json_value(value)


def start_time_value(form, epoch):
    if form == "seconds":
        return epoch
    if form == "seconds-string":
        return str(epoch)
    if form == "millis":
        return epoch * 1000
    if form == "millis-string":
        return str(epoch * 1000)
    if form == "iso":
        return datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc).strftime(
            "%Y-%m-%dT%H:%M:%SZ")
    if form == "iso-local":
        # No zone offset: a reader takes it as its own local time.
        return datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc).strftime(
            "%Y-%m-%dT%H:%M:%S")
    if form == "zero":
        return 0
    if form == "junk":
        return "not a time"
    if form == "bool":
        return True
    if form == "object":
        return {"seconds": epoch}
    return None  # missing


def air_date_value(form, epoch):
    if form == "number":
        return epoch
    if form == "zero":
        return 0
    if form == "string":
        return datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc).strftime("%Y-%m-%d")
    return None  # missing


def channel_id_for(atsc, major, minor):
    return "%x" % ((atsc << 60) | ((major & 0xFFF) << 12) | (minor & 0xFFF))


def build_info(opts, duration):
    program = {
        "name": opts.name,
        "title": opts.title,
        "description": opts.description,
        "duration": int(round(duration)),
        "season_num": json_value(opts.season),
        "episode_num": json_value(opts.episode),
        "series_id": opts.series_id,
        "event_id": opts.event_id,
        "program_id": opts.program_id,
        "device_id": opts.device_id,
    }
    start = start_time_value(opts.start_time_form, opts.start_time)
    if opts.start_time_form != "missing":
        program["start_time"] = start
    if opts.air_date_form != "missing":
        program["air_date"] = air_date_value(opts.air_date_form, opts.air_date)
    for key in ("season", "episode"):
        if getattr(opts, key) == "":
            del program[key + "_num"]
    apply_assignments(program, opts.program)
    channel_id = opts.channel_id
    if channel_id is None:
        channel_id = channel_id_for(opts.atsc, opts.channel_major, opts.channel_minor)
    info = {"program": program, "channel": {"id": channel_id, "name": opts.channel_name}}
    return info


def build_state(opts, duration):
    state = {
        "num_seconds": int(round(duration)),
        "position": opts.position,
        "partial": opts.partial,
        "play_state": opts.play_state,
    }
    apply_assignments(state, opts.state)
    return state


def json_cell(text, form):
    """The Json column as the device stores it: text, or the UTF-8 bytes as a blob."""
    return sqlite3.Binary(text.encode("utf-8")) if form == "blob" else text


def pack_ranges(offsets):
    return b"".join(struct.pack("<q", o) for o in offsets)


def device_playlist(file_name, durations, offsets, size, init_len):
    """The media playlist the device stores in flow.Playlist for one stream."""
    lines = ["#EXTM3U", "#EXT-X-VERSION:%d" % (7 if init_len else 3),
             "#EXT-X-TARGETDURATION:%d" % max(1, int(-(-max(durations or [1]) // 1))),
             "#EXT-X-MEDIA-SEQUENCE:0", "#EXT-X-PLAYLIST-TYPE:VOD"]
    if init_len:
        lines.append('#EXT-X-MAP:URI="%s",BYTERANGE="%d@0"' % (file_name, init_len))
    for i, (d, off) in enumerate(zip(durations, offsets)):
        end = offsets[i + 1] if i + 1 < len(offsets) else size
        lines += ["#EXTINF:%.3f," % d, "#EXT-X-BYTERANGE:%d@%d" % (end - off, off), file_name]
    lines.append("#EXT-X-ENDLIST")
    return "\n".join(lines) + "\n"


def write_metadata(folder, info, state, streams, info_form="text", state_form="text",
                   info_raw=None, state_raw=None, with_info_row=True, with_state_row=True,
                   with_state_table=True, init_column=True):
    """Writes tn_metadata.db. streams: dicts with type, track, playlist, init (bytes), ranges."""
    path = os.path.join(folder, "tn_metadata.db")
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    try:
        db.execute("PRAGMA synchronous=OFF")   # fixtures: nothing to lose on a crash
        db.execute("CREATE TABLE info (ID INTEGER PRIMARY KEY, Json BLOB)")
        if with_state_table:
            db.execute("CREATE TABLE state (ID INTEGER PRIMARY KEY, Json BLOB)")
        init_col = ", Init BLOB" if init_column else ""
        db.execute("CREATE TABLE flow (ID INTEGER PRIMARY KEY, Type TEXT, Track INTEGER, "
                   "Playlist TEXT%s, Range BLOB)" % init_col)
        if with_info_row:
            text = info_raw if info_raw is not None else json.dumps(info, separators=(",", ":"))
            db.execute("INSERT INTO info (ID, Json) VALUES (1, ?)", (json_cell(text, info_form),))
        if with_state_table and with_state_row:
            text = state_raw if state_raw is not None else json.dumps(state, separators=(",", ":"))
            db.execute("INSERT INTO state (ID, Json) VALUES (1, ?)",
                       (json_cell(text, state_form),))
        for s in streams:
            values = [s["type"], s["track"], s.get("playlist", "")]
            cols = "Type, Track, Playlist"
            if init_column:
                cols += ", Init"
                init = s.get("init") or b""
                values.append(sqlite3.Binary(init) if init else None)
            cols += ", Range"
            values.append(sqlite3.Binary(pack_ranges(s.get("ranges", []))))
            db.execute("INSERT INTO flow (%s) VALUES (%s)" % (cols, ", ".join("?" * len(values))),
                       values)
        db.commit()
    finally:
        db.close()


# --------------------------------------------------------------------------------------------
# Transport-stream timestamp rewriting (clock wrap, broken timestamps)

def _read_pts(b, i):
    return (((b[i] >> 1) & 0x07) << 30) | (b[i + 1] << 22) | ((b[i + 2] >> 1) << 15) | \
        (b[i + 3] << 7) | (b[i + 4] >> 1)


def _write_pts(b, i, value):
    value %= CLOCK
    marker = b[i] & 0xF0
    b[i] = marker | (((value >> 30) & 0x07) << 1) | 1
    b[i + 1] = (value >> 22) & 0xFF
    b[i + 2] = (((value >> 15) & 0x7F) << 1) | 1
    b[i + 3] = (value >> 7) & 0xFF
    b[i + 4] = ((value & 0x7F) << 1) | 1


def _read_pcr(b, i):
    return (b[i] << 25) | (b[i + 1] << 17) | (b[i + 2] << 9) | (b[i + 3] << 1) | (b[i + 4] >> 7)


def _write_pcr(b, i, base):
    base %= CLOCK
    b[i] = (base >> 25) & 0xFF
    b[i + 1] = (base >> 17) & 0xFF
    b[i + 2] = (base >> 9) & 0xFF
    b[i + 3] = (base >> 1) & 0xFF
    b[i + 4] = ((base & 1) << 7) | (b[i + 4] & 0x7F)


def ts_clock_fields(data):
    """Yields (kind, packet_offset, field_offset, flag_offset) for every PCR and PES PTS/DTS of a
    transport stream: where the 5-byte value lies and the byte that holds its flag."""
    for pos in range(0, len(data) - TS_PACKET + 1, TS_PACKET):
        if data[pos] != 0x47:
            continue
        afc = (data[pos + 3] >> 4) & 3
        payload = pos + 4
        if afc in (2, 3):
            alen = data[pos + 4]
            if alen and data[pos + 5] & 0x10:
                yield "pcr", pos, pos + 6, pos + 5
            payload = pos + 5 + alen
        if data[pos + 1] & 0x40 and afc in (1, 3) and payload + 14 <= pos + TS_PACKET and \
                data[payload:payload + 3] == b"\x00\x00\x01":
            flags = data[payload + 7] >> 6
            if flags & 2:
                yield "pts", pos, payload + 9, payload + 7
            if flags == 3:
                yield "dts", pos, payload + 14, payload + 7


def ts_clock_values(data):
    """Yields (kind, packet_offset, value) for every PCR and PES PTS/DTS in a transport stream."""
    for kind, pos, field, _ in ts_clock_fields(data):
        yield kind, pos, (_read_pcr(data, field) if kind == "pcr" else _read_pts(data, field))


def rewrite_ts_clocks(data, shift, from_offset=0, strip=False):
    """Adds shift (mod 2^33) to every PCR/PTS/DTS at or after from_offset; with strip, clears the
    PCR and PTS/DTS flags there instead, so no timestamp can be read."""
    b = bytearray(data)
    for kind, pos, field, flag in list(ts_clock_fields(data)):
        if pos < from_offset:
            continue
        if strip:
            b[flag] &= 0xEF if kind == "pcr" else 0x3F
        elif kind == "pcr":
            _write_pcr(b, field, _read_pcr(b, field) + shift)
        else:
            _write_pts(b, field, _read_pts(b, field) + shift)
    return bytes(b)


# --------------------------------------------------------------------------------------------
# Media

def parse_hls(text):
    """(durations, offsets, init_length) of an ffmpeg single-file HLS playlist."""
    durations, offsets, init_len = [], [], 0
    for line in text.splitlines():
        if line.startswith("#EXTINF:"):
            durations.append(float(line[8:].split(",")[0]))
        elif line.startswith("#EXT-X-BYTERANGE:"):
            length, _, off = line[17:].partition("@")
            offsets.append(int(off))
        elif line.startswith("#EXT-X-MAP:") and 'BYTERANGE="' in line:
            init_len = int(line.split('BYTERANGE="')[1].split("@")[0])
    return durations, offsets, init_len


def run_ffmpeg(args):
    cmd = ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"] + args
    result = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        raise SystemExit("make_recording: ffmpeg failed:\n%s\n%s" % (" ".join(cmd), result.stderr))


def parse_rate(text):
    if "/" in text:
        num, den = text.split("/", 1)
        return float(num) / float(den)
    return float(text)


def encode_streams(work, opts):
    """Runs ffmpeg once; returns a list of stream dicts with the files it wrote in work."""
    fps = parse_rate(opts.fps)
    gop = max(1, int(round(opts.segment * fps)))
    seg_type = "fmp4" if opts.atsc == 3 else "mpegts"
    ext = ".mp4" if opts.atsc == 3 else ".ts"
    args = ["-f", "lavfi", "-i", "testsrc2=size=%s:rate=%s:duration=%s" %
            (opts.size, opts.fps, opts.length)]
    for t in range(opts.audio_tracks):
        args += ["-f", "lavfi", "-i", "sine=frequency=%d:sample_rate=48000:duration=%s" %
                 (330 + 110 * t, opts.length)]
    hls = ["-f", "hls", "-hls_time", "%.3f" % opts.segment, "-hls_playlist_type", "vod",
           "-hls_segment_type", seg_type, "-hls_flags", "single_file"]
    streams = []
    if opts.atsc == 3:
        venc = ["-c:v", "libx265", "-preset", "ultrafast", "-crf", "34", "-tag:v", "hvc1",
                "-x265-params", "log-level=error:keyint=%d:min-keyint=%d:scenecut=0" % (gop, gop)]
        aenc = ["-c:a", "eac3", "-b:a", "96k", "-ac", "2"]
    else:
        venc = ["-c:v", "libx264", "-preset", "veryfast", "-profile:v", "baseline",
                "-level", "3.0", "-crf", "32", "-g", str(gop), "-keyint_min", str(gop),
                "-sc_threshold", "0", "-pix_fmt", "yuv420p"]
        aenc = ["-c:a", "ac3", "-b:a", "96k", "-ac", "2"]
    vfile = os.path.join(work, "video1" + ext)
    args += ["-map", "0:v"] + venc + hls + ["-hls_segment_filename", vfile,
                                            os.path.join(work, "video.m3u8")]
    streams.append({"type": "video", "track": 1, "file": vfile,
                    "playlist_file": os.path.join(work, "video.m3u8")})
    for t in range(opts.audio_tracks):
        afile = os.path.join(work, "audio%d%s" % (t + 1, ext))
        pl = os.path.join(work, "audio%d.m3u8" % (t + 1))
        args += ["-map", "%d:a" % (t + 1)] + aenc + hls + ["-hls_segment_filename", afile, pl]
        streams.append({"type": "audio", "track": t + 1, "file": afile, "playlist_file": pl})
    run_ffmpeg(args)
    for s in streams:
        with open(s["playlist_file"]) as f:
            s["durations"], s["ranges"], init_len = parse_hls(f.read())
        with open(s["file"], "rb") as f:
            s["data"] = f.read()
        s["init"] = s["data"][:init_len] if init_len else b""
    return streams


def first_clock(data):
    for kind, _, value in ts_clock_values(data):
        if kind == "pcr":
            return value
    return None


def apply_clock_options(streams, opts):
    """Shifts the transport streams' clocks (wrap) and breaks them (broken timestamps)."""
    notes = {}
    if opts.clock_wrap:
        # Put the wrap in the middle of the programme: every stream gets the same shift.
        start = min(v for s in streams for v in [first_clock(s["data"])] if v is not None)
        wrap_at = start + int(opts.length * 90000 / 2)
        shift = CLOCK - wrap_at
        for s in streams:
            s["data"] = rewrite_ts_clocks(s["data"], shift)
        notes["clock_wrap_after_seconds"] = round((wrap_at - start) / 90000.0, 3)
    if opts.broken_timestamps:
        video = streams[0]
        seg = len(video["ranges"]) // 2
        notes["broken_timestamps"] = {"mode": opts.broken_timestamps, "from_segment": seg}
        for s in streams:
            # Break every stream from the same programme time on: the video's middle segment.
            idx = min(seg, len(s["ranges"]) - 1)
            from_offset = s["ranges"][idx] if s["ranges"] else 0
            if opts.broken_timestamps == "missing":
                s["data"] = rewrite_ts_clocks(s["data"], 0, from_offset=0, strip=True)
            else:
                s["data"] = rewrite_ts_clocks(s["data"], 1000 * 90000, from_offset=from_offset)
    return notes


def mp4_boxes(data):
    """(offset, type, size) of every top-level box of an MP4 file."""
    pos = 0
    while pos + 8 <= len(data):
        size, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if size == 1:
            size = struct.unpack(">Q", data[pos + 8:pos + 16])[0]
        elif size == 0:
            size = len(data) - pos
        if size < 8:
            break
        yield pos, kind.decode("latin-1"), size
        pos += size


def drop_segment_index(stream):
    """Removes the sidx boxes ffmpeg puts before each fragment, so every segment starts with its
    moof box; the Range offsets move with the bytes."""
    data, kept, moved, new_pos = stream["data"], [], {}, 0
    for pos, kind, size in mp4_boxes(data):
        moved[pos] = new_pos
        if kind == "sidx":
            continue
        kept.append(data[pos:pos + size])
        new_pos += size
    stream["data"] = b"".join(kept)
    stream["ranges"] = [moved[o] for o in stream["ranges"]]


def sync_byte_box(index, size=4 * TS_PACKET + 8):
    """A free box whose payload looks like transport-stream packets: a sync byte every 188 bytes,
    each packet with an adaptation field carrying a PCR one millisecond after the last. A player
    skips free boxes; a reader that takes the fragment for a transport stream reads clocks off it."""
    body = bytearray()
    while len(body) + TS_PACKET <= size - 8:
        packet = bytearray(TS_PACKET)
        packet[0:6] = b"\x47\x41\x00\x30\x07\x10"
        _write_pcr(packet, 6, (index * 4 + len(body) // TS_PACKET) * 90)
        body += packet
    body += bytes(size - 8 - len(body))
    return struct.pack(">I4s", size, b"free") + bytes(body)


def add_sync_bytes(stream):
    """Starts every segment with a sync_byte_box; the Range offsets move with the bytes and keep
    pointing at the segment starts (now the free boxes)."""
    data, ranges = stream["data"], stream["ranges"]
    out, moved, last = [], [], 0
    for i, off in enumerate(ranges):
        out.append(data[last:off])
        moved.append(sum(len(p) for p in out))
        out.append(sync_byte_box(i))
        last = off
    out.append(data[last:])
    stream["data"] = b"".join(out)
    stream["ranges"] = moved


def make_poster(path, size):
    run_ffmpeg(["-f", "lavfi", "-i", "testsrc2=size=%s:rate=1:duration=1" % size,
                "-frames:v", "1", path])


# --------------------------------------------------------------------------------------------

def make_recording(opts):
    out = os.path.abspath(opts.out_dir)
    os.makedirs(out, exist_ok=True)
    ext = opts.extension or ""
    if ext and not ext.startswith("."):
        ext = "." + ext
    with tempfile.TemporaryDirectory(prefix="mkrec-") as work:
        streams = encode_streams(work, opts)
        notes = apply_clock_options(streams, opts) if opts.atsc == 1 else {}
        if opts.atsc == 3:
            for s in streams:
                drop_segment_index(s)
                if opts.sync_bytes:
                    add_sync_bytes(s)
        rows = []
        summary_streams = []
        for s in streams:
            name = ("video1" if s["type"] == "video" else "audio%d" % s["track"]) + ext
            with open(os.path.join(out, name), "wb") as f:
                f.write(s["data"])
            size = len(s["data"])
            rows.append({"type": s["type"], "track": s["track"], "init": s["init"],
                         "ranges": s["ranges"],
                         "playlist": device_playlist(name, s["durations"], s["ranges"], size,
                                                     len(s["init"]))})
            summary_streams.append({"file": name, "type": s["type"], "track": s["track"],
                                    "size": size, "init_bytes": len(s["init"]),
                                    "ranges": s["ranges"], "durations": s["durations"]})
    if opts.title_track:
        # Caption data the device records beside the programme; nothing decodes it.
        with open(os.path.join(out, "title1"), "wb") as f:
            f.write(b"\x47" + b"title track 1\n" * 8)
        rows.append({"type": "title", "track": 1, "playlist": "", "ranges": [0]})
    if opts.poster:
        make_poster(os.path.join(out, "poster.png"), opts.poster_size)
    duration = sum(summary_streams[0]["durations"])
    info = build_info(opts, duration)
    state = build_state(opts, duration)
    write_metadata(out, info, state, rows, info_form=opts.info_form, state_form=opts.state_form,
                   info_raw=opts.info_json, state_raw=opts.state_json,
                   with_info_row=not opts.no_info_row, with_state_row=not opts.no_state_row,
                   with_state_table=not opts.no_state_table,
                   init_column=not opts.no_init_column)
    summary = {"folder": out, "atsc": opts.atsc, "duration": round(duration, 3),
               "streams": summary_streams, "info": None if opts.no_info_row else info,
               "state": None if (opts.no_state_row or opts.no_state_table) else state}
    summary.update(notes)
    return summary


def parser():
    p = argparse.ArgumentParser(
        prog="make_recording.py",
        description="Make one recording folder (tn_metadata.db, video1, audio<N>, optional "
                    "title1 and poster.png) as a tuner writes it. ATSC 1.0: H.264 + AC-3 in "
                    "MPEG-TS; ATSC 3.0: HEVC + E-AC-3 (standing in for AC-4) in fragmented MP4. "
                    "Prints a JSON summary (files, sizes, segment offsets and durations).",
        formatter_class=argparse.ArgumentDefaultsHelpFormatter)
    p.add_argument("out_dir", metavar="OUT_DIR", help="the recording folder to create or fill")
    m = p.add_argument_group("media")
    m.add_argument("--atsc", type=int, choices=(1, 3), default=1,
                   help="1: H.264/AC-3 transport streams; 3: HEVC/E-AC-3 fragmented MP4 with Init")
    m.add_argument("--length", type=float, default=12.0, help="programme length in seconds")
    m.add_argument("--size", default="320x180", help="video frame size WxH")
    m.add_argument("--fps", default="30000/1001", help="video frame rate (N or N/D)")
    m.add_argument("--segment", type=float, default=2.002,
                   help="device segment length in seconds (key frame interval)")
    m.add_argument("--audio-tracks", type=int, default=1, help="number of audio tracks")
    m.add_argument("--extension", default="",
                   help="extension for the media file names (e.g. ts, mp4); none by default")
    m.add_argument("--title-track", action="store_true",
                   help="also write title1 and its flow row of type 'title'")
    m.add_argument("--poster", action="store_true", help="also write poster.png")
    m.add_argument("--poster-size", default="160x90", help="poster size WxH")
    m.add_argument("--clock-wrap", action="store_true",
                   help="ATSC 1.0: shift every clock so the 33-bit PCR/PTS wraps mid-programme")
    m.add_argument("--broken-timestamps", choices=("jump", "missing"),
                   help="ATSC 1.0: 'jump' moves every clock 1000 s forward from the middle "
                        "segment on; 'missing' clears every PCR and PTS/DTS flag")
    m.add_argument("--sync-bytes", action="store_true",
                   help="ATSC 3.0: start every segment with a free box of bytes that look like "
                        "transport-stream packets (0x47 every 188 bytes, with PCRs 1 ms apart)")
    m.add_argument("--no-init-column", action="store_true",
                   help="create flow without an Init column at all")
    i = p.add_argument_group("info (JSON in table info, row ID 1)")
    i.add_argument("--name", default="Test Show", help='program "name"')
    i.add_argument("--title", default="Pilot", help='program "title"')
    i.add_argument("--description", default="A recording made for tests.",
                   help='program "description"')
    i.add_argument("--season", default="1",
                   help='program "season_num" as JSON (2, "05"); empty omits it')
    i.add_argument("--episode", default="2",
                   help='program "episode_num" as JSON; empty omits it')
    i.add_argument("--series-id", type=int, default=4242, help='program "series_id" (0 = none)')
    i.add_argument("--event-id", type=int, default=17, help='program "event_id"')
    i.add_argument("--program-id", type=int, default=9001, help='program "program_id"')
    i.add_argument("--device-id", default="10a1b2c3", help='program "device_id"')
    i.add_argument("--start-time", type=int, default=DEFAULT_START_TIME,
                   help="recording start, seconds since 1970 UTC")
    i.add_argument("--start-time-form", choices=START_TIME_FORMS, default="seconds",
                   help='how "start_time" is written: number of seconds, its string, '
                        "milliseconds (number or string), ISO text with Z or without a zone, "
                        "the number 0, a non-time string, a boolean, an object, or left out")
    i.add_argument("--air-date", type=int, default=DEFAULT_AIR_DATE,
                   help="first air date, seconds since 1970 UTC")
    i.add_argument("--air-date-form", choices=AIR_DATE_FORMS, default="number",
                   help='how "air_date" is written: number, 0, a YYYY-MM-DD string, left out')
    i.add_argument("--channel-id", default=None,
                   help='channel "id" text as stored (default: hex from --atsc and the numbers)')
    i.add_argument("--channel-major", type=int, default=7, help="major channel number")
    i.add_argument("--channel-minor", type=int, default=1, help="minor channel number")
    i.add_argument("--channel-name", default="TEST-TV", help='channel "name"')
    i.add_argument("--program", action="append", metavar="KEY=JSON",
                   help="set any program key to a JSON value (or text); KEY alone removes it; "
                        "repeatable")
    i.add_argument("--info-json", metavar="TEXT",
                   help="store this exact text as the info JSON instead (e.g. '[1,2]', '{broken')")
    i.add_argument("--info-form", choices=("text", "blob"), default="text",
                   help="store info.Json as text or as a blob")
    i.add_argument("--no-info-row", action="store_true", help="leave table info empty")
    s = p.add_argument_group("state (JSON in table state, row ID 1)")
    s.add_argument("--position", type=int, default=0, help='"position" in seconds')
    s.add_argument("--partial", action="store_true", help='"partial": true')
    s.add_argument("--play-state", default="", help='"play_state" text (e.g. played, stopped)')
    s.add_argument("--state", action="append", metavar="KEY=JSON",
                   help="set any state key (KEY alone removes it, e.g. num_seconds); repeatable")
    s.add_argument("--state-json", metavar="TEXT", help="store this exact text as the state JSON")
    s.add_argument("--state-form", choices=("text", "blob"), default="text",
                   help="store state.Json as text or as a blob")
    s.add_argument("--no-state-row", action="store_true", help="leave table state empty")
    s.add_argument("--no-state-table", action="store_true", help="create no state table")
    return p


def build(argv):
    """Makes the folder that these command-line arguments describe; returns the summary."""
    opts = parser().parse_args(argv)
    if opts.atsc == 3 and (opts.clock_wrap or opts.broken_timestamps):
        raise SystemExit("make_recording: --clock-wrap and --broken-timestamps need --atsc 1")
    if opts.atsc != 3 and opts.sync_bytes:
        raise SystemExit("make_recording: --sync-bytes needs --atsc 3")
    if opts.audio_tracks < 1:
        raise SystemExit("make_recording: --audio-tracks must be at least 1")
    if shutil.which("ffmpeg") is None:
        raise SystemExit("make_recording: ffmpeg is not on PATH")
    return make_recording(opts)


def main(argv=None):
    summary = build(argv)
    json.dump(summary, sys.stdout, indent=1)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
