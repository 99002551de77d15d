#!/usr/bin/env python3
"""Archive lister, type detection and file scanner against peer tools, in interleaved rounds.

Needs build/bin/arctool (cmake --build --preset default), zipinfo, unzip and find.
Every run writes its output to a file on tmpfs, which is checked after the run:
names listed against the names written, detection texts alike, scans equal to find's.
Prints the median time of each side and the median and range of per-round ratios
(ours / peer, lower is better).
"""
import argparse
import os
import random
import shutil
import sys
import zipfile

import pairs


def lines(path):
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        return f.read().splitlines()


def main():
    ap = argparse.ArgumentParser()
    pairs.add_arguments(ap, pairs=5)
    ap.add_argument("--entries", type=int, default=100000)
    ap.add_argument("--tree", default="/usr/include")
    args = ap.parse_args()
    arctool = os.path.join(args.build, "bin", "arctool")
    with pairs.work_folder("arctool") as work:
        pairs.header(args.pairs)
        archive = os.path.join(work, "many.zip")
        names = [f"folder{i // 1000:03d}/file{i:06d}.txt" for i in range(args.entries)]
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_STORED) as z:
            for i, name in enumerate(names):
                z.writestr(name, f"entry {i}\n")
        out = {side: os.path.join(work, side) for side in ("ours", "zipinfo", "unzip")}

        def our_names():
            listed = lines(out["ours"])
            pairs.check([line.split("\t", 1)[0] for line in listed[:-1]] == names
                        and listed[-1].startswith(f"total\t{args.entries}\t"),
                        "arctool list did not list the entries written")

        def zipinfo_names():
            pairs.check(lines(out["zipinfo"]) == names, "zipinfo -1 did not list the entries written")

        def unzip_names():  # "  Length  Date  Time  Name" between two rules of dashes
            body = lines(out["unzip"])[3:-2]
            pairs.check([line.split(None, 3)[3] for line in body] == names,
                        "unzip -l did not list the entries written")
        times = pairs.rounds({
            "ours": pairs.side([arctool, "list", archive], stdout=out["ours"], after=our_names),
            "zipinfo": pairs.side(["zipinfo", "-1", archive], stdout=out["zipinfo"],
                                  after=zipinfo_names),
            "unzip": pairs.side(["unzip", "-l", archive], stdout=out["unzip"], after=unzip_names),
        }, args.pairs)
        checked = "names equal to those written"
        pairs.row(f"list {args.entries} entries vs zipinfo -1", times["ours"], times["zipinfo"],
                  "<= 1.0", checked)
        pairs.row(f"list {args.entries} entries vs unzip -l", times["ours"], times["unzip"],
                  "<= 1.0", checked)

        small = os.path.join(work, "small.bin")
        large = os.path.join(work, "large.bin")
        noise = random.Random(1).randbytes(1 << 20)
        with open(small, "wb") as f:
            f.write(noise)
        with open(large, "wb") as f:  # 1 GiB, sparse between its noisy ends
            f.write(noise)
            f.seek((1 << 30) - len(noise))
            f.write(noise)

        def not_archive(path):
            def check():
                got = lines(path)
                pairs.check(got == ["Not avail.\t0"],
                            f"detect did not find a non-archive: {got}")
            return check
        detect = {size: pairs.side([arctool, "detect", path], stdout=path + ".out",
                                   after=not_archive(path + ".out"))
                  for size, path in (("large", large), ("small", small))}
        times = pairs.rounds(detect, args.pairs * 3)
        pairs.row("detect 1 GiB non-archive vs 1 MiB", times["large"], times["small"], "near 1",
                  "no archive found in either",
                  names=("1 GiB", "1 MiB"))
        os.remove(large)

        tree = os.path.join(work, "tree")
        shutil.copytree(args.tree, tree, symlinks=True)
        files = [os.path.join(root, name) for root, _, names in os.walk(tree) for name in names]
        # find -type f gives regular files only; the scanner also lists links to files, with
        # the size of the file they point to.
        expected = {"ours": sorted(f"{p}\t{os.path.getsize(p)}" for p in files if os.path.isfile(p)),
                    "find": sorted(f"{p}\t{os.path.getsize(p)}" for p in files
                                   if not os.path.islink(p) and os.path.isfile(p))}

        def scanned(path, who):
            return lambda: pairs.check(sorted(lines(path)) == expected[who],
                                       f"{who} did not give every file below {tree} with its size")
        scans = {side: os.path.join(work, f"scan.{side}") for side in ("ours", "find")}
        times = pairs.rounds({
            "ours": pairs.side([arctool, "scan", tree], stdout=scans["ours"],
                               after=scanned(scans["ours"], "ours")),
            "find": pairs.side(["find", tree, "-type", "f", "-printf", "%p\t%s\n"],
                               stdout=scans["find"], after=scanned(scans["find"], "find")),
        }, args.pairs)
        pairs.row(f"scan a copy of {args.tree} vs find -printf", times["ours"], times["find"],
                  "<= 1.0", "path and size of every file, both sides")
    return 0


if __name__ == "__main__":
    sys.exit(main())
