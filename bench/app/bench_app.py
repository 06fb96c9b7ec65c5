#!/usr/bin/env python3
"""Start-up and memory of Ombrel against a floor program, measured in alternation in one run.

Starts bench_app_floor (a minimal program of our own that draws as Ombrel does, a QQuickView in
a window container) and Ombrel (on the demo library, with a simulated tuner of 5,000 recordings
remembered) one after the other, several rounds, each under the same Xvfb server, and prints per
measurement the medians and the ratio:

  first frame   from exec to the first frame the scene graph renders (Qt's renderer timing log)
  idle          resident and anonymous memory a few seconds after the first frame
  browsed       Ombrel after opening the tuner's tab and scrolling through its grid; the floor
                after scrolling through its own grid of 5,000 tiles
  wake-ups      context switches per second at idle (from 16 s after the start, once the
                start-up discovery sweep is over), of the GUI thread and of all threads

Run it inside a private network namespace (the simulator listens on loopback):
  scripts/netns python3 bench/app/bench_app.py [--build build] [--rounds 5]
"""
import argparse, json, os, pathlib, shutil, signal, statistics, subprocess, sys, tempfile, time

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(HERE))
from benchproc import end_all, start_sim, wait_window  # noqa: E402
MARK = b"time in renderer"


def memory(pid):
    rss = anon = 0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1]) / 1024
            elif line.startswith("RssAnon:"):
                anon = int(line.split()[1]) / 1024
    return rss, anon


def switches(pid):
    """Context switches so far of the GUI thread and of the whole process."""
    def count(path):
        n = 0
        with open(path) as f:
            for line in f:
                if "ctxt_switches" in line:
                    n += int(line.split()[1])
        return n
    gui = count("/proc/%d/task/%d/status" % (pid, pid))
    total = 0
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            total += count("/proc/%d/task/%s/status" % (pid, tid))
        except OSError:
            pass
    return gui, total


def scroll(window, x, y, notches):
    subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y)], check=True)
    for _ in range(notches):
        subprocess.run(["xdotool", "click", "5"], check=True)
        time.sleep(0.02)


def run_once(argv, env, title, browse):
    """Starts a program, returns (first-frame seconds, idle MiB, browsed MiB, idle wake-ups/s)."""
    env = dict(env, QT_LOGGING_RULES="qt.scenegraph.time.renderer=true")
    start = time.monotonic()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    first = None
    try:
        buf = b""
        while first is None:
            chunk = proc.stderr.readline()
            if not chunk:
                raise RuntimeError("%s ended before its first frame" % title)
            if MARK in chunk:
                first = time.monotonic() - start
        # Keep reading the log so the program never blocks on a full pipe.
        drain = subprocess.Popen(["cat"], stdin=proc.stderr, stdout=subprocess.DEVNULL)
        window = wait_window(title, proc)
        time.sleep(4)
        idle = memory(proc.pid)
        # With a tuner remembered, start-up runs a discovery sweep (about 10 s) whose progress
        # the scene follows; idle begins once it is over.
        time.sleep(max(0.0, 16 - (time.monotonic() - start)))
        before = switches(proc.pid)
        time.sleep(5)
        after = switches(proc.pid)
        wakeups = ((after[0] - before[0]) / 5.0, (after[1] - before[1]) / 5.0)
        browse(window)
        browsed = memory(proc.pid)
        return first, idle, browsed, wakeups
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=str(ROOT / "build"))
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--display", default="", help="an X display number to use, e.g. :99 (default: a free one)")
    args = ap.parse_args()
    build = pathlib.Path(args.build).resolve()
    for tool in ("Xvfb", "xdotool", "xwininfo"):
        if not shutil.which(tool):
            sys.exit("bench_app: %s is missing (scripts/setup installs it)" % tool)
    if subprocess.run(["ip", "route", "show", "default"], capture_output=True, text=True).stdout.strip():
        sys.exit("bench_app: run it inside scripts/netns (the machine's network is reachable here)")

    work = pathlib.Path(tempfile.mkdtemp(prefix="bench-app."))
    procs = []
    try:
        sys.path.insert(0, str(ROOT / "tools"))
        import make_recording as mr
        subprocess.run([sys.executable, str(ROOT / "tools/make_demo.py"), "--out", str(work / "demo")],
                       check=True, stdout=subprocess.DEVNULL)
        drive = work / "drive"
        print("bench_app: writing 5,000 recording folders for the simulated tuner...", file=sys.stderr)
        for i in range(5000):
            folder = drive / ("rec-%05d" % i)
            folder.mkdir(parents=True)
            info = {"program": {"name": "Show %d" % (i % 400), "title": "Episode %d" % i,
                                "season_num": 1 + i % 5, "episode_num": 1 + i % 20,
                                "series_id": 1000 + i % 400, "event_id": 100000 + i,
                                "start_time": 1767225600 + i * 3600, "duration": 1800},
                    "channel": {"id": mr.channel_id_for(1, 7, 1), "name": "KSIM"}}
            mr.write_metadata(str(folder), info, {"num_seconds": 1800, "position": 0}, [])
        config = {"devices": [{"address": "127.0.9.2", "device_id": "b0b0b0b0b0b0", "name": "Bench Tuner",
                               "tuners": 4, "drive": str(drive)}], "control": False}
        sim, ready = start_sim(work, config, timeout=30)
        procs.append(sim)
        if args.display:
            xvfb = subprocess.Popen(["Xvfb", args.display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            display = args.display
            socket = pathlib.Path("/tmp/.X11-unix/X" + display.lstrip(":"))
            for _ in range(100):
                if socket.exists() or xvfb.poll() is not None:
                    break
                time.sleep(0.1)
        else:
            xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            display = ":" + xvfb.stdout.readline().decode().strip()
        procs.append(xvfb)
        os.environ["DISPLAY"] = display   # for xwininfo and xdotool too

        profile = work / "profile"
        (profile / "config/Orvane").mkdir(parents=True)
        (profile / "config/Orvane/Ombrel.conf").write_text("\n".join([
            "[General]", "libraryRoot=" + (work / "demo/library").as_uri(), "",
            "[boxes]", "1\\key=b0b0b0b0b0b0", "1\\deviceId=b0b0b0b0b0b0", "1\\name=Bench Tuner",
            "1\\alias=", "1\\ip=127.0.9.2", "1\\numTuners=4", "1\\manual=false", "size=1", ""]))
        base = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", HOME=str(profile),
                    XDG_CONFIG_HOME=str(profile / "config"), XDG_DATA_HOME=str(profile / "data"),
                    XDG_CACHE_HOME=str(profile / "cache"))
        for k in ("WAYLAND_DISPLAY", "XAUTHORITY", "QT_LOGGING_RULES"):
            base.pop(k, None)

        def browse_ombrel(window):
            subprocess.run(["xdotool", "mousemove", "--window", window, "360", "27", "click", "1"], check=True)
            time.sleep(6)
            scroll(window, 600, 400, 120)
            time.sleep(3)

        def browse_floor(window):
            scroll(window, 600, 400, 120)
            time.sleep(3)

        subjects = {
            "floor": ([str(build / "bench/bench_app_floor")], "BenchFloor", browse_floor),
            "Ombrel": ([str(build / "bin/Ombrel")], "Ombrel", browse_ombrel),
        }
        results = {k: [] for k in subjects}
        for r in range(args.rounds + 1):
            for name, (argv, title, browse) in subjects.items():
                got = run_once(argv, base, title, browse)
                if r > 0:   # the first round warms the caches of both
                    results[name].append(got)
                print("bench_app: round %d %s: first frame %.0f ms, idle RSS %.0f MiB" %
                      (r, name, got[0] * 1000, got[1][0]), file=sys.stderr)

        def med(name, f):
            return statistics.median(f(x) for x in results[name])

        rows = [("first frame (ms)", lambda x: x[0] * 1000, 2.5),
                ("idle RSS (MiB)", lambda x: x[1][0], 1.4),
                ("idle anonymous (MiB)", lambda x: x[1][1], None),
                ("browsed RSS (MiB)", lambda x: x[2][0], None),
                ("browsed anonymous (MiB)", lambda x: x[2][1], None),
                ("idle wake-ups/s, GUI", lambda x: x[3][0], None),
                ("idle wake-ups/s, all", lambda x: x[3][1], None)]
        print("%-24s %10s %10s %7s %s" % ("median of %d rounds" % args.rounds, "floor", "Ombrel", "ratio", "target"))
        for label, f, target in rows:
            a, b = med("floor", f), med("Ombrel", f)
            ratio = "%6.2fx" % (b / a) if a > 0 else "      "
            print("%-24s %10.1f %10.1f %s %s" % (label, a, b, ratio, "<= %.2fx" % target if target else ""))
    finally:
        end_all(procs)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
