#!/usr/bin/env python3
"""Writes RAR 4 archives of stored entries, which no Debian tool writes.

  rar4_stored.py OUT.rar [--volumes N] [--bad-crc NAME] [--encrypted NAME]
                NAME=FILE|NAME/|NAME->TARGET...
A NAME ending in '/' is a folder; NAME->TARGET is a symbolic link, whose data are its target. Entries come from a Unix host. With --volumes 2 the
data of the last entry is cut in half and continues in the second volume, named
OUT with .r00 in place of .rar, or NAME.part2.rar when OUT is NAME.part1.rar (the new
numbering).
"""
import struct
import sys
import zlib


def block(head_type, flags, body, data_size=None):
    if data_size is not None:
        flags |= 0x8000
    size = 7 + len(body)
    head = struct.pack("<BHH", head_type, flags, size) + body
    crc = zlib.crc32(head) & 0xFFFF
    return struct.pack("<H", crc) + head


def file_block(name, data, flags=0, crc=None, unpacked=None, link=False):
    folder = name.endswith("/")
    stored = name.rstrip("/").encode("latin-1", "surrogateescape")
    attr = 0o40755 if folder else 0o120777 if link else 0o100644
    body = struct.pack("<IIBIIBBHI", len(data), len(data) if unpacked is None else unpacked, 3,
                       zlib.crc32(data) if crc is None else crc, 0x5A216000, 29, 0x30,
                       len(stored), attr) + stored
    if folder:
        flags |= 0xE0
    return block(0x74, flags | 0x8000, body)


def main():
    args = sys.argv[1:]
    out = args.pop(0)
    volumes, bad, encrypted = 1, None, None
    while args and args[0].startswith("--"):
        opt = args.pop(0)
        value = args.pop(0)
        if opt == "--volumes":
            volumes = int(value)
        elif opt == "--bad-crc":
            bad = value
        elif opt == "--encrypted":
            encrypted = value
    entries, links = [], set()
    for arg in args:
        if arg.endswith("/"):
            entries.append((arg, b""))
        elif "->" in arg:
            name, target = arg.split("->", 1)
            entries.append((name, target.encode()))
            links.add(name)
        else:
            name, path = arg.split("=", 1)
            with open(path, "rb") as f:
                entries.append((name, f.read()))
    marker = b"Rar!\x1a\x07\x00"
    parts = out.endswith(".part1.rar")
    main_flags = (0x0001 if volumes > 1 else 0) | (0x0010 if parts else 0)
    main_head = block(0x73, main_flags, b"\0" * 6)
    first = [marker, main_head]
    for i, (name, data) in enumerate(entries):
        last = i == len(entries) - 1
        if volumes > 1 and last:
            half = len(data) // 2
            first += [file_block(name, data[:half], 0x02, zlib.crc32(data[:half]), len(data)),
                      data[:half]]
            second = [marker, main_head,
                      file_block(name, data[half:], 0x01, zlib.crc32(data), len(data)), data[half:]]
            continue
        flags = 0x04 if name == encrypted else 0
        crc = (zlib.crc32(data) ^ 1) if name == bad else None
        first += [file_block(name, data, flags, crc, link=name in links), data]
    first.append(block(0x7B, 0x0001 if volumes > 1 else 0, b""))
    with open(out, "wb") as f:
        f.write(b"".join(first))
    if volumes > 1:
        second.append(block(0x7B, 0, b""))
        with open(out[:-5] + "2.rar" if parts else out[:-4] + ".r00", "wb") as f:
            f.write(b"".join(second))


if __name__ == "__main__":
    main()
