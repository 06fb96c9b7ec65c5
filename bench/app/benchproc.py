"""What the window benchmarks share: the simulated tuner, a window found by its name, and the
helper processes ended at the end of a run."""

import json, os, pathlib, subprocess, sys, time

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent


def start_sim(work, config, timeout=60):
    """Starts the simulator on config (written to work/sim.json); returns the process and the
    path of its ready file once that holds the simulator's ports (or the timeout passed)."""
    (work / "sim.json").write_text(json.dumps(config))
    ready = work / "ready"
    proc = subprocess.Popen([sys.executable, str(ROOT / "sim/ombrel_sim.py"), "--config",
                             str(work / "sim.json"), "--ready-file", str(ready),
                             "--parent-pid", str(os.getpid())], stdout=subprocess.DEVNULL)
    end = time.time() + timeout
    while time.time() < end and not (ready.exists() and ready.stat().st_size):
        time.sleep(0.1)
    return proc, ready


def wait_window(name, proc, timeout=30):
    """The X window id of the window called name, while proc runs."""
    end = time.time() + timeout
    while time.time() < end:
        out = subprocess.run(["xwininfo", "-name", name], capture_output=True, text=True)
        if out.returncode == 0:
            for line in out.stdout.splitlines():
                if "Window id:" in line:
                    return line.split()[3]
        if proc.poll() is not None:
            break
        time.sleep(0.05)
    raise RuntimeError("%s: no window" % name)


def end_all(procs):
    """Terminates every process, then kills any still there after 5 s."""
    for p in procs:
        p.terminate()
    for p in procs:
        try:
            p.wait(5)
        except subprocess.TimeoutExpired:
            p.kill()
