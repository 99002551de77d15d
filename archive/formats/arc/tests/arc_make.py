#!/usr/bin/env python3
"""Test-only writer of ARC archives, for the methods the installed arc does not write.

    arc_make.py OUT ENTRY...

Each ENTRY is a JSON object: {"name": stored name, "file": path of the content,
"method": 1 stored (short header) | 2 stored | 3 packed | 4 squeezed | 5, 6, 7
crunched with the fixed table}, or {"folder": name} to open a folder (method 30) or
{"end_folder": true} to close it (method 31). The archive ends with a method-0 header.
"""
import heapq
import json
import struct
import sys

DATE, TIME = (46 << 9) | (12 << 5) | 16, (12 << 11) | (34 << 5)


def crc16(data, crc=0):
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def rle(data):
    """Runs of three or more bytes as byte, 0x90, count; 0x90 itself as 0x90 0x00."""
    out = bytearray()
    i = 0
    while i < len(data):
        c = data[i]
        if c == 0x90:
            out += b"\x90\x00"
            i += 1
            continue
        n = 1
        while i + n < len(data) and data[i + n] == c and n < 255:
            n += 1
        out += bytes([c, 0x90, n]) if n >= 3 else bytes([c]) * n
        i += n
    return bytes(out)


def squeeze(data):
    counts = {}
    for b in data:
        counts[b] = counts.get(b, 0) + 1
    counts[256] = 1
    heap = [(n, i, ("leaf", s)) for i, (s, n) in enumerate(sorted(counts.items()))]
    heapq.heapify(heap)
    tick = len(heap)
    if len(heap) == 1:
        heap.append((0, tick, ("leaf", 256)))
    while len(heap) > 1:
        a, b = heapq.heappop(heap), heapq.heappop(heap)
        tick += 1
        heapq.heappush(heap, (a[0] + b[0], tick, ("node", a[2], b[2])))
    # Nodes numbered breadth first, the root 0.
    nodes, codes, queue = [], {}, [(heap[0][2], "")]
    while queue:
        tree, path = queue.pop(0)
        nodes.append(None)
        index = len(nodes) - 1
        children = []
        for bit, child in (("0", tree[1]), ("1", tree[2])):
            if child[0] == "leaf":
                children.append(-(child[1] + 1))
                codes[child[1]] = path + bit
            else:
                queue.append((child, path + bit))
                children.append(len(nodes) + len(queue) - 1)
        nodes[index] = children
    out = bytearray(struct.pack("<h", len(nodes)))
    for a, b in nodes:
        out += struct.pack("<hh", a, b)
    bits = "".join(codes[b] for b in data) + codes[256]
    bits += "0" * (-len(bits) % 8)
    for i in range(0, len(bits), 8):
        out.append(int(bits[i:i + 8][::-1], 2))
    return bytes(out)


def crunch(data, hash_b):
    """LZW over the fixed 4096-slot table, 12-bit codes two per three bytes."""
    used, nxt, where = [False] * 4096, [0] * 4096, {}

    def hash_of(pred, foll):
        s = (pred + foll) & 0xFFFF
        if hash_b:
            return (s * 15073) & 0xFFF
        v = (s | 0x800) & 0xFFFF
        return ((v * v) >> 6) & 0xFFF

    def enter(pred, foll):
        h = hash_of(pred, foll)
        if used[h]:
            while nxt[h]:
                h = nxt[h]
            f = (h + 101) & 0xFFF
            while used[f]:
                f = (f + 1) & 0xFFF
            nxt[h] = f
            h = f
        used[h] = True
        where[(pred, foll)] = h

    for c in range(256):
        enter(0xFFFF, c)
    left = 4096 - 256
    codes = []
    if data:
        code = where[(0xFFFF, data[0])]
        for c in data[1:]:
            if (code, c) in where:
                code = where[(code, c)]
                continue
            codes.append(code)
            if left:
                enter(code, c)
                left -= 1
            code = where[(0xFFFF, c)]
        codes.append(code)
    out = bytearray()
    for i in range(0, len(codes), 2):
        a = codes[i]
        b = codes[i + 1] if i + 1 < len(codes) else None
        out.append(a >> 4)
        out.append(((a & 0xF) << 4) | ((b >> 8) if b is not None else 0))
        if b is not None:
            out.append(b & 0xFF)
    return bytes(out)


def pack(method, content):
    if method in (1, 2):
        return content
    if method == 3:
        return rle(content)
    if method == 4:
        return squeeze(rle(content))
    if method == 5:
        return crunch(content, False)
    return crunch(rle(content), method == 7)


def header(method, name, packed_size, crc, size):
    raw = struct.pack("<BB13sIHHH", 0x1A, method, name.encode()[:12], packed_size, DATE, TIME,
                      crc)
    return raw if method == 1 else raw + struct.pack("<I", size)


def main():
    out = bytearray()
    for e in (json.loads(a) for a in sys.argv[2:]):
        if "folder" in e:
            out += header(30, e["folder"], 0, 0, 0)
        elif e.get("end_folder"):
            out += b"\x1a\x1f"
        else:
            content = open(e["file"], "rb").read()
            packed = pack(e["method"], content)
            out += header(e["method"], e["name"], len(packed), crc16(content), len(content))
            out += packed
    out += b"\x1a\x00"
    open(sys.argv[1], "wb").write(out)


if __name__ == "__main__":
    main()
