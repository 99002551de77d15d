#!/usr/bin/env python3
"""Archive engine codecs against peers on one mixed corpus, in one run.

Builds a mixed corpus (text, program files, noise, repetitive records) on tmpfs,
then prints for CRC-32, deflate at the normal level and inflate the time of the
engine (build/bench/archive_core_codec_bench) against python3's zlib and gzip,
as ratios. Each figure is the best of --runs runs.

    bench/archive_core_peers.py [--build build] [--size-mb 200] [--runs 3]
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import zlib

SOURCES = {"text": ["/usr/share/doc", "/usr/share/man", "/usr/include"],
           "binary": ["/usr/lib/x86_64-linux-gnu", "/usr/bin"]}


def regular_files(folders):
    """The regular files under folders (links left out), in a fixed order."""
    for folder in folders:
        for root, dirs, files in os.walk(folder):
            dirs.sort()
            for name in sorted(files):
                path = os.path.join(root, name)
                if not os.path.islink(path) and os.path.isfile(path):
                    yield path


def gather(folders, limit):
    """Bytes of the regular files under folders, up to limit, in a fixed order."""
    out = bytearray()
    for path in regular_files(folders):
        try:
            with open(path, "rb") as f:
                out += f.read(limit - len(out))
        except OSError:
            continue
        if len(out) >= limit:
            break
    return bytes(out)


def corpus(size):
    quarter = size // 4
    rng = random.Random(1)
    records = bytearray()
    while len(records) < quarter:
        records += (f"2024-05-{rng.randint(1, 28):02d} 10.0.{rng.randint(0, 255)}.{rng.randint(0, 255)}"
                    f" GET /page/{rng.randint(0, 5000)}.html {rng.choice((200, 200, 304, 404))}"
                    f" {rng.randint(100, 90000)}\n").encode()
    parts = [gather(SOURCES["text"], quarter), gather(SOURCES["binary"], quarter),
             os.urandom(quarter), bytes(records[:quarter])]
    return b"".join(parts)


def best(runs, fn):
    return min(fn() for _ in range(runs))


def timed(argv, stdout=subprocess.DEVNULL):
    start = time.perf_counter()
    subprocess.run(argv, check=True, stdout=stdout)
    return time.perf_counter() - start


def engine(tool, *args):
    out = subprocess.run([tool, *args], check=True, capture_output=True, text=True).stdout.split()
    return float(out[0]), int(out[1])


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    ap.add_argument("--size-mb", type=int, default=200)
    ap.add_argument("--runs", type=int, default=3)
    a = ap.parse_args()
    tool = os.path.join(a.build, "bench", "archive_core_codec_bench")
    if not os.access(tool, os.X_OK):
        sys.exit(f"build {tool} first (cmake --build --preset default)")
    for peer in ("gzip",):
        if not shutil.which(peer):
            sys.exit(f"peer {peer} missing")

    work = tempfile.mkdtemp(prefix="qm-bench-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    try:
        data = corpus(a.size_mb << 20)
        plain = os.path.join(work, "corpus")
        with open(plain, "wb") as f:
            f.write(data)
        print(f"corpus: {len(data) / 2**20:.0f} MiB in {work}, best of {a.runs} runs")
        rows = []

        # CRC-32 over data in memory: throughput ratio, higher is better.
        ours = best(a.runs, lambda: engine(tool, "crc", plain)[0])

        def py_crc():
            start = time.perf_counter()
            zlib.crc32(data)
            return time.perf_counter() - start
        theirs = best(5 * a.runs, py_crc)
        rows.append(("CRC-32 throughput vs python3 zlib.crc32", theirs / ours, ">= 0.90", ours, theirs))

        # Deflate, normal level: time ratio, lower is better; sizes compared too.
        packed = os.path.join(work, "packed.raw")
        ours = best(a.runs, lambda: engine(tool, "deflate", plain, packed)[0])
        our_size = os.path.getsize(packed)

        def py_deflate():
            start = time.perf_counter()
            c = zlib.compressobj(6, 8, -15)
            out = c.compress(data) + c.flush()
            py_deflate.size = len(out)
            return time.perf_counter() - start
        theirs = best(a.runs, py_deflate)
        rows.append(("deflate -6 time vs python3 zlib", ours / theirs, "<= 1.05", ours, theirs,
                     f"size {our_size / py_deflate.size:.4f}x (goal within 1%)"))
        gz = os.path.join(work, "corpus.gz")
        with open(gz, "wb") as out:
            theirs = best(a.runs, lambda: (out.seek(0), out.truncate(), timed(["gzip", "-6", "-n", "-c", plain], out))[2])
        gz_raw_size = os.path.getsize(gz) - 18  # header and trailer of an unnamed gzip
        rows.append(("deflate -6 time vs gzip -6", ours / theirs, "<= 1.05", ours, theirs,
                     f"size {our_size / gz_raw_size:.4f}x (goal within 1%)"))

        # Inflate: time ratio, lower is better.
        unpacked = os.path.join(work, "unpacked")
        ours = best(a.runs, lambda: engine(tool, "inflate", packed, unpacked)[0])
        if os.path.getsize(unpacked) != len(data):
            sys.exit("inflate gave the wrong size")
        theirs = best(a.runs, lambda: timed(["gzip", "-dc", gz]))
        rows.append(("inflate time vs gzip -dc", ours / theirs, "<= 1.10", ours, theirs))

        for name, ratio, goal, ours, theirs, *extra in rows:
            print(f"{name:40s} {ratio:6.3f}x (goal {goal})  ours {ours:.3f} s, peer {theirs:.3f} s"
                  + ("  " + extra[0] if extra else ""))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
