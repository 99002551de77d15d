#!/usr/bin/env python3
"""Writes RAR 4 archives of stored entries, which no Debian tool writes.

  rar4_stored.py OUT.rar [--volumes N] [--bad-crc NAME] [--encrypted NAME] [--unicode 1]
                 [--mode OCTAL] NAME=FILE|NAME/|NAME->TARGET...
--mode gives the files' mode (default 644).
A NAME ending in '/' is a folder; NAME->TARGET is a symbolic link, whose data are its
target. Entries come from a Unix host. With --unicode 1 a
name that is UTF-8 with non-ASCII characters is stored in RAR's Unicode form by a
Windows host ('\\' between folders), and a name that is no UTF-8 as its bytes. With --volumes 2 the
data of the last entry is cut in half and continues in the second volume, named
OUT with .r00 in place of .rar, or NAME.part2.rar when OUT is NAME.part1.rar (the new
numbering).
"""
import os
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


def unicode_form(name):
    """The plain name, a zero byte and the Unicode form: high byte 0, then every UTF-16
    unit whole (two bits 10 each in the flag bytes)."""
    units = struct.unpack("<%dH" % (len(name.encode("utf-16-le")) // 2), name.encode("utf-16-le"))
    plain = name.encode("ascii", "replace")
    packed = bytearray(b"\0")
    for i in range(0, len(units), 4):
        group = units[i:i + 4]
        packed.append(sum(0x80 >> (2 * k) for k in range(len(group))))
        for unit in group:
            packed += struct.pack("<H", unit)
    return plain + b"\0" + bytes(packed)


def stored_name(name, unicode):
    """The name field, the host and the block flags for name."""
    if unicode and not name.isascii():
        try:
            return unicode_form(name.replace("/", "\\")), 0, 0x200
        except UnicodeEncodeError:  # no UTF-8: the bytes the name came as
            return os.fsencode(name), 3, 0
    return name.encode("latin-1", "surrogateescape"), 3, 0


def file_block(name, data, flags=0, crc=None, unpacked=None, link=False, unicode=False, mode=0o644):
    folder = name.endswith("/")
    stored, host, name_flags = stored_name(name.rstrip("/"), unicode)
    flags |= name_flags
    attr = 0o40755 if folder else 0o120777 if link else 0o100000 | mode
    body = struct.pack("<IIBIIBBHI", len(data), len(data) if unpacked is None else unpacked, host,
                       zlib.crc32(data) if crc is None else crc, 0x5A216000, 29, 0x30,
                       len(stored), attr) + stored
    if folder:
        flags |= 0xE0
    return block(0x74, flags | 0x8000, body)


def main():
    args = sys.argv[1:]
    out = args.pop(0)
    volumes, bad, encrypted, unicode, mode = 1, None, None, False, 0o644
    while args and args[0].startswith("--"):
        opt = args.pop(0)
        value = args.pop(0)
        if opt == "--volumes":
            volumes = int(value)
        elif opt == "--bad-crc":
            bad = value
        elif opt == "--encrypted":
            encrypted = value
        elif opt == "--unicode":
            unicode = value == "1"
        elif opt == "--mode":
            mode = int(value, 8)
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
        first += [file_block(name, data, flags, crc, link=name in links, unicode=unicode, mode=mode), data]
    first.append(block(0x7B, 0x0001 if volumes > 1 else 0, b""))
    with open(out, "wb") as f:
        f.write(b"".join(first))
    if volumes > 1:
        second.append(block(0x7B, 0, b""))
        with open(out[:-5] + "2.rar" if parts else out[:-4] + ".r00", "wb") as f:
            f.write(b"".join(second))


if __name__ == "__main__":
    main()
