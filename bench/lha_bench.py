#!/usr/bin/env python3
"""LHA: arctool test of a jlha -lh5- archive against jlha t and lhasa t, and
arctool add --method Frozen5 / Frozen6 of the tree against jlha ao5 / ao6.

Needs build/bin/arctool, jlha and lhasa. The data is made on tmpfs from mixed text and
binary data. Each run's output is checked: a test must pass every entry ("OK" for each
file; the peer must exit 0), an archive written must pass lhasa t. The sizes of the
written archives are printed with their ratio.
"""
import argparse
import os
import subprocess
import statistics

import pairs
from legacy_test_bench import write_mixed_files


def main():
    ap = argparse.ArgumentParser()
    pairs.add_arguments(ap, 3)
    ap.add_argument("--mb", type=int, default=200)
    args = ap.parse_args()
    arctool = os.path.abspath(os.path.join(args.build, "bin", "arctool"))
    with pairs.work_folder("lha") as work:
        src = os.path.join(work, "src")
        files = write_mixed_files(src, args.mb)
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

        ours_lzh, peer_lzh = os.path.join(work, "ours.lzh"), os.path.join(work, "peer.lzh")
        sizes = {}

        def fresh(path):
            return lambda: os.path.exists(path) and os.remove(path)

        def passes(path, who):
            def check():
                subprocess.run(["lhasa", "t", path], stdout=subprocess.DEVNULL, check=True)
                sizes.setdefault(who, []).append(os.path.getsize(path))
            return check

        for method, peer in (("Frozen5", "ao5"), ("Frozen6", "ao6")):
            sizes.clear()
            times = pairs.rounds({
                "ours": pairs.side([arctool, "add", "--method", method, ours_lzh] + files, cwd=src,
                                   before=fresh(ours_lzh), after=passes(ours_lzh, "ours"),
                                   stdout=os.path.join(work, "add.out")),
                "peer": pairs.side(["jlha", peer, peer_lzh] + files, cwd=src, before=fresh(peer_lzh),
                                   after=passes(peer_lzh, "peer"), stdout=os.path.join(work, "jlha.out")),
            }, args.pairs)
            pairs.row(f"add {args.mb} MB --method {method} vs jlha {peer}", times["ours"],
                      times["peer"], "<= 0.5", "lhasa t passes")
            size_ours, size_peer = statistics.median(sizes["ours"]), statistics.median(sizes["peer"])
            print(f"  size: ours {size_ours:,.0f}  peer {size_peer:,.0f}  ratio {size_ours / size_peer:.3f}")


if __name__ == "__main__":
    main()
