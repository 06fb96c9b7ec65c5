"""Test helpers for the simulator's suites: start a simulator process, talk to its control
channel, and speak the device protocols as a client does."""

import json
import os
import socket
import subprocess
import sys
import tempfile
import time
import zlib

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SIM = os.path.join(ROOT, "sim", "ombrel_sim.py")
TOOLS = os.path.join(ROOT, "tools")
sys.path.insert(0, os.path.join(ROOT, "sim"))
sys.path.insert(0, TOOLS)

import tnp  # noqa: E402
from ombrel_sim import recv_exact  # noqa: E402

PYTHON = os.environ.get("PYTHON3") or sys.executable
REQUESTER = tnp.id_field("9b1d4c7e2a58")


class SimProcess:
    """A simulator process started from a configuration dict."""

    def __init__(self, config, max_runtime=120, extra_args=()):
        self.dir = tempfile.mkdtemp(prefix="simtest-")
        self.config_path = os.path.join(self.dir, "sim.json")
        self.log_path = os.path.join(self.dir, "requests.jsonl")
        config = dict(config)
        config.setdefault("log", self.log_path)
        with open(self.config_path, "w") as f:
            json.dump(config, f)
        self.proc = subprocess.Popen(
            [PYTHON, SIM, "--config", self.config_path, "--max-runtime", str(max_runtime),
             "--exit-on-stdin-eof"] + list(extra_args),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        if not line:
            raise RuntimeError("simulator did not start: %s" % self.proc.stderr.read())
        self.ready = json.loads(line)
        self.control_addr = (self.ready["control_host"], self.ready["control_port"])
        self._ctl = socket.create_connection(self.control_addr, timeout=10)
        self._ctl_file = self._ctl.makefile("rwb")

    def http_port(self, index=0):
        return self.ready["devices"][index]["http_port"]

    def control(self, **cmd):
        self._ctl_file.write((json.dumps(cmd) + "\n").encode())
        self._ctl_file.flush()
        return json.loads(self._ctl_file.readline())

    def faults(self, device, **switches):
        reply = self.control(cmd="faults", device=device, set=switches)
        assert reply["ok"], reply
        return reply

    def log_entries(self, kind=None):
        entries = self.control(cmd="log")["entries"]
        return [e for e in entries if kind is None or e["kind"] == kind]

    def stop(self):
        if self.proc.poll() is None:
            try:
                self.control(cmd="stop")
            except OSError:
                pass
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        for f in (self._ctl_file, self._ctl, self.proc.stdin, self.proc.stdout, self.proc.stderr):
            try:
                f.close()
            except OSError:
                pass


def make_recording(folder, *args):
    """Runs the recording maker; returns its JSON summary."""
    out = subprocess.run([PYTHON, os.path.join(TOOLS, "make_recording.py"), folder] + list(args),
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, check=False)
    if out.returncode != 0:
        raise RuntimeError("make_recording failed: %s" % out.stderr)
    return json.loads(out.stdout)


# --- a client as the desktop program speaks to a device -----------------------------------

class Reply:
    def __init__(self, raw, header, wire):
        self.raw = raw
        self.header = header
        self.wire = wire

    @property
    def code(self):
        return self.header.p[0]

    def payload(self):
        """The logical payload: inflated when flagged, cut before the terminating NUL."""
        data = self.wire
        if self.header.flags[3] & tnp.FLAG_COMPRESSED:
            try:
                data = zlib.decompress(data)
            except zlib.error:
                return None
        p3 = self.header.p[3]
        if p3 and data:
            data = data[:p3 - 1]
        return data

    def json(self):
        return json.loads(self.payload().decode("utf-8"))


class TransportError(Exception):
    pass


def tcp_request(addr, api, p=(), payload=None, timeout=3.0, device_id=REQUESTER):
    words = list(p) + [0] * (9 - len(p))
    body = b""
    if payload is not None:
        body = (json.dumps(payload, separators=(",", ":")) if not isinstance(payload, bytes)
                else payload.decode()).encode() + b"\0"
        words[3] = words[4] = len(body)
    hdr = tnp.Header(api=api, device_id=device_id, p=words)
    with socket.create_connection((addr, 31065), timeout=timeout) as s:
        s.sendall(hdr.encode() + body)
        try:
            raw = recv_exact(s, 64)
        except socket.timeout:
            raise TransportError("no response header (timeout/closed)")
        if len(raw) < 64:
            raise TransportError("no response header (timeout/closed)")
        reply = tnp.Header.decode(raw)
        if reply is None:
            raise TransportError("bad response header (magic/size)")
        wire = recv_exact(s, reply.p[4]) if reply.p[4] else b""
        if len(wire) < reply.p[4]:
            raise TransportError("truncated response payload")
    return Reply(raw, reply, wire)


def udp_exchange(addr, port, data, timeout=1.0):
    """(reply bytes, sender) of one datagram exchange, or None on time-out."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.settimeout(timeout)
        s.sendto(data, (addr, port))
        try:
            return s.recvfrom(65535)
        except socket.timeout:
            return None


def ping(addr, timeout=0.5):
    hdr = tnp.Header(api=0, device_id=REQUESTER, p=[0x11223344, 0x55667788, 0x99AABBCC])
    return udp_exchange(addr, 31065, tnp.sign_ping(hdr.encode()), timeout)


def wait_until(predicate, timeout=5.0, step=0.02):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(step)
    return predicate()
