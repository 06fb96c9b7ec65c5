#!/usr/bin/env python3
"""A stand-in for a device's discovery responder, for tests on a private network.

Listens on UDP port 31064. Every datagram received is appended to the log file as one JSON line
({"from", "port", "hex"}). A DISCOVER (92 bytes or more, magic "TNov", type 3) is answered, to
the address and port it came from, with every answer listed in the scenario file (a JSON list,
read afresh for each DISCOVER). An answer is an object with any of "type", "flags", "id", "ip",
"name", "model", "tuners", "subscription" (ip defaults to this host's --self address), or "raw"
with the hex of a datagram to send as it is. "delay" (seconds) waits before the answer goes out;
"flood" (a count) sends that many answers of distinct ids ("id" then a serial number), "gap"
seconds apart. The datagram "probe" is answered with "pong".
"""
import argparse
import json
import socket
import struct
import sys
import time

PORT = 31064


def field(text):
    data = text.encode("latin-1")[:16]
    return data + b"\0" * (16 - len(data))


def answer_bytes(desc, own_ip):
    if "raw" in desc:
        return bytes.fromhex(desc["raw"])
    return (b"TNov"
            + bytes([0, desc.get("type", 2), desc.get("flags", 0), 1])
            + field(desc.get("id", ""))
            + field(desc.get("ip", own_ip))
            + field(desc.get("name", ""))
            + field(desc.get("model", ""))
            + bytes([desc.get("tuners", 0), desc.get("subscription", 0), 0, 0])
            + struct.pack(">4I", 0, 0, 0, 0))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--self", required=True)
    parser.add_argument("--scenario", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()

    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("0.0.0.0", PORT))
    print("ready", flush=True)

    while True:
        data, (addr, port) = sock.recvfrom(2048)
        if data == b"probe":
            sock.sendto(b"pong", (addr, port))
            continue
        with open(args.log, "a") as log:
            log.write(json.dumps({"from": addr, "port": port, "hex": data.hex()}) + "\n")
        if len(data) >= 92 and data[:4] == b"TNov" and data[5] == 3:
            try:
                with open(args.scenario) as f:
                    scenario = json.load(f)
            except (OSError, ValueError):
                scenario = []
            for desc in scenario:
                time.sleep(desc.get("delay", 0))
                if "flood" in desc:
                    for n in range(desc["flood"]):
                        one = dict(desc, id="%s%08d" % (desc.get("id", ""), n))
                        sock.sendto(answer_bytes(one, args.self), (addr, port))
                        time.sleep(desc.get("gap", 0))
                else:
                    sock.sendto(answer_bytes(desc, args.self), (addr, port))


if __name__ == "__main__":
    sys.exit(main())
