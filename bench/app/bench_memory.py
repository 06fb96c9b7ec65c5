#!/usr/bin/env python3
"""Memory of Ombrel over repeated cycles of use, against three simulated tuners.

Each cycle, driven inside the program through the scene's own functions (cycledriver.cpp and
MemoryCycle.qml, preloaded): every tab, a search, a delete undone, a stream of a 20 s recording
to its end, a download cancelled while the device holds it, and a local 20 s recording played to
its end. After each cycle the program's resident (VmRSS) and anonymous (RssAnon) memory are
sampled. Printed: the samples, and the growth per cycle after the first three cycles (least
squares over the rest) against the target of 0.3 MiB per cycle.

Run it inside a private network namespace (the simulator listens on loopback):
  scripts/netns python3 bench/app/bench_memory.py [--build build] [--cycles 15] [--display :331]
  [--heaptrack FILE]   runs the program under heaptrack, writing its profile to FILE
"""
import argparse, json, os, pathlib, shutil, subprocess, sys, tempfile, time

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(HERE))
from benchproc import end_all, start_sim  # noqa: E402
TARGET_MIB_PER_CYCLE = 0.3
STREAM = ("127.0.9.1", "b0b0b0b00901", "Den")
BIG = [("127.0.9.2", "b0b0b0b00902", "Kitchen", 3000), ("127.0.9.3", "b0b0b0b00903", "Attic", 500)]


def slope(points):
    n = len(points)
    mx = sum(x for x, _ in points) / n
    my = sum(y for _, y in points) / n
    sxx = sum((x - mx) ** 2 for x, _ in points)
    return sum((x - mx) * (y - my) for x, y in points) / sxx if sxx else 0.0


def write_drive(folder, count):
    sys.path.insert(0, str(ROOT / "tools"))
    import make_recording as mr
    for i in range(count):
        sub = folder / ("rec-%05d" % i)
        sub.mkdir(parents=True)
        info = {"program": {"name": "Show %d" % (i % 300), "title": "Episode %d" % i,
                            "season_num": 1 + i % 5, "episode_num": 1 + i % 20,
                            "series_id": 1000 + i % 300, "event_id": 100000 + i,
                            "start_time": 1767225600 + i * 3600, "duration": 1800},
                "channel": {"id": mr.channel_id_for(1, 7, 1), "name": "KSIM"}}
        mr.write_metadata(str(sub), info, {"num_seconds": 1800, "position": 0}, [])


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=str(ROOT / "build"))
    ap.add_argument("--cycles", type=int, default=15)
    ap.add_argument("--display", default=":331")
    ap.add_argument("--heaptrack", default="")
    ap.add_argument("--keep", action="store_true", help="keep the work folder and the program's log")
    ap.add_argument("--gc", action="store_true", help="collect the QML engine's garbage before each sample")
    ap.add_argument("--browse-only", action="store_true",
                    help="cycles of tabs and search only (no playback: much quicker under heaptrack)")
    ap.add_argument("--no-posters", action="store_true", help="the tuners serve no posters")
    ap.add_argument("--play-only", action="store_true", help="cycles of one local play only")
    args = ap.parse_args()
    build = pathlib.Path(args.build).resolve()
    if subprocess.run(["ip", "route", "show", "default"], capture_output=True, text=True).stdout.strip():
        sys.exit("bench_memory: run it inside scripts/netns (the machine's network is reachable here)")
    for tool in ["Xvfb"] + (["heaptrack"] if args.heaptrack else []):
        if not shutil.which(tool):
            sys.exit("bench_memory: %s is missing" % tool)

    work = pathlib.Path(tempfile.mkdtemp(prefix="bench-memory."))
    procs = []
    try:
        subprocess.run([sys.executable, str(ROOT / "tools/make_demo.py"), "--out", str(work / "demo")],
                       check=True, stdout=subprocess.DEVNULL)
        devices = [{"address": STREAM[0], "device_id": STREAM[1], "name": STREAM[2], "tuners": 4,
                    "drive": str(work / "demo/drive"), "faults": {"hold_download": True}}]
        for address, device_id, name, count in BIG:
            print("bench_memory: writing %d recording folders for %s..." % (count, name), file=sys.stderr)
            write_drive(work / ("drive-" + name), count)
            devices.append({"address": address, "device_id": device_id, "name": name, "tuners": 2,
                            "drive": str(work / ("drive-" + name))})
        if args.no_posters:
            for d in devices:
                d.setdefault("faults", {})["http_error"] = {"poster": 404}
        sim, ready = start_sim(work, {"devices": devices, "control": False}, timeout=60)
        procs.append(sim)
        xvfb = subprocess.Popen(["Xvfb", args.display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(xvfb)
        time.sleep(1)

        profile = work / "profile"
        (profile / "config/Orvane").mkdir(parents=True)
        boxes = [STREAM] + [b[:3] for b in BIG]
        lines = ["[General]", "libraryRoot=" + (work / "demo/library").as_uri(), "", "[boxes]"]
        for n, (address, device_id, name) in enumerate(boxes, 1):
            lines += ["%d\\key=%s" % (n, device_id), "%d\\deviceId=%s" % (n, device_id),
                      "%d\\name=%s" % (n, name), "%d\\alias=" % n, "%d\\ip=%s" % (n, address),
                      "%d\\numTuners=2" % n, "%d\\manual=false" % n]
        lines += ["size=%d" % len(boxes), ""]
        (profile / "config/Orvane/Ombrel.conf").write_text("\n".join(lines))
        local = sorted(p for p in (work / "demo/library").iterdir() if p.is_dir())[0]
        config = {"cycles": args.cycles, "boxIds": ["box:" + b[1] for b in boxes],
                  "streamBox": "box:" + STREAM[1], "deleteBox": "box:" + BIG[0][1],
                  "localPath": str(local), "stepTimeoutMs": 60000, "collectGarbage": args.gc,
                  "browseOnly": args.browse_only, "playOnly": args.play_only}
        out = work / "samples.jsonl"
        env = dict(os.environ, DISPLAY=args.display, QT_QPA_PLATFORM="xcb", HOME=str(profile),
                   XDG_CONFIG_HOME=str(profile / "config"), XDG_DATA_HOME=str(profile / "data"),
                   XDG_CACHE_HOME=str(profile / "cache"),
                   LD_PRELOAD=str(build / "bench/libbench_cycledriver.so"),
                   OMBREL_BENCH_CYCLE=str(HERE / "MemoryCycle.qml"), OMBREL_BENCH_OUT=str(out),
                   OMBREL_BENCH_CONFIG=json.dumps(config))
        for k in ("WAYLAND_DISPLAY", "XAUTHORITY", "QT_LOGGING_RULES"):
            env.pop(k, None)
        argv = [str(build / "bin/Ombrel")]
        if args.heaptrack:
            argv = ["heaptrack", "-o", args.heaptrack] + argv
        log = open(work / "ombrel.log", "wb")
        started = time.monotonic()
        prog = subprocess.run(argv, env=env, stdout=log, stderr=subprocess.STDOUT,
                              timeout=args.cycles * 240 + 120)
        log.close()
        print("bench_memory: %d cycles in %.0f s, exit %d" % (args.cycles, time.monotonic() - started,
                                                              prog.returncode), file=sys.stderr)
        every = [json.loads(l) for l in out.read_text().splitlines() if l.strip()]
        samples = [s for s in every if s["note"] in ("", "start")]
        timeouts = [l for l in (work / "ombrel.log").read_text(errors="replace").splitlines()
                    if "MemoryCycle:" in l or "cycledriver:" in l]
        for line in timeouts[:20]:
            print("bench_memory: " + line, file=sys.stderr)
        # held: anonymous memory once malloc has handed its free memory back, what the heap holds
        print("%6s %10s %10s %10s %10s" % ("cycle", "RSS MiB", "anon MiB", "held MiB", "RSS delta"))
        prev = None
        for s in samples:
            delta = "" if prev is None else "%+10.1f" % (s["rss"] - prev)
            print("%6d %10.1f %10.1f %10.1f %s" % (s["cycle"], s["rss"], s["anon"], s["heldAnon"], delta))
            prev = s["rss"]
        # Where a cycle's growth goes: each part's mean change after the first three cycles.
        parts, prev = {}, None
        for s in every:
            if prev is not None and s["cycle"] > 3:
                parts.setdefault(s["note"] or "local play", []).append(s["rss"] - prev["rss"])
            prev = s
        if parts:
            print("mean RSS change per part after the first three cycles: " + ", ".join(
                "%s %+.2f MiB" % (k, sum(v) / len(v)) for k, v in parts.items()))
        after = [s for s in samples if s["cycle"] >= 3]
        if len(after) >= 3:
            rss = slope([(s["cycle"], s["rss"]) for s in after])
            anon = slope([(s["cycle"], s["anon"]) for s in after])
            held = slope([(s["cycle"], s["heldAnon"]) for s in after])
            print("growth per cycle after the first three: RSS %.2f MiB, anonymous %.2f MiB, "
                  "held %.2f MiB (target <= %.1f MiB)" % (rss, anon, held, TARGET_MIB_PER_CYCLE))
        else:
            print("bench_memory: too few cycles sampled (%d)" % len(samples))
        if args.keep:
            print("bench_memory: kept %s" % work, file=sys.stderr)
    finally:
        end_all(procs)
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
