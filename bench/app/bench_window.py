#!/usr/bin/env python3
"""Playback in Ombrel's real window against mpv on the same display, in alternated rounds.

Both play the same 1080p recording (tools/make_recording.py, ffmpeg's testsrc2 with its frame
counter in the top-left corner) under one Xvfb server with Mesa's software OpenGL, at the same
window size: Ombrel in its own window, clicking Play on the recording, and

  mpv --no-config --vo=gpu --gpu-sw=yes --geometry=WxH+0+0 --ao=null --keep-open=yes

(--ao=null: there is no sound device here, and without it mpv would not decode the audio at all;
--keep-open: it stays on the last picture like Ombrel's window). Each round plays the recording
from This Computer and the same recording streamed by the simulated tuner (HLS: Ombrel from the
tuner's tab, mpv from the tuner's master playlist), at 1920x1080 and at Ombrel's default size.
Per play it reads, from the display and /proc:

  to picture   from the click on Play (Ombrel) or the process start (mpv) to the first picture on
               the screen (the colour bars of the recording where the window was)
  CPU          user + system seconds of the whole process from the click or start to the last
               picture
  frames       pictures actually shown: changes of the frame counter read from the screen
  RSS          resident memory while playing (the highest sample, every 0.5 s) and 2 s after the
               last picture

and prints the median per subject and the ratio of the medians with its range over the rounds
(the lowest and highest of the per-round ratios). The machine may be shared: trust the ranges.

--waiting measures instead the window's CPU while a tuner's listing is awaited (its busy
indicator showing), --second-pass what the QQuickWidget's second pass costs (bench_secondpass),
and --peer-build DIR compares with Ombrel built in DIR instead of mpv (before and after a change).

Run it inside a private network namespace (Ombrel looks for tuners, the simulator listens on
loopback):
  scripts/netns python3 bench/app/bench_window.py [--build build] [--rounds 3] [--display :N]
"""
import argparse, json, math, os, pathlib, shutil, signal, statistics, subprocess, sys, tempfile, time

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(HERE))
import xgrab  # noqa: E402
from benchproc import end_all, start_sim, wait_window  # noqa: E402

DEFAULT_SIZE = (1100, 619)          # Ombrel's window at start
LENGTH = 24.0                       # seconds of the recording
FPS = 30000 / 1001
TICK = os.sysconf("SC_CLK_TCK")
SIM_ADDRESS = "127.0.9.3"
SIM_ID = "c0c0c0c0c0c0"
SIM_NAME = "Bench Tuner"
# Where Ombrel's controls are, in window coordinates (the layout keeps them at the top left).
TILE = (200, 250)                   # the first recording's tile in a source's grid
PLAY = (408, 274)                   # Play on the first episode card
TUNER_TAB = (360, 27)               # the tab after This Computer


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def rss_mib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def saturated(pixels):
    """The share of strongly coloured pixels in BGRX bytes: the colour bars, not the dark UI."""
    n = len(pixels) // 4
    hits = 0
    for i in range(0, n * 4, 16):
        b, g, r = pixels[i], pixels[i + 1], pixels[i + 2]
        if max(b, g, r) - min(b, g, r) > 120:
            hits += 1
    return hits / max(1, (n + 3) // 4)


class Watcher:
    """Reads a window's area of the screen: the bars row tells a picture is there, the frame
    counter box in the picture's top-left corner changes with every picture shown."""

    def __init__(self, screen, size):
        self.screen = screen
        w, h = size
        self.bars = (0, int(h * 0.85), w, 1)
        self.counter = (0, 0, max(8, int(w * 0.05)), max(4, int(h * 0.033)))

    def picture(self):
        return saturated(self.screen.grab(*self.bars)) > 0.6

    def counter_pixels(self):
        return self.screen.grab(*self.counter)


def play(pid, watcher, t0, deadline):
    """Follows one playback from t0 (click or start) on; returns its figures."""
    cpu0 = cpu_seconds(pid) if t0 is not None else 0.0
    first = None
    while first is None:
        if watcher.picture():
            first = time.monotonic() - t0
            break
        if time.monotonic() > deadline:
            raise RuntimeError("no picture on the screen")
        time.sleep(0.002)
    frames = 1
    prev = watcher.counter_pixels()
    last = time.monotonic()
    peak = rss_mib(pid)
    next_rss = last + 0.5
    while True:
        now = time.monotonic()
        cur = watcher.counter_pixels()
        if cur != prev:
            prev = cur
            if watcher.picture():
                frames += 1
                last = now
        elif now - last > 1.5 or now > deadline:
            break
        if now >= next_rss:
            peak = max(peak, rss_mib(pid))
            next_rss = now + 0.5
        time.sleep(0.003)
    cpu = cpu_seconds(pid) - cpu0
    # 2 s after the last picture (1.5 s of them already waited for the end).
    time.sleep(max(0.0, last + 2.0 - time.monotonic()))
    return {"first": first, "cpu": cpu, "frames": frames, "rss": peak, "after": rss_mib(pid),
            "seconds": last - t0 - first}


def stop(proc):
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def click(window, pos):
    subprocess.run(["xdotool", "mousemove", "--window", window, str(pos[0]), str(pos[1]),
                    "click", "1"], check=True)


def run_ombrel(build, env, screen, size, stream):
    proc = subprocess.Popen([str(build / "bin/Ombrel")], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        window = wait_window("Ombrel", proc)
        # The watcher reads the screen's top-left corner, where mpv's window is too; Ombrel
        # places its window in the middle of the free area.
        subprocess.run(["xdotool", "windowmove", window, "0", "0"], check=True)
        # Also at the default size: the window comes back at the size of the last run.
        subprocess.run(["xdotool", "windowsize", window, str(size[0]), str(size[1])], check=True)
        # The library scan, and for the tuner its discovery and listing, settle first.
        time.sleep(5)
        if stream:
            click(window, TUNER_TAB)
            time.sleep(4)
        click(window, TILE)
        time.sleep(2.5)
        watcher = Watcher(screen, size)
        if watcher.picture():
            raise RuntimeError("Ombrel: colour bars on the screen before Play")
        t0 = time.monotonic()
        click(window, PLAY)
        return play(proc.pid, watcher, t0, t0 + LENGTH + 20)
    finally:
        stop(proc)


def run_waiting(build, env, size, stream, seconds=6.0, shot=None):
    """CPU cores of Ombrel's window over a few seconds on the tuner's tab while its listing is
    awaited (the busy indicator shows), or on This Computer's tab with nothing to wait for."""
    started = time.monotonic()
    proc = subprocess.Popen([str(build / "bin/Ombrel")], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        window = wait_window("Ombrel", proc)
        if tuple(size) != DEFAULT_SIZE:
            subprocess.run(["xdotool", "windowsize", window, str(size[0]), str(size[1])], check=True)
        # Past the start-up discovery sweep (about 10 s), whose progress the scene shows.
        time.sleep(max(0.0, 12 - (time.monotonic() - started)))
        if stream:
            click(window, TUNER_TAB)
        time.sleep(1)
        if shot:
            subprocess.run(["import", "-window", window, shot], check=False)
        cpu0, t0 = cpu_seconds(proc.pid), time.monotonic()
        time.sleep(seconds)
        return (cpu_seconds(proc.pid) - cpu0) / (time.monotonic() - t0)
    finally:
        stop(proc)


def run_mpv(env, screen, size, media):
    argv = ["mpv", "--no-config", "--vo=gpu", "--gpu-sw=yes", "--geometry=%dx%d+0+0" % size,
            "--ao=null", "--keep-open=yes", "--really-quiet"] + media
    t0 = time.monotonic()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        return play(proc.pid, Watcher(screen, size), t0, t0 + LENGTH + 20)
    finally:
        stop(proc)


def start_xvfb(display, size):
    screen = "%dx%dx24" % (max(size[0], 1280), max(size[1], 800))
    if display:
        xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", screen, "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            try:
                return xvfb, display, xgrab.Screen(display)
            except RuntimeError:
                time.sleep(0.1)
        raise RuntimeError("Xvfb did not start on %s" % display)
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    display = ":" + xvfb.stdout.readline().decode().strip()
    return xvfb, display, xgrab.Screen(display)


def second_pass(build, args, sizes):
    """The same changing scene drawn through a QQuickWidget and through a window container."""
    for size in sizes:
        xvfb, display, screen = start_xvfb(args.display, size)
        got = {"--widget": [], "--container": []}
        try:
            env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb")
            for r in range(args.rounds):
                for mode in (("--widget", "--container") if r % 2 == 0 else ("--container", "--widget")):
                    out = subprocess.run([str(build / "bench/bench_secondpass"), mode, "--size",
                                          "%dx%d" % size], env=env, capture_output=True, text=True,
                                         check=True).stdout.split()
                    got[mode].append((float(out[1]), int(out[3])))
                    print("bench_window: %dx%d round %d %s: %.2f s CPU, %d frames" %
                          (size + (r, mode[2:], got[mode][-1][0], got[mode][-1][1])), file=sys.stderr)
        finally:
            screen.close()
            xvfb.terminate()
            xvfb.wait()
        per = lambda mode: [c / max(1, f) * 1000 for c, f in got[mode]]
        w, c = statistics.median(per("--widget")), statistics.median(per("--container"))
        ratios = [a / b for a, b in zip(per("--widget"), per("--container"))]
        print("%dx%d: CPU per frame %.2f ms through a QQuickWidget, %.2f ms through a window "
              "container: the second pass costs %.2f ms a frame, %.2fx (%.2f to %.2f)" %
              (size + (w, c, w - c, w / c, min(ratios), max(ratios))))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=str(ROOT / "build"))
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--display", default="", help="an X display number to use, e.g. :99 (default: a free one)")
    ap.add_argument("--only", choices=("file", "stream"), help="play only from This Computer or only the stream")
    ap.add_argument("--sizes", default="1920x1080,%dx%d" % DEFAULT_SIZE)
    ap.add_argument("--waiting", action="store_true",
                    help="instead: the window's CPU while a tuner's listing is awaited, against "
                         "the same window with nothing to wait for (default size)")
    ap.add_argument("--second-pass", action="store_true",
                    help="instead: what the QQuickWidget's second pass costs (bench_secondpass, "
                         "a QQuickWidget against a QQuickView in a window container)")
    ap.add_argument("--peer-build", metavar="DIR",
                    help="compare with Ombrel built in DIR (an earlier version) instead of mpv")
    ap.add_argument("--screenshot", metavar="DIR", help="with --waiting: the window's pictures, into DIR")
    args = ap.parse_args()
    build = pathlib.Path(args.build).resolve()
    for tool in ("Xvfb", "xdotool", "xwininfo", "mpv"):
        if not shutil.which(tool):
            sys.exit("bench_window: %s is missing (scripts/setup installs it)" % tool)
    if subprocess.run(["ip", "route", "show", "default"], capture_output=True, text=True).stdout.strip():
        sys.exit("bench_window: run it inside scripts/netns (the machine's network is reachable here)")
    sizes = [tuple(int(v) for v in s.split("x")) for s in args.sizes.split(",")]
    sources = [s for s in ("file", "stream") if args.only in (None, s)]
    peer_build = pathlib.Path(args.peer_build).resolve() if args.peer_build else None
    peer = "earlier" if peer_build else "mpv"

    if args.second_pass:
        second_pass(build, args, sizes)
        return
    work = pathlib.Path(tempfile.mkdtemp(prefix="bench-window."))
    procs = []
    try:
        rec = work / "library/bench"
        print("bench_window: making a %g s 1080p recording..." % LENGTH, file=sys.stderr)
        subprocess.run([sys.executable, str(ROOT / "tools/make_recording.py"), str(rec), "--size",
                        "1920x1080", "--length", str(LENGTH), "--name", "Bench Show", "--title",
                        "Full HD"], check=True, stdout=subprocess.DEVNULL)
        shutil.copytree(rec, work / "drive/bench")
        device = {"address": SIM_ADDRESS, "device_id": SIM_ID, "name": SIM_NAME, "tuners": 4,
                  "drive": str(work / "drive")}
        if args.waiting:   # the listing is answered long after the measurement
            device["faults"] = {"stall_ms": {"DVR_LIST": 60000}}
        config = {"devices": [device], "control": False}
        sim, ready = start_sim(work, config, timeout=30)
        procs.append(sim)
        state = json.loads(ready.read_text())
        device = state["devices"][0] if "devices" in state else state
        port = device.get("http_port")
        play_id = device.get("recordings", [{}])[0].get("play_id", 1)
        master = "http://%s:%d/play/%d/master.m3u8" % (SIM_ADDRESS, port, play_id)

        profiles = {}
        for source in ("file", "stream"):
            profile = work / ("profile-" + source)
            (profile / "config/Orvane").mkdir(parents=True)
            lines = ["[General]", "libraryRoot=" + ((work / "library").as_uri() if source == "file"
                                                    else (work / "empty").as_uri()), ""]
            if source == "stream":
                (work / "empty").mkdir(exist_ok=True)
                lines += ["[boxes]", "1\\key=" + SIM_ID, "1\\deviceId=" + SIM_ID, "1\\name=" + SIM_NAME,
                          "1\\alias=", "1\\ip=" + SIM_ADDRESS, "1\\numTuners=4", "1\\manual=false",
                          "size=1", ""]
            (profile / "config/Orvane/Ombrel.conf").write_text("\n".join(lines))
            profiles[source] = profile
        mpv_media = {"file": ["--audio-file=" + str(rec / "audio1"), str(rec / "video1")],
                     # Debian's ffmpeg takes HLS segments only with a media file extension; the
                     # tuner names them video1 and audio1.
                     "stream": ["--demuxer-lavf-o=allowed_segment_extensions=ALL,extension_picky=0",
                                master]}

        if args.waiting:
            xvfb, display, screen = start_xvfb(args.display, DEFAULT_SIZE)
            os.environ["DISPLAY"] = display
            got = {"waiting": [], "idle": []}
            try:
                env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
                           HOME=str(profiles["stream"]),
                           XDG_CONFIG_HOME=str(profiles["stream"] / "config"),
                           XDG_DATA_HOME=str(profiles["stream"] / "data"),
                           XDG_CACHE_HOME=str(profiles["stream"] / "cache"))
                for k in ("WAYLAND_DISPLAY", "XAUTHORITY", "QT_LOGGING_RULES"):
                    env.pop(k, None)
                for r in range(args.rounds):
                    for name in (("waiting", "idle") if r % 2 == 0 else ("idle", "waiting")):
                        got[name].append(run_waiting(build, env, DEFAULT_SIZE, name == "waiting",
                                                     shot=args.screenshot and "%s/%s.png" % (args.screenshot, name)))
                        print("bench_window: round %d %s: %.3f cores" % (r, name, got[name][-1]),
                              file=sys.stderr)
            finally:
                screen.close()
                xvfb.terminate()
                xvfb.wait()
            w, i = statistics.median(got["waiting"]), statistics.median(got["idle"])
            print("window at %dx%d, median of %d rounds: %.3f cores while a tuner's listing is "
                  "awaited (%.3f to %.3f; target < 0.15), %.3f cores with nothing to wait for "
                  "(%.3f to %.3f)" % (DEFAULT_SIZE + (args.rounds, w, min(got["waiting"]),
                                      max(got["waiting"]), i, min(got["idle"]), max(got["idle"]))))
            return

        results = {}
        for size in sizes:
            xvfb, display, screen = start_xvfb(args.display, size)
            os.environ["DISPLAY"] = display   # for xwininfo and xdotool too
            try:
                for r in range(args.rounds + 1):
                    for source in sources:
                        profile = profiles[source]
                        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
                                   HOME=str(profile), XDG_CONFIG_HOME=str(profile / "config"),
                                   XDG_DATA_HOME=str(profile / "data"),
                                   XDG_CACHE_HOME=str(profile / "cache"))
                        for k in ("WAYLAND_DISPLAY", "XAUTHORITY", "QT_LOGGING_RULES"):
                            env.pop(k, None)
                        # Alternate which one goes first.
                        if peer_build:
                            run_peer = lambda: run_ombrel(peer_build, env, screen, size, source == "stream")
                        else:
                            run_peer = lambda: run_mpv(env, screen, size, mpv_media[source])
                        order = [("Ombrel", lambda: run_ombrel(build, env, screen, size, source == "stream")),
                                 (peer, run_peer)]
                        if r % 2:
                            order.reverse()
                        for name, run in order:
                            got = run()
                            if r > 0:   # the first round warms the caches of both
                                results.setdefault((size, source, name), []).append(got)
                            print("bench_window: %dx%d %s round %d %s: picture after %.0f ms, %.1f s CPU, "
                                  "%d frames in %.1f s, RSS %.0f MiB playing, %.0f MiB after" %
                                  (size[0], size[1], source, r, name, got["first"] * 1000, got["cpu"],
                                   got["frames"], got["seconds"], got["rss"], got["after"]),
                                  file=sys.stderr)
            finally:
                screen.close()
                xvfb.terminate()
                xvfb.wait()

        source_frames = math.ceil(LENGTH * FPS)
        rows = [("to picture (ms)", lambda x: x["first"] * 1000, "<= 1.10x"),
                ("CPU (s)", lambda x: x["cpu"], "<= 1.25x"),
                ("frames shown", lambda x: x["frames"], None),
                ("RSS playing (MiB)", lambda x: x["rss"], "<= 1.30x"),
                ("RSS 2 s after (MiB)", lambda x: x["after"], None)]
        print("Ombrel against %s, medians of %d rounds; ratio of the medians (lowest to highest "
              "of the rounds); the recording has %d frames" % (peer, args.rounds, source_frames))
        for size in sizes:
            for source in sources:
                om, mp = results[(size, source, "Ombrel")], results[(size, source, peer)]
                print("%dx%d, %s:" % (size[0], size[1],
                                      "This Computer" if source == "file" else "tuner's HLS stream"))
                print("  %-22s %9s %9s %7s  %-16s %s" % ("", "Ombrel", peer, "ratio", "range", "target"))
                for label, f, target in rows:
                    a = statistics.median(f(x) for x in om)
                    b = statistics.median(f(x) for x in mp)
                    per = [f(x) / f(y) for x, y in zip(om, mp) if f(y) > 0]
                    rng = "%.2f to %.2f" % (min(per), max(per)) if per else ""
                    if label == "frames shown":
                        target = "Ombrel %.1f %% of the source (>= 99 %%)" % (100.0 * a / source_frames)
                    print("  %-22s %9.1f %9.1f %6.2fx  %-16s %s" %
                          (label, a, b, a / b if b else 0, rng, target or ""))
    finally:
        end_all(procs)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
