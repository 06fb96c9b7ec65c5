"""The tuner's drive: a folder of recording folders, read into the entries of the recording list
and the streams that the web server plays."""

import datetime
import json
import os
import re
import sqlite3
import struct
import threading

MONTHS = ("Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec")


def _whole(value):
    """An integer from a JSON number or decimal string, else None."""
    if isinstance(value, bool):
        return None
    if isinstance(value, (int, float)):
        return int(value)
    if isinstance(value, str) and re.fullmatch(r"[+-]?\d+", value.strip()):
        return int(value)
    return None


def start_seconds(value):
    """Seconds since 1970 of a start time written in any of the forms a recording may hold: a
    number or decimal string of seconds, or of milliseconds above 10^11, or ISO 8601 text."""
    n = _whole(value)
    if n is not None:
        return n // 1000 if n > 100000000000 else n
    if isinstance(value, str):
        text = value.strip().replace("Z", "+00:00")
        try:
            when = datetime.datetime.fromisoformat(text)
        except ValueError:
            return None
        if when.tzinfo is None:
            when = when.replace(tzinfo=datetime.timezone.utc)
        return int(when.timestamp())
    return None


def air_date_text(value):
    """The list's air-date text ("Mar 5, 2024") of an air date in seconds since 1970, else None."""
    n = _whole(value) if not isinstance(value, str) else None
    if not n:
        return None
    try:
        day = datetime.datetime.fromtimestamp(n, datetime.timezone.utc).date()
    except (OverflowError, OSError, ValueError):
        return None
    return "%s %d, %d" % (MONTHS[day.month - 1], day.day, day.year)


def channel_fields(channel_id):
    """chan_major, chan_minor and protocol of a channel id (hexadecimal text), else None."""
    try:
        n = int(str(channel_id), 16)
    except ValueError:
        return None
    if n < 0 or n >= 1 << 64:
        return None
    return {"chan_major": (n >> 12) & 0xFFF, "chan_minor": n & 0xFFF,
            "protocol": "ATSC-%d" % ((n >> 60) & 0xF)}


def _json_object(raw):
    if raw is None:
        return {}
    if isinstance(raw, memoryview):
        raw = bytes(raw)
    if isinstance(raw, bytes):
        raw = raw.decode("utf-8", errors="replace")
    try:
        value = json.loads(raw)
    except ValueError:
        return None
    return value if isinstance(value, dict) else None


def _query_one(db, sql, args=()):
    try:
        row = db.execute(sql, args).fetchone()
    except sqlite3.Error:
        return None
    return row[0] if row else None


def read_folder(path):
    """(info, state, streams) of a recording folder, or None when it is not a recording.
    streams: list of dicts type, track, playlist, init (bytes), ranges (list of int)."""
    db_path = os.path.join(path, "tn_metadata.db")
    if not os.path.isfile(db_path):
        return None
    try:
        db = sqlite3.connect("file:%s?mode=ro" % db_path, uri=True)
    except sqlite3.Error:
        return None
    try:
        info = _json_object(_query_one(db, "SELECT Json FROM info WHERE ID=1"))
        if not info:
            return None
        state = _json_object(_query_one(db, "SELECT Json FROM state WHERE ID=1")) or {}
        streams = []
        try:
            cols = {r[1] for r in db.execute("PRAGMA table_info(flow)")}
            init_col = "Init" if "Init" in cols else "NULL"
            rows = db.execute("SELECT Type, Track, Playlist, %s, Range FROM flow ORDER BY rowid"
                              % init_col).fetchall()
        except sqlite3.Error:
            rows = []
        for kind, track, playlist, init, rng in rows:
            rng = bytes(rng or b"")
            n = len(rng) // 8
            streams.append({"type": kind, "track": int(track or 0), "playlist": playlist or "",
                            "init": bytes(init or b""),
                            "ranges": list(struct.unpack("<%dq" % n, rng[:n * 8]))})
        return info, state, streams
    finally:
        db.close()


def folder_size(path):
    total = 0
    for entry in os.scandir(path):
        if entry.is_file(follow_symlinks=False):
            total += entry.stat().st_size
    return total


class Recording:
    """One recording folder on the drive."""

    def __init__(self, basename, path, info, state, streams, size, has_poster):
        self.basename = basename
        self.path = path
        self.info = info
        self.state = state
        self.streams = streams
        self.size = size
        self.has_poster = has_poster

    def program(self):
        p = self.info.get("program")
        return p if isinstance(p, dict) else {}

    def duration(self):
        n = _whole(self.state.get("num_seconds")) if self.state.get("num_seconds") is not None \
            else None
        if n is None:
            n = _whole(self.program().get("duration"))
        return n or 0

    def stream(self, kind, track=None):
        for s in self.streams:
            if s["type"] == kind and (track is None or s["track"] == track):
                return s
        return None

    def audio_tracks(self):
        return sorted(s["track"] for s in self.streams if s["type"] == "audio")

    def list_entry(self, play_id, drive_text, poster_url):
        """The recording as one element of the DVR_LIST reply."""
        program = self.program()
        entry = {}
        for key in ("name", "title", "description"):
            if isinstance(program.get(key), str):
                entry[key] = program[key]
        for key in ("season_num", "episode_num"):
            if isinstance(program.get(key), (str, int, float)) and \
                    not isinstance(program.get(key), bool):
                entry[key] = program[key]
        start = start_seconds(program.get("start_time"))
        if start is not None:
            entry["start_time"] = start
        air = air_date_text(program.get("air_date"))
        if air:
            entry["air_date"] = air
        for key in ("series_id", "event_id", "program_id"):
            n = _whole(program.get(key))
            entry[key] = n if n is not None else 0
        channel = self.info.get("channel")
        fields = channel_fields(channel.get("id")) if isinstance(channel, dict) else None
        if fields:
            entry.update(fields)
        entry["num_seconds"] = self.duration()
        entry["duration"] = self.duration()
        entry["play_id"] = play_id
        entry["record_id"] = play_id + 100000
        entry["position"] = _whole(self.state.get("position")) or 0
        entry["play_state"] = self.state.get("play_state") \
            if isinstance(self.state.get("play_state"), str) else ""
        entry["partial"] = bool(self.state.get("partial"))
        entry["recording"] = False
        entry["encrypted"] = False
        entry["drive_path"] = drive_text.rstrip("/") + "/" + self.basename
        entry["num_bytes"] = self.size
        if self.has_poster:
            entry["thumb_name"] = "poster.png"
            entry["poster"] = poster_url
        return entry


class Drive:
    """The recording folders under one root, rescanned on demand; a folder keeps its play id
    for the life of the process (the first scan numbers them in name order from first_id)."""

    def __init__(self, root, first_id=1):
        self.root = root
        self.lock = threading.Lock()
        self.play_ids = {}
        self.next_id = first_id
        self._cache = {}    # basename -> ((db mtime, folder mtime), Recording)

    def scan(self):
        """The recordings in name order."""
        result = []
        if not self.root or not os.path.isdir(self.root):
            return result
        names = sorted(e.name for e in os.scandir(self.root)
                       if e.is_dir() and not e.name.startswith("."))
        with self.lock:
            for name in names:
                path = os.path.join(self.root, name)
                try:
                    key = (os.stat(os.path.join(path, "tn_metadata.db")).st_mtime_ns,
                           os.stat(path).st_mtime_ns)
                except OSError:
                    continue
                cached = self._cache.get(name)
                if cached and cached[0] == key:
                    rec = cached[1]
                else:
                    read = read_folder(path)
                    if read is None:
                        self._cache.pop(name, None)
                        continue
                    rec = Recording(name, path, *read, size=folder_size(path),
                                    has_poster=os.path.isfile(os.path.join(path, "poster.png")))
                    self._cache[name] = (key, rec)
                if name not in self.play_ids:
                    self.play_ids[name] = self.next_id
                    self.next_id += 1
                result.append(rec)
        return result

    def play_id(self, basename):
        with self.lock:
            return self.play_ids.get(basename)

    def by_play_id(self, play_id):
        for rec in self.scan():
            if self.play_ids.get(rec.basename) == play_id:
                return rec
        return None


def resolve_inside(root, rel_path):
    """The real path of rel_path inside root when it names an existing regular file there:
    relative, no '..' component, no escape through links. None otherwise."""
    if not root or not isinstance(rel_path, str) or not rel_path or "\0" in rel_path:
        return None
    if rel_path.startswith(("/", "\\")) or re.match(r"^[A-Za-z]:", rel_path):
        return None
    parts = re.split(r"[/\\]", rel_path)
    if any(p == ".." for p in parts):
        return None
    real_root = os.path.realpath(root)
    full = os.path.realpath(os.path.join(real_root, *[p for p in parts if p not in ("", ".")]))
    if os.path.commonpath([real_root, full]) != real_root or not os.path.isfile(full):
        return None
    return full
