#!/usr/bin/env python3
"""arctool test of ARJ, ARC and ZOO archives against the peers' tests, in one run.

Needs build/bin/arctool, arj, arc, nomarch and lsar. Makes the archives on tmpfs from
mixed text and binary data, then prints, best of --runs, the time of ours, of the peer
and their ratio (lower is better). The ZOO archive comes from the test-only writer,
whose Python LZW coder is slow: it gets --zoo-mb of data.
"""
import argparse
import json
import os
import random
import shutil
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ZOO_MAKE = os.path.join(HERE, "..", "archive", "formats", "zoo", "tests", "zoo_make.py")


def best(argv, runs, cwd=None):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=False)
        times.append(time.perf_counter() - start)
    return min(times)


def passes(argv):
    """Ours must pass the archive whole before its time means anything."""
    result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
    if result.returncode != 0:
        raise SystemExit(f"{' '.join(argv)} failed:\n{result.stdout.decode()}")
    return argv


def row(label, ours, peer):
    print(f"{label:<44} {ours:8.3f} s {peer:8.3f} s  {ours / peer:6.2f}x")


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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--runs", type=int, default=1)
    ap.add_argument("--mb", type=int, default=100)
    ap.add_argument("--zoo-mb", type=int, default=4)
    args = ap.parse_args()
    arctool = os.path.abspath(os.path.join(args.build, "bin", "arctool"))
    base = "/dev/shm" if os.path.isdir("/dev/shm") else None
    work = tempfile.mkdtemp(prefix="qm_bench_", dir=base)
    try:
        src = os.path.join(work, "src")
        os.mkdir(src)
        chunk = 10 << 20
        for i in range(max(1, args.mb * (1 << 20) // chunk)):
            with open(os.path.join(src, f"part{i:02d}.dat"), "wb") as f:
                f.write(mixed(chunk, i))
        files = sorted(os.listdir(src))
        run = lambda argv: subprocess.run(argv, cwd=src, stdout=subprocess.DEVNULL, check=True)
        print(f"{'measure':<44} {'ours':>10} {'peer':>10}  ratio")
        for method in ("-m1", "-m4"):
            archive = os.path.join(work, f"t{method}.arj")
            run(["arj", "a", "-y", method, archive] + files)
            row(f"test {args.mb} MB ARJ {method} vs arj t", best(passes([arctool, "test", archive]), args.runs),
                best(["arj", "t", "-y", archive], args.runs))
        for command, name in (("a", "crunched"), ("aq", "squashed")):
            archive = os.path.join(work, f"{name}.arc")
            run(["arc", command, archive] + files)
            row(f"test {args.mb} MB ARC {name} vs nomarch -t",
                best(passes([arctool, "test", archive]), args.runs),
                best(["nomarch", "-t", archive], args.runs))
        zoo_src = os.path.join(work, "zoo.dat")
        with open(zoo_src, "wb") as f:
            f.write(mixed(args.zoo_mb << 20, 99))
        archive = os.path.join(work, "lzw.zoo")
        subprocess.run(["python3", ZOO_MAKE, archive,
                        json.dumps({"name": "zoo.dat", "file": zoo_src, "method": 1})], check=True)
        row(f"test {args.zoo_mb} MB ZOO LZW vs lsar -t", best(passes([arctool, "test", archive]), args.runs),
            best(["lsar", "-t", archive], args.runs))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
