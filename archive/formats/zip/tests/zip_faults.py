#!/usr/bin/env python3
"""Makes the zip archives of the reader's fault table in OUTDIR, one per row, with
python zipfile, the zip command and bytes written by hand:

    zip_faults.py OUTDIR

Every archive holds small text entries whose bytes are known from their names
(CONTENT[name]), so a test can compare what was extracted.
"""
import io
import os
import struct
import subprocess
import sys
import time
import zipfile

CONTENT = {
    "a.txt": b"alpha\n" * 20,
    "sub/b.txt": b"beta beta\n" * 30,
    "sub/c.txt": b"gamma\n",
}
# 2020-06-15 12:00:00 local time: the DOS time of the dated entry.
NOON = (2020, 6, 15, 12, 0, 0)


class Unseekable(io.RawIOBase):
    """A write-only stream: zipfile then writes sizes after the data (flag bit 3)."""

    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def plain(comment=b"", method=zipfile.ZIP_DEFLATED, streamed=False, content=CONTENT):
    sink = Unseekable() if streamed else io.BytesIO()
    with zipfile.ZipFile(sink, "w", method) as z:
        for name, data in content.items():
            z.writestr(zipfile.ZipInfo(name, NOON), data, compress_type=method)
        z.comment = comment
    return bytes(sink.data if streamed else sink.getvalue())


def end_record(data):
    at = data.rfind(b"PK\x05\x06")
    return at, list(struct.unpack("<4s4H2LH", data[at:at + 22]))


def directory_offset(data):
    return end_record(data)[1][6]


def central_records(data):
    """Offsets of the central records, in order."""
    offsets, at = [], directory_offset(data)
    while data[at:at + 4] == b"PK\x01\x02":
        offsets.append(at)
        n, e, c = struct.unpack("<3H", data[at + 28:at + 34])
        at += 46 + n + e + c
    return offsets


def with_end(data, **fields):
    at, rec = end_record(data)
    names = ["sig", "disk", "cdisk", "ondisk", "total", "size", "offset", "clen"]
    for k, v in fields.items():
        rec[names.index(k)] = v
    return data[:at] + struct.pack("<4s4H2LH", *rec) + data[at + 22:]


def reordered(data, order):
    """data with its directory's records in the order given (indexes into the present one)."""
    at = central_records(data) + [end_record(data)[0]]
    records = [data[at[i]:at[i + 1]] for i in range(len(at) - 1)]
    return data[:at[0]] + b"".join(records[i] for i in order) + data[at[-1]:]


def local(name, data, method=0, flags=0, crc=None, extra=b"", sizes=None, descriptor=None):
    """A local header with its data; sizes (packed, unpacked) default to the data's."""
    crc = zipfile.crc32(data) if crc is None else crc
    packed, unpacked = sizes or (len(data), len(data))
    head = struct.pack("<4s5H3L2H", b"PK\x03\x04", 20, flags, method, 0x6000, 0x50CF, crc,
                       packed, unpacked, len(name), len(extra))
    return head + name + extra + data + (descriptor or b"")


def central(name, data, offset, method=0, flags=0, crc=None, extra=b"", sizes=None, attr=0):
    crc = zipfile.crc32(data) if crc is None else crc
    packed, unpacked = sizes or (len(data), len(data))
    return struct.pack("<4s6H3L5H2L", b"PK\x01\x02", 20, 20, flags, method, 0x6000, 0x50CF, crc,
                       packed, unpacked, len(name), len(extra), 0, 0, 0, attr, offset) + name + extra


def archive(entries, total=None):
    """entries: (name, data, options) stored by hand; the directory follows. Options
    "lname" and "cextra" give the local header's own name and the record's own extra."""
    body, directory = b"", b""
    for name, data, opt in entries:
        name = name.encode()
        offset = opt.pop("offset", len(body))
        lname = opt.pop("lname").encode() if "lname" in opt else name
        lopt = {k: v for k, v in opt.items() if k not in ("attr", "cextra")}
        copt = {k: v for k, v in opt.items() if k not in ("descriptor", "cextra")}
        if "cextra" in opt:
            copt["extra"] = opt["cextra"]
        if not opt.get("shared"):
            body += local(lname, data, **{k: v for k, v in lopt.items() if k != "shared"})
        directory += central(name, data, offset, **{k: v for k, v in copt.items() if k != "shared"})
    n = len(entries) if total is None else total
    return body + directory + struct.pack("<4s4H2LH", b"PK\x05\x06", 0, 0, n, n, len(directory),
                                          len(body), 0)


def peer_zip(src, options, out):
    subprocess.run(["zip", "-q", "-r", "-X"] + options + [out, "."], cwd=src, check=True)
    with open(out, "rb") as f:
        return f.read()


def make_tree(root):
    for name, data in CONTENT.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        stamp = time.mktime(NOON + (0, 0, -1))
        os.utime(path, (stamp, stamp))


def unsigned_descriptors(data):
    """The archive with the signatures of its data descriptors taken out (the
    directory's offsets moved to match)."""
    out = bytearray()
    at = 0
    while data[at:at + 4] == b"PK\x03\x04":
        n, e = struct.unpack("<2H", data[at + 26:at + 30])
        descriptor = data.find(b"PK\x07\x08", at + 30 + n + e)
        out += data[at:descriptor] + data[descriptor + 4:descriptor + 16]
        at = descriptor + 16
    return bytes(out)


def fixtures(src, work):
    f = {}
    streamed = plain(streamed=True)
    # 1: the directory is not where the end record says.
    stub = b"#!/bin/sh\necho self-extracting stub\nexit 0\n" + b"\0" * 57
    f["prefixed-descriptors"] = stub + streamed
    f["long-comment-descriptors"] = plain(comment=b"c" * 60000, streamed=True)
    f["no-directory-signed-descriptors"] = streamed[:directory_offset(streamed)]
    f["no-directory-unsigned-descriptors"] = unsigned_descriptors(
        streamed[:directory_offset(streamed)])
    # 2: Zip64 records.
    f["zip64-peer"] = peer_zip(src, ["-fz"], os.path.join(work, "fz.zip"))
    big = 0x107000000  # 4.1 GiB
    z64 = struct.pack("<2H2Q", 1, 16, big, big)
    f["zip64-large-entry"] = archive([
        ("small.txt", b"small\n", {}),
        ("large.bin", b"\0" * 64, {"sizes": (0xFFFFFFFF, 0xFFFFFFFF), "extra": z64,
                                   "crc": 0}),
    ])
    # 3: a damaged directory.
    good = plain()
    second = central_records(good)[1]
    f["bad-central-signature"] = good[:second] + b"PK\x01\x03" + good[second + 4:]
    f["directory-cut-short"] = good[:second + 20]
    last = good.rfind(b"PK\x03\x04", 0, directory_offset(good))
    f["cut-before-directory"] = good[:last + 40]
    f["missing-entries"] = with_end(good, ondisk=4, total=4)
    # 4: overlapping entries.
    bomb = b"x" * 1000
    f["overlap-shared-local"] = archive(
        [("bomb0", bomb, {})] +
        [(f"bomb{i}", bomb, {"offset": 0, "shared": True}) for i in range(1, 4)])
    inner = local(b"inner.txt", b"inner\n")
    f["overlap-nested-local"] = archive([
        ("outer.bin", inner, {}),
        ("inner.txt", b"inner\n", {"offset": 30 + len("outer.bin"), "shared": True}),
    ])
    # The same with the directory out of the entries' order, and an archive whose
    # directory is out of order without damage.
    f["overlap-unordered"] = reordered(f["overlap-nested-local"], [1, 0])
    f["unordered"] = reordered(good, [2, 0, 1])
    # 5: a dated entry (12:00 local time).
    f["noon"] = plain(content={"noon.txt": b"noon\n"})
    # 6 and 7 use the plain archive.
    f["plain"] = good
    # 8: methods the reader does not decode.
    f["bzip2"] = peer_zip(src, ["-Z", "bzip2"], os.path.join(work, "bz.zip"))
    aes = struct.pack("<2H", 0x9901, 7) + b"\x02\x00AE\x03\x08\x00"
    f["aes"] = archive([
        ("a.txt", CONTENT["a.txt"], {}),
        ("secret.txt", b"\x11" * 40, {"method": 99, "flags": 1, "extra": aes, "crc": 0}),
    ])
    # 9: names.
    long1, long2 = "n" * 270 + "1.txt", "n" * 270 + "2.txt"
    f["long-names"] = plain(content={long1: b"one\n", long2: b"two\n"})
    f["empty-name"] = archive([("", b"nameless\n", {}), ("a.txt", CONTENT["a.txt"], {})])
    f["slash-folder"] = archive([("dir/", b"", {"attr": 0}), ("dir/a.txt", CONTENT["a.txt"], {})])
    f["crc-error"] = archive([("sub/c.txt", CONTENT["sub/c.txt"], {"crc": 0x1234}),
                              ("a.txt", CONTENT["a.txt"], {})])
    f["control-names"] = plain(content={"tab\there.txt": b"t\n", "line\nbreak.txt": b"l\n"})
    # Legacy names that differ between the headers, each with the same Unicode Path.
    def unicode_path(legacy):
        utf8 = "café.txt".encode()
        return struct.pack("<2HBL", 0x7075, 5 + len(utf8), 1, zipfile.crc32(legacy.encode())) + utf8
    f["unicode-path"] = archive([("cafe.txt", CONTENT["a.txt"], {
        "lname": "caf_.txt", "extra": unicode_path("caf_.txt"), "cextra": unicode_path("cafe.txt")})])
    return f


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    src = os.path.join(out, "src")
    make_tree(src)
    for name, data in fixtures(src, out).items():
        with open(os.path.join(out, name + ".zip"), "wb") as f:
            f.write(data)
        print(name)


if __name__ == "__main__":
    main()
