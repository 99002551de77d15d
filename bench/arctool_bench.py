#!/usr/bin/env python3
"""Archive lister, type detection and file scanner against peer tools, in one run.

Needs build/bin/arctool (cmake --build --preset default), zipinfo, unzip and find.
Prints, best of --runs, the time of ours, of the peer and their ratio (lower is better).
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile


def best(argv, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        times.append(time.perf_counter() - start)
    return min(times)


def row(label, ours, peer):
    print(f"{label:<48} {ours:8.3f} s {peer:8.3f} s  {ours / peer:6.2f}x")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--entries", type=int, default=100000)
    ap.add_argument("--tree", default="/usr/include")
    args = ap.parse_args()
    arctool = os.path.join(args.build, "bin", "arctool")
    base = "/dev/shm" if os.path.isdir("/dev/shm") else None
    work = tempfile.mkdtemp(prefix="qm_bench_", dir=base)
    try:
        archive = os.path.join(work, "many.zip")
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_STORED) as z:
            for i in range(args.entries):
                z.writestr(f"folder{i // 1000:03d}/file{i:06d}.txt", f"entry {i}\n")
        print(f"{'measure':<48} {'ours':>10} {'peer':>10}  ratio")
        ours = best([arctool, "list", archive], args.runs)
        row(f"list {args.entries} entries vs zipinfo -1", ours, best(["zipinfo", "-1", archive], args.runs))
        row(f"list {args.entries} entries vs unzip -l", ours, best(["unzip", "-l", archive], args.runs))

        small = os.path.join(work, "small.bin")
        large = os.path.join(work, "large.bin")
        noise = random.Random(1).randbytes(1 << 20)
        with open(small, "wb") as f:
            f.write(noise)
        with open(large, "wb") as f:  # 1 GiB, sparse between its noisy ends
            f.write(noise)
            f.seek((1 << 30) - len(noise))
            f.write(noise)
        row("detect 1 GiB non-archive vs 1 MiB", best([arctool, "detect", large], args.runs * 3),
            best([arctool, "detect", small], args.runs * 3))

        tree = os.path.join(work, "tree")
        shutil.copytree(args.tree, tree, symlinks=True)
        ours = best([arctool, "scan", tree], args.runs)
        row(f"scan a copy of {args.tree} vs find -printf", ours,
            best(["find", tree, "-type", "f", "-printf", "%p\t%s\n"], args.runs))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
