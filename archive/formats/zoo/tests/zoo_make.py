#!/usr/bin/env python3
"""Test-only writer of ZOO archives.

    zoo_make.py OUT ENTRY...

Each ENTRY is a JSON object: {"name": short name, "file": path of the content,
"method": 0 stored | 1 LZW | 2 -lh5- (needs "lzh": a level-0 or level-2 .lzh holding the
file), "deleted": bool, "comment": text, "clear_every": LZW codes between forced
clear codes}. The archive ends with a closing entry.
"""
import json
import struct
import sys


def crc16(data, crc=0):
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.count = 0

    def put(self, code, width):
        self.acc |= code << self.count
        self.count += width
        while self.count >= 8:
            self.out.append(self.acc & 0xFF)
            self.acc >>= 8
            self.count -= 8

    def finish(self):
        if self.count:
            self.out.append(self.acc & 0xFF)
        return bytes(self.out)


def lzw(data, clear_every=0):
    """LZW with 9- to 13-bit codes; the widths follow the decoder's table."""
    bits = BitWriter()
    state = {}

    def reset():
        state.update(table={bytes([i]): i for i in range(256)}, free=258, dfree=258,
                     width=9, first=True, since=0)

    def emit(code):
        bits.put(code, state["width"])
        if state["first"]:
            state["first"] = False
            return
        # The decoder adds its entry one code later than the encoder.
        if state["dfree"] < 8192:
            state["dfree"] += 1
            if state["dfree"] >= (1 << state["width"]) and state["width"] < 13:
                state["width"] += 1

    def clear():
        bits.put(256, state["width"])
        reset()

    reset()
    clear()
    current = b""
    for b in data:
        candidate = current + bytes([b])
        if candidate in state["table"]:
            current = candidate
            continue
        emit(state["table"][current])
        state["since"] += 1
        if state["free"] < 8192:
            state["table"][candidate] = state["free"]
            state["free"] += 1
        current = bytes([b])
        if state["free"] >= 8192 or (clear_every and state["since"] >= clear_every):
            emit_pending = current
            emit(state["table"][emit_pending])
            clear()
            current = b""
    if current:
        emit(state["table"][current])
    bits.put(257, state["width"])
    return bits.finish()


def lh5_stream(path):
    """The packed data of the first member of a level-0 or level-2 .lzh file."""
    raw = open(path, "rb").read()
    packed = struct.unpack_from("<I", raw, 7)[0]
    start = struct.unpack_from("<H", raw, 0)[0] if raw[20] == 2 else 2 + raw[0]
    return raw[start:start + packed]


def main():
    out = sys.argv[1]
    entries = [json.loads(a) for a in sys.argv[2:]]
    archive = bytearray(b"ZOO 2.10 Archive.\x1a".ljust(20, b"\0"))
    archive += struct.pack("<IIiBBBIHB", 0xFDC4A7DC, 42, -42, 2, 0, 1, 0, 0, 0)
    assert len(archive) == 42
    date, time = (46 << 9) | (12 << 5) | 16, (12 << 11) | (34 << 5)
    for e in entries:
        content = open(e["file"], "rb").read()
        method = e.get("method", 0)
        if method == 1:
            packed = lzw(content, e.get("clear_every", 0))
        elif method == 2:
            packed = lh5_stream(e["lzh"])
        else:
            packed = content
        comment = e.get("comment", "").encode()
        start = len(archive)
        comment_pos = start + 51 if comment else 0
        data_pos = start + 51 + len(comment)
        next_pos = data_pos + len(packed)
        name = e["name"].encode()[:12].ljust(13, b"\0")
        archive += struct.pack("<IBBIIHHHIIBBBBIH", 0xFDC4A7DC, 1, method, next_pos, data_pos,
                               date, time, crc16(content), len(content), len(packed),
                               2 if method == 2 else 1, 0, 1 if e.get("deleted") else 0, 0,
                               comment_pos, len(comment))
        archive += name
        archive += comment + packed
    # The closing entry: a directory entry whose next pointer is 0.
    archive += struct.pack("<IBBII", 0xFDC4A7DC, 1, 0, 0, 0).ljust(51, b"\0")
    open(out, "wb").write(archive)


if __name__ == "__main__":
    main()
