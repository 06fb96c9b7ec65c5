#!/usr/bin/env python3
"""Starts the real Ombrel program on the demo library with one simulated tuner remembered, lets
it run for a few seconds (scan, box listing, discovery sweep, posters) and fails on any QML
warning or error it logs, or when it ends by itself. Runs inside the test's private network
namespace; the simulated tuner listens on 127.0.6.40 only."""

import json
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import time

SOURCE = pathlib.Path(os.environ["OMBREL_SOURCE_DIR"])
BIN = pathlib.Path(os.environ["OMBREL_BIN_DIR"])
PYTHON = os.environ.get("PYTHON3", sys.executable)
ADDRESS = "127.0.6.40"
RUN_SECONDS = 8

# What the QML engine and the JavaScript run-time log when the scene and the objects behind it
# disagree: any line naming a scene file, and the error kinds that carry no file.
PROBLEM = re.compile(r"qrc:/qml/|TypeError|ReferenceError|Binding loop|Unable to assign|"
                     r"Cannot assign|is not a function|QML \w+: ")


def main():
    ombrel = BIN / "Ombrel"
    if not ombrel.exists():
        print("no Ombrel program at", ombrel)
        return 1
    work = pathlib.Path(tempfile.mkdtemp(prefix="program-startup-"))
    subprocess.run([PYTHON, str(SOURCE / "tools/make_demo.py"), "--out", str(work / "demo"),
                    "--length", "4"], check=True, stdout=subprocess.DEVNULL)

    config_path = work / "demo/sim.json"
    config = json.loads(config_path.read_text())
    config["devices"] = config["devices"][:1]
    config["devices"][0]["address"] = ADDRESS
    config["control"] = False
    requests_log = work / "requests.jsonl"
    config["log"] = str(requests_log)
    config_path.write_text(json.dumps(config))
    device = config["devices"][0]

    # The profile: the demo library and the tuner as a remembered box.
    conf_dir = pathlib.Path(os.environ["XDG_CONFIG_HOME"]) / "Orvane"
    conf_dir.mkdir(parents=True, exist_ok=True)
    library = (work / "demo/library").resolve().as_uri()
    (conf_dir / "Ombrel.conf").write_text("\n".join([
        "[General]", "libraryRoot=" + library, "",
        "[boxes]",
        "1\\key=" + device["device_id"], "1\\deviceId=" + device["device_id"],
        "1\\name=" + device.get("name", ""), "1\\alias=", "1\\ip=" + ADDRESS,
        "1\\numTuners=%d" % device.get("tuners", -1), "1\\manual=false", "size=1", ""]))

    ready = work / "sim.ready"
    sim = subprocess.Popen([PYTHON, str(SOURCE / "sim/ombrel_sim.py"), "--config", str(config_path),
                            "--parent-pid", str(os.getpid()), "--ready-file", str(ready)],
                           stdout=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 30
        while not ready.exists():
            if sim.poll() is not None or time.monotonic() > deadline:
                print("the simulator did not start")
                return 1
            time.sleep(0.1)

        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", QT_FORCE_STDERR_LOGGING="1")
        log_path = work / "ombrel.log"
        with open(log_path, "wb") as log:
            app = subprocess.Popen([str(ombrel), "--console"], env=env, stdout=log,
                                   stderr=subprocess.STDOUT)
            try:
                app.wait(RUN_SECONDS)
                ended = True
            except subprocess.TimeoutExpired:
                ended = False
            if not ended:
                app.terminate()
                try:
                    app.wait(10)
                except subprocess.TimeoutExpired:
                    app.kill()
                    app.wait()
        text = log_path.read_text(errors="replace")
        problems = [line for line in text.splitlines() if PROBLEM.search(line)]
        print(text)
        if ended:
            print("Ombrel ended by itself (exit %s) within %d s:" % (app.returncode, RUN_SECONDS))
            print(text)
            return 1
        if problems:
            print("Ombrel logged %d QML problem lines:" % len(problems))
            print("\n".join(problems))
            return 1
        requests = [json.loads(line) for line in requests_log.read_text().splitlines() if line]
        if not any(r.get("api_name") == "DVR_LIST" for r in requests):
            # The remembered box must have been listed at start-up.
            print("the simulated tuner never got a DVR_LIST; Ombrel's log was:")
            print(text)
            return 1
        print("Ombrel ran %d s on the demo library without a QML problem" % RUN_SECONDS)
        return 0
    finally:
        sim.terminate()
        sim.wait()


if __name__ == "__main__":
    sys.exit(main())
