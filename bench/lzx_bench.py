#!/usr/bin/env python3
"""LZX level 21 against wimlib's LZX compressor, and against our MSZIP.

On tmpfs, each input file is packed by `arctool add --method Lzx --level 21` into a
cabinet and, in interleaved rounds, by `wimcapture --compress=LZX:20 --chunk-size=2M
--threads=1` (the yardstick: window 2 MiB like ours, one thread) from a folder holding
only that file. Inputs: `seq 1 400000`, the first 30 MB of our own arctool binary and a
generated web-server access log. Every cabinet passes `cabextract -t` and unpacks to
the input's bytes. Rows give median elapsed and CPU (user + system) time and the sizes,
with the ratio ours over wimlib's (lower is better). A second part packs a mixed corpus
(text, log lines and noise) and 32 KiB of four symbols with LZX and MSZIP: LZX must
never be the larger. Needs wimtools (`apt-get install wimtools`) and cabextract.

    bench/lzx_bench.py [--build build] [--pairs 3] [--cpus 4,5] [--log-mb 90]
                       [--binary-mb 30] [--mixed-mb 100]
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import time

import pairs
from tar_gzip_bench import corpus

AGENTS = ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0",
          "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:121.0) Gecko/20100101 Firefox/121.0",
          "curl/7.88.1", "python-requests/2.31.0", "Wget/1.21.3"]
PATHS = ["/", "/index.html", "/static/app.js", "/static/style.css", "/api/v1/items",
         "/api/v1/users/{}", "/images/logo.png", "/search?q={}", "/login", "/feed.xml"]
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]


def access_log(path, size):
    """Combined-format log lines: a few thousand clients, rising times, sizes and ids."""
    rng = random.Random(7)
    clients = [".".join(str(rng.randrange(1, 255)) for _ in range(4)) for _ in range(3000)]
    words = ["alpha", "beta", "report", "error", "news", "cabinet", "archive"]
    now, written = 1700000000, 0
    with open(path, "w") as f:
        while written < size:
            now += rng.randrange(3)
            t = time.gmtime(now)
            target = rng.choice(PATHS)
            target = target.format(rng.randrange(1, 5000) if "users" in target else rng.choice(words))
            line = (f'{rng.choice(clients)} - - [{t.tm_mday:02d}/{MONTHS[t.tm_mon - 1]}/{t.tm_year}:'
                    f'{t.tm_hour:02d}:{t.tm_min:02d}:{t.tm_sec:02d} +0000] '
                    f'"{rng.choice(["GET", "GET", "GET", "POST"])} {target} HTTP/1.1" '
                    f'{rng.choice([200, 200, 200, 304, 404, 500])} {rng.randrange(100, 60000)} '
                    f'"{rng.choice(["-", "https://example.org/", "https://example.org/docs/"])}" '
                    f'"{rng.choice(AGENTS)}"\n')[:size - written]
            f.write(line)
            written += len(line)


def inputs(work, arctool, a):
    """The named input folders, each holding one file."""
    made = {}
    for name, fill in (("seq", lambda p: subprocess.run(["seq", "1", "400000"], check=True,
                                                        stdout=open(p, "wb"))),
                       ("binary", lambda p: open(p, "wb").write(
                           open(arctool, "rb").read(a.binary_mb * 1000 * 1000))),
                       ("log", lambda p: access_log(p, a.log_mb * 1000 * 1000))):
        folder = os.path.join(work, name)
        os.makedirs(folder)
        fill(os.path.join(folder, name))
        made[name] = folder
    return made


def cabinet_check(made, source):
    """cabextract tests the cabinet and unpacks it to the source folder's bytes."""
    pairs.check(subprocess.run(["cabextract", "-q", "-t", made], capture_output=True).returncode == 0,
                f"cabextract -t failed on {made}")
    back = made + ".out"
    shutil.rmtree(back, ignore_errors=True)
    pairs.check(subprocess.run(["cabextract", "-q", "-d", back, made], capture_output=True).returncode == 0,
                f"cabextract could not unpack {made}")
    for folder, _, names in os.walk(source):
        for name in names:
            path = os.path.relpath(os.path.join(folder, name), source)
            with open(os.path.join(source, path), "rb") as x, open(os.path.join(back, path), "rb") as y:
                pairs.check(x.read() == y.read(), f"{path} unpacked from {made} differs")
    shutil.rmtree(back)


def pack(arctool, method, source, made):
    """Packs the source folder into the cabinet made; its size."""
    if os.path.exists(made):
        os.remove(made)
    subprocess.run([arctool, "add", "--method", method] + (["--level", "21"] if method == "Lzx" else [])
                   + ["--recurse", made, "."], cwd=source, check=True, capture_output=True)
    cabinet_check(made, source)
    return os.path.getsize(made)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[1])
    pairs.add_arguments(ap, pairs=3)
    ap.add_argument("--log-mb", type=int, default=90, help="access log size (MB)")
    ap.add_argument("--binary-mb", type=int, default=30, help="bytes taken from arctool (MB)")
    ap.add_argument("--mixed-mb", type=int, default=100, help="mixed corpus size (MB)")
    a = pairs.parse(ap)
    arctool = os.path.abspath(os.path.join(a.build, "bin", "arctool"))
    if not os.access(arctool, os.X_OK):
        sys.exit(f"build {arctool} first (cmake --build --preset default)")
    for tool, package in (("cabextract", "cabextract"), ("wimcapture", "wimtools")):
        if not shutil.which(tool):
            sys.exit(f"peer {tool} missing: apt-get install {package}")

    with pairs.work_folder("lzx") as work:
        pairs.header(a.pairs)
        for name, source in inputs(work, arctool, a).items():
            size = os.path.getsize(os.path.join(source, name))
            made, wim = os.path.join(work, name + ".cab"), os.path.join(work, name + ".wim")
            sizes = {"LZX 21": [], "wimlib": []}

            def gone(path):
                return lambda: os.path.exists(path) and os.remove(path)

            def ours_done():
                cabinet_check(made, source)
                sizes["LZX 21"].append(os.path.getsize(made))

            sides = {
                "LZX 21": pairs.side([arctool, "add", "--method", "Lzx", "--level", "21", "--recurse",
                                      made, "."], gone(made), ours_done, cwd=source),
                "wimlib": pairs.side(["wimcapture", "--compress=LZX:20", "--chunk-size=2M",
                                      "--threads=1", source, wim], gone(wim),
                                     lambda: sizes["wimlib"].append(os.path.getsize(wim))),
            }
            cpu = {}
            times = pairs.rounds(sides, a.pairs, cpu)
            label = f"{name} {size:,} bytes"
            names = ("LZX 21", "wimlib")
            pairs.row(f"{label}: time", times["LZX 21"], times["wimlib"], "<= 1.0",
                      "cabextract -t, bytes", names=names)
            pairs.row(f"{label}: CPU time", cpu["LZX 21"], cpu["wimlib"], "<= 1.0",
                      "cabextract -t, bytes", names=names)
            pairs.row(f"{label}: size", sizes["LZX 21"], sizes["wimlib"], "<= 1.02",
                      "cabextract -t, bytes", unit="bytes", names=names)

        # Sizes only: LZX against our MSZIP.
        mixed = os.path.join(work, "mixed")
        corpus(mixed, a.mixed_mb)
        four = os.path.join(work, "four")
        os.makedirs(four)
        rng = random.Random(5)
        with open(os.path.join(four, "four"), "wb") as f:
            f.write(bytes(rng.choice(b"ACGT") for _ in range(32768)))
        for label, source in ((f"mixed corpus {a.mixed_mb} MB", mixed), ("four symbols 32 KiB", four)):
            lzx = pack(arctool, "Lzx", source, os.path.join(work, "lzx.cab"))
            mszip = pack(arctool, "MsZip", source, os.path.join(work, "mszip.cab"))
            pairs.row(f"{label}: size", [lzx], [mszip], "<= 1.0", "cabextract -t, bytes",
                      unit="bytes", names=("LZX 21", "MSZIP"))
        print(f"load average after: {os.getloadavg()[0]:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
