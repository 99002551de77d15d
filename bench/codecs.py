#!/usr/bin/env python3
"""Codec benchmark: our LZH decoder, LZH encoder and gzip inflater against peer
tools, in one run on one machine. Prints time ratios (ours / peer) and sizes.

usage: bench/codecs.py [--mb 64] [--build build]
Needs build/bin/qm-codec, lhasa, jlha and gzip on PATH.
"""
import argparse
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time


def mixed_corpus(size, seed=1):
    """Text-like words, binary noise, runs and repeats: compresses to about a third."""
    rng = random.Random(seed)
    words = [w.encode() for w in (
        "archive window header entry block table Huffman match literal position "
        "the of and to in is for on with as by at from quill mark bell crate "
        "0x7F, 1999-12-31 /usr/share/doc {\"key\": 42} <tag attr=\"v\"> \n \t").split(" ")]
    out = bytearray()
    while len(out) < size:
        kind = rng.randrange(16)
        if kind < 11:
            out += b" ".join(rng.choice(words) for _ in range(rng.randrange(1, 12))) + b" "
        elif kind < 14:
            out += rng.randbytes(rng.randrange(1, 200))
        elif kind < 15:
            out += bytes([rng.randrange(256)]) * rng.randrange(1, 300)
        elif len(out) > 70000:
            start = len(out) - rng.randrange(1, 65536)
            out += out[start:start + rng.randrange(4, 2000)]
    return bytes(out[:size])


def timed(argv, stdout=subprocess.DEVNULL, repeat=1):
    best = None
    for _ in range(repeat):
        start = time.perf_counter()
        subprocess.run(argv, stdout=stdout, stderr=subprocess.DEVNULL, check=True)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def jlha_time(option, archive, corpus):
    """Best of two fresh runs (jlha adds to an archive that exists)."""
    best = None
    for _ in range(2):
        if os.path.exists(archive):
            os.remove(archive)
        elapsed = timed(["jlha", option, archive, corpus])
        best = elapsed if best is None else min(best, elapsed)
    return best


def lha_packed(archive):
    """Packed data and unpacked size of the first entry of a level-2 LHA archive."""
    with open(archive, "rb") as f:
        data = f.read()
    header = struct.unpack_from("<H", data, 0)[0]
    packed, unpacked = struct.unpack_from("<II", data, 7)
    return data[header:header + packed], unpacked


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mb", type=int, default=64)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    args = parser.parse_args()
    codec = os.path.abspath(os.path.join(args.build, "bin", "qm-codec"))
    for tool in ("lhasa", "jlha", "gzip"):
        if shutil.which(tool) is None:
            sys.exit(f"missing peer tool: {tool}")

    work = tempfile.mkdtemp(prefix="qm-bench-")
    try:
        corpus = os.path.join(work, "corpus.bin")
        with open(corpus, "wb") as f:
            f.write(mixed_corpus(args.mb << 20))
        print(f"corpus: {args.mb} MB mixed")
        rows = []

        for method, option in (("lh5", "ao5q"), ("lh6", "ao6q")):
            archive = os.path.join(work, f"{method}.lzh")
            t_jlha = jlha_time(option, archive, corpus)
            packed, unpacked = lha_packed(archive)
            raw = os.path.join(work, f"{method}.raw")
            with open(raw, "wb") as f:
                f.write(packed)
            t_lhasa = timed(["lhasa", "pq", archive], repeat=3)
            t_ours = timed([codec, "lzh-decode", method, str(unpacked), raw, os.devnull], repeat=3)
            rows.append((f"-{method}- decode vs lhasa", t_ours, t_lhasa, "<= 1.0"))

            ours_raw = os.path.join(work, f"{method}.ours")
            t_enc = timed([codec, "lzh-encode", method, corpus, ours_raw], repeat=2)
            rows.append((f"-{method}- encode vs jlha", t_enc, t_jlha, "<= 0.5"))
            rows.append((f"-{method}- packed size vs jlha", os.path.getsize(ours_raw), len(packed),
                         "<= 1.02"))
            if method == "lh5":
                t_mixed_16 = t_enc * 16 / args.mb
                for name, pattern in (("zeros", b"\0"), ("two-byte pattern", b"ab")):
                    path = os.path.join(work, name)
                    with open(path, "wb") as f:
                        f.write(pattern * ((16 << 20) // len(pattern)))
                    t = timed([codec, "lzh-encode", method, path, os.devnull])
                    rows.append((f"-lh5- encode 16 MB {name} vs 16 MB mixed", t, t_mixed_16, "< 2.0"))

        gz = os.path.join(work, "corpus.bin.gz")
        with open(gz, "wb") as f:
            subprocess.run(["gzip", "-6", "-c", corpus], stdout=f, check=True)
        t_gzip = timed(["gzip", "-dc", gz], repeat=3)
        t_ours = timed([codec, "gunzip", gz, os.devnull], repeat=3)
        rows.append(("inflate vs gzip -dc", t_ours, t_gzip, "<= 1.1"))

        print(f"{'measure':52} {'ours':>12} {'peer':>12} {'ratio':>7}  goal")
        for name, ours, peer, goal in rows:
            fmt = "{:12d}" if isinstance(ours, int) else "{:11.3f}s"
            print(f"{name:52} {fmt.format(ours)} {fmt.format(peer)} {ours / peer:7.3f}  {goal}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
