#!/usr/bin/env python3
"""Tar, tar.gz and .Z extraction against tar, bsdtar and uncompress, in interleaved rounds.

A corpus of generated text, log lines and noise in files of unique names is packed
with `tar -cf` and `tar -czf` (the gzip reader hands the tar to the tar reader, and the
intermediate tar stays beside the files, so that extraction is compared file by file); its text part is also packed with `compress`. Each round
times, on tmpfs:

- `arctool extract A.tar DIR` against `tar -xf` and `bsdtar -xf`;
- `arctool extract A.tar.gz DIR` against `tar -xzf` and `bsdtar -xzf`;
- `arctool extract A.Z DIR` against `uncompress -c A.Z > FILE`;
- `arctool add --recurse A.tar .` against `tar -cf A.tar .` and the same for .tgz
  against `tar -czf`, in the corpus folder (the .tgz writer's intermediate tar on the
  same tmpfs through TMPDIR); each result is extracted by `tar -xf`
  and compared with the source.

DIR is emptied before each run, outside the timing, and compared with the source
after it. The ratio is our time over the peer's, lower is better.

    bench/tar_gzip_bench.py [--build build] [--size-mb 200] [--pairs 5] [--cpus 6,7]
"""
import argparse
import filecmp
import os
import random
import shutil
import subprocess
import sys

import pairs
from zip_extract_bench import log_lines, words


def corpus(folder, size_mb):
    """Files of 1 KB to 4 MB with unique names in a few folders; the text files' paths."""
    rng = random.Random(7)
    total, index, texts = 0, 0, []
    while total < size_mb * 1024 * 1024:
        size = rng.choice((1024, 16384, 200000, 4 * 1024 * 1024))
        kind = rng.choice(("text", "log", "noise"))
        data = {"text": words, "log": log_lines}.get(kind, lambda r, n: r.randbytes(n))(rng, size)
        path = os.path.join(folder, f"d{index % 7}", f"{kind}{index}.dat")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        if kind != "noise":
            texts.append(path)
        total += size
        index += 1
    return texts


def same_tree(out, source):
    result = subprocess.run(["diff", "-r", "-q", out, source], capture_output=True)
    pairs.check(result.returncode == 0, f"{out} differs from {source}: {result.stdout[:300]}")


def same_files(out, source):
    """Every source file at its place in out, with its bytes (out may hold more: the gzip
    reader leaves its intermediate tar beside them)."""
    for folder, _, names in os.walk(source):
        for name in names:
            path = os.path.join(folder, name)
            pairs.check(filecmp.cmp(path, os.path.join(out, os.path.relpath(path, source)), False),
                        f"{name} differs")


def emptied(folder):
    def make():
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    return make


def compare(label, ours, peers, rounds, goal, checked):
    times = pairs.rounds({"ours": ours, **peers}, rounds)
    for name in peers:
        pairs.row(f"{label} vs {name}", times["ours"], times[name], goal, checked)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[1])
    pairs.add_arguments(ap, pairs=5)
    ap.add_argument("--size-mb", type=int, default=200)
    a = pairs.parse(ap)
    arctool = os.path.abspath(os.path.join(a.build, "bin", "arctool"))
    if not os.access(arctool, os.X_OK):
        sys.exit(f"build {arctool} first (cmake --build --preset default)")
    for peer in ("tar", "bsdtar", "compress", "uncompress", "diff"):
        if not shutil.which(peer):
            sys.exit(f"peer {peer} missing")

    with pairs.work_folder("tar") as work:
        pairs.header(a.pairs)
        source = os.path.join(work, "src")
        texts = corpus(source, a.size_mb)
        tar, tgz = os.path.join(work, "a.tar"), os.path.join(work, "a.tar.gz")
        subprocess.run(["tar", "-cf", tar, "-C", source, "."], check=True)
        subprocess.run(["tar", "-czf", tgz, "-C", source, "."], check=True)
        out = os.path.join(work, "out")
        tree = lambda: same_tree(out, source)
        compare(f"extract .tar {a.size_mb} MB",
                pairs.side([arctool, "extract", tar, out], emptied(out), tree),
                {"tar -xf": pairs.side(["tar", "-xf", tar, "-C", out], emptied(out), tree),
                 "bsdtar -xf": pairs.side(["bsdtar", "-xf", tar, "-C", out], emptied(out), tree)},
                a.pairs, "<= 1.1", "diff -r")
        compare(f"extract .tar.gz {a.size_mb} MB",
                pairs.side([arctool, "extract", tgz, out], emptied(out),
                           lambda: same_files(out, source)),
                {"tar -xzf": pairs.side(["tar", "-xzf", tgz, "-C", out], emptied(out), tree),
                 "bsdtar -xzf": pairs.side(["bsdtar", "-xzf", tgz, "-C", out], emptied(out), tree)},
                a.pairs, "<= 1.1", "cmp / diff -r")
        for ext, flags, goal in ((".tar", "-cf", "<= 1.3"), (".tgz", "-czf", "<= 1.0")):
            made = os.path.join(work, "made" + ext)
            gone = lambda: os.path.exists(made) and os.remove(made)
            back = lambda: (emptied(out)(), subprocess.run(["tar", "-xf", made, "-C", out], check=True),
                            tree())
            compare(f"add {ext} {a.size_mb} MB",
                    pairs.side([arctool, "add", "--recurse", made, "."], gone, back, cwd=source,
                               env=dict(os.environ, TMPDIR=work)),
                    {f"tar {flags}": pairs.side(["tar", flags, made, "."], gone, back, cwd=source)},
                    a.pairs, goal, "tar -xf + diff -r")
        text = os.path.join(work, "text")
        with open(text, "wb") as joined:
            for path in texts:
                with open(path, "rb") as f:
                    shutil.copyfileobj(f, joined)
        shutil.rmtree(source)
        subprocess.run(["compress", "-f", text], check=True)  # text becomes text.Z
        lzw = text + ".Z"
        with open(text, "wb") as reference:
            subprocess.run(["uncompress", "-c", lzw], check=True, stdout=reference)
        peer_file = os.path.join(work, "peer.out")
        compare(f"decode .Z {os.path.getsize(text) >> 20} MiB",
                pairs.side([arctool, "extract", lzw, out], emptied(out),
                           lambda: pairs.check(filecmp.cmp(os.path.join(out, "text"), text, False),
                                               "decoded .Z differs")),
                {"uncompress -c": pairs.side(["uncompress", "-c", lzw], stdout=peer_file,
                                             after=lambda: pairs.check(
                                                 filecmp.cmp(peer_file, text, False),
                                                 "uncompress output differs"))},
                a.pairs, "<= 1.2", "cmp")
        print(f"load average after: {os.getloadavg()[0]:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
