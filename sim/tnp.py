"""Wire formats a tuner speaks: the 64-byte TNP header, the 92-byte discovery datagram and the
key-service datagrams. Pure functions over bytes; no sockets here."""

import struct
import zlib

TNP_MAGIC = b"TNrp"
HEADER_SIZE = 64
DISCOVERY_MAGIC = b"TNov"
DISCOVERY_SIZE = 92
KEY_MAGIC = b"Okey"

API_NAMES = {0: "PING", 1: "DVR_LIST", 2: "DVR_START", 3: "DVR_STOP", 4: "PLAY_POS",
             5: "DVR_DELETE", 18: "FILE_DOWNLOAD"}
API_CODES = {name: code for code, name in API_NAMES.items()}

RESULT_CODES = {"SUCCESS": 0, "FAIL": 1, "BUSY": 2, "BAD_API": 3, "NOT_READY": 4,
                "NOT_FOUND": 5, "NO_DATA": 6, "DATABASE_ERROR": 9, "NOT_SHARED": 11,
                "NETWORK_FAIL": 12, "BAD_PROTOCOL": 13, "PACKET_ERROR": 14, "BAD_RESPONSE": 15,
                "BAD_INSTANCE": 17, "NO_TUNER_AVAILABLE": 18, "FILE_TOO_LARGE": 22,
                "FILE_CANCELLED": 23, "RECORD_ACTIVE": 24}

FLAG_COMPRESSED = 0x02          # bit 1 of flag byte 3

# The ping signing pattern: 16 fixed bytes written over bytes 48..63 before hashing. Both ends
# must hold the same value (the client ships this one as its default); a device configuration
# may replace it.
DEFAULT_SIGN_PATTERN = bytes.fromhex("14f92dd63b2432e960107d5117f2dfac")

DISCOVER_TYPE = 3
ANSWER_TYPE = 2
SHARE_LIBRARY = 0x01
SHARE_TUNER = 0x02


def result_code(value):
    """A result code from a number or a name such as "BUSY"."""
    if isinstance(value, str):
        if value.isdigit():
            return int(value)
        return RESULT_CODES[value.upper()]
    return int(value) & 0xFFFFFFFF


def api_code(value):
    if isinstance(value, str):
        return int(value) if value.isdigit() else API_CODES[value.upper()]
    return int(value)


class Header:
    """One decoded TNP header."""

    __slots__ = ("magic", "flags", "device_id", "seq", "api", "p")

    def __init__(self, api=0, device_id=b"", seq=1, p=None, flags=(0, 0, 16, 0), magic=TNP_MAGIC):
        self.magic = magic
        self.flags = list(flags)
        self.device_id = device_id
        self.seq = seq
        self.api = api
        self.p = list(p) if p is not None else [0] * 9
        while len(self.p) < 9:
            self.p.append(0)

    def encode(self):
        field = (self.device_id[:16]).ljust(16, b"\0")
        words = [w & 0xFFFFFFFF for w in self.p[:9]]
        return (self.magic[:4].ljust(4, b"\0") + bytes(self.flags[:4]) + field +
                struct.pack(">HH9I", self.seq & 0xFFFF, self.api & 0xFFFF, *words))

    @classmethod
    def decode(cls, data):
        """The header of exactly 64 bytes with the right magic, else None."""
        if len(data) != HEADER_SIZE or data[:4] != TNP_MAGIC:
            return None
        seq, api, *p = struct.unpack(">HH9I", data[24:64])
        return cls(api=api, device_id=bytes(data[8:24]), seq=seq, p=p, flags=tuple(data[4:8]))

    def as_log(self):
        return {"magic": self.magic.decode("latin-1"), "flags": list(self.flags),
                "device_id": field_text(self.device_id), "device_id_hex": self.device_id.hex(),
                "seq": self.seq, "api": self.api, "api_name": API_NAMES.get(self.api),
                "p": list(self.p)}


def field_text(field):
    """The bytes before the first NUL, as Latin-1 text."""
    return bytes(field).split(b"\0", 1)[0].decode("latin-1")


def id_field(device_id):
    """A device id text as its 16-byte field (NUL-filled)."""
    return device_id.encode("latin-1")[:16].ljust(16, b"\0")


def fnv1a32(data):
    h = 0x811C9DC5
    for b in data:
        h ^= b
        h = (h * 0x01000193) & 0xFFFFFFFF
    return h


def ping_hash(packet, pattern=DEFAULT_SIGN_PATTERN):
    copy = bytearray(packet[:HEADER_SIZE])
    copy[48:64] = pattern
    return fnv1a32(copy)


def sign_ping(packet, pattern=DEFAULT_SIGN_PATTERN, random_bytes=None):
    """Signs a 64-byte encoded header: hash over the header with the pattern in bytes 48..63,
    then random bytes there with the hash in bytes 53, 54, 57 and 58."""
    if len(packet) != HEADER_SIZE:
        return bytes(packet)
    import os
    h = ping_hash(packet, pattern)
    out = bytearray(packet)
    out[48:64] = random_bytes if random_bytes is not None else os.urandom(16)
    out[53] = (h >> 24) & 0xFF
    out[54] = (h >> 16) & 0xFF
    out[57] = (h >> 8) & 0xFF
    out[58] = h & 0xFF
    return bytes(out)


def carried_hash(packet):
    return (packet[53] << 24) | (packet[54] << 16) | (packet[57] << 8) | packet[58]


def verify_ping(packet, pattern=DEFAULT_SIGN_PATTERN):
    return len(packet) == HEADER_SIZE and carried_hash(packet) == ping_hash(packet, pattern)


def frame_payload(body, compress=False):
    """(p3, p4, wire bytes) of a reply payload: the body and its NUL, zlib-compressed on
    request. An empty body is no payload at all."""
    if not body:
        return 0, 0, b""
    logical = body + b"\0"
    wire = zlib.compress(logical) if compress else logical
    return len(logical), len(wire), wire


# --- discovery -------------------------------------------------------------------------------

class DiscoveryMsg:
    __slots__ = ("byte4", "type", "flags", "byte7", "device_id", "ip", "name", "model",
                 "num_tuners", "subscription", "reserved", "words")

    def __init__(self, **kw):
        self.byte4 = kw.get("byte4", 0)
        self.type = kw.get("type", ANSWER_TYPE)
        self.flags = kw.get("flags", 0)
        self.byte7 = kw.get("byte7", 1)
        self.device_id = kw.get("device_id", b"")
        self.ip = kw.get("ip", b"")
        self.name = kw.get("name", b"")
        self.model = kw.get("model", b"")
        self.num_tuners = kw.get("num_tuners", 0)
        self.subscription = kw.get("subscription", 0)
        self.reserved = kw.get("reserved", (0, 0))
        self.words = list(kw.get("words", (0, 0, 0, 0)))

    def encode(self):
        def text(v):
            return bytes(v)[:16].ljust(16, b"\0")
        return (DISCOVERY_MAGIC + bytes([self.byte4 & 0xFF, self.type & 0xFF, self.flags & 0xFF,
                                         self.byte7 & 0xFF]) +
                text(self.device_id) + text(self.ip) + text(self.name) + text(self.model) +
                bytes([self.num_tuners & 0xFF, self.subscription & 0xFF,
                       self.reserved[0] & 0xFF, self.reserved[1] & 0xFF]) +
                struct.pack(">4I", *[w & 0xFFFFFFFF for w in self.words[:4]]))

    @classmethod
    def decode(cls, data):
        if len(data) < DISCOVERY_SIZE or data[:4] != DISCOVERY_MAGIC:
            return None
        return cls(byte4=data[4], type=data[5], flags=data[6], byte7=data[7],
                   device_id=bytes(data[8:24]), ip=bytes(data[24:40]), name=bytes(data[40:56]),
                   model=bytes(data[56:72]), num_tuners=data[72], subscription=data[73],
                   reserved=(data[74], data[75]), words=struct.unpack(">4I", data[76:92]))

    def as_log(self):
        return {"byte4": self.byte4, "type": self.type, "flags": self.flags, "byte7": self.byte7,
                "device_id": field_text(self.device_id), "ip": field_text(self.ip),
                "name": field_text(self.name), "model": field_text(self.model),
                "num_tuners": self.num_tuners, "subscription": self.subscription,
                "reserved": list(self.reserved), "words": list(self.words)}


# --- key service -----------------------------------------------------------------------------

KEY_REQUEST_SIZE = 328

KNOWN_KEYS = frozenset(
    ["up", "down", "left", "right", "ok", "back", "guide", "info", "zap", "menu", "dvr", "live",
     "record", "ba", "mute", "POWER", "ON", "OFF", ".", "rew down", "rew up", "ff down", "ff up"] +
    ["#%d" % d for d in range(10)])


def decode_key_request(data):
    """(sequence id, key string) of a key request, or None for anything else."""
    if len(data) < 8 or data[:4] != KEY_MAGIC or data[5] != 0:
        return None
    key = bytes(data[8:]).split(b"\0", 1)[0]
    return data[7], key.decode("utf-8", errors="replace")


def encode_key_request(seq, key):
    body = key.encode("utf-8")
    return (KEY_MAGIC + bytes([1, 0, 0, seq & 0xFF]) + body).ljust(KEY_REQUEST_SIZE, b"\0")


def encode_key_reply(seq, status):
    return KEY_MAGIC + bytes([1, 1, status & 0xFF, seq & 0xFF])
