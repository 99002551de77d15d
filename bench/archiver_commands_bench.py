#!/usr/bin/env python3
"""Bellcrate's Extract command through the main window against unzip, in interleaved rounds.

A mixed corpus (the one of zip_extract_bench.py: many small files of text, logs and
random bytes, large text, logs and noise, stored .gz parts, program files) is packed
by `zip` on tmpfs. Each round times

    bellcrate_command_drive extract ARCHIVE DIR   (the window offscreen: archive
        listed, Extract chosen, the dialog answered with DIR and "All Files")
    unzip -q -o ARCHIVE -d DIR

(DIR emptied before each run, outside the timing) and compares DIR with the packed
source (`diff -r`). The window's time includes starting the program and listing the
archive. The ratio is our time over the peer's, lower is better.

Test (against `unzip -t`) runs through the test window, which this build does not
have yet: it is not timed here.

    bench/archiver_commands_bench.py [--build build] [--size-mb 200] [--pairs 1]
"""
import argparse
import os
import shutil
import sys

import pairs
from zip_extract_bench import build_corpus, pack, same_as


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[1])
    pairs.add_arguments(ap, pairs=1)
    ap.add_argument("--size-mb", type=int, default=200, help="size of the mixed corpus's zip")
    a = ap.parse_args()
    drive = os.path.abspath(os.path.join(a.build, "bin", "bellcrate_command_drive"))
    if not os.access(drive, os.X_OK):
        sys.exit(f"build {drive} first (cmake --build --preset default)")
    for peer in ("zip", "unzip", "zipinfo", "diff"):
        if not shutil.which(peer):
            sys.exit(f"peer {peer} missing")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")

    with pairs.work_folder("bellcrate") as work:
        pairs.header(a.pairs)
        source = os.path.join(work, "mixed")
        build_corpus(source, a.size_mb / 200)
        archive = os.path.join(work, "mixed.zip")
        pack(source, archive)
        sides = {}
        for name, argv in (("ours", [drive, "extract", archive]),
                           ("peer", ["unzip", "-q", "-o", archive, "-d"])):
            out = os.path.join(work, name)
            sides[name] = pairs.side([*argv, out], before=lambda out=out: os.mkdir(out),
                                     after=same_as(source, out), env=env)
        times = pairs.rounds(sides, a.pairs)
        pairs.row(f"Extract (all) {a.size_mb} MB through the window vs unzip -q -o",
                  times["ours"], times["peer"], "<= 1.2", "tree equal to the packed files (diff -r)")
        print(f"load average after: {os.getloadavg()[0]:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
