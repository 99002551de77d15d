#!/usr/bin/env python3
"""Zip testing of many tiny entries against unzip, quiet and printing, in interleaved rounds.

The archive holds files of 0 to 100 bytes (`--tiny`, 100 per folder, packed by
`zip -r -X` as in zip_extract_bench.py). Each round times, output to files on tmpfs:

- `arctool test --quiet ARCHIVE` against `unzip -tq ARCHIVE` (nothing printed but
  unzip's closing line); checked: both exit 0, ours printed nothing, unzip's line
  says no errors;
- `arctool test ARCHIVE` against `unzip -t ARCHIVE`, a line per entry on both sides;
  checked: every entry OK on both.

An arctool without --quiet (an older build, through --build) is timed printing its
lines into a file on the quiet row.

    bench/zip_test_bench.py [--build build] [--tiny 100000] [--pairs 5] [--cpus 6,7]
"""
import argparse
import os
import shutil
import subprocess
import sys

import pairs
from zip_extract_bench import pack, testing, tiny_files


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[1])
    pairs.add_arguments(ap, pairs=5)
    ap.add_argument("--tiny", type=int, default=100000, help="count of files of 0-100 bytes")
    a = pairs.parse(ap)
    arctool = os.path.abspath(os.path.join(a.build, "bin", "arctool"))
    if not os.access(arctool, os.X_OK):
        sys.exit(f"build {arctool} first (cmake --build --preset default)")
    for peer in ("zip", "unzip", "zipinfo"):
        if not shutil.which(peer):
            sys.exit(f"peer {peer} missing")
    usage = subprocess.run([arctool], capture_output=True, text=True).stderr
    quiet = ["--quiet"] if "--quiet" in usage else []

    with pairs.work_folder("ziptest") as work:
        pairs.header(a.pairs)
        source = os.path.join(work, "tiny")
        tiny_files(source, a.tiny)
        archive = source + ".zip"
        entries = pack(source, archive)
        shutil.rmtree(source)
        ours_out, peer_out = os.path.join(work, "quiet.ours"), os.path.join(work, "quiet.peer")

        def ours_silent():
            if quiet:
                pairs.check(os.path.getsize(ours_out) == 0, "arctool test --quiet printed")

        def peer_passed():
            with open(peer_out) as f:
                pairs.check(f.read().startswith("No errors detected"), "unzip -tq found errors")

        cpu = {}
        times = pairs.rounds({
            "ours": pairs.side([arctool, "test"] + quiet + [archive], stdout=ours_out,
                               after=ours_silent),
            "peer": pairs.side(["unzip", "-tq", archive], stdout=peer_out, after=peer_passed),
        }, a.pairs, cpu)
        pairs.row(f"test {entries:,} tiny entries{'' if quiet else ' (ours printing)'} "
                  "vs unzip -tq", times["ours"], times["peer"], "<= 1.0",
                  "exit 0, nothing printed / no errors")
        pairs.cpu_row("quiet test", cpu["ours"], cpu["peer"])
        testing(f"{entries:,} tiny entries", arctool, archive, entries, work, a.pairs)
        print(f"load average after: {os.getloadavg()[0]:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
