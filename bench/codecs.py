#!/usr/bin/env python3
"""Codec benchmark: our LZH decoder, LZH encoder and gzip inflater against peer
tools, in interleaved rounds on one machine. Prints time ratios (ours / peer) and sizes.

Every run writes its output to a file that is checked after the run: decoded data
must equal the corpus, our packed data must decode back to it, and `jlha`'s archive
must unpack to it through `lhasa`. `jlha` starts a Java VM, so each round also runs
it on an empty file and its time is taken off the encoding time.

usage: bench/codecs.py [--mb 64] [--pairs 5] [--build build]
Needs build/bin/qm-codec, lhasa, jlha, gzip and cmp on PATH.
"""
import argparse
import os
import random
import shutil
import statistics
import struct
import subprocess
import sys

import pairs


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


def lha_packed(archive):
    """Packed data and unpacked size of the first entry of a level-2 LHA archive."""
    with open(archive, "rb") as f:
        data = f.read()
    header = struct.unpack_from("<H", data, 0)[0]
    packed, unpacked = struct.unpack_from("<II", data, 7)
    return data[header:header + packed], unpacked


def same_as(expected, path):
    def compare():
        pairs.check(subprocess.run(["cmp", "-s", expected, path]).returncode == 0,
                    f"{path} differs from {expected}")
        os.remove(path)
    return compare


def main():
    parser = argparse.ArgumentParser()
    pairs.add_arguments(parser, pairs=5)
    parser.add_argument("--mb", type=int, default=64)
    args = parser.parse_args()
    codec = os.path.abspath(os.path.join(args.build, "bin", "qm-codec"))
    for tool in ("lhasa", "jlha", "gzip", "cmp"):
        if shutil.which(tool) is None:
            sys.exit(f"missing peer tool: {tool}")

    with pairs.work_folder("codecs") as work:
        def path(name):
            return os.path.join(work, name)
        corpus = path("corpus.bin")
        with open(corpus, "wb") as f:
            f.write(mixed_corpus(args.mb << 20))
        empty = path("empty.bin")
        open(empty, "wb").close()
        pairs.header(args.pairs)
        print(f"corpus: {args.mb} MB mixed")

        def decodes(method, size, packed):
            """Our packed output, decoded by our decoder (checked against lhasa below)."""
            def check():
                pairs.run([codec, "lzh-decode", method, str(size), packed, path("roundtrip")])
                same_as(corpus, path("roundtrip"))()
            return check

        def lhasa_unpacks(archive):
            def check():
                pairs.run(["lhasa", "pq", archive], stdout=path("unpacked"))
                same_as(corpus, path("unpacked"))()
            return check

        def fresh(archive):
            return lambda: os.path.exists(archive) and os.remove(archive)

        for method, option in (("lh5", "ao5q"), ("lh6", "ao6q")):
            archive, ours_raw = path(f"{method}.lzh"), path(f"{method}.ours")
            size = os.path.getsize(corpus)
            times = pairs.rounds({
                "ours": pairs.side([codec, "lzh-encode", method, corpus, ours_raw],
                                   after=decodes(method, size, ours_raw)),
                "jlha": pairs.side(["jlha", option, archive, corpus], before=fresh(archive),
                                   after=lhasa_unpacks(archive)),
                "start": pairs.side(["jlha", option, path("empty.lzh"), empty],
                                    before=fresh(path("empty.lzh"))),
            }, args.pairs)
            jlha = [t - s for t, s in zip(times["jlha"], times["start"])]
            print(f"  jlha start-up on an empty file: median {statistics.median(times['start']):.3f} s, "
                  "taken off each round's jlha time")
            pairs.row(f"-{method}- encode vs jlha", times["ours"], jlha, "<= 0.5",
                      "ours decodes back, jlha's unpacks (lhasa)")

            packed, unpacked = lha_packed(archive)
            pairs.check(unpacked == size, f"jlha stored {unpacked} of {size} bytes")
            raw = path(f"{method}.raw")
            with open(raw, "wb") as f:
                f.write(packed)
            ours_size = os.path.getsize(ours_raw)
            print(f"{'-' + method + '- packed size vs jlha':<46} ours {ours_size:>12,}  peer "
                  f"{len(packed):>12,}  ratio {ours_size / len(packed):.3f}  goal <= 1.02")

            decoded = {side: path(f"decoded.{side}") for side in ("ours", "lhasa")}
            times = pairs.rounds({
                "ours": pairs.side([codec, "lzh-decode", method, str(unpacked), raw, decoded["ours"]],
                                   after=same_as(corpus, decoded["ours"])),
                "lhasa": pairs.side(["lhasa", "pq", archive], stdout=decoded["lhasa"],
                                    after=same_as(corpus, decoded["lhasa"])),
            }, args.pairs)
            pairs.row(f"-{method}- decode vs lhasa", times["ours"], times["lhasa"], "<= 1.0",
                      "output equal to the corpus")

        inputs = {"zeros": b"\0" * (16 << 20), "two-byte pattern": b"ab" * (8 << 20)}
        with open(corpus, "rb") as f:
            inputs["mixed"] = f.read(16 << 20)
        sides = {}
        for name, data in inputs.items():
            source, packed = path(name), path(name + ".lh5")
            with open(source, "wb") as f:
                f.write(data)

            def roundtrip(source=source, packed=packed, size=len(data)):
                pairs.run([codec, "lzh-decode", "lh5", str(size), packed, path("roundtrip")])
                same_as(source, path("roundtrip"))()
            sides[name] = pairs.side([codec, "lzh-encode", "lh5", source, packed], after=roundtrip)
        times = pairs.rounds(sides, args.pairs)
        for name in ("zeros", "two-byte pattern"):
            pairs.row(f"-lh5- encode 16 MB {name} vs 16 MB mixed", times[name], times["mixed"],
                      "< 2.0", "decodes back", names=(name.split()[0], "mixed"))

        gz = path("corpus.bin.gz")
        with open(gz, "wb") as f:
            subprocess.run(["gzip", "-6", "-c", corpus], stdout=f, check=True)
        inflated = {side: path(f"inflated.{side}") for side in ("ours", "gzip")}
        times = pairs.rounds({
            "ours": pairs.side([codec, "gunzip", gz, inflated["ours"]],
                               after=same_as(corpus, inflated["ours"])),
            "gzip": pairs.side(["gzip", "-dc", gz], stdout=inflated["gzip"],
                               after=same_as(corpus, inflated["gzip"])),
        }, args.pairs)
        pairs.row("inflate vs gzip -dc", times["ours"], times["gzip"], "<= 1.1",
                  "output equal to the corpus")


if __name__ == "__main__":
    main()
