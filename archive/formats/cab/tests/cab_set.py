#!/usr/bin/env python3
"""Writes stored (uncompressed) cabinets that no peer tool writes: sets of cabinets
whose folder runs on into the next one, chains that loop, and entries with any name.

  cab_set.py OUT.cab NAME=FILE...            one cabinet, one stored folder
  cab_set.py --next NEXT.cab OUT.cab ...     the same, naming a next cabinet
  cab_set.py --span A.cab B.cab NAME=FILE... two cabinets; the folder is cut inside
                                             its middle block, so the entry there
                                             runs into B.cab (the cabinets' last
                                             entry should be that one)
A NAME may hold any bytes the shell passes ('../x', 'a\\..\\x', ...).
"""
import struct
import sys

BLOCK = 4096


def blocks_of(data):
    """(bytes, uncompressed size) per block."""
    return [(data[i:i + BLOCK], len(data[i:i + BLOCK])) for i in range(0, len(data), BLOCK)]


def cabinet(files, blocks, prev=None, nxt=None, set_index=0):
    """files: (name bytes, size, folder offset, folder index); blocks: the data blocks."""
    flags = (1 if prev else 0) | (2 if nxt else 0)
    names = b""
    if prev:
        names += prev.encode() + b"\0" + b"disk\0"
    if nxt:
        names += nxt.encode() + b"\0" + b"disk\0"
    header_size = 36 + len(names)
    folder_offset = header_size
    files_offset = folder_offset + 8
    records = b""
    for name, size, offset, index in files:
        records += struct.pack("<IIHHHH", size, offset, index, 0x5A21, 0x6000, 0x20) + name + b"\0"
    data_offset = files_offset + len(records)
    data = b"".join(struct.pack("<IHH", 0, len(b), size) + b for b, size in blocks)
    total = data_offset + len(data)
    head = struct.pack("<4sIIIIIBBHHHHH", b"MSCF", 0, total, 0, files_offset, 0, 3, 1,
                       1, len(files), flags, 0x1234, set_index)
    folder = struct.pack("<IHH", data_offset, len(blocks), 0)
    return head + names + folder + records + data


def parse(args):
    entries = []
    for arg in args:
        name, path = arg.split("=", 1)
        with open(path, "rb") as f:
            entries.append((name.encode("latin-1", "surrogateescape"), f.read()))
    return entries


def main():
    args = sys.argv[1:]
    nxt = None
    if args[0] == "--next":
        nxt, args = args[1], args[2:]
    if args[0] != "--span":
        out, entries = args[0], parse(args[1:])
        stream = b"".join(d for _, d in entries)
        files, pos = [], 0
        for name, d in entries:
            files.append((name, len(d), pos, 0))
            pos += len(d)
        with open(out, "wb") as f:
            f.write(cabinet(files, blocks_of(stream), nxt=nxt))
        return
    first, second, entries = args[1], args[2], parse(args[3:])
    stream = b"".join(d for _, d in entries)
    blocks = blocks_of(stream)
    m = len(blocks) // 2
    cut = m * BLOCK
    # A block cut between cabinets: its first part says no uncompressed size.
    split, size = blocks[m]
    half = len(split) // 2
    a, b, pos = [], [], 0
    for name, d in entries:
        start, end = pos, pos + len(d)
        if start < cut:
            a.append((name, len(d), start, 0xFFFE if end > cut else 0))
        if end > cut:
            b.append((name, len(d), start, 0xFFFD if start < cut else 0))
        pos = end
    with open(first, "wb") as f:
        f.write(cabinet(a, blocks[:m] + [(split[:half], 0)], nxt=second.rsplit("/", 1)[-1]))
    with open(second, "wb") as f:
        f.write(cabinet(b, [(split[half:], size)] + blocks[m + 1:], prev=first.rsplit("/", 1)[-1],
                        set_index=1))


if __name__ == "__main__":
    main()
