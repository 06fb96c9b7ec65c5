"""tools/make_library.py and tools/make_demo.py.

Addresses: 127.0.9.50 to 127.0.9.59."""

import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import simclient as sc  # noqa: E402


def run_tool(name, *args):
    out = subprocess.run([sc.PYTHON, os.path.join(sc.TOOLS, name)] + list(args),
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=300)
    if out.returncode != 0:
        raise AssertionError("%s failed: %s" % (name, out.stderr))
    return out.stdout


def info_of(folder):
    db = sqlite3.connect(os.path.join(folder, "tn_metadata.db"))
    try:
        row = db.execute("SELECT Json FROM info WHERE ID=1").fetchone()
        return json.loads(row[0])
    finally:
        db.close()


def snapshot(root):
    return {name: info_of(os.path.join(root, name)) for name in sorted(os.listdir(root))}


class LibraryMakerTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="mklib-")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def test_same_seed_same_library(self):
        a, b, c = (os.path.join(self.tmp, x) for x in "abc")
        run_tool("make_library.py", a, "--count", "60", "--media", "none", "--seed", "5")
        run_tool("make_library.py", b, "--count", "60", "--media", "none", "--seed", "5")
        run_tool("make_library.py", c, "--count", "60", "--media", "none", "--seed", "6")
        self.assertEqual(len(os.listdir(a)), 60)
        self.assertEqual(snapshot(a), snapshot(b))
        self.assertNotEqual(snapshot(a), snapshot(c))

    def test_folders_are_varied_recordings(self):
        out = os.path.join(self.tmp, "lib")
        run_tool("make_library.py", out, "--count", "80", "--series", "5", "--atsc3-share",
                 "0.5", "--posters")
        infos = snapshot(out)
        programs = [i["program"] for i in infos.values()]
        self.assertGreaterEqual(len({p["name"] for p in programs if p["series_id"]}), 3)
        self.assertTrue(any(p["series_id"] == 0 for p in programs))
        versions = {int(i["channel"]["id"], 16) >> 60 for i in infos.values()}
        self.assertEqual(versions, {1, 3})
        for name in list(infos)[:10]:
            folder = os.path.join(out, name)
            with self.subTest(name):
                self.assertTrue(os.path.isfile(os.path.join(folder, "video1")))
                self.assertTrue(os.path.isfile(os.path.join(folder, "audio1")))
                self.assertGreater(os.stat(os.path.join(folder, "video1")).st_nlink, 1)
        self.assertTrue(any(os.path.isfile(os.path.join(out, n, "poster.png")) for n in infos))


class DemoMakerTest(unittest.TestCase):
    def test_demo_folder_and_its_simulator(self):
        out = tempfile.mkdtemp(prefix="mkdemo-")
        self.addCleanup(shutil.rmtree, out, True)
        run_tool("make_demo.py", "--out", out, "--length", "2.002")
        library, drive = os.path.join(out, "library"), os.path.join(out, "drive")
        self.assertGreaterEqual(len(os.listdir(library)), 3)
        self.assertGreaterEqual(len(os.listdir(drive)), 3)
        with open(os.path.join(out, "sim.json")) as f:
            config = json.load(f)
        self.assertEqual(config["devices"][0]["address"], "127.0.0.2")
        self.assertEqual(config["devices"][0]["drive"], "drive")

        stamp = os.stat(os.path.join(out, "sim.json")).st_mtime_ns
        self.assertEqual(run_tool("make_demo.py", "--out", out), "")     # made once
        self.assertEqual(os.stat(os.path.join(out, "sim.json")).st_mtime_ns, stamp)

        # The same configuration, moved to this suite's address, serves the drive.
        config["devices"][0]["address"] = "127.0.9.50"
        config["devices"][0]["drive"] = drive
        config["devices"][0]["http_port"] = 0
        sim = sc.SimProcess(config)
        self.addCleanup(sim.stop)
        reply = sc.tcp_request("127.0.9.50", 1, [1])
        names = sorted(e["drive_path"].rsplit("/", 1)[1] for e in reply.json()["recordings"])
        self.assertEqual(names, sorted(os.listdir(drive)))


if __name__ == "__main__":
    unittest.main()
