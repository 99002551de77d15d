#!/usr/bin/env python3
"""The archive list control filled from a 100,000-entry zip and sorted by each column
(`arcview --sort COLUMN`, offscreen) against `7zz l` of the same archive.

Each of our runs must report every entry as a row; the peer's listing must end with
the entry count. Peak memory (max RSS) of our runs is reported per row above that of
a 1-entry archive.
"""
import argparse
import os
import random
import re
import zipfile

import pairs

COLUMNS = ["Filename", "Date / Time", "Packed", "Unpacked", "Ratio", "Method", "Attr",
           "Folder", "File Type", "Crc", "File Offset", "Encrypted", "Volume ID",
           "File Comment"]


def make_archive(path, entries):
    rng = random.Random(2)
    with zipfile.ZipFile(path, "w") as z:
        for i in range(entries):
            name = "d%03d/file-%06d.%s" % (i % 500, i, rng.choice(["txt", "log", "html", "jpg", "c"]))
            z.writestr(name, b"x" * rng.randrange(100),
                       compress_type=rng.choice([zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED]))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--entries", type=int, default=100000)
    pairs.add_arguments(parser, 3)
    args = parser.parse_args()
    arcview = os.path.join(args.build, "bin", "arcview")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    with pairs.work_folder("zipview") as work:
        archive = os.path.join(work, "big.zip")
        one = os.path.join(work, "one.zip")
        make_archive(archive, args.entries)
        make_archive(one, 1)
        ours_out = os.path.join(work, "ours.out")
        peer_out = os.path.join(work, "peer.out")

        def rows_listed():
            with open(ours_out) as f:
                pairs.check(f.read().startswith(f"rows\t{args.entries}\t"),
                            "arcview did not show every entry")

        def peer_listed():
            with open(peer_out) as f:
                pairs.check(re.search(rf"\s{args.entries} files\s*$", f.read()) is not None,
                            "7zz l did not list every entry")

        pairs.header(args.pairs)
        for column, title in enumerate(COLUMNS):
            times = pairs.rounds({
                "ours": pairs.side([arcview, "--sort", str(column), archive], stdout=ours_out,
                                   after=rows_listed, env=env),
                "peer": pairs.side(["7zz", "l", archive], stdout=peer_out, after=peer_listed),
            }, args.pairs)
            pairs.row(f"fill + sort by {title!r} vs 7zz l", times["ours"], times["peer"],
                      "<= 1.0", "every entry a row")

        def peak(path):
            report = os.path.join(work, "time.txt")
            pairs.run(["/usr/bin/time", "-v", "-o", report, arcview, "--sort", "0", path], env=env)
            return pairs.peak_kib(report)
        per_row = (peak(archive) - peak(one)) * 1024 / args.entries
        print(f"peak memory per row: {per_row:.0f} bytes")


if __name__ == "__main__":
    main()
