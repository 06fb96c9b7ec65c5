#!/usr/bin/env python3
"""Ends the real Ombrel program while a job is under way and checks what it leaves: each row
starts Ombrel on a throw-away profile (its own HOME and XDG folders) with a simulated tuner
remembered, has the job driver (tests/program/jobdriver.cpp, preloaded) start an export, a
download or a stream, waits until that job is under way and then sends the row's signal.

- SIGTERM, SIGINT, SIGHUP: exit status 0, no child process left, no ".part" file, no staging
  folder, and the tuner was told that the stream stopped (DVR_STOP).
- SIGKILL: ffmpeg ends with the program; the next start clears what the killed run left.
- A second instance on the same profile leaves the first one's running download alone, also
  when it is asked to download or export the same recording.
- A tuner that stops answering does not hold the quit for its requests' time-outs.
- Tarsel ends with status 0 on SIGTERM and SIGINT.

Runs inside the test's private network namespace; the simulated tuner listens on 127.0.6.44
only. Waits are on conditions, each with a generous limit."""

import json
import os
import pathlib
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SOURCE = pathlib.Path(os.environ["OMBREL_SOURCE_DIR"])
BIN = pathlib.Path(os.environ["OMBREL_BIN_DIR"])
DRIVER = os.environ["OMBREL_JOBDRIVER"]
PYTHON = os.environ.get("PYTHON3", sys.executable)
ADDRESS = "127.0.6.44"
DEVICE_ID = "5e1f0a2b3c4d"
LOCAL = "Quit_Export_1718209600"     # the library's recording, exported
REMOTE = "Quit_Remote_1718296000"   # the tuner's recording, downloaded or streamed

# Limits of the waits; each wait ends as soon as its condition holds.
LIMIT = 60
# An orphaned ffmpeg would go on exporting for a minute or more (the export encodes to HEVC); with
# the program gone it must end within about a second.
FFMPEG_LIMIT = 15
# A tuner that stops answering holds a download's request for 30 s; the quit must not wait for it.
SILENT_LIMIT = 20
# Slow enough that a download is still running when the signal comes.
SLOW_DOWNLOAD = {"stall_ms": {"FILE_DOWNLOAD": 150}, "short_chunks": 32768}


class Failure(Exception):
    pass


def wait_for(condition, what, limit=LIMIT, step=0.05):
    deadline = time.monotonic() + limit
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("gave up waiting for " + what)
        time.sleep(step)


def process_ended(pid):
    """True when the process is gone or only a zombie is left of it."""
    try:
        stat = pathlib.Path("/proc/%d/stat" % pid).read_text()
    except (FileNotFoundError, ProcessLookupError):
        return True
    return stat[stat.rindex(")") + 2] in "ZX"


def descendants(pid):
    """The pids of all processes below pid."""
    children = {}
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(entry.name))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


class Sim:
    def __init__(self, work, drive):
        config = {
            "max_runtime": 900,
            "control": {"host": "127.0.0.1", "port": 0},
            "devices": [{"address": ADDRESS, "device_id": DEVICE_ID, "name": "Quit Tuner",
                         "tuners": 2, "drive": str(drive), "http_port": 0}],
        }
        config_path = work / "sim.json"
        config_path.write_text(json.dumps(config))
        ready = work / "sim.ready"
        self.process = subprocess.Popen(
            [PYTHON, str(SOURCE / "sim/ombrel_sim.py"), "--config", str(config_path),
             "--parent-pid", str(os.getpid()), "--ready-file", str(ready)],
            stdout=subprocess.DEVNULL)
        wait_for(lambda: ready.exists() or self.process.poll() is not None, "the simulator")
        if not ready.exists():
            raise Failure("the simulator did not start")
        info = json.loads(ready.read_text())
        self.control = (info["control_host"], info["control_port"])

    def command(self, **cmd):
        with socket.create_connection(self.control, timeout=10) as s:
            s.sendall((json.dumps(cmd) + "\n").encode())
            reply = b""
            while not reply.endswith(b"\n"):
                chunk = s.recv(65536)
                if not chunk:
                    break
                reply += chunk
        answer = json.loads(reply)
        if not answer.get("ok"):
            raise Failure("simulator command %s failed: %s" % (cmd, answer))
        return answer

    def requests(self, api_name):
        entries = self.command(cmd="log")["entries"]
        return [e for e in entries if e.get("kind") == "tnp-tcp" and e.get("api_name") == api_name]

    def stop(self):
        self.process.terminate()
        self.process.wait()


class Profile:
    """A throw-away profile: HOME, XDG folders, preferences with the library, the export folder
    and the tuner remembered."""

    def __init__(self, work, fixtures, with_local):
        self.root = work
        self.home = work / "home"
        self.library = work / "library"
        self.exports = work / "exports"
        for d in (self.home, self.library, self.exports, work / "config/Orvane", work / "data",
                  work / "runtime"):
            d.mkdir(parents=True, exist_ok=True)
        os.chmod(work / "runtime", 0o700)
        if with_local:
            shutil.copytree(fixtures / LOCAL, self.library / LOCAL)
        (work / "config/Orvane/Ombrel.conf").write_text("\n".join([
            "[General]", "libraryRoot=" + self.library.as_uri(),
            "exportDir=" + self.exports.as_uri(), "videoCodec=hevc", "",
            "[boxes]", "1\\key=" + DEVICE_ID, "1\\deviceId=" + DEVICE_ID, "1\\name=Quit Tuner",
            "1\\alias=", "1\\ip=" + ADDRESS, "1\\numTuners=2", "1\\manual=false", "size=1", ""]))

    def staging(self):
        return self.library / ".ombrel-dl"

    def export_leftovers(self):
        return sorted(p.name for p in self.exports.iterdir() if p.name.endswith((".part", ".lock")))


class Program:
    count = 0

    def __init__(self, profile, job, program="Ombrel"):
        Program.count += 1
        self.ready_path = profile.root / ("ready-%d.json" % Program.count)
        self.log_path = profile.root / ("ombrel-%d.log" % Program.count)
        env = dict(os.environ,
                   QT_QPA_PLATFORM="offscreen", QT_FORCE_STDERR_LOGGING="1",
                   HOME=str(profile.home), XDG_CONFIG_HOME=str(profile.root / "config"),
                   XDG_DATA_HOME=str(profile.root / "data"),
                   XDG_RUNTIME_DIR=str(profile.root / "runtime"),
                   LD_PRELOAD=DRIVER, OMBREL_TEST_JOB=json.dumps(job),
                   OMBREL_TEST_READY=str(self.ready_path),
                   ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0")
        self.log = open(self.log_path, "wb")
        self.process = subprocess.Popen([str(BIN / program), "--console"], env=env,
                                        stdout=self.log, stderr=subprocess.STDOUT)

    def wait_ready(self):
        wait_for(lambda: self.ready_path.exists() or self.process.poll() is not None,
                 "Ombrel to have its job under way")
        if not self.ready_path.exists():
            raise Failure("Ombrel ended (status %s) before its job was under way"
                          % self.process.returncode)
        return json.loads(self.ready_path.read_text())

    def end(self, signal_number, limit=LIMIT):
        self.process.send_signal(signal_number)
        try:
            return self.process.wait(limit)
        except subprocess.TimeoutExpired:
            raise Failure("Ombrel was still running %d s after signal %d" % (limit, signal_number))

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.log.close()

    def text(self):
        self.log.flush()
        return self.log_path.read_text(errors="replace")


def job_for(kind, profile, sim):
    if kind == "export":
        return {"kind": "export", "dir": str(profile.library / LOCAL), "name": "Quit Export",
                "duration": 300}
    state = sim.command(cmd="state", device=ADDRESS)
    play_id = next(r["play_id"] for r in state["recordings"] if r["basename"] == REMOTE)
    if kind == "download":
        return {"kind": "download", "host": ADDRESS, "basename": REMOTE, "name": "Quit Remote",
                "bytes": sum(f.stat().st_size for f in (profile.fixtures / REMOTE).iterdir())}
    return {"kind": "stream", "host": ADDRESS, "playId": play_id,
            "instance": state["instance"], "duration": 60}


def stream_play_id(job):
    return job.get("playId")


# ---- the rows ----

def check_clean_end(profile, sim, kind, job, status, children):
    if status != 0:
        raise Failure("exit status %s, expected 0" % status)
    left = [pid for pid in children if not process_ended(pid)]
    if left:
        raise Failure("child processes left running: %s" % left)
    if kind == "export" and profile.export_leftovers():
        raise Failure("the export left %s" % profile.export_leftovers())
    if kind == "download":
        if profile.staging().exists():
            raise Failure("the download left its staging folder: %s"
                          % sorted(p.name for p in profile.staging().iterdir()))
        if (profile.library / REMOTE).exists():
            raise Failure("a cancelled download ended up in the library")
    if kind == "stream":
        stops = [r for r in sim.requests("DVR_STOP")
                 if r["header"]["p"][0] == stream_play_id(job)]
        if not stops:
            raise Failure("the tuner never got a DVR_STOP for play id %s" % stream_play_id(job))
        sessions = sim.command(cmd="state", device=ADDRESS)["active_sessions"]
        if sessions:
            raise Failure("the tuner still holds %s streaming session(s)" % sessions)


def row_signal(profile, sim, kind, signal_number):
    if kind == "download":
        sim.command(cmd="faults", device=ADDRESS, set=SLOW_DOWNLOAD)
    job = job_for(kind, profile, sim)
    app = Program(profile, job)
    try:
        ready = app.wait_ready()
        children = descendants(app.process.pid)
        if kind == "export" and ready.get("child") not in children:
            raise Failure("no ffmpeg below Ombrel while exporting")
        status = app.end(signal_number)
        check_clean_end(profile, sim, kind, job, status, children)
    finally:
        app.kill()


def row_start_under_way(profile, sim, kind):
    """The signal comes while the tuner is still answering DVR_START: the session it then starts
    is stopped although the stream was never shown."""
    sim.command(cmd="faults", device=ADDRESS, set={"stall_ms": {"DVR_START": 1500}})
    job = dict(job_for("stream", profile, sim), until="requested")
    app = Program(profile, job)
    try:
        app.wait_ready()
        wait_for(lambda: sim.requests("DVR_START"), "the DVR_START request")
        status = app.end(signal.SIGTERM)
        check_clean_end(profile, sim, "stream", job, status, [])
    finally:
        app.kill()


def row_kill(profile, sim, kind):
    if kind == "download":
        sim.command(cmd="faults", device=ADDRESS, set=SLOW_DOWNLOAD)
    app = Program(profile, job_for(kind, profile, sim))
    try:
        ready = app.wait_ready()
        app.process.kill()
        app.process.wait()
        if kind == "export":
            wait_for(lambda: process_ended(ready["child"]), "ffmpeg to end with Ombrel",
                     limit=FFMPEG_LIMIT)
            if not profile.export_leftovers():
                raise Failure("the killed export left nothing behind; the row tests nothing")
        else:
            if not profile.staging().exists():
                raise Failure("the killed download left no staging folder; the row tests nothing")
    finally:
        app.kill()
    sim.command(cmd="clear_faults")

    # The next start clears what the killed run left.
    again = Program(profile, {"kind": "none"})
    try:
        again.wait_ready()
        if profile.export_leftovers():
            raise Failure("the next start left %s" % profile.export_leftovers())
        if profile.staging().exists():
            raise Failure("the next start left the staging folder")
        status = again.end(signal.SIGTERM)
        if status != 0:
            raise Failure("exit status %s after the clean-up start" % status)
    finally:
        again.kill()


def second_instance_during_download(profile, sim, second_job, staging_gone_at_end):
    """Starts a second instance with second_job(the first one's job) while the first one
    downloads slowly: the second leaves the first one's staging folder alone, the first one's
    download goes on to the end, and both end with status 0."""
    sim.command(cmd="faults", device=ADDRESS, set=SLOW_DOWNLOAD)
    job = job_for("download", profile, sim)
    first = Program(profile, job)
    second = None
    try:
        first.wait_ready()
        second = Program(profile, second_job(job))
        second.wait_ready()
        if not (profile.staging() / REMOTE).is_dir():
            raise Failure("the second instance removed the first one's staging folder")
        # The first instance's download goes on to the end.
        sim.command(cmd="clear_faults")
        wait_for(lambda: (profile.library / REMOTE / "video1").exists(),
                 "the first instance's download to finish")
        for app in (second, first):
            status = app.end(signal.SIGTERM)
            if status != 0:
                raise Failure("exit status %s" % status)
        if staging_gone_at_end and profile.staging().exists():
            raise Failure("the staging folder stayed after both ended")
    finally:
        first.kill()
        if second:
            second.kill()


def row_second_instance(profile, sim, kind):
    second_instance_during_download(profile, sim, lambda job: {"kind": "none"},
                                    staging_gone_at_end=True)


def row_same_download_twice(profile, sim, kind):
    """A second instance asked for the recording the first one is downloading leaves the first
    one's staging folder alone."""
    second_instance_during_download(profile, sim, lambda job: dict(job, until="ended"),
                                    staging_gone_at_end=False)


def row_same_export_twice(profile, sim, kind):
    """A second instance asked to export what the first one is exporting leaves the first one's
    part file and ffmpeg alone."""
    job = job_for("export", profile, sim)
    first = Program(profile, job)
    second = None
    try:
        ready = first.wait_ready()
        second = Program(profile, dict(job, until="ended"))
        second.wait_ready()
        if not any(name.endswith(".mp4.part") for name in profile.export_leftovers()):
            raise Failure("the second instance removed the first one's part file")
        if process_ended(ready["child"]):
            raise Failure("the first instance's ffmpeg ended")
        for app in (second, first):
            status = app.end(signal.SIGTERM)
            if status != 0:
                raise Failure("exit status %s" % status)
        if profile.export_leftovers():
            raise Failure("the exports left %s" % profile.export_leftovers())
    finally:
        first.kill()
        if second:
            second.kill()


def row_silent_device(profile, sim, kind):
    if kind == "download":
        sim.command(cmd="faults", device=ADDRESS, set=SLOW_DOWNLOAD)
    job = job_for(kind, profile, sim)
    app = Program(profile, job)
    try:
        app.wait_ready()
        mark = len(sim.command(cmd="log")["entries"])
        sim.command(cmd="faults", device=ADDRESS, set={"silent": True})
        # A request goes unanswered before the signal comes.
        wait_for(lambda: len(sim.command(cmd="log")["entries"]) > mark,
                 "a request to the silent tuner")
        children = descendants(app.process.pid)
        status = app.end(signal.SIGTERM, limit=SILENT_LIMIT)
        if status != 0:
            raise Failure("exit status %s, expected 0" % status)
        if kind == "download" and profile.staging().exists():
            raise Failure("the download left its staging folder")
        if [pid for pid in children if not process_ended(pid)]:
            raise Failure("child processes left running")
    finally:
        app.kill()


def row_tarsel(profile, sim, kind, signal_number):
    app = Program(profile, {"kind": "none"}, program="Tarsel")
    try:
        app.wait_ready()
        status = app.end(signal_number)
        if status != 0:
            raise Failure("Tarsel's exit status %s, expected 0" % status)
    finally:
        app.kill()


ROWS = [
    # name, row function, job kind, extra argument
    ("SIGTERM during an export", row_signal, "export", signal.SIGTERM),
    ("SIGTERM during a download", row_signal, "download", signal.SIGTERM),
    ("SIGTERM during a stream", row_signal, "stream", signal.SIGTERM),
    ("SIGINT during an export", row_signal, "export", signal.SIGINT),
    ("SIGHUP during a stream", row_signal, "stream", signal.SIGHUP),
    ("SIGTERM while a stream starts", row_start_under_way, "stream", None),
    ("SIGKILL during an export", row_kill, "export", None),
    ("SIGKILL during a download", row_kill, "download", None),
    ("second instance during a download", row_second_instance, "download", None),
    ("second instance downloading the same recording", row_same_download_twice, "download", None),
    ("second instance exporting the same recording", row_same_export_twice, "export", None),
    ("SIGTERM with a silent tuner during a download", row_silent_device, "download", None),
    ("SIGTERM with a silent tuner during a stream", row_silent_device, "stream", None),
    ("SIGTERM to Tarsel", row_tarsel, "none", signal.SIGTERM),
    ("SIGINT to Tarsel", row_tarsel, "none", signal.SIGINT),
]


def make_fixtures(fixtures):
    make = SOURCE / "tools/make_recording.py"
    subprocess.run([PYTHON, str(make), "--length", "300", "--size", "320x180",
                    "--name", "Quit Export", str(fixtures / LOCAL)],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run([PYTHON, str(make), "--length", "60", "--size", "320x180",
                    "--name", "Quit Remote", str(fixtures / "drive" / REMOTE)],
                   check=True, stdout=subprocess.DEVNULL)
    shutil.copytree(fixtures / "drive" / REMOTE, fixtures / REMOTE)


def main():
    selected = sys.argv[1:]
    if not (BIN / "Ombrel").exists() or not (BIN / "ffmpeg/ffmpeg").exists():
        print("no Ombrel program or no ffmpeg beside it in", BIN)
        return 1
    work = pathlib.Path(tempfile.mkdtemp(prefix="program-quit-"))
    fixtures = work / "fixtures"
    make_fixtures(fixtures)
    sim = Sim(work, fixtures / "drive")
    failures = []
    try:
        for i, (name, row, kind, extra) in enumerate(ROWS):
            if selected and not any(s in name for s in selected):
                continue
            sim.command(cmd="reset")
            sim.command(cmd="clear_log")
            profile = Profile(work / ("row%d" % i), fixtures, with_local=(kind == "export"))
            profile.fixtures = fixtures
            try:
                if extra is None:
                    row(profile, sim, kind)
                else:
                    row(profile, sim, kind, extra)
                print("PASS:", name)
            except Failure as failure:
                failures.append(name)
                print("FAIL:", name, "-", failure)
                for log in sorted(profile.root.glob("ombrel-*.log")):
                    print("---", log.name)
                    print(log.read_text(errors="replace")[-6000:])
    finally:
        sim.stop()
    if failures:
        print("%d of the rows failed: %s" % (len(failures), ", ".join(failures)))
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
