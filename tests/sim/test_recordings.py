"""Recording folders from tools/make_recording.py: the media demux through byte-range playlists,
the Range offsets fall on packet and fragment starts, and every metadata option lands in
tn_metadata.db as asked.

Addresses: 127.0.9.40 to 127.0.9.49."""

import json
import os
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import simclient as sc  # noqa: E402
import hls  # noqa: E402

SIM_ADDRESS = "127.0.9.40"
CLOCK = 1 << 33
# This ffmpeg refuses HLS segments without a common extension ("video1") unless told otherwise.
FFPROBE = ["ffprobe", "-v", "error", "-allowed_extensions", "ALL", "-extension_picky", "0"]


def flow_rows(folder):
    db = sqlite3.connect(os.path.join(folder, "tn_metadata.db"))
    try:
        cols = [r[1] for r in db.execute("PRAGMA table_info(flow)")]
        sel = "Type, Track, Playlist, %s, Range" % ("Init" if "Init" in cols else "NULL")
        rows = []
        for kind, track, playlist, init, rng in db.execute("SELECT %s FROM flow ORDER BY ID"
                                                           % sel):
            rng = bytes(rng or b"")
            rows.append({"type": kind, "track": track, "playlist": playlist,
                         "init": bytes(init) if init is not None else None,
                         "ranges": list(struct.unpack("<%dq" % (len(rng) // 8), rng))})
        return rows
    finally:
        db.close()


def stored_json(folder, table):
    """(SQLite type, parsed JSON or raw text) of the row with ID 1, or None when missing."""
    db = sqlite3.connect(os.path.join(folder, "tn_metadata.db"))
    try:
        try:
            row = db.execute("SELECT typeof(Json), Json FROM %s WHERE ID=1" % table).fetchone()
        except sqlite3.OperationalError:
            return "no table"
        if row is None:
            return None
        raw = row[1].decode() if isinstance(row[1], bytes) else row[1]
        try:
            return row[0], json.loads(raw)
        except ValueError:
            return row[0], raw
    finally:
        db.close()


def media_name(row):
    return "video1" if row["type"] == "video" else "audio%d" % row["track"]


def write_local_playlists(folder, ext=""):
    """A plain master and byte-range media playlists next to the media files."""
    rows = [r for r in flow_rows(folder) if r["type"] in ("video", "audio")]
    tracks = []
    for r in rows:
        name = media_name(r) + ext
        init = None
        if r["init"]:
            init = "%s_%d_init.mp4" % (r["type"], r["track"])
            with open(os.path.join(folder, init), "wb") as f:
                f.write(r["init"])
        text = hls.media_playlist(r, name, os.path.getsize(os.path.join(folder, name)), init)
        pl = "video.m3u8" if r["type"] == "video" else "audio%d.m3u8" % r["track"]
        with open(os.path.join(folder, pl), "w") as f:
            f.write(text)
        if r["type"] == "audio":
            tracks.append(r["track"])
    lines = ["#EXTM3U", "#EXT-X-VERSION:6", '#EXT-X-STREAM-INF:BANDWIDTH=2000000,AUDIO="a"',
             "video.m3u8"]
    for i, t in enumerate(tracks):
        lines.append('#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="a",NAME="Track %d",DEFAULT=%s,'
                     'URI="audio%d.m3u8"' % (t, "YES" if i == 0 else "NO", t))
    with open(os.path.join(folder, "master.m3u8"), "w") as f:
        f.write("\n".join(lines) + "\n")
    return os.path.join(folder, "master.m3u8")


def probe(url):
    out = subprocess.run(FFPROBE + ["-show_streams", "-show_format", "-of", "json", url],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60)
    if out.returncode != 0:
        raise AssertionError("ffprobe failed on %s: %s" % (url, out.stderr))
    j = json.loads(out.stdout)
    return j.get("streams", []), float(j["format"]["duration"])


def clock_values(data):
    """(offset, kind, value) of every PCR and PTS of a transport stream, read independently of
    the maker's own rewriting code."""
    out = []
    for pos in range(0, len(data) - 187, 188):
        pkt = data[pos:pos + 188]
        afc = (pkt[3] >> 4) & 3
        start = 4
        if afc & 2:
            if pkt[4] and pkt[5] & 0x10:
                b = pkt[6:11]
                out.append((pos, "pcr", (b[0] << 25) | (b[1] << 17) | (b[2] << 9) | (b[3] << 1) |
                            (b[4] >> 7)))
            start = 5 + pkt[4]
        if pkt[1] & 0x40 and afc & 1 and pkt[start:start + 3] == b"\0\0\1" and \
                start + 14 <= 188 and pkt[start + 7] & 0x80:
            b = pkt[start + 9:start + 14]
            out.append((pos, "pts", ((b[0] >> 1) & 7) << 30 | b[1] << 22 | (b[2] >> 1) << 15 |
                        b[3] << 7 | b[4] >> 1))
    return out


def starts_key_frame(data, offset):
    """Whether the first PES that starts at or after offset is flagged as a random access point
    in its packet's adaptation field."""
    for pos in range(offset, len(data) - 187, 188):
        pkt = data[pos:pos + 188]
        afc = (pkt[3] >> 4) & 3
        start = 5 + pkt[4] if afc & 2 else 4
        if pkt[1] & 0x40 and afc & 1 and pkt[start:start + 4] in (b"\0\0\1\xe0",):
            return bool(afc & 2 and pkt[4] and pkt[5] & 0x40)
    return False


class MediaTest(unittest.TestCase):
    CASES = [
        ("ts", ["--length", "8"], 1, ""),
        ("ts two tracks with extension", ["--audio-tracks", "2", "--extension", "ts",
                                          "--length", "6.006"], 2, ".ts"),
        ("ts clock wrap", ["--clock-wrap", "--length", "10"], 1, ""),
        ("fmp4", ["--atsc", "3", "--length", "8"], 1, ""),
        ("fmp4 two tracks", ["--atsc", "3", "--audio-tracks", "2", "--length", "6.006"], 2, ""),
    ]

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="mkrec-")
        cls.drive = os.path.join(cls.tmp, "drive")
        cls.made = {}
        for i, (name, args, _, _) in enumerate(cls.CASES):
            folder = os.path.join(cls.drive, "rec%d" % i)
            cls.made[name] = (folder, sc.make_recording(folder, *args))
        cls.sim = sc.SimProcess({"devices": [{"address": SIM_ADDRESS, "drive": cls.drive}]})

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_flow_rows_describe_the_files(self):
        for name, _, tracks, ext in self.CASES:
            folder, summary = self.made[name]
            with self.subTest(name):
                rows = flow_rows(folder)
                self.assertEqual([(r["type"], r["track"]) for r in rows],
                                 [("video", 1)] + [("audio", t) for t in range(1, tracks + 1)])
                fmp4 = summary["atsc"] == 3
                for r in rows:
                    with open(os.path.join(folder, media_name(r) + ext), "rb") as f:
                        data = f.read()
                    self.assertEqual(r["ranges"], sorted(set(r["ranges"])))
                    self.assertLess(r["ranges"][-1], len(data))
                    self.assertTrue(r["playlist"].startswith("#EXTM3U"))
                    if fmp4:
                        self.assertTrue(r["init"])
                        self.assertEqual(data[:len(r["init"])], r["init"])
                        self.assertEqual(r["ranges"][0], len(r["init"]))
                        self.assertEqual(r["init"][4:8], b"ftyp")
                        self.assertEqual({data[o + 4:o + 8] for o in r["ranges"]}, {b"moof"})
                    else:
                        self.assertIsNone(r["init"])
                        self.assertEqual(r["ranges"][0], 0)
                        self.assertTrue(all(o % 188 == 0 and data[o] == 0x47
                                            for o in r["ranges"]))
                    if r["type"] == "video" and not fmp4:
                        self.assertTrue(all(starts_key_frame(data, o) for o in r["ranges"]))

    def test_device_segments_are_about_2002_ms(self):
        for name, _, _, _ in self.CASES:
            folder, summary = self.made[name]
            with self.subTest(name):
                video = summary["streams"][0]
                self.assertTrue(all(abs(d - 2.002) < 0.001 for d in video["durations"][:-1]))
                self.assertIn("#EXTINF:2.002,", flow_rows(folder)[0]["playlist"])

    def test_local_byte_range_playlists_demux(self):
        for name, args, tracks, ext in self.CASES:
            folder, summary = self.made[name]
            with self.subTest(name):
                streams, duration = probe(write_local_playlists(folder, ext))
                kinds = sorted(s["codec_name"] for s in streams)
                want = sorted([("hevc" if summary["atsc"] == 3 else "h264")] +
                              [("eac3" if summary["atsc"] == 3 else "ac3")] * tracks)
                self.assertEqual(kinds, want)
                self.assertAlmostEqual(duration, summary["duration"], delta=0.1)

    def test_streams_demux_through_the_simulator(self):
        port = self.sim.http_port()
        for i, (name, _, tracks, _) in enumerate(self.CASES):
            folder, summary = self.made[name]
            play_id = i + 1
            for pl, s in [("video.m3u8", summary["streams"][0])] + \
                    [("audio%d.m3u8" % t, summary["streams"][t]) for t in range(1, tracks + 1)]:
                with self.subTest(name, playlist=pl):
                    url = "http://%s:%d/play/%d/%s" % (SIM_ADDRESS, port, play_id, pl)
                    streams, duration = probe(url)
                    self.assertEqual(len(streams), 1)
                    self.assertAlmostEqual(duration, sum(s["durations"]), delta=0.1)

    def test_clock_wrap_happens_mid_programme(self):
        folder, summary = self.made["ts clock wrap"]
        with open(os.path.join(folder, "video1"), "rb") as f:
            pcrs = [v for _, k, v in clock_values(f.read()) if k == "pcr"]
        drops = [i for i in range(1, len(pcrs)) if pcrs[i] < pcrs[i - 1]]
        self.assertEqual(len(drops), 1)
        steps = [(pcrs[i] - pcrs[i - 1]) % CLOCK for i in range(1, len(pcrs))]
        self.assertLess(max(steps), 90000)                 # no step longer than a second
        self.assertAlmostEqual(summary["clock_wrap_after_seconds"], 5.0, delta=0.1)


class BrokenTimestampTest(unittest.TestCase):
    def test_modes(self):
        with tempfile.TemporaryDirectory() as tmp:
            jump = sc.make_recording(os.path.join(tmp, "j"), "--broken-timestamps", "jump",
                                     "--length", "8", "--audio-tracks", "2")
            with open(os.path.join(tmp, "j", "video1"), "rb") as f:
                values = clock_values(f.read())
            pcrs = [(o, v) for o, k, v in values if k == "pcr"]
            steps = [(pcrs[i][0], pcrs[i][1] - pcrs[i - 1][1]) for i in range(1, len(pcrs))]
            big = [o for o, d in steps if d > 900 * 90000]
            seg = jump["broken_timestamps"]["from_segment"]
            self.assertEqual(len(big), 1)
            self.assertGreaterEqual(big[0], jump["streams"][0]["ranges"][seg])
            self.assertLess(big[0], jump["streams"][0]["ranges"][seg] + 200000)

            sc.make_recording(os.path.join(tmp, "m"), "--broken-timestamps", "missing",
                              "--length", "4")
            for f in ("video1", "audio1"):
                with self.subTest(f):
                    with open(os.path.join(tmp, "m", f), "rb") as fh:
                        self.assertEqual(clock_values(fh.read()), [])

    def test_refused_for_fragmented_mp4(self):
        out = subprocess.run([sc.PYTHON, os.path.join(sc.TOOLS, "make_recording.py"),
                              tempfile.mkdtemp(), "--atsc", "3", "--clock-wrap"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertNotEqual(out.returncode, 0)
        self.assertIn("--atsc 1", out.stderr)


class MetadataTest(unittest.TestCase):
    """Each run sets several options; the table lists what each must have written."""

    RUNS = [
        (["--info-form", "blob", "--state-form", "blob", "--start-time-form", "millis",
          "--air-date-form", "string", "--season", '"05"', "--episode", "7",
          "--channel-id", "3000000000007001", "--position", "33", "--play-state", "played",
          "--partial", "--program", "series_id=0", "--program", "device_id",
          "--state", "num_seconds"],
         {"info_type": "blob", "state_type": "blob",
          "program.start_time": 1700000000000, "program.air_date": "2023-11-14",
          "program.season_num": "05", "program.episode_num": 7, "program.series_id": 0,
          "program.device_id": "<absent>", "channel.id": "3000000000007001",
          "state.position": 33, "state.play_state": "played", "state.partial": True,
          "state.num_seconds": "<absent>"}),
        (["--start-time-form", "iso", "--air-date-form", "zero", "--season", "", "--atsc", "3",
          "--channel-major", "7", "--channel-minor", "1"],
         {"info_type": "text", "program.start_time": "2023-11-14T22:13:20Z",
          "program.air_date": 0, "program.season_num": "<absent>", "channel.id":
          "3000000000007001", "state.num_seconds": 4, "program.duration": 4}),
        (["--start-time-form", "iso-local", "--air-date-form", "missing", "--no-state-row",
          "--channel-major", "2", "--channel-minor", "3"],
         {"program.start_time": "2023-11-14T22:13:20", "program.air_date": "<absent>",
          "state": None, "channel.id": "1000000000002003"}),
        (["--start-time-form", "seconds-string", "--no-state-table", "--no-init-column"],
         {"program.start_time": "1700000000", "state": "no table", "flow.init_column": False}),
        (["--start-time-form", "millis-string", "--no-info-row"],
         {"info": None, "flow.init_column": True}),
        (["--start-time-form", "zero", "--channel-id", "zz"],
         {"program.start_time": 0, "channel.id": "zz"}),
        (["--start-time-form", "junk"], {"program.start_time": "not a time"}),
        (["--start-time-form", "bool"], {"program.start_time": True}),
        (["--start-time-form", "object"], {"program.start_time": {"seconds": 1700000000}}),
        (["--start-time-form", "missing"], {"program.start_time": "<absent>"}),
        (["--info-json", "[1,2]", "--state-json", "{broken"],
         {"info": ("text", [1, 2]), "state": ("text", "{broken")}),
    ]

    def test_options_land_in_the_database(self):
        tmp = tempfile.mkdtemp(prefix="mkmeta-")
        self.addCleanup(shutil.rmtree, tmp, True)
        for i, (args, want) in enumerate(self.RUNS):
            folder = os.path.join(tmp, "r%d" % i)
            length = "4.004" if "--atsc" in args else "2.002"
            sc.make_recording(folder, "--length", length, "--size", "64x36", *args)
            info, state = stored_json(folder, "info"), stored_json(folder, "state")
            for key, value in want.items():
                with self.subTest(args=" ".join(args), key=key):
                    if key == "info":
                        self.assertEqual(info, value)
                    elif key == "state":
                        self.assertEqual(state, value)
                    elif key == "info_type":
                        self.assertEqual(info[0], value)
                    elif key == "state_type":
                        self.assertEqual(state[0], value)
                    elif key == "flow.init_column":
                        db = sqlite3.connect(os.path.join(folder, "tn_metadata.db"))
                        cols = [r[1] for r in db.execute("PRAGMA table_info(flow)")]
                        db.close()
                        self.assertEqual("Init" in cols, value)
                    else:
                        table, field = key.split(".")
                        doc = state[1] if table == "state" else info[1]
                        obj = doc if table == "state" else doc[table]
                        self.assertEqual(obj.get(field, "<absent>"), value)

    def test_title_track_and_poster(self):
        with tempfile.TemporaryDirectory() as tmp:
            summary = sc.make_recording(tmp, "--length", "2.002", "--title-track", "--poster")
            rows = flow_rows(tmp)
            self.assertIn(("title", 1), [(r["type"], r["track"]) for r in rows])
            with open(os.path.join(tmp, "poster.png"), "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
            self.assertTrue(os.path.getsize(os.path.join(tmp, "title1")) > 0)
            self.assertEqual(summary["info"]["program"]["name"], "Test Show")


if __name__ == "__main__":
    unittest.main()
