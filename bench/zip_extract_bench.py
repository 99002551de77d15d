#!/usr/bin/env python3
"""Zip extraction and testing against unzip, in one run.

Builds a mixed corpus on tmpfs (many small files and a few large ones: generated
text and log lines, program files, random and gzip-packed data), packs it with
`zip` (deflated where that pays, stored for the packed data and what does not
shrink), then times, best of --runs:

- `arctool extract ARCHIVE DIR` against `unzip -o ARCHIVE -d DIR` (DIR emptied
  before every run, outside the timing);
- `arctool test ARCHIVE` against `unzip -t ARCHIVE`.

Output goes to /dev/null. The ratio is our time over the peer's, lower is better.
After the timing, both extractions are compared file by file.

    bench/zip_extract_bench.py [--build build] [--size-mb 200] [--runs 5] [--keep]
"""
import argparse
import filecmp
import gzip
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

from archive_core_peers import regular_files

WORDS = ("the of and to in is that for it as was with be by on not he this are or his from at "
         "which but have an they you were her she there been one all we their has would when "
         "archive folder entry header packed stored deflate window buffer record volume").split()
BINARY_SOURCES = ["/usr/lib/x86_64-linux-gnu", "/usr/bin"]


def words(rng, size):
    """Word-like text with line breaks, about size bytes."""
    out = []
    length = 0
    while length < size:
        line = " ".join(rng.choices(WORDS, k=rng.randint(4, 16))) + "\n"
        out.append(line)
        length += len(line)
    return "".join(out).encode()[:size]


def log_lines(rng, size):
    out = []
    length = 0
    while length < size:
        line = (f"2024-05-{rng.randint(1, 28):02d} 10.0.{rng.randint(0, 255)}.{rng.randint(0, 255)}"
                f" GET /page/{rng.randint(0, 5000)}.html {rng.choice((200, 200, 304, 404))}"
                f" {rng.randint(100, 90000)}\n")
        out.append(line)
        length += len(line)
    return "".join(out).encode()[:size]


def program_files(limit):
    """Program files in a fixed order, up to limit bytes in all."""
    total = 0
    for path in regular_files(BINARY_SOURCES):
        try:
            size = os.path.getsize(path)
        except OSError:
            continue
        if size == 0 or total + size > limit:
            continue
        total += size
        yield path
        if total >= limit * 0.98:
            return


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def build_corpus(root, scale):
    """The corpus under root; scale 1 gives a zip of about 200 MB."""
    rng = random.Random(12)
    mib = 1 << 20
    # Many small files: text, logs and a few random ones, 200 per folder.
    for i in range(int(20000 * scale)):
        size = int(rng.paretovariate(1.2) * 600) % (64 * 1024) + 1
        kind = rng.random()
        data = (words(rng, size) if kind < 0.5 else log_lines(rng, size) if kind < 0.85
                else rng.randbytes(size))
        write(os.path.join(root, "small", f"d{i // 200:03d}", f"f{i:05d}.txt"), data)
    # A few large ones: text and logs that deflate well, random data that does not.
    for i in range(2):
        write(os.path.join(root, "large", f"text{i}.txt"), words(rng, int(40 * mib * scale)))
    write(os.path.join(root, "large", "access.log"), log_lines(rng, int(60 * mib * scale)))
    for i in range(3):
        write(os.path.join(root, "large", f"noise{i}.bin"), rng.randbytes(int(32 * mib * scale)))
    # Already packed data, stored by zip (-n .gz).
    for i in range(40):
        write(os.path.join(root, "packed", f"part{i:02d}.gz"),
              gzip.compress(rng.randbytes(int(256 * 1024 * scale)) + words(rng, int(512 * 1024 * scale)),
                            mtime=0))
    # Program files, deflated.
    programs = os.path.join(root, "programs")
    os.makedirs(programs)
    for path in program_files(int(70 * mib * scale)):
        shutil.copyfile(path, os.path.join(programs, path.strip("/").replace("/", "_")))

def best(argv, runs, before=None):
    times = []
    for _ in range(runs):
        if before:
            before()
        start = time.perf_counter()
        rc = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
        times.append(time.perf_counter() - start)
        if rc != 0:
            sys.exit(f"{' '.join(argv)} failed with {rc}")
    return min(times)


def same_trees(a, b):
    """True when both trees hold the same files with the same bytes."""
    for root, dirs, files in os.walk(a):
        other = os.path.join(b, os.path.relpath(root, a))
        if sorted(dirs + files) != sorted(os.listdir(other)):
            return False
        for name in files:
            if not filecmp.cmp(os.path.join(root, name), os.path.join(other, name), shallow=False):
                return False
    return True


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    ap.add_argument("--size-mb", type=int, default=200)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--keep", action="store_true", help="leave the work folder in place")
    a = ap.parse_args()
    arctool = os.path.join(a.build, "bin", "arctool")
    if not os.access(arctool, os.X_OK):
        sys.exit(f"build {arctool} first (cmake --build --preset default)")
    for peer in ("zip", "unzip"):
        if not shutil.which(peer):
            sys.exit(f"peer {peer} missing")

    work = tempfile.mkdtemp(prefix="qm-zipbench-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    try:
        corpus = os.path.join(work, "corpus")
        build_corpus(corpus, a.size_mb / 200)
        archive = os.path.join(work, "mixed.zip")
        subprocess.run(["zip", "-q", "-r", "-X", "-n", ".gz", archive, "."], cwd=corpus, check=True)
        shutil.rmtree(corpus)
        listing = subprocess.run(["unzip", "-Z", "-t", archive], capture_output=True, text=True).stdout
        print(f"archive: {os.path.getsize(archive) / 2**20:.0f} MiB in {work}; {listing.strip()}")
        print(f"best of {a.runs} runs; load average {os.getloadavg()[0]:.1f}")

        ours_dir, peer_dir = os.path.join(work, "ours"), os.path.join(work, "peer")

        def empty(folder):
            return lambda: (shutil.rmtree(folder, ignore_errors=True), os.mkdir(folder))

        rows = []
        ours = best([arctool, "extract", archive, ours_dir], a.runs, empty(ours_dir))
        peer = best(["unzip", "-o", archive, "-d", peer_dir], a.runs, empty(peer_dir))
        rows.append(("extract vs unzip -o", ours, peer))
        ours = best([arctool, "test", archive], a.runs)
        peer = best(["unzip", "-t", archive], a.runs)
        rows.append(("test vs unzip -t", ours, peer))

        print(f"{'measure':<24} {'ours':>9} {'peer':>9}  ratio  (goal <= 1.10)")
        for label, ours, peer in rows:
            print(f"{label:<24} {ours:7.3f} s {peer:7.3f} s  {ours / peer:5.2f}x")
        print(f"load average after: {os.getloadavg()[0]:.1f}")
        if not same_trees(peer_dir, ours_dir):
            sys.exit("the extractions differ")
    finally:
        if a.keep:
            print(f"kept {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
