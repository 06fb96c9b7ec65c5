#!/usr/bin/env python3
"""Writes the structure-aware corpus of recording folders: metadata databases with odd schemas.

A recording folder comes from a device or from another machine, so its tn_metadata.db may hold
anything SQLite can store. Each variant below starts from the device's layout (tables info, state
and flow) and changes one thing a byte-level fuzzer would rarely reach: a missing table, extra or
missing columns, values of the wrong type, triggers, views (endless, huge, writing elsewhere),
huge and deeply nested JSON, invalid UTF-8, out-of-range numbers, a WAL-mode header.

Every variant is written as one database file into the corpus of each target that reads a
folder's metadata (localrecording, exportname, recordingstate, downloadtracks) and, with media
files beside it, into libraryscan's. flow_variants() are odd flow tables for the download's track
list (downloadtracks). Run it again after changing a variant; the files are kept in the tree.
"""
import json
import os
import sqlite3
import struct
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

INFO = {"program": {"name": "News", "title": "Late", "series_id": 7, "season_num": 2,
                    "episode_num": 5, "duration": 1800, "air_date": 1699920000,
                    "start_time": 1700000000},
        "channel": {"id": "300000000002001"}}
STATE = {"position": 42, "play_state": "stopped", "num_seconds": 1795}

DEVICE_TABLES = [
    "CREATE TABLE info (ID INTEGER PRIMARY KEY, Json BLOB)",
    "CREATE TABLE state (ID INTEGER PRIMARY KEY, Json BLOB)",
    "CREATE TABLE flow (ID INTEGER PRIMARY KEY, Type TEXT, Track INTEGER, Playlist TEXT, "
    "Init BLOB, Range BLOB)",
]


def nested(depth):
    return "[" * depth + "]" * depth


def variants():
    """name -> (statements run after the device's tables are made, or None for none of them)."""
    info = json.dumps(INFO)
    state = json.dumps(STATE)
    rows = [("INSERT INTO info (ID, Json) VALUES (1, ?)", (info.encode(),)),
            ("INSERT INTO state (ID, Json) VALUES (1, ?)", (state.encode(),)),
            ("INSERT INTO flow (ID, Type, Track, Playlist, Init, Range) VALUES (1, 'video', 1, '#EXTINF:2.002,', NULL, ?)",
             (struct.pack("<3q", 0, 188, 376),))]
    log = "CREATE TABLE log (x BLOB)"
    grow = "INSERT INTO log VALUES (zeroblob(1000000))"
    v = {}
    v["device-layout"] = rows
    v["no-state-table"] = [rows[0], ("DROP TABLE state", ())]
    v["no-info-table"] = [rows[1], ("DROP TABLE info", ())]
    v["no-tables"] = [("DROP TABLE info", ()), ("DROP TABLE state", ()), ("DROP TABLE flow", ())]
    v["extra-columns"] = [("ALTER TABLE state ADD COLUMN Extra TEXT DEFAULT 'x'", ()),
                          ("ALTER TABLE info ADD COLUMN More BLOB", ())] + rows
    v["missing-json-column"] = [rows[0], ("DROP TABLE state", ()),
                                ("CREATE TABLE state (ID INTEGER PRIMARY KEY, Other TEXT)", ()),
                                ("INSERT INTO state VALUES (1, 'x')", ())]
    v["state-without-rowid"] = [rows[0], ("DROP TABLE state", ()),
                                ("CREATE TABLE state (ID INTEGER PRIMARY KEY, Json BLOB) "
                                 "WITHOUT ROWID", ()),
                                ("INSERT INTO state (ID, Json) VALUES (1, ?)", (state.encode(),))]
    v["wrong-types"] = [("INSERT INTO info (ID, Json) VALUES (1, 12345)", ()),
                        ("INSERT INTO state (ID, Json) VALUES (1, 3.5)", ())]
    v["text-row-ids"] = [
        ("DROP TABLE info", ()), ("CREATE TABLE info (ID TEXT, Json BLOB)", ()),
        ("INSERT INTO info (ID, Json) VALUES ('1', ?)", (info.encode(),)),
        ("INSERT INTO info (ID, Json) VALUES (1, '{}')", ())]
    v["nul-padded-blobs"] = [("INSERT INTO info (ID, Json) VALUES (1, ?)", (info.encode() + b"\0\0\0",)),
                             ("INSERT INTO state (ID, Json) VALUES (1, ?)", (state.encode() + b"\0",))]
    v["invalid-utf8"] = [("INSERT INTO info (ID, Json) VALUES (1, ?)",
                          (b'{"program":{"name":"Caf\xe9 \xff\xfe","title":"\xc3\x28"}}',)),
                         ("INSERT INTO state (ID, Json) VALUES (1, ?)", (b'{"position":"\xff"}',))]
    v["huge-values"] = [("INSERT INTO info (ID, Json) VALUES (1, ?)",
                         (json.dumps({"program": {"name": "x" * 200000}}).encode(),)),
                        ("INSERT INTO state (ID, Json) VALUES (1, ?)",
                         (json.dumps({"position": 1, "pad": "y" * 100000}).encode(),))]
    v["nested-values"] = [("INSERT INTO info (ID, Json) VALUES (1, ?)",
                           (('{"program":{"name":' + nested(5000) + '}}').encode(),)),
                          ("INSERT INTO state (ID, Json) VALUES (1, ?)",
                           (('{"position":' + nested(5000) + '}').encode(),))]
    v["out-of-range-numbers"] = [
        ("INSERT INTO info (ID, Json) VALUES (1, ?)",
         (json.dumps({"program": {"name": "N", "duration": 4294967301,
                                  "series_id": 18446744073709551616}}).encode(),)),
        ("INSERT INTO state (ID, Json) VALUES (1, ?)",
         (b'{"position":4294967396,"num_seconds":2147483648}',))]
    v["state-update-trigger"] = rows + [
        (log, ()), ("CREATE TRIGGER grow AFTER UPDATE ON state BEGIN " + grow + "; END", ())]
    v["state-insert-trigger"] = [rows[0], (log, ()),
                                 ("CREATE TRIGGER grow BEFORE INSERT ON state BEGIN "
                                  + grow + "; END", ())]
    v["state-view-writing-elsewhere"] = [
        rows[0], (log, ()), ("DROP TABLE state", ()),
        ("CREATE VIEW state AS SELECT 1 AS ID, '{\"position\":42}' AS Json", ()),
        ("CREATE TRIGGER grow INSTEAD OF UPDATE ON state BEGIN " + grow + "; END", ())]
    v["state-endless-view"] = [
        rows[0], ("DROP TABLE state", ()),
        ("CREATE VIEW state AS WITH RECURSIVE n(ID) AS (SELECT 1 UNION ALL SELECT ID + 1 FROM n) "
         "SELECT ID, '{}' AS Json FROM n", ())]
    v["state-huge-view"] = [
        rows[0], ("DROP TABLE state", ()),
        ("CREATE VIEW state AS SELECT 1 AS ID, zeroblob(1000000000) AS Json", ())]
    v["info-endless-view"] = [
        rows[1], ("DROP TABLE info", ()),
        ("CREATE VIEW info AS WITH RECURSIVE n(ID) AS (SELECT 1 UNION ALL SELECT ID + 1 FROM n) "
         "SELECT ID, '{}' AS Json FROM n", ())]
    v["trigger-on-other-table"] = rows + [
        (log, ()), ("CREATE TRIGGER grow AFTER UPDATE ON info BEGIN " + grow + "; END", ())]
    v["state-index-on-expression"] = rows + [
        ("CREATE INDEX big ON state(length(Json) + 1)", ())]
    v["upper-case-names"] = [("DROP TABLE state", ()),
                             ("CREATE TABLE STATE (ID INTEGER PRIMARY KEY, Json BLOB)", ()),
                             ("INSERT INTO STATE VALUES (1, ?)", (state.encode(),)), rows[0]]
    v["many-state-rows"] = [rows[0]] + [("INSERT INTO state (ID, Json) VALUES (?, ?)", (i, state.encode()))
                                        for i in range(1, 200)]
    return v


def flow_variants():
    """name -> statements, for the track list a download reads from flow."""
    drop = ("DROP TABLE flow", ())

    def rows(*pairs):
        return [("INSERT INTO flow (Type, Track) VALUES (?, ?)", pair) for pair in pairs]

    loose = ("CREATE TABLE flow (ID INTEGER PRIMARY KEY, Type, Track)", ())
    v = {}
    v["flow-device"] = rows(("video", 1), ("audio", 1), ("audio", 2), ("title", 1))
    v["flow-repeated-rows"] = rows(("video", 1), *[("audio", 1)] * 5, ("title", 3), ("title", 3))
    v["flow-no-audio"] = rows(("video", 1), ("title", 1))
    v["flow-missing"] = [drop]
    v["flow-no-track-column"] = [drop, ("CREATE TABLE flow (ID INTEGER PRIMARY KEY, Type TEXT)", ()),
                                 ("INSERT INTO flow (Type) VALUES ('audio')", ())]
    # Type compared without regard to case: "AUDIO" and "Title" are no tracks.
    v["flow-type-nocase"] = [drop, ("CREATE TABLE flow (ID INTEGER PRIMARY KEY, "
                                    "Type TEXT COLLATE NOCASE, Track INTEGER)", ())] + rows(
        ("video", 1), ("AUDIO", 1), ("audio", 1), ("audio", 2), ("Title", 7), ("AUDIO", 9))
    # Tracks of every type SQLite stores, in a column without affinity.
    v["flow-track-types"] = [drop, loose] + rows(
        ("audio", 1), ("audio", "2"), ("audio", 3.5), ("audio", 4.0), ("audio", b"\x05"),
        ("audio", None), ("audio", "../x"), ("title", " 6"), ("audio", -1))
    # Numbers past an int: 2^32 + 1 is no track 1, however it converts.
    v["flow-track-out-of-range"] = rows(("audio", 1), ("audio", 4294967297), ("audio", 2147483648),
                                        ("audio", -2147483649), ("title", 2 ** 63 - 1))
    v["flow-type-not-text"] = [drop, loose] + rows((b"audio", 1), (1, 1), ("audio\0", 2),
                                                   ("audio ", 3), ("audio", 4))
    v["flow-many-tracks"] = rows(*[("audio", i) for i in range(3000, 0, -1)])
    v["flow-endless-view"] = [drop, (
        "CREATE VIEW flow AS WITH RECURSIVE n(Track) AS (SELECT 1 UNION ALL SELECT Track + 1 "
        "FROM n) SELECT 'audio' AS Type, Track FROM n", ())]
    v["flow-generated-track"] = [drop, (
        "CREATE TABLE flow (ID INTEGER PRIMARY KEY, Type TEXT, "
        "Track INTEGER GENERATED ALWAYS AS (ID * 4294967296 + 1))", ()),
        ("INSERT INTO flow (ID, Type) VALUES (1, 'audio'), (2, 'audio')", ())]
    return v


def database(statements, wal=False):
    fd, path = tempfile.mkstemp(suffix=".db")
    os.close(fd)
    os.unlink(path)
    db = sqlite3.connect(path)
    db.execute("PRAGMA page_size=512")
    for sql in DEVICE_TABLES:
        db.execute(sql)
    for sql, args in statements:
        db.execute(sql, args)
    db.commit()
    db.execute("VACUUM")
    if wal:
        db.execute("PRAGMA journal_mode=WAL")
    db.close()
    for suffix in ("-wal", "-shm"):
        if os.path.exists(path + suffix):
            os.unlink(path + suffix)
    with open(path, "rb") as f:
        data = f.read()
    os.unlink(path)
    return data


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    all_variants = variants()
    all_variants["wal-header"] = all_variants["device-layout"]
    for name, statements in all_variants.items():
        data = database(statements, wal=name == "wal-header")
        write("localrecording", "schema-" + name, data)
        write("exportname", "schema-" + name + ".db", data)
        write("recordingstate", name, data)
        # The library scan's input: a folder count byte, then the database (libraryscan's
        # target places it in that many folders beside media files).
        write("libraryscan", name, b"\x02" + data)
        write("downloadtracks", name, data)
    for name, statements in flow_variants().items():
        write("downloadtracks", name, database(statements))


if __name__ == "__main__":
    main()
