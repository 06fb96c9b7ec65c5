"""The simulator as a client meets it: TNP over TCP and UDP, discovery, keys, the web server,
every fault switch, the request log and the ways the process stops.

Addresses: 127.0.9.1 to 127.0.9.19."""

import http.client
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import simclient as sc  # noqa: E402
from simclient import tcp_request, udp_exchange, ping, TransportError  # noqa: E402
import tnp  # noqa: E402

A = "127.0.9.1"          # main device
B = "127.0.9.2"          # configured with start-time switches
DEVICE_ID = "a1b2c3d4e5f6"


def folder_bytes(path):
    files = [os.path.join(path, f) for f in os.listdir(path)]
    return sum(os.path.getsize(f) for f in files if not os.path.islink(f))


class Fixture:
    """One drive shared by every test of this file, and one simulator serving it."""
    drive = None
    sim = None
    summaries = {}

    @classmethod
    def setUp(cls):
        if cls.sim:
            return
        cls.tmp = tempfile.mkdtemp(prefix="simdrive-")
        cls.drive = os.path.join(cls.tmp, "drive")
        os.makedirs(cls.drive)
        cls.summaries["ShowA"] = sc.make_recording(
            os.path.join(cls.drive, "ShowA"), "--length", "6.006", "--audio-tracks", "2",
            "--poster", "--title-track", "--name", "Show A")
        cls.summaries["ShowB"] = sc.make_recording(
            os.path.join(cls.drive, "ShowB"), "--atsc", "3", "--length", "4.004",
            "--name", "Show B", "--air-date-form", "zero", "--start-time-form", "iso")
        sc.make_recording(os.path.join(cls.drive, "NotARecording"), "--length", "2.002",
                          "--no-info-row")
        os.makedirs(os.path.join(cls.drive, ".hidden"))
        with open(os.path.join(cls.tmp, "outside.txt"), "w") as f:
            f.write("secret")
        os.symlink(os.path.join(cls.tmp, "outside.txt"),
                   os.path.join(cls.drive, "ShowA", "escape"))
        cls.sim = sc.SimProcess({"devices": [
            {"address": A, "device_id": DEVICE_ID, "name": "Den", "model": "SIMTUNER-2",
             "tuners": 2, "subscription": 1, "words": [1700000000, 0, 0, 7], "drive": cls.drive,
             "instance": 1000, "drive_path": "/mnt/rec/"},
            {"address": B, "drive": cls.drive, "list_shape": "array",
             "faults": {"not_shared": True}},
        ]}, max_runtime=300)

    @classmethod
    def tearDown(cls):
        if cls.sim:
            cls.sim.stop()
            shutil.rmtree(cls.tmp, ignore_errors=True)
            cls.sim = None


def setUpModule():
    Fixture.setUp()


def tearDownModule():
    Fixture.tearDown()


class SimTestCase(unittest.TestCase):
    def setUp(self):
        self.sim = Fixture.sim
        self.assertTrue(self.sim.control(cmd="reset")["ok"])

    def listing(self, addr=A):
        reply = tcp_request(addr, 1, [1])
        self.assertEqual(reply.code, 0)
        body = reply.json()
        return reply, (body if isinstance(body, list) else body["recordings"])

    def entry(self, name, addr=A):
        return next(e for e in self.listing(addr)[1] if e["name"] == name)

    def http_get(self, path, headers=None, port=None, addr=A):
        conn = http.client.HTTPConnection(addr, port or self.sim.http_port(), timeout=5)
        conn.request("GET", path, headers=headers or {})
        resp = conn.getresponse()
        body = resp.read()
        conn.close()
        return resp, body


# --------------------------------------------------------------------------------------------

class TnpTest(SimTestCase):
    def test_ping_reply_is_signed_and_comes_from_the_device_address(self):
        data, sender = ping(A)
        self.assertEqual(sender, (A, 31065))
        self.assertEqual(len(data), 64)
        self.assertTrue(tnp.verify_ping(data))
        hdr = tnp.Header.decode(data)
        self.assertEqual((hdr.api, hdr.p[0]), (0, 0))
        self.assertEqual(tnp.field_text(hdr.device_id), DEVICE_ID)

    def test_list_reply_header(self):
        reply, _ = self.listing()
        self.assertEqual(reply.header.p[1], 1000)                      # instance
        self.assertEqual(reply.header.device_id, tnp.id_field(DEVICE_ID))
        self.assertEqual(reply.raw[:4], b"TNrp")
        self.assertEqual(reply.header.p[3], reply.header.p[4])        # plain: logical == wire
        self.assertEqual(reply.wire[-1:], b"\0")

    def test_list_entries_come_from_the_folders(self):
        _, entries = self.listing()
        self.assertEqual(sorted(e["name"] for e in entries), ["Show A", "Show B"])
        a = self.entry("Show A")
        b = self.entry("Show B")
        want_a = {"title": "Pilot", "season_num": 1, "episode_num": 2, "start_time": 1700000000,
                  "air_date": "Nov 14, 2023", "series_id": 4242, "event_id": 17,
                  "program_id": 9001, "chan_major": 7, "chan_minor": 1, "protocol": "ATSC-1",
                  "num_seconds": 6, "recording": False, "position": 0,
                  "drive_path": "/mnt/rec/ShowA", "thumb_name": "poster.png",
                  "num_bytes": folder_bytes(os.path.join(Fixture.drive, "ShowA"))}
        for key, value in want_a.items():
            with self.subTest(key=key):
                self.assertEqual(a[key], value)
        self.assertEqual(b["protocol"], "ATSC-3")
        self.assertEqual(b["start_time"], 1700000000)      # from the ISO form
        self.assertNotIn("air_date", b)                    # 0 means none
        self.assertNotIn("poster", b)
        self.assertNotEqual(a["play_id"], b["play_id"])
        resp, body = self.http_get(a["poster"].split(str(self.sim.http_port()), 1)[1])
        self.assertEqual(resp.status, 200)
        with open(os.path.join(Fixture.drive, "ShowA", "poster.png"), "rb") as f:
            self.assertEqual(body, f.read())
        self.assertTrue(a["poster"].startswith("http://%s:%d/" % (A, self.sim.http_port())))

    def test_start_answers_the_master_playlist_url_and_counts_sessions(self):
        a = self.entry("Show A")
        reply = tcp_request(A, 2, [a["play_id"], 0, 1000])
        self.assertEqual(reply.code, 0)
        url = reply.json()["url"]
        self.assertEqual(url, "http://%s:%d/play/%d/master.m3u8"
                         % (A, self.sim.http_port(), a["play_id"]))
        resp, body = self.http_get(url.split(str(self.sim.http_port()), 1)[1])
        self.assertIn(b"#EXT-X-STREAM-INF", body)
        state = self.sim.control(cmd="state", device=A)
        self.assertEqual((state["active_sessions"], state["sessions_started"]), (1, 1))
        tcp_request(A, 3, [a["play_id"], 0])
        self.assertEqual(self.sim.control(cmd="state", device=A)["active_sessions"], 0)

    def test_start_refusals(self):
        pid = self.entry("Show A")["play_id"]
        self.sim.control(cmd="update", device=A, set={"max_sessions": 1})
        self.assertEqual(tcp_request(A, 2, [pid, 0, 1000]).code, 0)
        cases = [("stale instance", [pid, 0, 999], 17), ("unknown play id", [4242, 0, 1000], 5),
                 ("all sessions taken", [pid, 0, 1000], 2)]
        for name, words, code in cases:
            with self.subTest(name):
                self.assertEqual(tcp_request(A, 2, words).code, code)

    def test_stop_and_play_pos_positions_show_in_the_next_list(self):
        a, b = self.entry("Show A"), self.entry("Show B")
        tcp_request(A, 3, [a["play_id"], 125])
        reply = udp_exchange(A, 31065, tnp.Header(api=4, device_id=sc.REQUESTER,
                                                  p=[b["play_id"], 59]).encode())
        self.assertIsNotNone(reply)
        self.assertEqual(tnp.Header.decode(reply[0][:64]).p[0], 0)
        self.assertEqual(self.entry("Show A")["position"], 125)
        self.assertEqual(self.entry("Show B")["position"], 59)

    def test_delete_and_restore(self):
        pid = self.entry("Show A")["play_id"]
        steps = [("delete", [pid, 1, 1, 0, 0, 1000], 0, False),
                 ("delete again", [pid, 1, 1, 0, 0, 1000], 5, False),
                 ("restore stale", [pid, 5, 0, 0, 0, 7], 17, False),
                 ("restore", [pid, 5, 0, 0, 0, 1000], 0, True),
                 ("restore again", [pid, 5, 0, 0, 0, 1000], 5, True),
                 ("unknown words", [pid, 2, 2, 0, 0, 1000], 14, True),
                 ("delete unknown id", [999, 1, 1, 0, 0, 1000], 5, True)]
        for name, words, code, listed in steps:
            with self.subTest(name):
                self.assertEqual(tcp_request(A, 5, words).code, code)
                names = [e["name"] for e in self.listing()[1]]
                self.assertEqual("Show A" in names, listed)

    def test_delete_refused_while_recording(self):
        self.sim.control(cmd="override", device=A, basename="ShowA", set={"recording": True})
        a = self.entry("Show A")
        self.assertIs(a["recording"], True)
        self.assertEqual(tcp_request(A, 5, [a["play_id"], 1, 1, 0, 0, 1000]).code, 24)

    def test_download_whole_file_in_chunks(self):
        path = os.path.join(Fixture.drive, "ShowA", "video1")
        with open(path, "rb") as f:
            want = f.read()
        got, offset, replies = b"", 0, []
        while True:
            r = tcp_request(A, 18, payload={"length": 40000, "offset": offset,
                                            "path": "ShowA/video1"})
            self.assertEqual(r.code, 0)
            replies.append(r)
            data = r.payload()
            if not data:
                break
            self.assertLessEqual(len(data), 40000)
            self.assertEqual(r.wire[-1:], b"\0")
            self.assertEqual(r.header.p[3], len(data) + 1)
            self.assertEqual(r.header.p[4], len(data) + 1)
            got += data
            offset += len(data)
        self.assertEqual(got, want)
        self.assertGreater(len(replies), 3)
        last = replies[-1].header
        self.assertEqual((last.p[1], last.p[3], last.p[4]), (len(want), 0, 0))

    def test_download_only_inside_the_drive(self):
        cases = ["../outside.txt", "/etc/passwd", "ShowA/../../outside.txt",
                 "ShowA/..\\..\\outside.txt", "ShowA/missing", "ShowA", "", "ShowA/escape",
                 "C:/Windows/win.ini", "\\\\server\\share"]
        for path in cases:
            with self.subTest(path=path):
                r = tcp_request(A, 18, payload={"length": 4096, "offset": 0, "path": path})
                self.assertEqual(r.code, 5)
                self.assertEqual(r.wire, b"")
        self.assertEqual(tcp_request(A, 18, payload=b"{not json").code, 14)
        r = tcp_request(A, 18, payload={"length": 4096, "offset": 0, "path": "ShowA/./audio2"})
        self.assertEqual(r.code, 0)

    def test_deleted_recording_cannot_be_downloaded(self):
        pid = self.entry("Show A")["play_id"]
        tcp_request(A, 5, [pid, 1, 1, 0, 0, 1000])
        r = tcp_request(A, 18, payload={"length": 10, "offset": 0, "path": "ShowA/video1"})
        self.assertEqual(r.code, 5)

    def test_unknown_api(self):
        self.assertEqual(tcp_request(A, 99).code, 3)

    def test_configured_start_switches_and_array_shape(self):
        self.assertEqual(tcp_request(B, 1, [1]).code, 11)
        self.sim.faults(B, not_shared=None)
        _, entries = self.listing(B)
        self.assertIsInstance(tcp_request(B, 1, [1]).json(), list)
        self.assertEqual(len(entries), 2)
        self.sim.control(cmd="reset", device=B)
        self.assertEqual(tcp_request(B, 1, [1]).code, 11)


class TnpFaultTest(SimTestCase):
    def pid(self):
        return self.entry("Show A")["play_id"]

    def test_ping_switches(self):
        self.sim.faults(A, drop_pings=1)
        self.assertIsNone(ping(A, 0.3))
        self.assertIsNotNone(ping(A, 0.3))          # a count runs out
        self.sim.faults(A, ping_delay_ms=400)
        self.assertIsNone(ping(A, 0.2))
        self.assertIsNotNone(ping(A, 1.0))
        self.sim.control(cmd="reset")
        self.sim.faults(A, bad_magic="PING")
        self.assertEqual(ping(A)[0][:4], b"XXrp")
        self.sim.faults(A, bad_magic=None, truncate=["PING"])
        self.assertEqual(len(ping(A)[0]), 40)
        self.sim.faults(A, truncate=None, drop_pings=True)
        self.assertIsNone(ping(A, 0.2))
        self.assertIsNone(ping(A, 0.2))

    def test_tcp_switches(self):
        start = lambda: tcp_request(A, 2, [self.pid(), 0, 1000], timeout=0.6)  # noqa: E731
        lst = lambda: tcp_request(A, 1, [1], timeout=0.6)  # noqa: E731
        cases = [
            ("busy", {"fail": {"DVR_START": "BUSY"}}, start, 2),
            ("no tuner", {"fail": {"DVR_START": "NO_TUNER_AVAILABLE"}}, start, 18),
            ("not shared", {"not_shared": True}, lst, 11),
            ("stale instance", {"stale_instance": True}, start, 17),
            ("silent peer", {"silent": "DVR_LIST"}, lst, "no response header (timeout/closed)"),
            ("stall", {"stall_ms": {"DVR_LIST": 1500}}, lst,
             "no response header (timeout/closed)"),
            ("truncated payload", {"truncate": "DVR_LIST"}, lst, "truncated response payload"),
            ("truncated header", {"truncate": "DVR_STOP"},
             lambda: tcp_request(A, 3, [self.pid(), 1]), "no response header (timeout/closed)"),
            ("bad magic", {"bad_magic": True}, lst, "bad response header (magic/size)"),
            ("offline", {"offline": True}, lst, "no response header (timeout/closed)"),
        ]
        for name, switches, call, want in cases:
            with self.subTest(name):
                self.sim.control(cmd="reset")
                self.sim.faults(A, **switches)
                if isinstance(want, int):
                    self.assertEqual(call().code, want)
                else:
                    with self.assertRaises(TransportError) as ctx:
                        call()
                    self.assertEqual(str(ctx.exception), want)

    def test_stall_delays_the_reply(self):
        self.sim.faults(A, stall_ms={"DVR_LIST": 500})
        t0 = time.monotonic()
        self.assertEqual(tcp_request(A, 1, [1], timeout=3).code, 0)
        self.assertGreaterEqual(time.monotonic() - t0, 0.5)

    def test_counted_stale_instance(self):
        pid = self.pid()
        self.sim.faults(A, stale_instance=2)
        codes = [tcp_request(A, 5, [pid, 5, 0, 0, 0, 1000]).code for _ in range(3)]
        self.assertEqual(codes, [17, 17, 5])       # then a restore of a listed recording

    def test_bump_instance(self):
        pid = self.pid()
        self.assertEqual(self.sim.control(cmd="bump_instance", device=A)["instance"], 1001)
        self.assertEqual(tcp_request(A, 1, [1]).header.p[1], 1001)
        self.assertEqual(tcp_request(A, 2, [pid, 0, 1000]).code, 17)
        self.assertEqual(tcp_request(A, 2, [pid, 0, 1001]).code, 0)

    def test_renumber(self):
        before = {e["name"]: e["play_id"] for e in self.listing()[1]}
        old = before["Show A"]
        self.assertEqual(tcp_request(A, 5, [old, 1, 1, 0, 0, 1000]).code, 0)   # deleted first
        reply = self.sim.control(cmd="renumber", device=A, by=10,
                                 set={"ShowB": old})
        self.assertEqual(reply["instance"], 1001)
        after = {e["name"]: e["play_id"] for e in self.listing()[1]}
        self.assertEqual(after["Show B"], old)             # another recording took the old id
        self.assertNotIn("Show A", after)
        # The deleted one moved on too: its old id restores nothing, its new one does.
        self.assertEqual(tcp_request(A, 5, [old, 5, 0, 0, 0, 1001]).code, 5)
        self.assertEqual(tcp_request(A, 5, [old + 10, 5, 0, 0, 0, 1001]).code, 0)
        self.assertEqual(self.entry("Show A")["play_id"], old + 10)
        self.sim.control(cmd="reset")
        self.assertEqual({e["name"]: e["play_id"] for e in self.listing()[1]}, before)

    def test_another_device_at_the_address(self):
        self.sim.faults(A, other_device_id="0f0e0d0c0b0a")
        for name, hdr in [("list", tcp_request(A, 1, [1]).header),
                          ("ping", tnp.Header.decode(ping(A)[0]))]:
            with self.subTest(name):
                self.assertEqual(tnp.field_text(hdr.device_id), "0f0e0d0c0b0a")

    def test_restart_with_another_id(self):
        pid = self.pid()
        self.sim.faults(A, drop_pings=5)
        self.assertEqual(tcp_request(A, 3, [pid, 30]).code, 0)   # a position before
        self.sim.control(cmd="restart", device=A, set={"device_id": "0f0e0d0c0b0a"})
        hdr = tnp.Header.decode(ping(A)[0])                       # switches went with it
        self.assertEqual(tnp.field_text(hdr.device_id), "0f0e0d0c0b0a")
        state = self.sim.control(cmd="state", device=A)
        self.assertEqual((state["device_id"], state["positions"]), ("0f0e0d0c0b0a", {}))
        self.assertFalse(self.sim.control(cmd="restart", device=A, set={"drive": "/"})["ok"])

    def test_blank_reply_id(self):
        self.sim.faults(A, blank_reply_id=True)
        for name, hdr in [("list", tcp_request(A, 1, [1]).header),
                          ("ping", tnp.Header.decode(ping(A)[0]))]:
            with self.subTest(name):
                self.assertEqual(hdr.device_id, b"\0" * 16)
        self.assertTrue(tnp.verify_ping(ping(A)[0]))   # still signed

    def test_raw_listing(self):
        self.sim.faults(A, list_raw='[{"play_id":4294967297},{}]')
        r = tcp_request(A, 1, [1])
        self.assertEqual((r.code, r.header.p[1]), (0, 1000))
        self.assertEqual(r.payload(), b'[{"play_id":4294967297},{}]')
        self.sim.faults(A, compress="DVR_LIST")
        self.assertEqual(tcp_request(A, 1, [1]).payload(), b'[{"play_id":4294967297},{}]')
        self.sim.faults(A, list_raw=None, compress=None)
        self.assertEqual(len(self.listing()[1]), 2)

    def test_compressed_and_corrupt_payloads(self):
        plain = tcp_request(A, 1, [1]).payload()
        self.sim.faults(A, compress="DVR_LIST")
        r = tcp_request(A, 1, [1])
        self.assertEqual(r.header.flags[3] & 2, 2)
        self.assertNotEqual(r.header.p[4], r.header.p[3])
        self.assertEqual(r.payload(), plain)
        self.sim.faults(A, compress=None, corrupt_zlib=["DVR_LIST"])
        r = tcp_request(A, 1, [1])
        self.assertEqual(r.header.flags[3] & 2, 2)
        self.assertIsNone(r.payload())              # does not inflate

    def test_download_switches(self):
        size = os.path.getsize(os.path.join(Fixture.drive, "ShowA", "audio1"))
        ask = lambda off: tcp_request(A, 18, payload={  # noqa: E731
            "length": 4194304, "offset": off, "path": "ShowA/audio1"}, timeout=1.0)
        self.sim.faults(A, short_chunks=1000)
        self.assertEqual(len(ask(0).payload()), 1000)
        self.sim.faults(A, short_chunks=None, wrong_size=True)
        self.assertEqual(len(ask(0).payload()), size)
        end = ask(size)
        self.assertEqual((end.payload(), end.header.p[1]), (b"", size + 1))

    def test_download_hold_until_release(self):
        self.sim.faults(A, hold_download=True)
        with self.assertRaises(TransportError):
            tcp_request(A, 18, payload={"length": 10, "offset": 0, "path": "ShowA/video1"},
                        timeout=0.4)
        done = []
        import threading
        t = threading.Thread(target=lambda: done.append(tcp_request(
            A, 18, payload={"length": 10, "offset": 0, "path": "ShowA/video1"}, timeout=5)))
        t.start()
        time.sleep(0.3)
        self.assertEqual(done, [])
        self.sim.control(cmd="release", device=A)
        t.join(5)
        self.assertEqual(len(done[0].payload()), 10)

    def test_switches_apply_to_udp_play_pos(self):
        msg = tnp.Header(api=4, device_id=sc.REQUESTER, p=[self.pid(), 3]).encode()
        self.sim.faults(A, silent="PLAY_POS")
        self.assertIsNone(udp_exchange(A, 31065, msg, 0.3))
        self.sim.faults(A, silent=None, bad_magic="PLAY_POS")
        self.assertEqual(udp_exchange(A, 31065, msg)[0][:4], b"XXrp")


class DiscoveryAndKeysTest(SimTestCase):
    def discover(self, msg_type=3):
        msg = tnp.DiscoveryMsg(type=msg_type, byte7=1, device_id=sc.REQUESTER, ip=b"127.0.0.1",
                               name=b"Ombrel").encode()
        return udp_exchange(A, 31064, msg, 0.5)

    def test_discover_is_answered_to_the_sender(self):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.bind(("127.0.9.19", 0))
            s.settimeout(1)
            s.sendto(tnp.DiscoveryMsg(type=3, device_id=sc.REQUESTER).encode(), (A, 31064))
            data, sender = s.recvfrom(200)
        self.assertEqual(sender, (A, 31064))
        self.assertEqual(len(data), 92)
        m = tnp.DiscoveryMsg.decode(data)
        got = {"type": m.type, "flags": m.flags, "id": tnp.field_text(m.device_id),
               "ip": tnp.field_text(m.ip), "name": tnp.field_text(m.name),
               "model": tnp.field_text(m.model), "tuners": m.num_tuners,
               "subscription": m.subscription, "words": list(m.words)}
        self.assertEqual(got, {"type": 2, "flags": 3, "id": DEVICE_ID, "ip": A, "name": "Den",
                               "model": "SIMTUNER-2", "tuners": 2, "subscription": 1,
                               "words": [1700000000, 0, 0, 7]})

    def test_only_discover_is_answered(self):
        self.assertIsNone(self.discover(msg_type=2))
        self.assertIsNone(udp_exchange(A, 31064, b"TNov" + bytes(20), 0.3))

    def test_device_changes_show_in_answers(self):
        self.sim.control(cmd="update", device=A, set={"name": "Attic", "tuners": 4,
                                                      "share_tuner": False})
        self.sim.faults(A, other_device_id="0f0e0d0c0b0a")
        m = tnp.DiscoveryMsg.decode(self.discover()[0])
        self.assertEqual((tnp.field_text(m.name), m.num_tuners, m.flags,
                          tnp.field_text(m.device_id)), ("Attic", 4, 1, "0f0e0d0c0b0a"))
        self.sim.faults(A, offline=True)
        self.assertIsNone(self.discover())

    def key(self, seq, key, timeout=0.5):
        return udp_exchange(A, 31063, tnp.encode_key_request(seq, key), timeout)

    def test_key_replies(self):
        for key, status in [("up", 0), ("#7", 0), ("rew down", 0), ("POWER", 0), ("power", 1),
                            ("launch", 1), ("", 1)]:
            with self.subTest(key=key):
                data, sender = self.key(33, key)
                self.assertEqual(sender, (A, 31063))
                self.assertEqual(data[:8], b"Okey" + bytes([1, 1, status, 33]))

    def test_key_switches(self):
        self.sim.faults(A, key_silent=True)
        self.assertIsNone(self.key(1, "up", 0.3))
        self.sim.faults(A, key_silent=None, key_delay_ms=400)
        self.assertIsNone(self.key(2, "up", 0.2))
        self.sim.faults(A, key_delay_ms=None, key_status=3)
        self.assertEqual(self.key(3, "up")[0][6], 3)
        self.sim.faults(A, key_status=None, key_junk=True)
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.settimeout(1)
            s.sendto(tnp.encode_key_request(4, "ok"), (A, 31063))
            got = [s.recv(100) for _ in range(5)]
        self.assertEqual(got[-1], b"Okey" + bytes([1, 1, 0, 4]))
        junk_kinds = [len(d) < 8 or d[:4] != b"Okey" or d[5] != 1 or d[7] != 4 for d in got[:-1]]
        self.assertEqual(junk_kinds, [True] * 4)


class HttpTest(SimTestCase):
    def base(self, name):
        return "/play/%d/" % self.entry(name)["play_id"]

    def test_master_playlist_form(self):
        resp, body = self.http_get(self.base("Show A") + "master.m3u8")
        self.assertEqual(resp.status, 200)
        lines = body.decode().split("\n")
        media = [l for l in lines if l.startswith("#EXT-X-MEDIA:")]
        self.assertEqual(len(media), 2)
        self.assertTrue(all('TYPE=AUDIO' in l and 'GROUP-ID="aud"' in l for l in media))
        self.assertIn('URI="audio2.m3u8"', media[1])
        inf = lines.index(next(l for l in lines if l.startswith("#EXT-X-STREAM-INF")))
        self.assertEqual(lines[inf + 1], "")              # blank line before the URI
        self.assertEqual(lines[inf + 2], "video.m3u8")
        self.assertIn("audio1.m3u8", lines)               # a variant repeating a rendition
        self.assertIn("http://%s:%d%svideo.m3u8" % (A, self.sim.http_port(), self.base("Show A")),
                      lines)
        self.assertNotIn("\r", body.decode())
        self.sim.faults(A, master_crlf=True)
        self.assertIn(b"\r\n#EXT-X-STREAM-INF", self.http_get(self.base("Show A") +
                                                              "master.m3u8")[1])

    def test_media_playlists_follow_the_flow_rows(self):
        for name, stream, media in [("ShowA", "video", "video1"), ("ShowA", "audio2", "audio2"),
                                    ("ShowB", "video", "video1")]:
            with self.subTest(name=name, stream=stream):
                summary = next(s for s in Fixture.summaries[name]["streams"] if s["file"] == media)
                _, body = self.http_get(self.base(name.replace("Show", "Show ")) + stream +
                                        ".m3u8")
                text = body.decode()
                offsets = [int(l.split("@")[1]) for l in text.split("\n")
                           if l.startswith("#EXT-X-BYTERANGE:")]
                self.assertEqual(offsets, summary["ranges"])
                lengths = [int(l.split(":")[1].split("@")[0]) for l in text.split("\n")
                           if l.startswith("#EXT-X-BYTERANGE:")]
                self.assertEqual(offsets[-1] + lengths[-1], summary["size"])
                self.assertEqual("#EXT-X-MAP" in text, summary["init_bytes"] > 0)

    def test_init_segment_is_the_init_blob(self):
        _, text = self.http_get(self.base("Show B") + "video.m3u8")
        init = text.decode().split('#EXT-X-MAP:URI="')[1].split('"')[0]
        _, body = self.http_get(self.base("Show B") + init)
        with open(os.path.join(Fixture.drive, "ShowB", "video1"), "rb") as f:
            head = f.read(len(body))
        self.assertEqual(len(body), Fixture.summaries["ShowB"]["streams"][0]["init_bytes"])
        self.assertEqual(body, head)

    def test_byte_ranges_exactly(self):
        path = os.path.join(Fixture.drive, "ShowA", "video1")
        with open(path, "rb") as f:
            data = f.read()
        size = len(data)
        cases = [("bytes=100-299", 206, data[100:300], "bytes 100-299/%d" % size),
                 ("bytes=%d-" % (size - 1000), 206, data[-1000:],
                  "bytes %d-%d/%d" % (size - 1000, size - 1, size)),
                 ("bytes=-500", 206, data[-500:], "bytes %d-%d/%d" % (size - 500, size - 1, size)),
                 ("bytes=0-%d" % (size + 99), 206, data, "bytes 0-%d/%d" % (size - 1, size)),
                 (None, 200, data, None),
                 ("bytes=%d-" % size, 416, b"", "bytes */%d" % size)]
        for rng, status, want, content_range in cases:
            with self.subTest(range=rng):
                resp, body = self.http_get(self.base("Show A") + "video1",
                                           {"Range": rng} if rng else {})
                self.assertEqual(resp.status, status)
                self.assertEqual(body, want)
                self.assertEqual(resp.getheader("Content-Range"), content_range)
                if status != 416:
                    self.assertEqual(int(resp.getheader("Content-Length")), len(want))

    def test_unknown_paths(self):
        for path in ["/", "/play/999/master.m3u8", self.base("Show A") + "tn_metadata.db",
                     self.base("Show B") + "poster.png", self.base("Show A") + "audio9.m3u8",
                     "/play/1/../../etc/passwd"]:
            with self.subTest(path=path):
                self.assertEqual(self.http_get(path)[0].status, 404)

    def test_http_switches(self):
        master = self.base("Show A") + "master.m3u8"
        video = self.base("Show A") + "video1"
        self.sim.faults(A, http_error={"master": 503})
        self.assertEqual(self.http_get(master)[0].status, 503)
        self.assertEqual(self.http_get(video)[0].status, 200)
        self.sim.faults(A, http_error={"any": 500})
        self.assertEqual(self.http_get(video)[0].status, 500)
        self.sim.faults(A, http_error=None, master_is_media=True)
        body = self.http_get(master)[1].decode()
        self.assertIn("#EXTINF:", body)
        self.assertNotIn("#EXT-X-STREAM-INF", body)
        self.sim.faults(A, master_is_media=None, http_stall_ms={"media_playlist": 500})
        t0 = time.monotonic()
        self.http_get(self.base("Show A") + "video.m3u8")
        self.assertGreaterEqual(time.monotonic() - t0, 0.5)
        # A stream the device stops serving early: the segments starting before 3 s, then the end.
        self.sim.faults(A, http_stall_ms=None, stream_end_s=3)
        text = self.http_get(self.base("Show A") + "video.m3u8")[1].decode()
        durations = [float(l.split(":")[1].rstrip(",")) for l in text.split("\n")
                     if l.startswith("#EXTINF:")]
        self.assertEqual(len(durations), 2)                  # starting at 0 and 2.002 s
        self.assertEqual(text.count("#EXT-X-BYTERANGE:"), 2)
        self.assertTrue(text.rstrip().endswith("#EXT-X-ENDLIST"))


class RequestLogTest(SimTestCase):
    def test_requests_are_logged_with_their_raw_fields(self):
        mark = self.sim.control(cmd="log", since=0)["next"]
        tcp_request(A, 1, [1])
        ping(A)
        self.http_get("/play/1/video1", {"Range": "bytes=0-9", "X-Probe": "yes"})
        udp_exchange(A, 31063, tnp.encode_key_request(9, "ok"))
        entries = self.sim.control(cmd="log", since=mark)["entries"]
        by_kind = {}
        for e in entries:
            by_kind.setdefault(e["kind"], []).append(e)
        lst = by_kind["tnp-tcp"][0]
        self.assertEqual((lst["device"], lst["api_name"]), (A, "DVR_LIST"))
        self.assertEqual(lst["header"]["device_id"], "9b1d4c7e2a58")
        self.assertEqual(lst["header"]["device_id_hex"], sc.REQUESTER.hex())
        self.assertEqual(lst["header"]["p"], [1, 0, 0, 0, 0, 0, 0, 0, 0])
        self.assertEqual(lst["header"]["flags"], [0, 0, 16, 0])
        self.assertEqual(len(lst["raw_hex"]), 128)
        self.assertIs(by_kind["tnp-udp"][0]["signature_ok"], True)
        self.assertEqual(by_kind["tnp-reply"][0]["p1"], 1000)
        headers = dict(by_kind["http"][0]["headers"])
        self.assertEqual((headers["Range"], headers["X-Probe"]), ("bytes=0-9", "yes"))
        self.assertEqual(by_kind["key"][0]["key"], "ok")
        with open(self.sim.log_path) as f:
            lines = [json.loads(l) for l in f]
        self.assertEqual([l["n"] for l in lines[-len(entries):]], [e["n"] for e in entries])


class LifecycleTest(unittest.TestCase):
    def start(self, address, *args):
        cmd = [sc.PYTHON, sc.SIM, "--address", address, "--control-port", "0"] + list(args)
        proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: (proc.poll() is None and proc.kill(), proc.wait(),
                                 proc.stdout.close(), proc.stderr.close(), proc.stdin.close()))
        ready = json.loads(proc.stdout.readline())
        self.assertEqual(ready["event"], "ready")
        return proc

    def stopped_reason(self, proc, timeout=5):
        proc.wait(timeout)
        return json.loads(proc.stdout.readline())["reason"]

    def test_stops_when_the_parent_goes(self):
        parent = subprocess.Popen(["sleep", "30"])
        proc = self.start("127.0.9.10", "--parent-pid", str(parent.pid))
        parent.kill()
        parent.wait()
        self.assertIn("parent", self.stopped_reason(proc))

    def test_stops_after_its_run_time(self):
        proc = self.start("127.0.9.11", "--max-runtime", "0.5")
        self.assertIn("ran for", self.stopped_reason(proc))

    def test_stops_when_stdin_closes(self):
        proc = self.start("127.0.9.12", "--exit-on-stdin-eof")
        proc.stdin.close()
        proc.wait(5)
        self.assertEqual(proc.returncode, 0)

    def test_binds_only_its_own_address(self):
        self.start("127.0.9.13", "--max-runtime", "20")
        with self.assertRaises(OSError):
            socket.create_connection(("127.0.9.14", 31065), timeout=1).close()

    def test_leaves_the_wildcard_discovery_port_to_clients(self):
        # In a namespace of its own: binding the wildcard port here could disturb other tests.
        script = (
            "import socket, subprocess, sys, json\n"
            "p = subprocess.Popen([sys.argv[1], sys.argv[2], '--address', '127.0.9.16',"
            " '--max-runtime', '10'], stdout=subprocess.PIPE, text=True)\n"
            "json.loads(p.stdout.readline())\n"
            "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
            "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
            "s.bind(('0.0.0.0', 31064))\n"
            "s.sendto(b'TNov' + bytes([0, 3, 0, 1]) + bytes(84), ('127.0.9.16', 31064))\n"
            "s.settimeout(2)\n"
            "data, sender = s.recvfrom(200)\n"
            "p.terminate(); p.wait()\n"
            "print(sender[0], len(data))\n")
        if not shutil.which("unshare") or not shutil.which("ip"):
            self.skipTest("needs unshare and ip")
        out = subprocess.run(["unshare", "-n", "sh", "-c", 'ip link set lo up && exec "$@"', "sh",
                              sc.PYTHON, "-c", script, sc.PYTHON, sc.SIM],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=30)
        if out.returncode != 0 and "unshare" in out.stderr:
            self.skipTest("no nested network namespace here: " + out.stderr.strip())
        self.assertEqual(out.stdout.split(), ["127.0.9.16", "92"], out.stderr)

    def test_refuses_an_address_in_use(self):
        self.start("127.0.9.15", "--max-runtime", "20")
        out = subprocess.run([sc.PYTHON, sc.SIM, "--address", "127.0.9.15", "--max-runtime", "5"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=10)
        self.assertEqual(out.returncode, 3)
        self.assertIn("cannot bind", out.stderr)


if __name__ == "__main__":
    unittest.main()
