#!/usr/bin/env python3
"""Bellcrate's Extract and Test through the main window against unzip, in interleaved rounds.

A mixed corpus (the one of zip_extract_bench.py: many small files of text, logs and
random bytes, large text, logs and noise, stored .gz parts, program files) is packed
by `zip` on tmpfs. Each round times

    bellcrate_command_drive extract ARCHIVE DIR   (the window offscreen: archive
        listed, Extract chosen, the dialog answered with DIR and "All Files")
    unzip -q -o ARCHIVE -d DIR

(DIR emptied before each run, outside the timing) and compares DIR with the packed
source (`diff -r`); then

    bellcrate_command_drive test ARCHIVE   (the test window started on the archive)
    unzip -t ARCHIVE

checking that every entry passed on both sides. The window's times include starting
the program and listing the archive. The ratio is our time over the peer's, lower is
better.

    bench/archiver_commands_bench.py [--build build] [--size-mb 200] [--pairs 1]
"""
import argparse
import os
import shutil
import sys

import pairs
from zip_extract_bench import build_corpus, pack, same_as


def passed(path, entries, verdict):
    """The test output check: entries lines ending in verdict (unzip: its summary too)."""
    def check():
        with open(path) as f:
            text = f.read()
        lines = [line for line in text.splitlines() if line.endswith(verdict)]
        pairs.check(len(lines) == entries and (verdict != " OK" or "No errors detected" in text),
                    f"{path}: {len(lines)} of {entries} entries passed")
    return check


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
        entries = pack(source, archive)
        sides = {}
        for name, argv in (("ours", [drive, "extract", archive]),
                           ("peer", ["unzip", "-q", "-o", archive, "-d"])):
            out = os.path.join(work, name)
            sides[name] = pairs.side([*argv, out], before=lambda out=out: os.mkdir(out),
                                     after=same_as(source, out), env=env)
        times = pairs.rounds(sides, a.pairs)
        pairs.row(f"Extract (all) {a.size_mb} MB through the window vs unzip -q -o",
                  times["ours"], times["peer"], "<= 1.2", "tree equal to the packed files (diff -r)")
        ours_out, peer_out = os.path.join(work, "test.ours"), os.path.join(work, "test.peer")
        times = pairs.rounds({"ours": pairs.side([drive, "test", archive], stdout=ours_out,
                                                 after=passed(ours_out, entries, " ...Ok"), env=env),
                              "peer": pairs.side(["unzip", "-t", archive], stdout=peer_out,
                                                 after=passed(peer_out, entries, " OK"))},
                             a.pairs)
        pairs.row(f"Test {a.size_mb} MB through the window vs unzip -t", times["ours"],
                  times["peer"], "<= 1.2", "every entry OK on both sides")
        print(f"load average after: {os.getloadavg()[0]:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
