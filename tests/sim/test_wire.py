"""The simulator's wire codecs against the byte layouts a client expects."""

import os
import sys
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import simclient  # noqa: E402,F401  (puts sim/ on the path)
import tnp  # noqa: E402

REQ_FIELD = b"9b1d4c7e2a58\0\0\0\0"


def hx(text):
    return bytes.fromhex("".join(text.split()))


class HeaderTest(unittest.TestCase):
    def test_encodings(self):
        cases = [
            ("list request", tnp.Header(api=1, device_id=REQ_FIELD, p=[1]),
             b"TNrp" + hx("00001000") + REQ_FIELD + hx("0001 0001 00000001") + bytes(32)),
            ("start request", tnp.Header(api=2, device_id=REQ_FIELD, seq=42,
                                         p=[7, 120, 1700000000]),
             b"TNrp" + hx("00001000") + REQ_FIELD + hx("002a 0002 00000007 00000078 6553f100")
             + bytes(24)),
            ("short id field is NUL-filled",
             tnp.Header(api=0, device_id=b"abc"), b"TNrp" + hx("00001000") + b"abc" + bytes(13)
             + hx("0001 0000") + bytes(36)),
            ("long id field is cut at 16",
             tnp.Header(api=0, device_id=b"0123456789abcdefXXXX"),
             b"TNrp" + hx("00001000") + b"0123456789abcdef" + hx("0001 0000") + bytes(36)),
        ]
        for name, header, want in cases:
            with self.subTest(name):
                self.assertEqual(header.encode().hex(), want.hex())
                self.assertEqual(len(header.encode()), 64)

    def test_decode_checks_length_and_magic_only(self):
        good = tnp.Header(api=77, seq=9, p=list(range(9)), flags=(1, 2, 3, 4)).encode()
        self.assertIsNone(tnp.Header.decode(good[:63]))
        self.assertIsNone(tnp.Header.decode(good + b"\0"))
        self.assertIsNone(tnp.Header.decode(b"TNrq" + good[4:]))
        back = tnp.Header.decode(good)
        self.assertEqual((back.api, back.seq, back.p, back.flags), (77, 9, list(range(9)),
                                                                   [1, 2, 3, 4]))
        self.assertEqual(back.device_id, bytes(16))

    def test_payload_framing(self):
        self.assertEqual(tnp.frame_payload(b""), (0, 0, b""))
        self.assertEqual(tnp.frame_payload(b'{"a":1}'), (8, 8, b'{"a":1}\0'))
        p3, p4, wire = tnp.frame_payload(b'{"a":1}', compress=True)
        self.assertEqual(p3, 8)
        self.assertEqual(p4, len(wire))
        self.assertEqual(wire[0], 0x78)      # a zlib stream with its two-byte header
        self.assertEqual(zlib.decompress(wire), b'{"a":1}\0')

    def test_result_codes(self):
        for name, code in [("SUCCESS", 0), ("BUSY", 2), ("NOT_FOUND", 5), ("NOT_SHARED", 11),
                           ("BAD_INSTANCE", 17), ("NO_TUNER_AVAILABLE", 18),
                           ("RECORD_ACTIVE", 24)]:
            with self.subTest(name):
                self.assertEqual(tnp.result_code(name), code)
                self.assertEqual(tnp.result_code(name.lower()), code)


class PingSignatureTest(unittest.TestCase):
    def test_fnv1a32_vectors(self):
        for data, want in [(b"", 0x811C9DC5), (b"a", 0xE40C292C), (b"foobar", 0xBF9CF968)]:
            with self.subTest(data=data):
                self.assertEqual(tnp.fnv1a32(data), want)

    def test_signed_ping_verifies_and_hash_bytes_matter(self):
        header = tnp.Header(api=0, device_id=REQ_FIELD, p=[0x11223344, 0x55667788, 0x99AABBCC])
        signed = tnp.sign_ping(header.encode())
        self.assertTrue(tnp.verify_ping(signed))
        self.assertEqual(tnp.carried_hash(signed), tnp.ping_hash(header.encode()))
        for index in range(64):
            with self.subTest(byte=index):
                changed = bytearray(signed)
                changed[index] ^= 0x5A
                hash_byte = index in (53, 54, 57, 58)
                random_byte = 48 <= index < 64 and not hash_byte
                self.assertEqual(tnp.verify_ping(bytes(changed)), random_byte)

    def test_two_signings_differ_only_in_random_bytes(self):
        raw = tnp.Header(api=0, p=[1, 2, 3]).encode()
        a, b = tnp.sign_ping(raw), tnp.sign_ping(raw)
        self.assertEqual(a[:48], b[:48])
        self.assertEqual(tnp.carried_hash(a), tnp.carried_hash(b))
        self.assertNotEqual(a[48:], b[48:])

    def test_other_pattern_does_not_verify(self):
        signed = tnp.sign_ping(tnp.Header(api=0).encode())
        self.assertFalse(tnp.verify_ping(signed, pattern=bytes(16)))
        self.assertFalse(tnp.verify_ping(signed[:63]))


class DiscoveryTest(unittest.TestCase):
    def test_discover_layout(self):
        msg = tnp.DiscoveryMsg(type=3, flags=0, byte7=1, device_id=REQ_FIELD,
                               ip=b"192.168.1.50", name=b"Ombrel")
        want = (b"TNov" + hx("00030001") + REQ_FIELD + b"192.168.1.50".ljust(16, b"\0") +
                b"Ombrel".ljust(16, b"\0") + bytes(36))
        self.assertEqual(msg.encode().hex(), want.hex())

    def test_answer_round_trip(self):
        answer = tnp.DiscoveryMsg(type=2, flags=3, byte7=1, device_id=b"001122334455",
                                  ip=b"192.168.11.126", name=b"Living Room", model=b"SIMTUNE",
                                  num_tuners=4, subscription=1, words=(1700000000, 0, 0, 0))
        wire = answer.encode()
        self.assertEqual(len(wire), 92)
        self.assertEqual(wire[72:76], bytes([4, 1, 0, 0]))
        self.assertEqual(wire[76:80], hx("6553f100"))
        back = tnp.DiscoveryMsg.decode(wire + b"trailing")
        self.assertEqual(back.encode(), wire)
        self.assertEqual((back.flags, back.num_tuners, back.subscription), (3, 4, 1))
        self.assertEqual(tnp.field_text(back.name), "Living Room")
        self.assertIsNone(tnp.DiscoveryMsg.decode(wire[:91]))
        self.assertIsNone(tnp.DiscoveryMsg.decode(b"TNox" + wire[4:]))

    def test_field_text(self):
        for field, want in [(b"abcdefghijklmnop", "abcdefghijklmnop"), (b"\0abc", ""),
                            (b"\xe9t\xe9\0zz", "\u00e9t\u00e9")]:
            with self.subTest(field=field):
                self.assertEqual(tnp.field_text(field), want)


class KeyDatagramTest(unittest.TestCase):
    def test_request_layout(self):
        req = tnp.encode_key_request(7, "rew down")
        self.assertEqual(len(req), 328)
        self.assertEqual(req[:16], b"Okey" + bytes([1, 0, 0, 7]) + b"rew down")
        self.assertEqual(req[16:], bytes(312))
        self.assertEqual(tnp.decode_key_request(req), (7, "rew down"))

    def test_decode_refuses_what_is_not_a_request(self):
        for name, data in [("short", b"Okey\1\0\0"), ("magic", b"Okez\1\0\0\1up"),
                           ("reply", b"Okey\1\1\0\1")]:
            with self.subTest(name):
                self.assertIsNone(tnp.decode_key_request(data))

    def test_reply_layout(self):
        self.assertEqual(tnp.encode_key_reply(200, 3), b"Okey" + bytes([1, 1, 3, 200]))


if __name__ == "__main__":
    unittest.main()
