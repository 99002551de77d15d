#!/usr/bin/env python3
"""Test-only LHA writer: builds archives of header levels 0, 1 and 2 from JSON entries.

usage: lha_make.py OUT ENTRY...
ENTRY: {"name": str, "level": 0|1|2, "data": str | "file": path, "packed": path,
        "method": "-lh0-", "folder": str, "date": int, "os": "U", "crc_first": bool,
        "tail": int, "mode": int, "unix": int, "utf16_name": str, "utf16_folder": str}
Strings are taken as Latin-1 bytes (so "\\u00ff" is the byte 0xFF). "packed" is the raw
packed stream (default: the data, stored). "date" is DOS (levels 0, 1) or Unix (2).
"crc_first" puts a header-CRC extended header before the name header (level 2).
"tail" adds that many zero bytes after a level-0 header's CRC. "mode" adds a Unix
permission header (levels 1, 2). "unix" adds a level-0 Unix extension with that time
(and the DOS date 0xC4210000 unless "date" is given). "utf16_name" and "utf16_folder"
add the UTF-16LE name headers (levels 1, 2; "\\uffff" between folders).
"""
import json
import struct
import sys


def crc16(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def latin(s):
    return s.encode("latin-1")


def ext(kind, data, next_size):
    return bytes([kind]) + data + struct.pack("<H", next_size)


def ext_chain(items):
    """items: (type, data); each header carries the size of the next."""
    sizes = [len(d) + 3 for _, d in items] + [0]
    return sizes[0], b"".join(ext(k, d, sizes[i + 1]) for i, (k, d) in enumerate(items))


def unix_mode(e):
    return [(0x50, struct.pack("<H", e["mode"]))] if "mode" in e else []


def utf16_names(e):
    return [(kind, e[key].encode("utf-16-le", "surrogatepass"))
            for kind, key in ((0x44, "utf16_name"), (0x45, "utf16_folder")) if key in e]


def entry_bytes(e):
    data = latin(e["data"]) if "data" in e else open(e["file"], "rb").read()
    packed = open(e["packed"], "rb").read() if "packed" in e else data
    method = latin(e.get("method", "-lh0-"))
    level = e.get("level", 0)
    name = latin(e["name"])
    crc = crc16(data)
    date = e.get("date", 0x5A8C6000 if level < 2 else 1700000000)
    os_id = latin(e.get("os", "U"))
    folder = latin(e["folder"]) if "folder" in e else None
    if level == 0:
        if "unix" in e:
            date = e.get("date", 0xC4210000)
        body = method + struct.pack("<III", len(packed), len(data), date) + b"\x20\x00"
        body += bytes([len(name)]) + name + struct.pack("<H", crc) + b"\0" * e.get("tail", 0)
        if "unix" in e:
            body += b"U\x00" + struct.pack("<IHHH", e["unix"], 0o100644, 1000, 1000)
        return bytes([len(body), sum(body) & 0xFF]) + body + packed
    if level == 1:
        items = [(2, folder)] if folder is not None else []
        items += unix_mode(e) + utf16_names(e)
        first, chain = ext_chain(items)
        body = method + struct.pack("<III", len(chain) + len(packed), len(data), date)
        body += b"\x20\x01" + bytes([len(name)]) + name + struct.pack("<H", crc) + os_id
        body += struct.pack("<H", first)
        return bytes([len(body), sum(body) & 0xFF]) + body + chain + packed
    items = [(0, b"\0\0")] if e.get("crc_first", True) else []
    items.append((1, name))
    if folder is not None:
        items.append((2, folder))
    items += unix_mode(e) + utf16_names(e)
    first, chain = ext_chain(items)
    size = 26 + len(chain)
    head = struct.pack("<H", size) + method + struct.pack("<III", len(packed), len(data), date)
    head += b"\x20\x02" + struct.pack("<H", crc) + os_id + struct.pack("<H", first)
    header = bytearray(head + chain)
    if e.get("crc_first", True):  # the header's own CRC, taken with its field at 0
        header[27:29] = struct.pack("<H", crc16(bytes(header)))
    return bytes(header) + packed


def main():
    out = b"".join(entry_bytes(json.loads(a)) for a in sys.argv[2:])
    open(sys.argv[1], "wb").write(out + b"\0")


main()
