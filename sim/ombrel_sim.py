#!/usr/bin/env python3
"""Simulated tuners on loopback addresses, for tests and the demo.

One process serves one or more devices, each on its own address with the fixed ports of a real
device: the TNP server on TCP and UDP 31065, the discovery responder on UDP 31064, the key
service on UDP 31063, and a web server (port of the configuration's choosing) that serves the
playlists, media files and posters of the recordings on the device's drive folder.

Every socket is bound to the device's exact address, never to the wildcard address. The process
stops by itself when the parent process named by --parent-pid goes away, when its standard input
closes (with --exit-on-stdin-eof), after --max-runtime seconds, on SIGTERM/SIGINT, or on the
control channel's "stop" command.

Behaviour can be switched while it runs through the control channel: a TCP socket on loopback
that takes one JSON object per line and answers each with one JSON line. sim/README.md
describes the configuration file, the switches and the commands.
"""

import argparse
import http.server
import json
import os
import re
import signal
import socket
import sys
import threading
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import drive as drivemod  # noqa: E402
import hls  # noqa: E402
import tnp  # noqa: E402

TNP_PORT = 31065
DISCOVERY_PORT = 31064
KEY_PORT = 31063

DEFAULT_MAX_RUNTIME = 3600.0
MAX_REQUEST_PAYLOAD = 1 << 20
SILENT_HOLD_SECONDS = 120.0
HOLD_LIMIT_SECONDS = 300.0


class RequestLog:
    """Every request the devices received, in memory and as JSON lines in a file."""

    def __init__(self, path=None):
        self.lock = threading.Lock()
        self.entries = []
        self.file = open(path, "a", buffering=1, encoding="utf-8") if path else None

    def add(self, entry):
        with self.lock:
            entry["n"] = len(self.entries)
            entry.setdefault("time", round(time.time(), 6))
            self.entries.append(entry)
            if self.file:
                self.file.write(json.dumps(entry, sort_keys=True) + "\n")
        return entry

    def since(self, n):
        with self.lock:
            return self.entries[n:], len(self.entries)

    def clear(self):
        with self.lock:
            # Entry numbers keep counting so a reader's position stays meaningful.
            self.entries = [None] * len(self.entries)

    def close(self):
        if self.file:
            self.file.close()


def _names_api(item, api):
    """Whether a switch key or list item (an API name or number, or "ALL") names the API code."""
    if isinstance(item, str) and item.upper() == "ALL":
        return True
    try:
        return tnp.api_code(item) == api
    except (KeyError, ValueError):
        return False


def api_selected(selector, api):
    """Whether a switch whose value is true/"ALL", an API name or number, or a list of them
    covers the API code."""
    if selector is None or selector is False:
        return False
    if selector is True:
        return True
    if isinstance(selector, (str, int)):
        selector = [selector]
    return any(_names_api(item, api) for item in selector)


def per_api(mapping, api):
    """The value a {API name or number: value} switch holds for the API code, else None."""
    if not isinstance(mapping, dict):
        return None
    return next((value for key, value in mapping.items() if _names_api(str(key), api)), None)


class Device:
    """One simulated tuner: its identity, drive, list instance, sessions and switches."""

    FIELDS = ("device_id", "name", "model", "tuners", "share_library", "share_tuner",
              "subscription", "words", "instance", "max_sessions", "list_shape", "drive_path")

    def __init__(self, cfg, log):
        self.address = cfg["address"]
        self.log = log
        self.lock = threading.RLock()
        self.http_port = int(cfg.get("http_port", 0))
        self.sign_pattern = bytes.fromhex(cfg["sign_pattern"]) if cfg.get("sign_pattern") \
            else tnp.DEFAULT_SIGN_PATTERN
        self.drive = drivemod.Drive(cfg.get("drive"), int(cfg.get("first_play_id", 1)))
        self.config = cfg
        self.reset()

    def reset(self):
        """Back to the state the configuration describes."""
        cfg = self.config
        with self.lock:
            octets = [int(x) & 0xFF for x in self.address.split(".")]
            self.device_id = cfg.get("device_id",
                                     "5e" + "".join("%02x" % o for o in octets) + "a1")
            self.name = cfg.get("name", "Sim %s" % self.address)
            self.model = cfg.get("model", "SIMTUNER")
            self.tuners = int(cfg.get("tuners", 2))
            self.share_library = bool(cfg.get("share_library", True))
            self.share_tuner = bool(cfg.get("share_tuner", True))
            self.subscription = int(cfg.get("subscription", 0))
            self.words = list(cfg.get("words", [0, 0, 0, 0]))
            self.max_sessions = int(cfg.get("max_sessions", 0))
            self.list_shape = cfg.get("list_shape", "object")
            self.drive_path = cfg.get("drive_path", "/media/drive/recordings")
            self.instance = int(cfg.get("instance", 1)) & 0xFFFFFFFF
            self.faults = json.loads(json.dumps(cfg.get("faults", {})))
            self.overrides = {k: dict(v) for k, v in cfg.get("overrides", {}).items()}
            self.positions = {}        # play id -> seconds, from PLAY_POS and DVR_STOP
            self.deleted = []          # basenames, in the order deleted
            self.renumbered = {}       # basename -> play id given by the renumber command
            self.active_sessions = 0
            self.sessions_started = 0

    # ----- switches

    def fault(self, name, default=None):
        with self.lock:
            return self.faults.get(name, default)

    def take_count(self, name):
        """Whether a switch that is true or a positive count is on; a count goes down by one."""
        with self.lock:
            value = self.faults.get(name)
            if value is True:
                return True
            if isinstance(value, int) and not isinstance(value, bool) and value > 0:
                if value == 1:
                    del self.faults[name]
                else:
                    self.faults[name] = value - 1
                return True
            return False

    def current_id(self):
        other = self.fault("other_device_id")
        return other if other else self.device_id

    def base_url(self, play_id):
        return "http://%s:%d/play/%d/" % (self.address, self.http_port, play_id)

    # ----- recordings

    def listed(self):
        """(recording, play id) of every recording that is not deleted."""
        recs = self.drive.scan()
        with self.lock:
            gone = set(self.deleted)
        return [(r, self.play_id(r.basename)) for r in recs if r.basename not in gone]

    def play_id(self, basename):
        with self.lock:
            if basename in self.renumbered:
                return self.renumbered[basename]
        return self.drive.play_id(basename)

    def renumber(self, by=0, ids=None):
        """New play ids, as a restarted device gives them: every id moves on by `by`, the ones
        in `ids` (basename -> id) take those values; deleted recordings too. A new instance."""
        recs = self.drive.scan()
        with self.lock:
            fresh = {r.basename: self.play_id(r.basename) + int(by) for r in recs}
            fresh.update({k: int(v) for k, v in (ids or {}).items()})
            self.renumbered = fresh
            self.instance = (self.instance + 1) & 0xFFFFFFFF
            return self.instance

    def entry(self, rec, play_id):
        e = rec.list_entry(play_id, self.drive_path, self.base_url(play_id) + "poster.png")
        with self.lock:
            if play_id in self.positions:
                e["position"] = self.positions[play_id]
            for key, value in self.overrides.get(rec.basename, {}).items():
                if value is None:
                    e.pop(key, None)
                else:
                    e[key] = value
        return e

    def list_payload(self):
        entries = [self.entry(r, pid) for r, pid in self.listed()]
        body = entries if self.list_shape == "array" else {"count": len(entries),
                                                           "recordings": entries}
        return json.dumps(body, separators=(",", ":")).encode("utf-8")

    def find(self, play_id, include_deleted=False):
        for rec in self.drive.scan():
            if self.play_id(rec.basename) == play_id:
                with self.lock:
                    if include_deleted or rec.basename not in self.deleted:
                        return rec
        return None

    def snapshot(self):
        with self.lock:
            state = {k: getattr(self, k) for k in self.FIELDS}
            state.update({"address": self.address, "http_port": self.http_port,
                          "faults": dict(self.faults), "overrides": dict(self.overrides),
                          "positions": {str(k): v for k, v in self.positions.items()},
                          "deleted": list(self.deleted), "active_sessions": self.active_sessions,
                          "sessions_started": self.sessions_started})
        state["recordings"] = [{"basename": r.basename, "play_id": self.play_id(r.basename)}
                               for r in self.drive.scan()]
        return state

    # ----- TNP operations: each returns (code, p1, payload bytes)

    def handle(self, hdr, payload):
        api = hdr.api
        failure = per_api(self.fault("fail"), api)
        if failure is not None:
            return tnp.result_code(failure), 0, b""
        if api == 1:
            return self.op_list()
        if api == 2:
            return self.op_start(hdr)
        if api == 3:
            return self.op_stop(hdr)
        if api == 4:
            return self.op_play_pos(hdr)
        if api == 5:
            return self.op_delete(hdr)
        if api == 18:
            return self.op_download(payload)
        return tnp.RESULT_CODES["BAD_API"], 0, b""

    def op_list(self):
        if self.fault("not_shared"):
            return tnp.RESULT_CODES["NOT_SHARED"], 0, b""
        raw = self.fault("list_raw")
        payload = raw.encode("utf-8") if isinstance(raw, str) else self.list_payload()
        with self.lock:
            return 0, self.instance, payload

    def check_instance(self, instance):
        with self.lock:
            stale = instance != self.instance
        return stale or self.take_count("stale_instance")

    def op_start(self, hdr):
        play_id, instance = hdr.p[0], hdr.p[2]
        if self.fault("not_shared"):
            return tnp.RESULT_CODES["NOT_SHARED"], 0, b""
        if self.check_instance(instance):
            return tnp.RESULT_CODES["BAD_INSTANCE"], 0, b""
        if self.find(play_id) is None:
            return tnp.RESULT_CODES["NOT_FOUND"], 0, b""
        with self.lock:
            if self.max_sessions and self.active_sessions >= self.max_sessions:
                return tnp.RESULT_CODES["BUSY"], 0, b""
            self.active_sessions += 1
            self.sessions_started += 1
        reply = self.fault("start_reply")
        if isinstance(reply, str):
            return 0, 0, reply.encode()
        url = self.base_url(play_id) + "master.m3u8"
        return 0, 0, json.dumps({"url": url}, separators=(",", ":")).encode()

    def op_stop(self, hdr):
        play_id, pos = hdr.p[0], hdr.p[1]
        if self.find(play_id, include_deleted=True) is None:
            return tnp.RESULT_CODES["NOT_FOUND"], 0, b""
        with self.lock:
            self.positions[play_id] = pos
            self.active_sessions = max(0, self.active_sessions - 1)
        return 0, 0, b""

    def op_play_pos(self, hdr):
        play_id, pos = hdr.p[0], hdr.p[1]
        if self.find(play_id, include_deleted=True) is None:
            return tnp.RESULT_CODES["NOT_FOUND"], 0, b""
        with self.lock:
            self.positions[play_id] = pos
        return 0, 0, b""

    def op_delete(self, hdr):
        play_id, mode, arg, instance = hdr.p[0], hdr.p[1], hdr.p[2], hdr.p[5]
        if self.fault("not_shared"):
            return tnp.RESULT_CODES["NOT_SHARED"], 0, b""
        if self.check_instance(instance):
            return tnp.RESULT_CODES["BAD_INSTANCE"], 0, b""
        if (mode, arg) == (1, 1):
            rec = self.find(play_id)
            if rec is None:
                return tnp.RESULT_CODES["NOT_FOUND"], 0, b""
            if self.entry(rec, play_id).get("recording"):
                return tnp.RESULT_CODES["RECORD_ACTIVE"], 0, b""
            with self.lock:
                self.deleted.append(rec.basename)
            return 0, 0, b""
        if (mode, arg) == (5, 0):
            rec = self.find(play_id, include_deleted=True)
            with self.lock:
                if rec is None or rec.basename not in self.deleted:
                    return tnp.RESULT_CODES["NOT_FOUND"], 0, b""
                self.deleted.remove(rec.basename)
            return 0, 0, b""
        return tnp.RESULT_CODES["PACKET_ERROR"], 0, b""

    def op_download(self, payload):
        if self.fault("not_shared"):
            return tnp.RESULT_CODES["NOT_SHARED"], 0, b""
        try:
            req = json.loads(payload.decode("utf-8"))
            rel, offset, length = req["path"], int(req["offset"]), int(req["length"])
        except (ValueError, KeyError, TypeError, UnicodeDecodeError):
            return tnp.RESULT_CODES["PACKET_ERROR"], 0, b""
        if offset < 0 or length <= 0:
            return tnp.RESULT_CODES["PACKET_ERROR"], 0, b""
        full = drivemod.resolve_inside(self.drive.root, rel)
        if full is None or self._deleted_path(rel):
            return tnp.RESULT_CODES["NOT_FOUND"], 0, b""
        waited = time.monotonic()
        while self.fault("hold_download") and time.monotonic() - waited < HOLD_LIMIT_SECONDS:
            time.sleep(0.02)
        short = self.fault("short_chunks")
        if isinstance(short, int) and not isinstance(short, bool) and short > 0:
            length = min(length, short)
        size = os.path.getsize(full)
        if self.fault("endless_download") and offset >= size:
            return 0, size & 0xFFFFFFFF, b"\0" * length
        with open(full, "rb") as f:
            f.seek(offset)
            chunk = f.read(length) if offset < size else b""
        if not chunk:
            reported = size + 1 if self.fault("wrong_size") else size
            return 0, reported & 0xFFFFFFFF, b""
        return 0, size & 0xFFFFFFFF, chunk

    def _deleted_path(self, rel):
        first = re.split(r"[/\\]", rel)[0]
        with self.lock:
            return first in self.deleted


# --------------------------------------------------------------------------------------------
# Servers

def _bind(kind, address, port, reuse=False):
    s = socket.socket(socket.AF_INET, kind)
    if reuse:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((address, port))
    return s


def recv_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            break
        data += chunk
    return data


class DeviceServers:
    """The sockets of one device and the threads that serve them."""

    def __init__(self, device, stop):
        self.dev = device
        self.stop = stop
        a = device.address
        self.tcp = _bind(socket.SOCK_STREAM, a, TNP_PORT, reuse=True)
        self.tcp.listen(64)
        self.udp = _bind(socket.SOCK_DGRAM, a, TNP_PORT)
        # Shared so that a client can still bind the wildcard address on the discovery port.
        self.disc = _bind(socket.SOCK_DGRAM, a, DISCOVERY_PORT, reuse=True)
        self.keys = _bind(socket.SOCK_DGRAM, a, KEY_PORT)
        handler = type("Handler", (HttpHandler,), {"device": device})
        self.http = QuietHttpServer((a, device.http_port), handler)
        self.http.daemon_threads = True
        device.http_port = self.http.server_address[1]
        for s in (self.tcp, self.udp, self.disc, self.keys):
            s.settimeout(0.2)
        self.threads = [threading.Thread(target=f, daemon=True) for f in
                        (self.serve_tcp, self.serve_udp, self.serve_discovery, self.serve_keys)]
        self.threads.append(threading.Thread(target=self.http.serve_forever,
                                             kwargs={"poll_interval": 0.2}, daemon=True))

    def start(self):
        for t in self.threads:
            t.start()

    def close(self):
        self.http.shutdown()
        self.http.server_close()
        for s in (self.tcp, self.udp, self.disc, self.keys):
            s.close()

    def _loop(self, sock, on_item, accept=False):
        while not self.stop.is_set():
            try:
                item = sock.accept() if accept else sock.recvfrom(65535)
            except socket.timeout:
                continue
            except OSError:
                return
            on_item(item)

    def _log(self, kind, peer, **fields):
        entry = {"kind": kind, "device": self.dev.address, "peer": [peer[0], peer[1]]}
        entry.update(fields)
        return self.dev.log.add(entry)

    def _reply_header(self, hdr, code, p1, p3=0, p4=0, compressed=False):
        flags = [0, 0, 16, tnp.FLAG_COMPRESSED if compressed else 0]
        device_id = "" if self.dev.fault("blank_reply_id") else self.dev.current_id()
        return tnp.Header(api=hdr.api, device_id=tnp.id_field(device_id),
                          seq=hdr.seq, flags=flags,
                          p=[code, p1, hdr.p[2], p3, p4, 0, 0, 0, 0])

    # ----- TNP over TCP

    def serve_tcp(self):
        self._loop(self.tcp, lambda item: threading.Thread(
            target=self.tcp_connection, args=item, daemon=True).start(), accept=True)

    def tcp_connection(self, conn, peer):
        conn.settimeout(60)
        try:
            while not self.stop.is_set():
                raw = recv_exact(conn, tnp.HEADER_SIZE)
                if not raw:
                    return
                hdr = tnp.Header.decode(raw)
                if hdr is None:
                    self._log("tnp-tcp", peer, raw_hex=raw.hex(), error="bad header")
                    return
                payload = b""
                if hdr.p[4]:
                    payload = recv_exact(conn, min(hdr.p[4], MAX_REQUEST_PAYLOAD))
                body = payload[:-1] if payload.endswith(b"\0") else payload
                self._log("tnp-tcp", peer, api=hdr.api, api_name=tnp.API_NAMES.get(hdr.api),
                          header=hdr.as_log(), raw_hex=raw.hex(),
                          payload=body.decode("utf-8", errors="replace"))
                if not self.tcp_reply(conn, peer, hdr, body):
                    return
        except OSError:
            return
        finally:
            conn.close()

    def tcp_reply(self, conn, peer, hdr, payload):
        """Answers one request; False when the connection must end."""
        dev, api = self.dev, hdr.api
        if dev.fault("offline"):
            return False
        if api_selected(dev.fault("silent"), api):
            # Keep the connection open without a word until the peer gives up.
            deadline = time.monotonic() + SILENT_HOLD_SECONDS
            conn.settimeout(0.2)
            while time.monotonic() < deadline and not self.stop.is_set():
                try:
                    if not conn.recv(4096):
                        break
                except socket.timeout:
                    continue
            return False
        stall = per_api(dev.fault("stall_ms"), api)
        if stall:
            self.stop.wait(float(stall) / 1000.0)
        code, p1, body = dev.handle(hdr, payload)
        corrupt = api_selected(dev.fault("corrupt_zlib"), api) and body
        compress = api_selected(dev.fault("compress"), api)
        p3, p4, wire = tnp.frame_payload(body, compress=compress and not corrupt)
        if corrupt:
            wire = b"\x00not a zlib stream\x00" + body[:32]
            p4 = len(wire)
        reply = self._reply_header(hdr, code, p1, p3, p4, compressed=compress or bool(corrupt))
        data = reply.encode()
        if api_selected(dev.fault("bad_magic"), api):
            data = b"XXrp" + data[4:]
        self._log("tnp-reply", peer, api=api, code=code, p1=p1, p3=p3, p4=p4,
                  compressed=bool(compress or corrupt))
        if api_selected(dev.fault("truncate"), api):
            # Announce everything, send half of it, hang up.
            cut = tnp.HEADER_SIZE + len(wire) // 2 if wire else 40
            conn.sendall((data + wire)[:cut])
            return False
        conn.sendall(data + wire)
        return True

    # ----- TNP over UDP (pings, PLAY_POS)

    def serve_udp(self):
        self._loop(self.udp, lambda item: self.udp_request(*item))

    def udp_request(self, data, peer):
        dev = self.dev
        hdr = tnp.Header.decode(bytes(data[:tnp.HEADER_SIZE])) if len(data) >= 64 else None
        fields = {"raw_hex": bytes(data).hex(), "length": len(data)}
        if hdr is None:
            self._log("tnp-udp", peer, error="bad header", **fields)
            return
        if hdr.api == 0:
            fields["signature_ok"] = tnp.verify_ping(bytes(data[:64]), dev.sign_pattern)
        self._log("tnp-udp", peer, api=hdr.api, api_name=tnp.API_NAMES.get(hdr.api),
                  header=hdr.as_log(), **fields)
        if dev.fault("offline") or api_selected(dev.fault("silent"), hdr.api):
            return
        if hdr.api == 0:
            if dev.take_count("drop_pings"):
                return
            reply = self._reply_header(hdr, 0, hdr.p[1])
            out = tnp.sign_ping(reply.encode(), dev.sign_pattern)
            delay = float(dev.fault("ping_delay_ms", 0) or 0) / 1000.0
        elif hdr.api == 4:
            code, p1, _ = dev.handle(hdr, b"")
            out = self._reply_header(hdr, code, p1).encode()
            delay = float(per_api(dev.fault("stall_ms"), 4) or 0) / 1000.0
        else:
            out = self._reply_header(hdr, tnp.RESULT_CODES["BAD_API"], 0).encode()
            delay = 0.0
        if api_selected(dev.fault("bad_magic"), hdr.api):
            out = b"XXrp" + out[4:]
        if api_selected(dev.fault("truncate"), hdr.api):
            out = out[:40]
        self._send_later(self.udp, out, peer, delay)

    def _send_later(self, sock, data, peer, delay, sent=None):
        """Sends one datagram (bytes) or several (a list) to peer, after delay seconds; then
        calls sent() when given."""
        datagrams = data if isinstance(data, list) else [data]

        def send():
            for d in datagrams:
                try:
                    sock.sendto(d, peer)
                except OSError:
                    pass
            if sent:
                sent()
        if delay > 0:
            t = threading.Timer(delay, send)
            t.daemon = True
            t.start()
        else:
            send()

    # ----- discovery

    def serve_discovery(self):
        self._loop(self.disc, lambda item: self.discovery_request(*item))

    def discovery_request(self, data, peer):
        dev = self.dev
        msg = tnp.DiscoveryMsg.decode(bytes(data))
        fields = {"raw_hex": bytes(data).hex(), "length": len(data)}
        if msg is None:
            self._log("discovery", peer, error="unparsable", **fields)
            return
        self._log("discovery", peer, message=msg.as_log(), **fields)
        if msg.type != tnp.DISCOVER_TYPE or dev.fault("offline") or dev.fault("discovery_silent"):
            return
        with dev.lock:
            flags = (tnp.SHARE_LIBRARY if dev.share_library else 0) | \
                (tnp.SHARE_TUNER if dev.share_tuner else 0)
            answer = tnp.DiscoveryMsg(
                type=tnp.ANSWER_TYPE, flags=flags, byte7=1,
                device_id=dev.current_id().encode("latin-1"), ip=dev.address.encode(),
                name=dev.name.encode("latin-1", errors="replace"),
                model=dev.model.encode("latin-1", errors="replace"), num_tuners=dev.tuners,
                subscription=dev.subscription, words=dev.words)
        self._send_later(self.disc, answer.encode(), peer, 0)

    # ----- key service

    def serve_keys(self):
        self._loop(self.keys, lambda item: self.key_request(*item))

    def key_request(self, data, peer):
        dev = self.dev
        req = tnp.decode_key_request(bytes(data))
        fields = {"raw_hex": bytes(data[:16]).hex(), "length": len(data)}
        if req is None:
            self._log("key", peer, error="not a key request", **fields)
            return
        seq, key = req
        self._log("key", peer, seq=seq, key=key, **fields)
        if dev.fault("offline") or dev.fault("key_silent"):
            return
        status = 0 if key in tnp.KNOWN_KEYS else 1
        forced = dev.fault("key_status")
        if forced is not None:
            status = int(forced)
        delay = float(dev.fault("key_delay_ms", 0) or 0) / 1000.0
        out = []
        if dev.fault("key_junk"):
            out += [b"Oke",                                     # too short
                    b"Nope" + bytes([1, 1, 0, seq]),            # another magic
                    tnp.KEY_MAGIC + bytes([1, 0, 0, seq]),      # a request, not a reply
                    tnp.encode_key_reply((seq + 128) & 0xFF, 0)]  # an id nobody waits for
        out.append(tnp.encode_key_reply(seq, status))
        self._send_later(self.keys, out, peer, delay,
                         sent=lambda: self._log("key-reply", peer, seq=seq, status=status,
                                                datagrams=len(out)))


# ----- web server

class QuietHttpServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # Players hang up in the middle of segments all the time; that is no error.
        pass


MEDIA_NAME = re.compile(r"^(video|audio|title)\d+(\.[A-Za-z0-9]+)?$")
RANGE = re.compile(r"^bytes=(\d*)-(\d*)$")


class HttpHandler(http.server.BaseHTTPRequestHandler):
    device = None
    protocol_version = "HTTP/1.1"
    server_version = "SimTuner/1.0"

    def log_message(self, fmt, *args):
        pass

    def do_GET(self):
        self.respond(head=False)

    def do_HEAD(self):
        self.respond(head=True)

    def respond(self, head):
        dev = self.device
        dev.log.add({"kind": "http", "device": dev.address,
                             "peer": list(self.client_address[:2]), "method": self.command,
                             "path": self.path, "request_line": self.requestline,
                             "version": self.request_version,
                             "headers": [[k, v] for k, v in self.headers.items()]})
        if dev.fault("offline"):
            self.close_connection = True
            return
        route = self.route()
        if route is None:
            return self.send_plain(404, b"not found\n", head)
        kind, make = route
        stall = per_api_kind(dev.fault("http_stall_ms"), kind)
        if stall:
            time.sleep(float(stall) / 1000.0)
        status = per_api_kind(dev.fault("http_error"), kind)
        if status:
            return self.send_plain(int(status), b"simulated error\n", head)
        make(head)

    def route(self):
        # Files below a sub-folder of /play/ID/ are the same files (where master_redirect points).
        m = re.match(r"^/play/(\d+)/(?:[^/?#]+/)?([^/?#]+)(?:\?.*)?$", self.path)
        if not m:
            return None
        play_id, name = int(m.group(1)), m.group(2)
        rec = self.device.find(play_id)
        if rec is None:
            return None
        fmp4 = any(s["init"] for s in rec.streams)
        if name == "master.m3u8":
            return "master", lambda head: self.send_master(rec, play_id, fmp4, head)
        pm = re.match(r"^(video|audio(\d+))\.m3u8$", name)
        if pm:
            kind, track = ("video", None) if name == "video.m3u8" else ("audio", int(pm.group(2)))
            stream = rec.stream(kind, track)
            media = self.media_file(rec, kind, track or 1)
            if stream is None or media is None:
                return None
            return "media_playlist", lambda head: self.send_media_playlist(rec, stream, media,
                                                                           head)
        im = re.match(r"^(video|audio)(\d+)_init\.mp4$", name)
        if im:
            stream = rec.stream(im.group(1), int(im.group(2)))
            if stream is None or not stream["init"]:
                return None
            return "init", lambda head: self.send_bytes(stream["init"], "video/mp4", head)
        if name == "poster.png" and rec.has_poster:
            return "poster", lambda head: self.send_file(os.path.join(rec.path, name),
                                                         "image/png", head)
        if MEDIA_NAME.match(name) and os.path.isfile(os.path.join(rec.path, name)):
            ctype = "video/mp4" if fmp4 else "video/mp2t"
            return "media", lambda head: self.send_file(os.path.join(rec.path, name), ctype, head)
        return None

    @staticmethod
    def media_file(rec, kind, track):
        pattern = re.compile(r"^%s%d(\.[A-Za-z0-9]+)?$" % (kind, track))
        for name in sorted(os.listdir(rec.path)):
            if pattern.match(name) and not name.lower().endswith(".m3u8"):
                return name
        return None

    def send_master(self, rec, play_id, fmp4, head):
        dev = self.device
        redirect = dev.fault("master_redirect")
        if redirect and not self.path.startswith(str(redirect)):
            self.send_response(302)
            self.send_header("Location", str(redirect))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if dev.fault("master_is_media"):
            stream = rec.stream("video")
            media = self.media_file(rec, "video", 1)
            if stream is not None and media is not None:
                return self.send_media_playlist(rec, stream, media, head)
        text = dev.fault("master_body")
        if text is None:
            text = hls.master_playlist(rec.audio_tracks(), fmp4, dev.base_url(play_id),
                                       "\r\n" if dev.fault("master_crlf") else "\n")
        body = text.encode()
        pad = int(dev.fault("master_pad_bytes") or 0)
        if dev.fault("master_no_length"):
            return self.send_streamed(body, pad, head)
        if pad:
            body += padding_lines(pad)
        self.send_bytes(body, "application/vnd.apple.mpegurl", head)

    def send_streamed(self, body, pad, head):
        """The body without a length, then pad bytes of comment lines; the connection closes."""
        self.close_connection = True
        self.send_response(200)
        self.send_header("Content-Type", "application/vnd.apple.mpegurl")
        self.send_header("Connection", "close")
        self.end_headers()
        if head:
            return
        try:
            self.wfile.write(body)
            block = padding_lines(1 << 16)
            while pad > 0:
                self.wfile.write(block[:pad])
                pad -= len(block)
        except OSError:
            pass

    def send_media_playlist(self, rec, stream, media, head):
        init = "%s%d_init.mp4" % (stream["type"], stream["track"]) if stream["init"] else None
        size = os.path.getsize(os.path.join(rec.path, media))
        text = hls.media_playlist(stream, media, size, init)
        cut = self.device.fault("stream_end_s")
        if isinstance(cut, (int, float)) and not isinstance(cut, bool):
            text = cut_media_playlist(text, float(cut))
        self.send_bytes(text.encode(), "application/vnd.apple.mpegurl", head)

    def send_plain(self, status, body, head):
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if not head:
            self.wfile.write(body)

    def send_bytes(self, data, ctype, head):
        self.send_response(200)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if not head:
            self.wfile.write(data)

    def send_file(self, path, ctype, head):
        size = os.path.getsize(path)
        start, end, status = 0, size - 1, 200
        rng = self.headers.get("Range")
        if rng:
            m = RANGE.match(rng.strip())
            if m and (m.group(1) or m.group(2)):
                if m.group(1):
                    start = int(m.group(1))
                    end = min(int(m.group(2)), size - 1) if m.group(2) else size - 1
                else:
                    start, end = max(0, size - int(m.group(2))), size - 1
                if start >= size or start > end:
                    self.send_response(416)
                    self.send_header("Content-Range", "bytes */%d" % size)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                status = 206
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Length", str(end - start + 1))
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end, size))
        self.end_headers()
        if head:
            return
        with open(path, "rb") as f:
            f.seek(start)
            left = end - start + 1
            while left > 0:
                chunk = f.read(min(left, 1 << 16))
                if not chunk:
                    break
                try:
                    self.wfile.write(chunk)
                except OSError:
                    return
                left -= len(chunk)


def cut_media_playlist(text, seconds):
    """A media playlist that ends with the segments starting before `seconds`, as a device
    that stops serving a stream early."""
    out, start, keep = [], 0.0, True
    for line in text.split("\n"):
        m = hls.EXTINF.match(line)
        if m:
            keep = start < seconds
            start += float(m.group(1))
        if line.startswith("#EXT-X-ENDLIST"):
            keep = True
        if keep:
            out.append(line)
    return "\n".join(out)


def padding_lines(size):
    """size bytes of playlist comment lines."""
    line = b"#" + b"x" * 126 + b"\n"
    return (line * (size // len(line) + 1))[:size]


def per_api_kind(mapping, kind):
    """The value of a {kind: value} web switch for a kind (master, media_playlist, init, media,
    poster), or its "any" value."""
    if not isinstance(mapping, dict):
        return None
    return mapping.get(kind, mapping.get("any"))


# --------------------------------------------------------------------------------------------
# Control channel

class Control:
    """Line-based JSON commands on a loopback TCP socket."""

    def __init__(self, sim, host, port):
        self.sim = sim
        self.sock = _bind(socket.SOCK_STREAM, host, port, reuse=True)
        self.sock.listen(16)
        self.sock.settimeout(0.2)
        self.address = self.sock.getsockname()

    def serve(self):
        while not self.sim.stop.is_set():
            try:
                conn, _ = self.sock.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            threading.Thread(target=self.connection, args=(conn,), daemon=True).start()

    def connection(self, conn):
        conn.settimeout(None)
        f = conn.makefile("rwb")
        try:
            for line in f:
                if not line.strip():
                    continue
                try:
                    reply = self.command(json.loads(line))
                except Exception as e:  # a bad command answers, it never ends the process
                    reply = {"ok": False, "error": "%s: %s" % (type(e).__name__, e)}
                f.write((json.dumps(reply) + "\n").encode())
                f.flush()
                if reply.get("stopping"):
                    self.sim.stop.set()
        except OSError:
            pass
        finally:
            conn.close()

    def device(self, cmd):
        address = cmd.get("device")
        if address is None and len(self.sim.devices) == 1:
            return self.sim.devices[0]
        for d in self.sim.devices:
            if d.address == address:
                return d
        raise KeyError("no device %r" % address)

    def targets(self, cmd):
        return [self.device(cmd)] if cmd.get("device") else list(self.sim.devices)

    def command(self, cmd):
        name = cmd.get("cmd")
        if name == "hello":
            return {"ok": True, "pid": os.getpid(), "devices": self.sim.announce()}
        if name == "faults":
            dev = self.device(cmd)
            with dev.lock:
                for key, value in cmd.get("set", {}).items():
                    if value is None:
                        dev.faults.pop(key, None)
                    else:
                        dev.faults[key] = value
                return {"ok": True, "faults": dict(dev.faults)}
        if name == "clear_faults":
            for dev in self.targets(cmd):
                with dev.lock:
                    dev.faults.clear()
            return {"ok": True}
        if name == "reset":
            for dev in self.targets(cmd):
                dev.reset()
            return {"ok": True}
        if name == "restart":
            # Restarted at once as configured, then with the given fields (another device_id: a
            # tuner replaced at the same address); not one ping goes unanswered.
            dev = self.device(cmd)
            fields = cmd.get("set", {})
            bad = [k for k in fields if k not in Device.FIELDS]
            if bad:
                raise KeyError("not a device field: %s" % bad[0])
            with dev.lock:
                dev.reset()
                for key, value in fields.items():
                    setattr(dev, key, value)
            return {"ok": True}
        if name == "release":
            for dev in self.targets(cmd):
                with dev.lock:
                    dev.faults.pop("hold_download", None)
            return {"ok": True}
        if name == "bump_instance":
            dev = self.device(cmd)
            with dev.lock:
                dev.instance = (dev.instance + int(cmd.get("by", 1))) & 0xFFFFFFFF
                return {"ok": True, "instance": dev.instance}
        if name == "renumber":
            dev = self.device(cmd)
            return {"ok": True, "instance": dev.renumber(cmd.get("by", 0), cmd.get("set"))}
        if name == "update":
            dev = self.device(cmd)
            with dev.lock:
                for key, value in cmd.get("set", {}).items():
                    if key not in Device.FIELDS:
                        raise KeyError("not a device field: %s" % key)
                    setattr(dev, key, value)
            return {"ok": True}
        if name == "override":
            dev = self.device(cmd)
            with dev.lock:
                fields = dev.overrides.setdefault(cmd["basename"], {})
                fields.update(cmd.get("set", {}))
                return {"ok": True, "override": dict(fields)}
        if name == "state":
            return dict(self.device(cmd).snapshot(), ok=True)
        if name == "log":
            entries, nxt = self.sim.log.since(int(cmd.get("since", 0)))
            return {"ok": True, "entries": [e for e in entries if e is not None], "next": nxt}
        if name == "clear_log":
            self.sim.log.clear()
            return {"ok": True}
        if name == "stop":
            return {"ok": True, "stopping": True}
        raise KeyError("unknown command %r" % name)


# --------------------------------------------------------------------------------------------

class Simulator:
    def __init__(self, config):
        self.config = config
        self.stop = threading.Event()
        self.log = RequestLog(config.get("log"))
        self.devices = [Device(d, self.log) for d in config.get("devices", [])]
        addresses = [d.address for d in self.devices]
        if len(set(addresses)) != len(addresses):
            raise SystemExit("ombrel_sim: two devices on one address")
        self.servers = []
        self.control = None

    def start(self):
        for dev in self.devices:
            dev.drive.scan()    # numbers the folders and warms the cache before "ready"
            srv = DeviceServers(dev, self.stop)
            self.servers.append(srv)
        ctl = self.config.get("control", {})
        if ctl is not False:
            self.control = Control(self, ctl.get("host", "127.0.0.1"), int(ctl.get("port", 0)))
            threading.Thread(target=self.control.serve, daemon=True).start()
        for srv in self.servers:
            srv.start()

    def announce(self):
        return [{"address": d.address, "device_id": d.device_id, "name": d.name,
                 "http_port": d.http_port} for d in self.devices]

    def ready_message(self):
        msg = {"event": "ready", "pid": os.getpid(), "devices": self.announce()}
        if self.control:
            msg["control_host"], msg["control_port"] = self.control.address[:2]
        return msg

    def run(self, parent_pid=None, max_runtime=DEFAULT_MAX_RUNTIME, stdin_eof=False):
        started = time.monotonic()
        if stdin_eof:
            def watch_stdin():
                try:
                    while sys.stdin.buffer.read(4096):
                        pass
                except (OSError, ValueError):
                    pass
                self.stop.set()
            threading.Thread(target=watch_stdin, daemon=True).start()
        reason = "stop command"
        while not self.stop.wait(0.2):
            if parent_pid and not pid_alive(parent_pid):
                reason = "parent %d gone" % parent_pid
                break
            if max_runtime and time.monotonic() - started > max_runtime:
                reason = "ran for %g s" % max_runtime
                break
        self.stop.set()
        for srv in self.servers:
            srv.close()
        self.log.close()
        return reason


def pid_alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    # A zombie child of ours counts as gone.
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return True


def device_from_args(opts):
    dev = {"address": opts.address}
    for key in ("device_id", "name", "model", "drive"):
        if getattr(opts, key) is not None:
            dev[key] = getattr(opts, key)
    if opts.tuners is not None:
        dev["tuners"] = opts.tuners
    if opts.http_port is not None:
        dev["http_port"] = opts.http_port
    return dev


def main(argv=None):
    p = argparse.ArgumentParser(prog="ombrel_sim.py", description=__doc__.split("\n\n")[0],
                                epilog="See sim/README.md for the configuration and commands.")
    p.add_argument("--config", help="JSON configuration file (devices, control, log, ...)")
    p.add_argument("--address", help="one device on this address (instead of, or added to, the "
                                     "configuration's devices)")
    p.add_argument("--device-id")
    p.add_argument("--name")
    p.add_argument("--model")
    p.add_argument("--tuners", type=int)
    p.add_argument("--drive", help="folder of recording folders")
    p.add_argument("--http-port", type=int)
    p.add_argument("--control-port", type=int, help="control channel port on 127.0.0.1 "
                                                    "(0 chooses one)")
    p.add_argument("--log", help="append the JSON-lines request log to this file")
    p.add_argument("--ready-file", help="write the ready message (JSON) to this file")
    p.add_argument("--parent-pid", type=int, help="stop when this process is gone")
    p.add_argument("--max-runtime", type=float, help="stop after this many seconds (default "
                                                     "%g, or the configuration's)"
                                                     % DEFAULT_MAX_RUNTIME)
    p.add_argument("--exit-on-stdin-eof", action="store_true",
                   help="stop when standard input closes")
    opts = p.parse_args(argv)

    config = {}
    if opts.config:
        with open(opts.config, encoding="utf-8") as f:
            config = json.load(f)
        base = os.path.dirname(os.path.abspath(opts.config))
        for dev in config.get("devices", []):
            if dev.get("drive") and not os.path.isabs(dev["drive"]):
                dev["drive"] = os.path.join(base, dev["drive"])
    if opts.address:
        config.setdefault("devices", []).append(device_from_args(opts))
    if not config.get("devices"):
        p.error("no device: give --config or --address")
    if opts.control_port is not None:
        config.setdefault("control", {})["port"] = opts.control_port
    if opts.log:
        config["log"] = opts.log
    max_runtime = opts.max_runtime if opts.max_runtime is not None else \
        float(config.get("max_runtime", DEFAULT_MAX_RUNTIME))
    parent = opts.parent_pid or config.get("parent_pid")

    sim = Simulator(config)
    try:
        sim.start()
    except OSError as e:
        print("ombrel_sim: cannot bind: %s" % e, file=sys.stderr)
        return 3
    signal.signal(signal.SIGTERM, lambda *a: sim.stop.set())
    signal.signal(signal.SIGINT, lambda *a: sim.stop.set())
    ready = json.dumps(sim.ready_message())
    if opts.ready_file:
        tmp = opts.ready_file + ".tmp"
        with open(tmp, "w") as f:
            f.write(ready + "\n")
        os.replace(tmp, opts.ready_file)
    print(ready, flush=True)
    reason = sim.run(parent_pid=parent, max_runtime=max_runtime,
                     stdin_eof=opts.exit_on_stdin_eof)
    print(json.dumps({"event": "stopped", "reason": reason}), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
