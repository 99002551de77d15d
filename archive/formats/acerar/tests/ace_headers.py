#!/usr/bin/env python3
"""Writes an ACE archive of stored entries (headers and data), which no Debian tool
writes, for the reader's header walk and the lister; the tests' fake library plays
the decoding.

  ace_headers.py OUT.ace [--volumes 2] NAME=FILE|NAME/ ...  (a NAME ending in '/' is a folder)
With --volumes 2 the data of the last entry is cut in half and continues in the
second volume, named OUT with .c00 in place of .ace.
"""
import struct
import sys
import zlib

TIME = 0x5A216000


def ace_crc16(data):
    return (~zlib.crc32(data) & 0xFFFFFFFF) & 0xFFFF


def header(body):
    return struct.pack("<HH", ace_crc16(body), len(body)) + body


def main_header(volume):
    return header(struct.pack("<BH7sBBBBI8sB", 0, 0x0800 if volume is not None else 0,
                              b"**ACE**", 20, 20, 2, volume or 0, TIME, b"\0" * 8, 0))


def file_header(name, part, whole, attr, flags):
    raw = name.encode("latin-1", "surrogateescape")
    crc = ~zlib.crc32(whole) & 0xFFFFFFFF
    body = struct.pack("<BHIIIIIIHH", 1, 0x0001 | flags, len(part), len(whole), TIME, attr, crc,
                       0, 0, len(raw)) + raw
    return header(body)


def main():
    args = sys.argv[1:]
    out = args.pop(0)
    volumes = 1
    if args and args[0] == "--volumes":
        volumes = int(args[1])
        args = args[2:]
    parts = [main_header(0 if volumes > 1 else None)]
    second = []
    for i, arg in enumerate(args):
        if arg.endswith("/"):
            name, data, attr = arg.rstrip("/"), b"", 0x10
        else:
            name, path = arg.split("=", 1)
            with open(path, "rb") as f:
                data = f.read()
            attr = 0x20
        if volumes > 1 and i == len(args) - 1:
            half = len(data) // 2
            parts += [file_header(name, data[:half], data, attr, 0x2000), data[:half]]
            second = [main_header(1), file_header(name, data[half:], data, attr, 0x1000),
                      data[half:]]
            continue
        parts += [file_header(name, data, data, attr, 0), data]
    with open(out, "wb") as f:
        f.write(b"".join(parts))
    if volumes > 1:
        with open(out[:-4] + ".c00", "wb") as f:
            f.write(b"".join(second))


if __name__ == "__main__":
    main()
