#!/usr/bin/env python3
"""Prints what a peer lists of an archive, one file a line (folders left out):
name, size, packed size, modification date (YYYY-MM-DD hh:mm:ss) and CRC-32 (%08X),
tab-separated; a field the peer does not show is '*'.

  walk_listing.py lsar|7zz|cabextract ARCHIVE
"""
import json
import re
import subprocess
import sys


def run(args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def lsar(archive):
    for e in json.loads(run(["lsar", "-j", archive]))["lsarContents"]:
        if e.get("XADIsDirectory"):
            continue
        crc = e.get("RARCRC32", e.get("ACECRC32"))
        yield (e["XADFileName"], e.get("XADFileSize", 0), e.get("XADCompressedSize", "*"),
               e.get("XADLastModificationDate", "*")[:19], "*" if crc is None else "%08X" % crc)


def sevenzip(archive):
    text = run(["7zz", "l", "-slt", archive])
    for block in text.split("\n\n"):
        f = dict(l.split(" = ", 1) for l in block.splitlines() if " = " in l)
        if "Path" not in f or "Size" not in f or "D" in f.get("Attributes", ""):
            continue
        yield (f["Path"], f["Size"], f.get("Packed Size") or "*", f.get("Modified", "*")[:19],
               f.get("CRC") or "*")


def cabextract(archive):
    row = re.compile(r"^\s*(\d+) \| (\d\d)\.(\d\d)\.(\d{4}) (\d\d:\d\d:\d\d) \| (.*)$")
    for line in run(["cabextract", "-l", archive]).splitlines():
        m = row.match(line)
        if m:
            size, day, month, year, time, name = m.groups()
            yield (name, size, "*", "%s-%s-%s %s" % (year, month, day, time), "*")


for r in {"lsar": lsar, "7zz": sevenzip, "cabextract": cabextract}[sys.argv[1]](sys.argv[2]):
    print("\t".join(str(x) for x in r))
