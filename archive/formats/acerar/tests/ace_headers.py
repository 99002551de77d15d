#!/usr/bin/env python3
"""Writes an ACE archive of stored entries (headers and data), which no Debian tool
writes, for the reader's header walk; the tests' fake library plays the decoding.

  ace_headers.py OUT.ace NAME=FILE|NAME/ ...     (a NAME ending in '/' is a folder)
"""
import struct
import sys
import zlib


def ace_crc16(data):
    return (~zlib.crc32(data) & 0xFFFFFFFF) & 0xFFFF


def header(body):
    return struct.pack("<HH", ace_crc16(body), len(body)) + body


def main():
    out = sys.argv[1]
    main_body = struct.pack("<BH7sBBBBI8sB", 0, 0, b"**ACE**", 20, 20, 2, 0, 0x5A216000, b"\0" * 8, 0)
    parts = [header(main_body)]
    for arg in sys.argv[2:]:
        if arg.endswith("/"):
            name, data, attr = arg.rstrip("/"), b"", 0x10
        else:
            name, path = arg.split("=", 1)
            with open(path, "rb") as f:
                data = f.read()
            attr = 0x20
        raw = name.encode("latin-1", "surrogateescape")
        crc = ~zlib.crc32(data) & 0xFFFFFFFF
        body = struct.pack("<BHIIIIIIHH", 1, 0x0001, len(data), len(data), 0x5A216000, attr, crc,
                           0, 0, len(raw)) + raw
        parts += [header(body), data]
    with open(out, "wb") as f:
        f.write(b"".join(parts))


if __name__ == "__main__":
    main()
