#!/usr/bin/env python3
"""Marlgate's main window (through build/bin/marlgate-drive, offscreen) against peers on
one local pyftpdlib server, in interleaved rounds:

- the LIST of a folder of --entries files parsed into the remote list, against python3
  ftplib `retrlines('LIST')` with `split(None, 8)` (goal <= 1.0x) and `lftp cls -l`;
- --files small files downloaded through the window's queue, against `lftp mirror`
  (goal <= 1.5x).

The window's files (its program folder and listing file) go to the work folder's tmpfs
through TMPDIR, as the served files do.

Every side's output is checked after its run: the names listed, the files downloaded.

    bench/marlgate_bench.py [--entries 100000] [--files 1000] [--pairs 3]
"""
import argparse
import os
import shutil
import subprocess
import sys

import pairs
from ftp_bench import start_server

FTPLIB = """import ftplib, sys
f = ftplib.FTP()
f.connect("127.0.0.1", int(sys.argv[1]))
f.login(sys.argv[2], sys.argv[3])
names = []
f.retrlines("LIST", lambda line: names.append(line.split(None, 8)[-1]))
f.quit()
sys.stdout.write("\\n".join(names) + "\\n")
"""


def fill(folder, count, size):
    for i in range(count):
        with open(os.path.join(folder, f"file {i:06d}.txt"), "wb") as f:
            f.write(b"x" * size)


def same_names(output, expected):
    def compare():
        with open(output) as f:
            names = sorted(line.rstrip("\n") for line in f if line.strip())
        pairs.check(names == expected, f"{output}: {len(names)} names, {len(expected)} expected")
    return compare


def same_files(source, target):
    def compare():
        got = sorted(os.listdir(target))
        pairs.check(got == sorted(os.listdir(source)), f"{target} holds {len(got)} files")
        for name in got[:: max(1, len(got) // 20)]:
            with open(os.path.join(source, name), "rb") as a, open(os.path.join(target, name), "rb") as b:
                pairs.check(a.read() == b.read(), f"{name} differs")
        shutil.rmtree(target)
    return compare


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    pairs.add_arguments(ap, pairs=3)
    ap.add_argument("--entries", type=int, default=100000)
    ap.add_argument("--files", type=int, default=1000)
    a = ap.parse_args()
    drive = os.path.join(a.build, "bin", "marlgate-drive")
    if not os.access(drive, os.X_OK):
        sys.exit(f"build {drive} first (cmake --build --preset default)")
    if not shutil.which("lftp"):
        sys.exit("lftp is missing (scripts/deps.sh)")
    pairs.header(a.pairs)
    for label, count, size in (("list", a.entries, 0), ("download", a.files, 1000)):
        with pairs.work_folder("marlgate") as work:
            server = None
            try:
                server, port, user, password, served, _ = start_server("pyftpdlib", work)
                fill(served, count, size)
                names = sorted(os.listdir(served))
                login = ["--port", str(port), "--user", user, "--pass", password]
                lftp = ["lftp", "-u", f"{user},{password}", "-p", str(port), "127.0.0.1", "-e"]
                out = os.path.join(work, "out")
                # The window's own files (program folder, listing file) on the same tmpfs.
                tmp_env = dict(os.environ, TMPDIR=work)
                target = os.path.join(work, "target")
                if label == "list":
                    sides = {
                        "ours": pairs.side([drive] + login + ["list"], stdout=out + ".ours",
                                           after=same_names(out + ".ours", names), env=tmp_env),
                        "ftplib": pairs.side([sys.executable, "-c", FTPLIB, str(port), user, password],
                                             stdout=out + ".ftplib", after=same_names(out + ".ftplib", names)),
                        "lftp": pairs.side(lftp + ["cls -1; quit"], stdout=out + ".lftp",
                                           after=same_names(out + ".lftp", names)),
                    }
                    times = pairs.rounds(sides, a.pairs)
                    pairs.row(f"LIST of {count:,} entries into the list", times["ours"], times["ftplib"],
                              "<= 1.0x", "names", names=("ours", "ftplib"))
                    pairs.row("  beside: lftp cls", times["ours"], times["lftp"], None, "names",
                              names=("ours", "lftp"))
                else:
                    def fresh():
                        os.makedirs(target, exist_ok=True)
                    sides = {
                        "ours": pairs.side([drive] + login + ["download", target], before=fresh,
                                           after=same_files(served, target), env=tmp_env),
                        "lftp": pairs.side(lftp + [f"mirror --parallel=1 / {target}; quit"], before=fresh,
                                           after=same_files(served, target)),
                    }
                    times = pairs.rounds(sides, a.pairs)
                    pairs.row(f"{count:,} files of {size} B through the queue", times["ours"], times["lftp"],
                              "<= 1.5x", "files", names=("ours", "lftp"))
            finally:
                if server:
                    server.kill()
                    server.wait()


if __name__ == "__main__":
    main()
