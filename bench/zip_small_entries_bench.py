#!/usr/bin/env python3
"""Zip testing and extraction of many small entries against unzip, in one run.

Writes --entries files of 0 to 100 bytes on tmpfs (100 per folder; word-like text,
log lines and some random bytes, from a fixed seed), packs them with `zip -r -q -X`
(deflated where that pays, else stored), then times, best of --runs, output to
/dev/null:

- `arctool test ARCHIVE` against `unzip -tq ARCHIVE` and `unzip -t ARCHIVE`;
- `arctool extract ARCHIVE DIR` against `unzip -qo ARCHIVE -d DIR` (DIR emptied
  before every run, outside the timing).

The ratio is our time over the peer's, lower is better; the extractions are
compared file by file at the end.

    bench/zip_small_entries_bench.py [--build build] [--entries 100000] [--runs 5]
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

from zip_extract_bench import best, same_trees

WORDS = "the of and to in is that for it as was with be by on not entry folder".split()


def small_file(rng):
    size = rng.randint(0, 100)
    kind = rng.random()
    if kind < 0.6:
        return " ".join(rng.choices(WORDS, k=30)).encode()[:size]
    if kind < 0.85:
        return f"10.0.{rng.randint(0, 255)}.{rng.randint(0, 255)} GET /p{rng.randint(0, 999)}.html 200\n".encode()[:size]
    return rng.randbytes(size)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    ap.add_argument("--entries", type=int, default=100000)
    ap.add_argument("--runs", type=int, default=5)
    a = ap.parse_args()
    arctool = os.path.join(a.build, "bin", "arctool")
    if not os.access(arctool, os.X_OK):
        sys.exit(f"build {arctool} first (cmake --build --preset default)")
    for peer in ("zip", "unzip"):
        if not shutil.which(peer):
            sys.exit(f"peer {peer} missing")
    work = tempfile.mkdtemp(prefix="qm-smallzip-",
                            dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    try:
        rng = random.Random(5)
        tree = os.path.join(work, "tree")
        for i in range(a.entries):
            folder = os.path.join(tree, f"d{i // 100:04d}")
            if i % 100 == 0:
                os.makedirs(folder)
            with open(os.path.join(folder, f"f{i:06d}.txt"), "wb") as f:
                f.write(small_file(rng))
        archive = os.path.join(work, "small.zip")
        subprocess.run(["zip", "-r", "-q", "-X", archive, "."], cwd=tree, check=True)
        ours_dir, peer_dir = os.path.join(work, "ours"), os.path.join(work, "peer")

        def empty(d):
            return lambda: (shutil.rmtree(d, ignore_errors=True), os.makedirs(d))

        print(f"{a.entries} entries of 0-100 bytes, {os.path.getsize(archive)} bytes, best of {a.runs}")
        test = best([arctool, "test", archive], a.runs)
        rows = [
            ("test vs unzip -tq", test, best(["unzip", "-tq", archive], a.runs)),
            ("test vs unzip -t", test, best(["unzip", "-t", archive], a.runs)),
            ("extract vs unzip -o",
             best([arctool, "extract", archive, ours_dir], a.runs, empty(ours_dir)),
             best(["unzip", "-qo", archive, "-d", peer_dir], a.runs, empty(peer_dir))),
        ]
        for label, ours, peer in rows:
            print(f"{label:<24} {ours:7.3f} s {peer:7.3f} s  {ours / peer:5.2f}x")
        print("extractions equal" if same_trees(ours_dir, peer_dir) else "EXTRACTIONS DIFFER")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
