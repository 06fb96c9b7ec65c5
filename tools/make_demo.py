#!/usr/bin/env python3
"""Makes the demo's recordings once: a local library, the drive of one simulated tuner and the
simulator's configuration.

    python3 tools/make_demo.py --out DIR

DIR/library   a few short recordings for This Computer
DIR/drive     a few more on the simulated tuner's drive
DIR/sim.json  one simulated tuner at 127.0.0.2 serving DIR/drive; run it with
              python3 sim/ombrel_sim.py --config DIR/sim.json --parent-pid PID

A second run with the same DIR does nothing once the first one finished (DIR/.complete).
"""

import argparse
import json
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_recording  # noqa: E402

DEMO_ADDRESS = "127.0.0.2"
DEMO_DEVICE_ID = "1f2e3d4c5b6a"
DEMO_HTTP_PORT = 8089
DEMO_MAX_RUNTIME = 12 * 3600

DAY = 86400
T0 = 1717000000   # late May 2024

LIBRARY = [
    ["Harbor Lights", "--title", "The Lighthouse Keeper", "--season", "1", "--episode", "1",
     "--series-id", "501", "--start-time", str(T0), "--poster", "--channel-major", "4"],
    ["Harbor Lights", "--title", "Fog Bank", "--season", "1", "--episode", "2",
     "--series-id", "501", "--start-time", str(T0 + 7 * DAY), "--poster", "--channel-major", "4",
     "--position", "9", "--play-state", "stopped"],
    ["Kitchen Table", "--title", "Bread and Butter", "--season", "3", "--episode", "7",
     "--series-id", "502", "--start-time", str(T0 + 2 * DAY), "--audio-tracks", "2"],
    ["City Council Live", "--title", "", "--season", "", "--episode", "", "--series-id", "0",
     "--start-time", str(T0 + 3 * DAY), "--channel-major", "13", "--channel-minor", "2"],
]

DRIVE = [
    ["Night Sky Almanac", "--title", "Comets", "--season", "2", "--episode", "4",
     "--series-id", "601", "--start-time", str(T0 + 10 * DAY), "--poster"],
    ["Night Sky Almanac", "--title", "The Moons of Jupiter", "--season", "2", "--episode", "5",
     "--series-id", "601", "--start-time", str(T0 + 17 * DAY), "--poster"],
    ["Mountain Rescue", "--title", "Avalanche Season", "--season", "1", "--episode", "3",
     "--series-id", "602", "--start-time", str(T0 + 12 * DAY), "--audio-tracks", "2",
     "--title-track"],
    ["Weather Watch", "--title", "", "--season", "", "--episode", "", "--series-id", "0",
     "--start-time", str(T0 + 14 * DAY), "--channel-major", "9"],
    ["Harbor Lights", "--title", "Storm Warning", "--season", "1", "--episode", "3",
     "--series-id", "501", "--start-time", str(T0 + 14 * DAY), "--poster", "--channel-major", "4"],
    ["Ocean Life", "--title", "Coral Gardens", "--season", "1", "--episode", "1",
     "--series-id", "603", "--start-time", str(T0 + 15 * DAY), "--atsc", "3"],
]


def option(args, name):
    return args[args.index(name) + 1]


def folder_name(args):
    season = option(args, "--season")
    tag = "S%02dE%02d" % (int(season), int(option(args, "--episode"))) if season else "Special"
    return "%s_%s_%s" % (args[0].replace(" ", "_"), tag, option(args, "--start-time"))


def make_set(folder, entries, length):
    os.makedirs(folder, exist_ok=True)
    for args in entries:
        out = os.path.join(folder, folder_name(args))
        make_recording.build([out, "--name", args[0], "--length", str(length),
                              "--size", "640x360", "--device-id", DEMO_DEVICE_ID,
                              "--air-date", option(args, "--start-time")] + args[1:])


def sim_config():
    return {
        "max_runtime": DEMO_MAX_RUNTIME,
        "control": {"host": "127.0.0.1", "port": 0},
        "devices": [{
            "address": DEMO_ADDRESS, "device_id": DEMO_DEVICE_ID, "name": "Living Room",
            "model": "SIMTUNER-4", "tuners": 4, "share_library": True, "share_tuner": True,
            "subscription": 1, "drive": "drive", "http_port": DEMO_HTTP_PORT,
        }],
    }


def main(argv=None):
    p = argparse.ArgumentParser(prog="make_demo.py", description=__doc__.split("\n\n")[0])
    p.add_argument("--out", required=True, metavar="DIR", help="demo folder")
    p.add_argument("--length", type=float, default=20.02, help="length of each recording (s)")
    opts = p.parse_args(argv)
    out = os.path.abspath(opts.out)
    done = os.path.join(out, ".complete")
    if os.path.exists(done):
        return 0
    # A run that stopped half-way starts over.
    for sub in ("library", "drive"):
        shutil.rmtree(os.path.join(out, sub), ignore_errors=True)
    make_set(os.path.join(out, "library"), LIBRARY, opts.length)
    make_set(os.path.join(out, "drive"), DRIVE, opts.length)
    with open(os.path.join(out, "sim.json"), "w") as f:
        json.dump(sim_config(), f, indent=2)
        f.write("\n")
    with open(done, "w") as f:
        f.write("made by tools/make_demo.py\n")
    print(json.dumps({"library": os.path.join(out, "library"), "drive": os.path.join(out, "drive"),
                      "sim_config": os.path.join(out, "sim.json"), "address": DEMO_ADDRESS,
                      "device_id": DEMO_DEVICE_ID}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
