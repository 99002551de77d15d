#!/usr/bin/env python3
"""Cabinet writing by method: LZX (window 2^21) and Quantum (level 7) against our MSZIP.

On tmpfs, two inputs are packed by `arctool add` into one cabinet each, in interleaved
rounds: the mixed corpus of the tar benchmark (generated text, log lines and noise) and
one file of generated word text. Each cabinet is tested with `cabextract -t` after its
run. Rows give each method's median time (elapsed, and user plus system) and packed
size against MSZIP's (ratio: ours over MSZIP, lower is better).

    bench/cab_methods_bench.py [--build build] [--size-mb 100] [--text-mb 100] [--pairs 3]
                               [--methods "LZX 21,Quantum 7"]
"""
import argparse
import os
import random
import shutil
import subprocess
import sys

import pairs
from tar_gzip_bench import corpus
from zip_extract_bench import words

METHODS = {"MSZIP": ["--method", "MsZip"],
           "LZX 21": ["--method", "Lzx", "--level", "21"],
           "Quantum 7": ["--method", "Quantum", "--level", "7"]}
# Goals per input, (time, size) against MSZIP: LZX's size goal is on text.
GOALS = {"mixed": {"LZX 21": ("<= 3", "-"), "Quantum 7": ("-", "-")},
         "text": {"LZX 21": ("<= 3", "<= 0.85"), "Quantum 7": ("-", "-")}}


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[1])
    pairs.add_arguments(ap, pairs=3)
    ap.add_argument("--size-mb", type=int, default=100, help="mixed corpus size")
    ap.add_argument("--text-mb", type=int, default=100, help="word text size")
    ap.add_argument("--methods", default=",".join(m for m in METHODS if m != "MSZIP"),
                    help="methods timed against MSZIP, comma-separated (default all)")
    a = ap.parse_args()
    chosen = ["MSZIP"] + [m for m in a.methods.split(",") if m != "MSZIP"]
    if any(m not in METHODS for m in chosen):
        sys.exit(f"--methods: choose from {', '.join(METHODS)}")
    arctool = os.path.abspath(os.path.join(a.build, "bin", "arctool"))
    if not os.access(arctool, os.X_OK):
        sys.exit(f"build {arctool} first (cmake --build --preset default)")
    if not shutil.which("cabextract"):
        sys.exit("peer cabextract missing")

    with pairs.work_folder("cabmethods") as work:
        pairs.header(a.pairs)
        mixed = os.path.join(work, "mixed")
        corpus(mixed, a.size_mb)
        text = os.path.join(work, "text")
        os.makedirs(text)
        with open(os.path.join(text, "words.txt"), "wb") as f:
            f.write(words(random.Random(11), a.text_mb * 1024 * 1024))
        for kind, label, source in (("mixed", f"mixed corpus {a.size_mb} MB", mixed),
                                    ("text", f"word text {a.text_mb} MB", text)):
            sizes = {name: [] for name in chosen}

            def side(name):
                made = os.path.join(work, name.replace(" ", "") + ".cab")

                def gone():
                    if os.path.exists(made):
                        os.remove(made)

                def tested():
                    ok = subprocess.run(["cabextract", "-q", "-t", made],
                                        capture_output=True).returncode == 0
                    pairs.check(ok, f"cabextract -t failed on {name}")
                    sizes[name].append(os.path.getsize(made))
                return pairs.side([arctool, "add"] + METHODS[name] + ["--recurse", made, "."],
                                  gone, tested, cwd=source)

            cpu = {}
            times = pairs.rounds({name: side(name) for name in chosen}, a.pairs, cpu)
            for name, (time_goal, size_goal) in GOALS[kind].items():
                if name not in chosen:
                    continue
                pairs.row(f"{label}: {name} time", times[name], times["MSZIP"], time_goal,
                          "cabextract -t", names=(name, "MSZIP"))
                pairs.row(f"{label}: {name} CPU time", cpu[name], cpu["MSZIP"], time_goal,
                          "cabextract -t", names=(name, "MSZIP"))
                pairs.row(f"{label}: {name} size", sizes[name], sizes["MSZIP"], size_goal,
                          "cabextract -t", unit="bytes", names=(name, "MSZIP"))
        print(f"load average after: {os.getloadavg()[0]:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
