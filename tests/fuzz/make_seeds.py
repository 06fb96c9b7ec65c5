#!/usr/bin/env python3
"""Writes the hand-made seed inputs of the fuzz targets into corpus/<target>/.

Run it again after changing a seed here; the files it writes are kept in the tree. Inputs found
by fuzzing that showed a fault are added to the corpus folders by hand (named after the fault)
and are not written by this script.
"""
import json
import os
import sqlite3
import struct
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def tnp_header(api, device_id=b"1234567890ABCDEF", seq=1, words=(0,) * 9, flags=(0, 0, 16, 0)):
    return (b"TNrp" + bytes(flags) + device_id.ljust(16, b"\0")[:16]
            + struct.pack(">HH9I", seq, api, *words))


def imgr(type_, flags, device_id, ip, name, model, tuners):
    field = lambda b: b.ljust(16, b"\0")[:16]
    return (b"TNov" + bytes([0, type_, flags, 1]) + field(device_id) + field(ip) + field(name)
            + field(model) + bytes([tuners, 1, 0, 0]) + struct.pack(">4I", 1, 2, 3, 4))


def ts_packet(pid, pcr=None, pts=None, cc=0):
    p = bytearray(b"\xff" * 188)
    p[0] = 0x47
    p[1] = (0x40 if pts is not None else 0) | (pid >> 8)
    p[2] = pid & 0xFF
    at = 4
    if pcr is not None:
        p[3] = 0x30 | cc
        p[4] = 7
        p[5] = 0x10
        p[6:12] = bytes([(pcr >> 25) & 0xFF, (pcr >> 17) & 0xFF, (pcr >> 9) & 0xFF,
                         (pcr >> 1) & 0xFF, ((pcr & 1) << 7) | 0x7E, 0])
        at = 12
    else:
        p[3] = 0x10 | cc
    if pts is not None:
        p[at:at + 14] = bytes([0, 0, 1, 0xE0, 0, 0, 0x80, 0x80, 5,
                               0x21 | ((pts >> 29) & 0x0E), (pts >> 22) & 0xFF,
                               0x01 | ((pts >> 14) & 0xFE), (pts >> 7) & 0xFF,
                               0x01 | ((pts << 1) & 0xFE)])
    return bytes(p)


def mp4_box(kind, body):
    return struct.pack(">I", 8 + len(body)) + kind + body


def mp4_full(kind, version, flags, body):
    return mp4_box(kind, struct.pack(">I", (version << 24) | flags) + body)


def mp4_init(timescale, default_duration):
    mdhd = mp4_full(b"mdhd", 0, 0, struct.pack(">IIIIHH", 0, 0, timescale, 0, 0, 0))
    trex = mp4_full(b"trex", 0, 0, struct.pack(">IIIII", 1, 1, default_duration, 0, 0))
    return (mp4_box(b"ftyp", b"iso6\0\0\0\0")
            + mp4_box(b"moov", mp4_box(b"trak", mp4_box(b"mdia", mdhd)) + mp4_box(b"mvex", trex)))


def mp4_fragment(time, durations):
    trun = mp4_full(b"trun", 0, 0x100, struct.pack(">I", len(durations))
                    + b"".join(struct.pack(">I", d) for d in durations))
    traf = mp4_box(b"traf", mp4_full(b"tfhd", 0, 0x20000, struct.pack(">I", 1))
                   + mp4_full(b"tfdt", 1, 0, struct.pack(">Q", time)) + trun)
    moof = mp4_box(b"moof", mp4_full(b"mfhd", 0, 0, struct.pack(">I", 1)) + traf)
    return moof + mp4_box(b"mdat", b"\0" * 64)


def metadata_db(info_json, state_json=None, extra_sql=()):
    fd, path = tempfile.mkstemp(suffix=".db")
    os.close(fd)
    os.unlink(path)
    db = sqlite3.connect(path)
    db.execute("PRAGMA page_size=512")
    db.execute("CREATE TABLE info (ID INTEGER PRIMARY KEY, Json BLOB)")
    db.execute("INSERT INTO info (ID, Json) VALUES (1, ?)", (info_json.encode(),))
    if state_json is not None:
        db.execute("CREATE TABLE state (ID INTEGER PRIMARY KEY, Json BLOB)")
        db.execute("INSERT INTO state (ID, Json) VALUES (1, ?)", (state_json.encode(),))
    for sql in extra_sql:
        db.execute(sql)
    db.commit()
    db.execute("VACUUM")
    db.close()
    with open(path, "rb") as f:
        data = f.read()
    os.unlink(path)
    return data


SERIES = json.dumps({
    "program": {"name": "Evening News: Late", "title": "Storms / Floods?", "season_num": 3,
                "episode_num": 14, "series_id": 4711, "event_id": 9, "program_id": 12,
                "start_time": 1709650800, "air_date": 1709596800, "duration": 1800,
                "device_id": "1234ABCD", "description": "Weather."},
    "channel": {"id": "300000000002001"}})
MOVIE = json.dumps({"program": {"name": "A Film...", "air_date": -631152000, "start_time": "2024-03-05T20:00:00Z"}})


def main():
    write("tnpheader", "reply", tnp_header(0x0120, words=(0, 0, 0, 40, 30, 0, 0, 0, 0)))
    write("tnpheader", "ping-with-pattern",
          tnp_header(0x0001) + bytes.fromhex("00112233445566778899aabbccddeeff"))
    write("tnpheader", "short", b"TNrp\0\0\x10\0")

    write("tnpheader", "pattern-text", " 14F92DD63B2432E960107D5117F2DFAC\n")

    for name, text in [("ipv4", "192.168.1.50"), ("ipv4-blanks", "  10.0.0.2\t"),
                       ("ipv6-scope", "fe80::1%lo"), ("leading-zero", "010.0.0.1"),
                       ("short-form", "127.1"), ("host-name", "device.local")]:
        write("deviceaddress", name, text)

    listing = json.dumps([{"name": "News", "play_id": 3}]).encode() + b"\0"
    stream = zlib.compress(listing)
    write("tnppayload", "compressed", struct.pack("<BII", 2, len(listing), 1 << 20) + stream)
    write("tnppayload", "plain", struct.pack("<BII", 0, 6, 1 << 20) + b"hello\0")
    write("tnppayload", "truncated-stream", struct.pack("<BII", 2, 1000, 1 << 20) + stream[:10])

    write("imgrmsg", "answer", imgr(2, 3, b"1234ABCD", b"192.168.1.50", b"Living room", b"TN-4", 4))
    write("imgrmsg", "discover", imgr(3, 0, b"", b"192.168.1.10", b"Ombrel", b"", 0))
    write("imgrmsg", "long", imgr(2, 1, b"X", b"10.0.0.2", b"Box", b"M", 2) + b"trailing bytes")

    entries = [
        {"name": "Evening News", "title": "Storms", "season_num": "3", "episode_num": 14,
         "series_id": 4711, "start_time": "1709650800", "air_date": "Mar 5, 2024",
         "chan_major": 7, "chan_minor": 1, "protocol": "ATSC-3", "num_seconds": 1800,
         "position": 1795, "play_id": 4294967295, "record_id": 12, "drive_path": "/mnt/a/rec12",
         "poster": "http://192.168.1.50/p.png", "play_state": "Played", "recording": True},
        {"name": 42, "duration": 60.7, "air_date": "Sept 5, 2024", "partial": 1},
        "not an entry",
    ]
    write("recordinglist", "list", json.dumps(entries))
    write("recordinglist", "wrapped", json.dumps({"count": 1, "recordings": entries[:1]}))
    write("recordinglist", "single-object", json.dumps(entries[1]))

    write("localrecording", "series", metadata_db(SERIES, json.dumps(
        {"num_seconds": 1790, "position": 12, "play_state": "unplayed", "partial": False})))
    write("localrecording", "movie-no-state", metadata_db(MOVIE))
    write("localrecording", "info-view", metadata_db(
        "{}", extra_sql=["ALTER TABLE info RENAME TO info_rows",
                         "CREATE VIEW info AS SELECT ID, Json FROM info_rows"]))

    write("exportname", "series.json", SERIES)
    write("exportname", "movie.json", MOVIE)
    write("exportname", "untitled.json", json.dumps(
        {"program": {"name": "Show", "series_id": 1, "start_time": 1709650800}}))
    write("exportname", "series.db", metadata_db(SERIES))

    write("ffmpegerror", "full-disk",
          "[mp4 @ 0x55] Starting second pass: moving the moov atom\n"
          "av_interleaved_write_frame(): No space left on device\n"
          "Error writing trailer of /x/Film.mp4.part: No space left on device\nConversion failed!\n")
    write("ffmpegerror", "killed-while-opening",
          "[hls @ 0x5581c2a0] Opening '/r/Show/audio1' for reading\r\n")
    write("ffmpegerror", "own-words",
          "Stream map '0:a:1' matches no streams.\r\nTo ignore this, add a trailing '?'.\r\n\n  \n")

    master = ("#EXTM3U\n#EXT-X-VERSION:6\n"
              "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English\",URI=\"audio1.m3u8\"\n"
              "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Other\",SERVER-URI=\"x\",URI=\"/abs/audio2.m3u8\"\n"
              "#EXT-X-STREAM-INF:BANDWIDTH=2000000,AUDIO=\"aud\"\r\n\r\nvideo.m3u8\r\n"
              "#EXT-X-STREAM-INF:BANDWIDTH=100000\naudio1.m3u8\n"
              "#EXT-X-STREAM-INF:BANDWIDTH=1\nhttp://other/v.m3u8\n")
    write("masterplaylist", "master", b"\0" + master.encode())
    hostile = ("#EXTM3U\n"
               "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"x,y\",URI=\"file:///etc/passwd\"\n"
               "#EXT-X-SESSION-KEY:METHOD=AES-128,URI=\"//other/key\"\n"
               "#EXT-X-STREAM-INF:BANDWIDTH=1\nhttp://192.168.1.50@other/v.m3u8\n"
               "#EXT-X-STREAM-INF:BANDWIDTH=2\n#EXT-X-PROGRAM-DATE-TIME:x\n\nv2.m3u8\n"
               "#EXT-X-I-FRAME-STREAM-INF:URI=\"iframes.m3u8\n"
               "stray.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=3\n")
    write("masterplaylist", "hostile", b"\0" + hostile.encode())
    write("masterplaylist", "media-only", b"\1#EXTM3U\n#EXTINF:2.0,\nseg1.ts\n")

    clock = 90000 * 100
    packets = b"".join(ts_packet(0x100, pcr=clock + i * 45000, pts=clock + i * 45000 + 9000, cc=i & 15)
                       if i % 4 == 0 else ts_packet(0x101, pts=clock + i * 9000, cc=i & 15)
                       for i in range(16))
    device = b"#EXTM3U\n#EXT-X-TARGETDURATION:3\n#EXTINF:2.002,\nseg.ts\n"
    steps = [0] + [188 * 4] * 3
    write("mediaplaylist", "four-segments",
          bytes([len(steps)]) + b"".join(struct.pack("<H", s) for s in steps)
          + bytes([len(device)]) + device + packets)
    one = b"#EXTINF:0.5,\n"
    write("mediaplaylist", "short-segments-no-clock",
          bytes([3]) + struct.pack("<3H", 0, 100, 200) + bytes([len(one)]) + one + b"\0" * 900)

    # Fragmented MP4 at 90 kHz: three two-second fragments, the init segment at the file's head.
    init = mp4_init(90000, 3003)
    fragments = [mp4_fragment(180180 * i, [3003] * 60) for i in range(6)]
    steps = [len(init)] + [len(f) for f in fragments[:-1]]
    device = b"#EXTM3U\n#EXTINF:2.002,\nseg.mp4\n"
    write("mediaplaylist", "fragmented-mp4",
          bytes([len(steps)]) + b"".join(struct.pack("<H", s) for s in steps)
          + bytes([len(device)]) + device + init + b"".join(fragments))

    write("keyreply", "ack", b"Okey\x01\x01\x00\x07")
    write("keyreply", "request", b"Okey\x01\x00\x00\x07KEY_UP\0\0")

    # Key sessions: 0 = send a key, 1 = the service answers a request, 2 = raw datagram from the
    # service, 3 = an acknowledgement from another host, 4 = let time pass.
    send = lambda text: bytes([0, len(text)]) + text
    write("keysession", "ack-and-refusal",
          send(b"KEY_UP") + bytes([1, 0, 0, 1]) + bytes([0])
          + send(b"KEY_OK") + bytes([1, 1, 3, 1]) + bytes([0]))
    write("keysession", "wrong-id-then-late-reply",
          send(b"KEY_LEFT") + bytes([1, 0, 0, 0, 99, 0]) + bytes([4, 29, 4, 29])
          + bytes([1, 0, 0, 1, 0]))
    write("keysession", "other-host-and-duplicate",
          send(b"KEY_MENU") + bytes([3, 0]) + bytes([1, 0, 0, 1, 0]) + bytes([1, 0, 0, 1, 0]))
    write("keysession", "too-long-and-junk",
          send(b"x" * 251) + send(b"KEY_BACK") + bytes([2, 8]) + b"Okey\x01\x01\x00\x02")


if __name__ == "__main__":
    main()
