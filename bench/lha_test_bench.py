#!/usr/bin/env python3
"""arctool test of a jlha -lh5- archive against jlha t and lhasa t.

Needs build/bin/arctool, jlha and lhasa. The archive is made on tmpfs by jlha from
mixed text and binary data. Each side's output is checked after every run: ours must
pass every entry ("OK" for each file), the peer must exit 0.
"""
import argparse
import os
import subprocess

import pairs
from legacy_test_bench import mixed


def main():
    ap = argparse.ArgumentParser()
    pairs.add_arguments(ap, 3)
    ap.add_argument("--mb", type=int, default=200)
    args = ap.parse_args()
    arctool = os.path.abspath(os.path.join(args.build, "bin", "arctool"))
    with pairs.work_folder("lha") as work:
        src = os.path.join(work, "src")
        os.mkdir(src)
        chunk = 10 << 20
        for i in range(max(1, args.mb * (1 << 20) // chunk)):
            with open(os.path.join(src, f"part{i:02d}.dat"), "wb") as f:
                f.write(mixed(chunk, i))
        files = sorted(os.listdir(src))
        archive = os.path.join(work, "t.lzh")
        subprocess.run(["jlha", "c", archive] + files, cwd=src, stdout=subprocess.DEVNULL,
                       check=True)
        out = os.path.join(work, "ours.out")

        def all_ok():
            with open(out) as f:
                lines = f.read().splitlines()
            pairs.check(lines == [f"{n}\tOK" for n in files], f"ours did not pass: {lines[:4]}")

        pairs.header(args.pairs)
        for label, peer in (("jlha t", ["jlha", "t"]), ("lhasa t", ["lhasa", "t"])):
            times = pairs.rounds({
                "ours": pairs.side([arctool, "test", archive], stdout=out, after=all_ok),
                "peer": pairs.side(peer + [archive], stdout=os.path.join(work, "peer.out")),
            }, args.pairs)
            pairs.row(f"test {args.mb} MB LHA -lh5- vs {label}", times["ours"], times["peer"],
                      "<= 1.0", "ours: OK per file; peer: exit 0")


if __name__ == "__main__":
    main()
