#!/usr/bin/env python3
"""Writes the seed corpora of fuzz/corpus from the worked-example frames.

Each target reads its input front to back (fuzz/fuzzinput.h); the seeds
below spell those layouts out so the fuzzers start from real traffic.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# Requests and replies as the wire carries them.
REQUESTS = [b"[2017FF49]", b"[901500DF]", b"[A015FF00FF00FF00FF00AB]", b"[8A01A]", b"[CA0125]",
            b"[9601100511]", b"[5501100501]", b"[200094]", b"[20189E]", b"[2004*3E9]", b"[2004*BF8]",
            b"[205AFA8C]", b"[205B0356]"]
REPLIES = [b"[3B15]", b"[122199]", b"[2F]", b"A", b"[0000DB]", b"[00B7]"]


def device_sum(text):
    c = 0
    for b in text:
        c = (((c << 1) | (c >> 7)) + b) & 0xFF
    return c


def panel_sum(text):
    c = 0xA5
    for b in text:
        c = (((c >> 1) | (c << 7)) + b) & 0xFF
    return c


def device_reply(data):
    text = b"[" + data
    return text + b"%02X]" % device_sum(text)


def panel_reply(body):
    return b"[%02X" % panel_sum(body) + body


def write(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def codec():
    # how, value (4 bytes), device class, command, text
    for i, frame in enumerate(REQUESTS + REPLIES):
        write("codec", "frame%02d" % i, bytes([3]) + struct.pack(">i", 255) + b"27" + frame)
    write("codec", "station-reply", bytes([0]) + struct.pack(">i", -1) + b"A5" + device_reply(b"1234"))
    write("codec", "hex", bytes([0x82]) + struct.pack(">i", 65535) + b"9\x00" + b"5]")


def capture():
    # how, then per event: control (time step << 2, bus flip bit 1) and the text
    def events(stream, step=4):
        return b"".join(bytes([step << 2]) + bytes([c]) for c in stream)
    stream = b"".join(REQUESTS + REPLIES)
    write("capture", "frames", b"\x02" + events(stream))
    write("capture", "noise", b"\x00" + events(b"\xff\x00\x7e[[" + stream[:40] + b"\r\n]]", 1))
    write("capture", "no-bracket", b"\x00" + events(b"5" * 500, 0))
    write("capture", "chunked", b"\x01" + b"".join(bytes([2, len(f) % 8]) + f[:len(f) % 8] for f in REQUESTS))


def decoder():
    # how (buses), length of the first entry, the first entry, the second
    pairs = [(b"[2017FF49]", b"[001234]"), (b"[CA0125]", b"[" + b"0" * 34 + b"]"), (b"[8A01A]A", b"[8A01A]"),
             (b"[9601100511]", b"[2F]"), (b"[200094]", b"[3B15]"), (b"[20189E]", b"[122199]")]
    for i, (a, b) in enumerate(pairs):
        buses = 3 if a[1:2] in (b"C", b"8", b"9", b"5") else 0
        write("decoder", "pair%d" % i, bytes([buses, len(a)]) + a + b)


def step(op_bytes, chunks=(), faults=0, late=0, data2=0x5A):
    """One transaction: device faults, bytes put on the buses, the call."""
    out = bytes([faults, late, data2, len(chunks)])
    for bus, delay_us, text in chunks:
        out += bytes([bus]) + struct.pack(">H", delay_us // 20) + bytes([len(text)]) + text
    return out + op_bytes


STATIONS = bytes([0x12, 0x21, 0x61])  # G3 KVR-4 Zone rev 21 at 01, standard 6 button rev 1 at 00


def transactions():
    write("transactions", "every-call", STATIONS + b"".join([
        step(bytes([0, 1, 0xFF])),                              # station status
        step(bytes([1, 1, 255, 255, 255, 255])),                # dimmer
        step(bytes([2, 1]) + b"\x00" * 16),                     # motor
        step(bytes([3, 1]) + struct.pack(">H", 0)),             # relay device
        step(bytes([4, 1])),                                    # panel status
        step(bytes([5, 1, 2, 0, 6])),                           # panel relay 6 off
        step(bytes([6, 1])),                                    # panel poll
        step(bytes([8, 0])),                                    # standard station type
        step(bytes([9, 1])),                                    # G3 station type
        step(bytes([10, 0, 2])),                                # configure 3 Button
        step(bytes([11, 1, 11])),                               # configure KVR-2 Zone
    ]))
    # Replies put on the wire by hand, in time and late, whole and with extras.
    write("transactions", "injected", STATIONS + b"".join([
        step(bytes([0, 2, 0xFF]), [(0, 5000, device_reply(b"0102"))], faults=1),
        step(bytes([3, 2]) + struct.pack(">H", 1), [(0, 3000, device_reply(b"05") + b"5]")], faults=1),
        step(bytes([4, 2]), [(1, 9000, panel_reply(b"02" + b"0" * 30 + b"]"))], faults=1),
        step(bytes([6, 2]), [(1, 26000, b"A")], faults=1),
        step(bytes([0, 1, 0xFF]), [(0, 0, b"[[[" + REQUESTS[0])]),
    ]))
    write("transactions", "faults", STATIONS + b"".join(
        step(bytes([op, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]), faults=f, late=20)
        for op, f in [(0, 4), (0, 8), (0, 16), (0, 32), (1, 2), (4, 8), (6, 8), (3, 64)]))
    write("transactions", "pulled", STATIONS + b"".join([
        step(bytes([0, 1, 0xFF])),
        step(bytes([7]) + struct.pack(">H", 150)),
        step(bytes([0, 1, 0xFF])),
        step(bytes([4, 1])),
    ]))


def stationtypes():
    # value, list index (4 bytes each), then a type reply
    for i, reply in enumerate([b"[3B15]", b"[122199]", b"[6115]", b"[0715]", b"[F015]", b"[070099]"]):
        write("stationtypes", "reply%d" % i, struct.pack(">ii", i * 0x11, i) + reply)


def record():
    # installation records, whole and broken, as files
    write("record", "local", b'{\n  "bus": "local",\n  "taken": "2026-03-01T10:22:31+01:00",\n'
          b'  "tool": "qndt",\n  "port": "COM1",\n  "devices": [\n'
          b'    {"address": "01", "kind": "station", "label": "Hall east"},\n'
          b'    {"address": "02", "kind": "dimmer", "label": ""},\n'
          b'    {"address": "08", "kind": "motor"},\n    {"address": "0a", "kind": "relay", "label": "\\u00e9"}\n  ]\n}\n')
    write("record", "network", b'{"bus": "network", "devices": [{"address": "FE", "kind": "panel"}, '
          b'{"kind": "network-station", "address": "C8", "label": "Lobby"}]}')
    write("record", "broken", b'{"bus": "local", "devices": [{"address": "41", "kind": "stations"}, '
          b'{"address": 5}, "x"], "bus": "local", "lable": 1')


def largerecord():
    # in the devices (1) or the whole text (0), bus, repeated to a size out of FFFF, then the piece
    write("largerecord", "devices", bytes([1, 0]) + struct.pack(">H", 0xFFFF) +
          b'{"address": "05", "kind": "station", "label": "Hall"}')
    write("largerecord", "members", bytes([1, 1]) + struct.pack(">H", 0x8000) +
          b'{"address": "C8", "kind": "network-station", "lable": 1, "kind": "panel"}')
    write("largerecord", "text", bytes([0, 0]) + struct.pack(">H", 0x4000) + b'{"bus": "local", "devices": [\n')


if __name__ == "__main__":
    codec()
    capture()
    transactions()
    stationtypes()
    decoder()
    record()
    largerecord()
