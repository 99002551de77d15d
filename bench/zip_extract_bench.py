#!/usr/bin/env python3
"""Zip extraction and testing against unzip, in interleaved rounds.

Three workloads, each packed by `zip` on tmpfs:

- a mixed corpus (many small files and a few large ones: generated text and log
  lines, program files, random and gzip-packed data; deflated where that pays);
- folders of many small files (--small, 10,000 and 100,000 by default);
- folders of files of 0 to 100 bytes (--tiny, 100,000 by default), extracted and
  tested: the cost of an entry rather than of its bytes;
- one large entry (--big-mb, 1 GiB by default) of generated text, logs and noise.

Each round times `arctool extract ARCHIVE DIR` and `unzip -q -o ARCHIVE -d DIR`
(DIR emptied before the run, outside the timing) under `/usr/bin/time -v` for the
peak memory, then compares DIR with the packed source (`diff -r`). The mixed
corpus also times `arctool test` against `unzip -t`, both printing a line per
entry, and checks that every entry passed. The ratio is our time over the peer's,
lower is better.

    bench/zip_extract_bench.py [--build build] [--size-mb 200] [--small 10000,100000]
                               [--big-mb 1024] [--pairs 5]
"""
import argparse
import gzip
import os
import random
import shutil
import subprocess
import sys

import pairs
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


def small_files(root, count):
    """count files of 100 bytes to 8 KiB of text and log lines, 500 per folder."""
    rng = random.Random(count)
    for i in range(count):
        size = rng.randint(100, 8192)
        data = words(rng, size) if i % 2 else log_lines(rng, size)
        write(os.path.join(root, f"d{i // 500:03d}", f"f{i:06d}.txt"), data)


def tiny_files(root, count):
    """count files of 0 to 100 bytes (text, log lines and some random bytes), 100 per
    folder: the cost of an entry rather than of its bytes."""
    rng = random.Random(count + 1)
    for i in range(count):
        size = rng.randint(0, 100)
        kind = rng.random()
        data = (words(rng, size) if kind < 0.6 else log_lines(rng, size) if kind < 0.85
                else rng.randbytes(size))
        write(os.path.join(root, f"d{i // 100:04d}", f"f{i:06d}.txt"), data)


def big_file(root, mib):
    """One file of mib MiB: 16 MiB of text, log lines and noise, repeated."""
    rng = random.Random(7)
    block = (words(rng, 6 << 20) + log_lines(rng, 6 << 20) + rng.randbytes(4 << 20))
    path = os.path.join(root, "large.bin")
    os.makedirs(root)
    with open(path, "wb") as f:
        for _ in range(mib // 16):
            f.write(block)
        f.write(block[:(mib % 16) << 20])
    return path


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



def pack(source, archive):
    subprocess.run(["zip", "-q", "-r", "-X", "-n", ".gz", archive, "."], cwd=source, check=True)
    entries = subprocess.run(["zipinfo", "-1", archive], capture_output=True, text=True,
                             check=True).stdout.count("\n")
    print(f"{os.path.basename(archive)}: {os.path.getsize(archive) / 2**20:.0f} MiB packed, "
          f"{entries} entries")
    return entries


def same_as(source, folder):
    """The output check: folder holds exactly the tree source, byte for byte."""
    def compare():
        result = subprocess.run(["diff", "-r", "-q", "--no-dereference", source, folder],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        pairs.check(result.returncode == 0,
                    f"{folder} differs from {source}: {result.stdout.strip()[:300]}")
        shutil.rmtree(folder)
    return compare


def extraction(label, work, arctool, archive, source, count):
    """Interleaved extractions of archive by ours and unzip, checked against source."""
    sides, peaks = {}, {}
    for name, argv in (("ours", [arctool, "extract", archive]),
                       ("peer", ["unzip", "-q", "-o", archive, "-d"])):
        out = os.path.join(work, name)
        report = os.path.join(work, f"{name}.time")
        peaks[name] = []
        sides[name] = pairs.side(["/usr/bin/time", "-v", "-o", report, *argv, out],
                                 before=lambda out=out: os.mkdir(out),
                                 after=lambda out=out, report=report, name=name: (
                                     peaks[name].append(pairs.peak_kib(report)),
                                     same_as(source, out)()))
    times = pairs.rounds(sides, count)
    pairs.row(f"extract {label} vs unzip -q -o", times["ours"], times["peer"], "<= 1.10",
              "tree equal to the packed files (diff -r)")
    pairs.row("  peak memory (max RSS)", peaks["ours"], peaks["peer"], "", "/usr/bin/time -v",
              unit="KiB")


def testing(label, arctool, archive, entries, work, count):
    """Interleaved `arctool test` and `unzip -t`; every entry must pass on both sides."""
    ours_out, peer_out = os.path.join(work, "test.ours"), os.path.join(work, "test.peer")

    def ours_passed():
        with open(ours_out) as f:
            lines = f.read().splitlines()
        pairs.check(len(lines) == entries and all(line.endswith("\tOK") for line in lines),
                    f"arctool test passed {sum(l.endswith(chr(9) + 'OK') for l in lines)} "
                    f"of {entries} entries")

    def peer_passed():
        with open(peer_out) as f:
            text = f.read()
        pairs.check("No errors detected" in text and text.count(" OK\n") == entries,
                    f"unzip -t did not pass all {entries} entries")
    times = pairs.rounds({"ours": pairs.side([arctool, "test", archive], stdout=ours_out,
                                             after=ours_passed),
                          "peer": pairs.side(["unzip", "-t", archive], stdout=peer_out,
                                             after=peer_passed)}, count)
    pairs.row(f"test {label} vs unzip -t", times["ours"], times["peer"], "<= 1.10",
              "every entry OK on both sides")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[1])
    pairs.add_arguments(ap, pairs=5)
    ap.add_argument("--size-mb", type=int, default=200, help="mixed corpus, 0 to leave it out")
    ap.add_argument("--small", default="10000,100000", help="counts of small files, comma-separated")
    ap.add_argument("--tiny", type=int, default=100000,
                    help="count of files of 0-100 bytes, 0 to leave them out")
    ap.add_argument("--big-mb", type=int, default=1024, help="size of the large entry, 0: none")
    a = pairs.parse(ap)
    arctool = os.path.abspath(os.path.join(a.build, "bin", "arctool"))
    if not os.access(arctool, os.X_OK):
        sys.exit(f"build {arctool} first (cmake --build --preset default)")
    for peer in ("zip", "unzip", "zipinfo", "diff", "/usr/bin/time"):
        if not shutil.which(peer):
            sys.exit(f"peer {peer} missing")

    with pairs.work_folder("zip") as work:
        pairs.header(a.pairs)
        if a.size_mb:
            source = os.path.join(work, "mixed")
            build_corpus(source, a.size_mb / 200)
            archive = os.path.join(work, "mixed.zip")
            entries = pack(source, archive)
            extraction(f"mixed {a.size_mb} MB", work, arctool, archive, source, a.pairs)
            testing("mixed corpus", arctool, archive, entries, work, a.pairs)
            shutil.rmtree(source)
            os.remove(archive)
        for count in (int(n) for n in a.small.split(",") if n):
            source = os.path.join(work, f"small{count}")
            small_files(source, count)
            archive = source + ".zip"
            pack(source, archive)
            extraction(f"{count:,} small files", work, arctool, archive, source, a.pairs)
            shutil.rmtree(source)
            os.remove(archive)
        if a.tiny:
            source = os.path.join(work, "tiny")
            tiny_files(source, a.tiny)
            archive = source + ".zip"
            entries = pack(source, archive)
            extraction(f"{a.tiny:,} files of 0-100 bytes", work, arctool, archive, source, a.pairs)
            testing(f"{a.tiny:,} files of 0-100 bytes", arctool, archive, entries, work, a.pairs)
            shutil.rmtree(source)
            os.remove(archive)
        if a.big_mb:
            source = os.path.join(work, "big")
            big_file(source, a.big_mb)
            archive = source + ".zip"
            pack(source, archive)
            extraction(f"one {a.big_mb} MiB entry", work, arctool, archive, source, a.pairs)
        print(f"load average after: {os.getloadavg()[0]:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
