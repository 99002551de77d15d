#!/usr/bin/env python3
"""Cabinet and RAR extraction, and cabinet creation, against peer tools in interleaved rounds.

On tmpfs, a corpus of generated text, log lines and noise is
- packed with `gcab -cz`; `arctool extract A.cab DIR` is timed against `cabextract -d DIR`;
- packed by `arctool add A.cab` against `gcab -cz`, each result tested with `cabextract -t`;
- packed as one stored RAR 4 archive (archive/formats/acerar/tests/rar4_stored.py);
  `arctool extract A.rar DIR` is timed against `bsdtar -xf`.
DIR is emptied before each run, outside the timing, and compared with the source after it.
The ratio is our time over the peer's, lower is better.

    bench/cab_rar_bench.py [--build build] [--size-mb 200] [--pairs 5]
"""
import argparse
import os
import shutil
import subprocess
import sys

import pairs
from tar_gzip_bench import compare, corpus, emptied, same_tree

HERE = os.path.dirname(os.path.abspath(__file__))


def files_below(folder):
    return sorted(os.path.relpath(os.path.join(d, n), folder)
                  for d, _, names in os.walk(folder) for n in names)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[1])
    pairs.add_arguments(ap, pairs=5)
    ap.add_argument("--size-mb", type=int, default=200)
    a = ap.parse_args()
    arctool = os.path.abspath(os.path.join(a.build, "bin", "arctool"))
    if not os.access(arctool, os.X_OK):
        sys.exit(f"build {arctool} first (cmake --build --preset default)")
    for peer in ("gcab", "cabextract", "bsdtar", "diff"):
        if not shutil.which(peer):
            sys.exit(f"peer {peer} missing")

    with pairs.work_folder("cab") as work:
        pairs.header(a.pairs)
        source = os.path.join(work, "src")
        corpus(source, a.size_mb)
        names = files_below(source)
        cab = os.path.join(work, "a.cab")
        subprocess.run(["gcab", "-cz", cab] + names, check=True, cwd=source)
        out = os.path.join(work, "out")
        tree = lambda: same_tree(out, source)
        compare(f"extract gcab -cz .cab {a.size_mb} MB",
                pairs.side([arctool, "extract", cab, out], emptied(out), tree),
                {"cabextract": pairs.side(["cabextract", "-q", "-d", out, cab], emptied(out), tree)},
                a.pairs, "<= 1.15", "diff -r")

        made = os.path.join(work, "made.cab")
        gone = lambda: os.path.exists(made) and os.remove(made)
        tested = lambda: pairs.check(
            subprocess.run(["cabextract", "-q", "-t", made], capture_output=True).returncode == 0,
            "cabextract -t failed")
        compare(f"add .cab (MSZIP) {a.size_mb} MB",
                pairs.side([arctool, "add", "--recurse", made, "."], gone, tested, cwd=source),
                {"gcab -cz": pairs.side(["gcab", "-cz", made] + names, gone, tested, cwd=source)},
                a.pairs, "<= 1.2", "cabextract -t")

        rar = os.path.join(work, "a.rar")
        subprocess.run([sys.executable, os.path.join(HERE, "..", "archive", "formats", "acerar",
                                                     "tests", "rar4_stored.py"), rar]
                       + [f"{n}={os.path.join(source, n)}" for n in names], check=True)
        compare(f"extract stored .rar {a.size_mb} MB",
                pairs.side([arctool, "extract", rar, out], emptied(out), tree),
                {"bsdtar -xf": pairs.side(["bsdtar", "-xf", rar, "-C", out], emptied(out), tree)},
                a.pairs, "<= 1.2", "diff -r")
        print(f"load average after: {os.getloadavg()[0]:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
