#!/usr/bin/env python3
"""Archive engine codecs against peers on one mixed corpus, in interleaved rounds.

Builds a mixed corpus (text, program files, noise, repetitive records) on tmpfs,
then prints for CRC-32, deflate at the normal level and inflate the time of the
engine (build/bench/archive_core_codec_bench) against python3's zlib and gzip, as
the median and range of per-round ratios. Against python3 both sides are timed in
their process, file to file (the CRC: best of five passes in memory, both sides);
against gzip both are timed as whole processes. Every output is checked: the CRC
value, packed data inflating back to the corpus, inflated data equal to it.

    bench/archive_core_peers.py [--build build] [--size-mb 200] [--pairs 5]
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import time
import zlib

import pairs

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


def engine(tool, *args):
    """Runs the engine driver; (seconds of the whole process, its printed fields)."""
    start = time.perf_counter()
    out = subprocess.run([tool, *args], check=True, capture_output=True, text=True).stdout.split()
    return time.perf_counter() - start, out


def in_process(fn, passes=1):
    """Best of passes timings of fn() in this process."""
    best = None
    for _ in range(passes):
        start = time.perf_counter()
        fn()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    pairs.add_arguments(ap, pairs=5)
    ap.add_argument("--size-mb", type=int, default=200)
    a = ap.parse_args()
    tool = os.path.join(a.build, "bench", "archive_core_codec_bench")
    if not os.access(tool, os.X_OK):
        sys.exit(f"build {tool} first (cmake --build --preset default)")
    for peer in ("gzip", "cmp"):
        if not shutil.which(peer):
            sys.exit(f"peer {peer} missing")

    with pairs.work_folder("peers") as work:
        data = corpus(a.size_mb << 20)
        plain = os.path.join(work, "corpus")
        with open(plain, "wb") as f:
            f.write(data)
        crc = zlib.crc32(data)
        pairs.header(a.pairs)
        print(f"corpus: {len(data) / 2**20:.0f} MiB in {work}")

        def same_as_corpus(path):
            pairs.check(subprocess.run(["cmp", "-s", plain, path]).returncode == 0,
                        f"{path} differs from the corpus")
            os.remove(path)

        # CRC-32 over data in memory, best of five passes each: throughput ratio.
        def our_crc():
            _, (seconds, size, value) = engine(tool, "crc", plain)
            pairs.check(int(size) == len(data) and int(value, 16) == crc, "engine CRC-32 wrong")
            return float(seconds)

        def py_crc():
            seconds = in_process(lambda: setattr(py_crc, "value", zlib.crc32(data)), 5)
            pairs.check(py_crc.value == crc, "zlib.crc32 changed its mind")
            return seconds
        times = pairs.rounds({"ours": our_crc, "peer": py_crc}, a.pairs)
        pairs.row("CRC-32 throughput vs python3 zlib.crc32", times["ours"], times["peer"],
                  ">= 0.90", "CRC value equal to zlib's", throughput=True)

        # Deflate, normal level: time ratio; the packed sizes compared too.
        packed, py_packed = os.path.join(work, "packed.raw"), os.path.join(work, "py.raw")
        gz = os.path.join(work, "corpus.gz")
        inside = []

        def inflates(path, wbits=-15):
            with open(path, "rb") as f:
                pairs.check(zlib.decompress(f.read(), wbits) == data,
                            f"{path} does not inflate to the corpus")

        def our_deflate():
            seconds, fields = engine(tool, "deflate", plain, packed)
            inside.append(float(fields[0]))
            inflates(packed)
            return seconds

        def py_deflate_file():
            with open(plain, "rb") as f, open(py_packed, "wb") as out:
                c = zlib.compressobj(6, zlib.DEFLATED, -15)
                out.write(c.compress(f.read()) + c.flush())

        def py_deflate():
            seconds = in_process(py_deflate_file)
            inflates(py_packed)
            return seconds
        times = pairs.rounds({
            "ours": our_deflate, "python": py_deflate,
            "gzip": pairs.side(["gzip", "-6", "-n", "-c", plain], stdout=gz,
                               after=lambda: inflates(gz, 31)),
        }, a.pairs)
        pairs.row("deflate -6 time vs python3 zlib (in process)", inside, times["python"],
                  "<= 1.05", "inflates back to the corpus")
        pairs.row("deflate -6 time vs gzip -6 (processes)", times["ours"], times["gzip"],
                  "<= 1.05", "inflates back to the corpus")
        our_size = os.path.getsize(packed)
        gz_raw_size = os.path.getsize(gz) - 18  # header and trailer of an unnamed gzip
        print(f"deflate -6 size: ours {our_size:,}, python3 zlib {os.path.getsize(py_packed):,} "
              f"({our_size / os.path.getsize(py_packed):.4f}x), gzip -6 {gz_raw_size:,} "
              f"({our_size / gz_raw_size:.4f}x); goal within 1%")

        # Inflate: time ratio, both writing the corpus to a file.
        unpacked, gunzipped = os.path.join(work, "unpacked"), os.path.join(work, "gunzipped")

        def our_inflate():
            seconds, fields = engine(tool, "inflate", packed, unpacked)
            pairs.check(int(fields[2], 16) == crc, "engine inflate reported a wrong CRC-32")
            same_as_corpus(unpacked)
            return seconds
        times = pairs.rounds({
            "ours": our_inflate,
            "gzip": pairs.side(["gzip", "-dc", gz], stdout=gunzipped,
                               after=lambda: same_as_corpus(gunzipped)),
        }, a.pairs)
        pairs.row("inflate time vs gzip -dc (processes)", times["ours"], times["gzip"], "<= 1.10",
                  "output equal to the corpus")


if __name__ == "__main__":
    main()
