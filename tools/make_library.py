#!/usr/bin/env python3
"""Makes a large library: thousands of recording folders with varied metadata and tiny media.

One tiny recording is encoded once with make_recording.py; every folder gets its media files
(hard links by default, so a large library costs little disk) and its own tn_metadata.db with
metadata drawn from a fixed seed: series with seasons and episodes, one-off programmes, start
times spread over a year, several channels, some ATSC 3.0 channel ids, some without a state row,
some partial, some watched. The same arguments always give the same library.
"""

import argparse
import json
import os
import random
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_recording  # noqa: E402

WORDS = ("Harbor", "Lights", "Kitchen", "Table", "Night", "Sky", "Almanac", "River", "Valley",
         "Mountain", "Rescue", "City", "Council", "Garden", "Hour", "Market", "Report", "Coast",
         "Guard", "Museum", "Stories", "Desert", "Trail", "Weather", "Watch", "Quiz", "Time",
         "Railway", "Journeys", "Ocean", "Life", "Studio", "Sessions", "Morning", "Edition")


def series_names(rng, n):
    names = set()
    while len(names) < n:
        names.add(" ".join(rng.sample(WORDS, rng.choice((2, 2, 3)))))
    return sorted(names)


def make_template(work, atsc):
    folder = os.path.join(work, "template%d" % atsc)
    make_recording.build([folder, "--atsc", str(atsc), "--length", "2.002", "--size", "64x36",
                          "--segment", "1.001"])
    return folder


def read_rows(folder):
    """The flow rows of a template folder, ready for write_metadata."""
    import sqlite3
    import struct
    db = sqlite3.connect(os.path.join(folder, "tn_metadata.db"))
    try:
        rows = []
        for kind, track, playlist, init, rng in db.execute(
                "SELECT Type, Track, Playlist, Init, Range FROM flow ORDER BY ID"):
            rng = bytes(rng or b"")
            rows.append({"type": kind, "track": track, "playlist": playlist or "",
                         "init": bytes(init or b""),
                         "ranges": list(struct.unpack("<%dq" % (len(rng) // 8), rng))})
        return rows
    finally:
        db.close()


def place_media(src, dst, mode):
    for name in os.listdir(src):
        if name == "tn_metadata.db":
            continue
        s, d = os.path.join(src, name), os.path.join(dst, name)
        if mode == "link":
            try:
                os.link(s, d)
                continue
            except OSError:
                pass
        shutil.copyfile(s, d)


def make_library(out, count, series, seed, atsc3_share, media, posters):
    rng = random.Random(seed)
    names = series_names(rng, max(1, series))
    os.makedirs(out, exist_ok=True)
    base_time = 1700000000
    episodes = {}
    made = []
    with tempfile.TemporaryDirectory(prefix="mklib-") as work:
        templates = {}
        if media != "none":
            templates[1] = make_template(work, 1)
            if atsc3_share > 0:
                templates[3] = make_template(work, 3)
        rows = {a: read_rows(f) for a, f in templates.items()}
        poster = None
        if posters and media != "none":
            poster = os.path.join(work, "poster.png")
            make_recording.make_poster(poster, "64x36")
        for i in range(count):
            atsc = 3 if rng.random() < atsc3_share else 1
            one_off = rng.random() < 0.15
            name = "%s Special %d" % (rng.choice(WORDS), i) if one_off else rng.choice(names)
            season = rng.randint(1, 6)
            ep = episodes.get((name, season), 0) + 1
            episodes[(name, season)] = ep
            start = base_time + rng.randint(0, 365 * 86400)
            duration = rng.choice((1800, 1800, 3600, 5400, 600))
            program = {"name": name, "title": "" if one_off else "Episode %d" % ep,
                       "description": "Recording %d of the benchmark library." % i,
                       "duration": duration, "start_time": start,
                       "air_date": start - rng.randint(0, 3000) * 86400,
                       "series_id": 0 if one_off else 1000 + names.index(name),
                       "event_id": i, "program_id": 50000 + i, "device_id": "10a1b2c3"}
            if not one_off:
                program["season_num"] = season
                program["episode_num"] = ep
            major, minor = rng.choice(((2, 1), (4, 1), (7, 1), (7, 2), (9, 1), (11, 3), (13, 1)))
            info = {"program": program,
                    "channel": {"id": make_recording.channel_id_for(atsc, major, minor)}}
            state = {"num_seconds": duration, "position": 0, "partial": rng.random() < 0.05,
                     "play_state": ""}
            roll = rng.random()
            if roll < 0.2:
                state["position"], state["play_state"] = duration, "played"
            elif roll < 0.35:
                state["position"], state["play_state"] = rng.randint(60, duration - 60), "stopped"
            folder_name = "%s_%s_%d" % (name.replace(" ", "_"),
                                        "S%02dE%02d" % (season, ep) if not one_off else "Special",
                                        start)
            folder = os.path.join(out, folder_name)
            os.makedirs(folder, exist_ok=True)
            if media != "none":
                place_media(templates[atsc], folder, media)
                if poster and i % 3 == 0:
                    shutil.copyfile(poster, os.path.join(folder, "poster.png"))
            make_recording.write_metadata(folder, info, state, rows.get(atsc, []),
                                          with_state_row=rng.random() >= 0.05)
            made.append(folder_name)
    return made


def main(argv=None):
    p = argparse.ArgumentParser(prog="make_library.py", description=__doc__.split("\n\n")[0],
                                formatter_class=argparse.ArgumentDefaultsHelpFormatter)
    p.add_argument("out_dir", metavar="OUT_DIR", help="library folder to create or fill")
    p.add_argument("--count", type=int, default=2000, help="number of recording folders")
    p.add_argument("--series", type=int, default=60, help="number of distinct series")
    p.add_argument("--seed", type=int, default=1, help="random seed")
    p.add_argument("--atsc3-share", type=float, default=0.1,
                   help="share of ATSC 3.0 recordings (0 to 1)")
    p.add_argument("--media", choices=("link", "copy", "none"), default="link",
                   help="hard-link the tiny media into each folder (copy where links fail), "
                        "copy them, or write metadata only")
    p.add_argument("--posters", action="store_true", help="give every third folder a poster")
    opts = p.parse_args(argv)
    made = make_library(os.path.abspath(opts.out_dir), opts.count, opts.series, opts.seed,
                        opts.atsc3_share, opts.media, opts.posters)
    json.dump({"folder": os.path.abspath(opts.out_dir), "count": len(made)}, sys.stdout)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
