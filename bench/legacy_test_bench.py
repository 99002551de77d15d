#!/usr/bin/env python3
"""arctool test of ARJ, ARC and ZOO archives against the peers' own tests.

Needs build/bin/arctool, arj, arc, nomarch and lsar. The archives are made on tmpfs
from mixed text and binary data. Each side's output is checked after every run: ours
must pass every entry ("OK" for each file), the peer must exit 0. The ZOO archive
comes from the test-only writer, whose Python LZW coder is slow: it gets --zoo-mb.
"""
import argparse
import json
import os
import random
import subprocess

import pairs

HERE = os.path.dirname(os.path.abspath(__file__))
ZOO_MAKE = os.path.join(HERE, "..", "archive", "formats", "zoo", "tests", "zoo_make.py")


def mixed(size, seed):
    rng = random.Random(seed)
    words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
             for _ in range(3000)]
    out = bytearray()
    while len(out) < size:
        if rng.random() < 0.1:
            out += rng.randbytes(rng.randint(100, 3000))
        else:
            out += b" ".join(rng.choice(words) for _ in range(200)) + b"\n"
    return bytes(out[:size])


def write_mixed_files(folder, mb):
    """Files of 10 MB of mixed data, mb in all, in a new folder; their names."""
    os.mkdir(folder)
    chunk = 10 << 20
    for i in range(max(1, mb * (1 << 20) // chunk)):
        with open(os.path.join(folder, f"part{i:02d}.dat"), "wb") as f:
            f.write(mixed(chunk, i))
    return sorted(os.listdir(folder))


def main():
    ap = argparse.ArgumentParser()
    pairs.add_arguments(ap, 3)
    ap.add_argument("--mb", type=int, default=100)
    ap.add_argument("--zoo-mb", type=int, default=4)
    args = ap.parse_args()
    arctool = os.path.abspath(os.path.join(args.build, "bin", "arctool"))
    with pairs.work_folder("legacy") as work:
        src = os.path.join(work, "src")
        files = write_mixed_files(src, args.mb)
        make = lambda argv: subprocess.run(argv, cwd=src, stdout=subprocess.DEVNULL, check=True)
        out = os.path.join(work, "ours.out")

        def all_ok(names):
            def check():
                with open(out) as f:
                    lines = f.read().splitlines()
                pairs.check(lines == [f"{n}\tOK" for n in names], f"ours did not pass: {lines[:4]}")
            return check

        def compare(label, archive, names, peer):
            times = pairs.rounds({
                "ours": pairs.side([arctool, "test", archive], stdout=out, after=all_ok(names)),
                "peer": pairs.side(peer + [archive], stdout=os.path.join(work, "peer.out")),
            }, args.pairs)
            pairs.row(label, times["ours"], times["peer"], "<= 1.0",
                      "ours: OK per file; peer: exit 0")

        pairs.header(args.pairs)
        for method in ("-m1", "-m4"):
            archive = os.path.join(work, f"t{method}.arj")
            make(["arj", "a", "-y", method, archive] + files)
            compare(f"test {args.mb} MB ARJ {method} vs arj t", archive, files, ["arj", "t", "-y"])
        for command, name in (("a", "crunched"), ("aq", "squashed")):
            archive = os.path.join(work, f"{name}.arc")
            make(["arc", command, archive] + files)
            compare(f"test {args.mb} MB ARC {name} vs nomarch -t", archive, files,
                    ["nomarch", "-t"])
        zoo_src = os.path.join(work, "zoo.dat")
        with open(zoo_src, "wb") as f:
            f.write(mixed(args.zoo_mb << 20, 99))
        archive = os.path.join(work, "lzw.zoo")
        subprocess.run(["python3", ZOO_MAKE, archive,
                        json.dumps({"name": "zoo.dat", "file": zoo_src, "method": 1})], check=True)
        compare(f"test {args.zoo_mb} MB ZOO LZW vs lsar -t", archive, ["zoo.dat"], ["lsar", "-t"])


if __name__ == "__main__":
    main()
