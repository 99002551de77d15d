#!/usr/bin/env python3
"""`ftptool dir` reading one LIST of --entries lines, against python3 ftplib
`retrlines('LIST')` and `curl` (a LIST of the root), in interleaved rounds. Each side
writes the listing's lines to a file, whose line count is checked after its run.
Goal: ftptool <= 0.8x ftplib's time.

The listing is served from a file by the tests' logging pyftpdlib server, so the
entries need no files. With --before PATH, an ftptool built from an earlier commit runs
as a further side, for figures before and after a change.

    bench/ftp_dir_bench.py [--entries 100000] [--pairs 7] [--cpus LIST] [--before PATH]
"""
import argparse
import os
import subprocess
import sys

import pairs

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")

FTPLIB = """import ftplib, sys
f = ftplib.FTP()
f.connect("127.0.0.1", int(sys.argv[1]))
f.login("user", "secret")
out = sys.stdout
f.retrlines("LIST", lambda line: out.write(line + "\\n"))
f.quit()
"""


def count_lines(path, expected):
    def compare():
        with open(path, "rb") as f:
            got = sum(1 for line in f if line.strip())
        pairs.check(got == expected, f"{path}: {got} lines, {expected} expected")
    return compare


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    pairs.add_arguments(ap, pairs=7)
    ap.add_argument("--entries", type=int, default=100000)
    ap.add_argument("--before", help="an ftptool of an earlier build, run as a further side")
    a = pairs.parse(ap)
    ftptool = os.path.join(a.build, "bin", "ftptool")
    for program in [ftptool] + ([a.before] if a.before else []):
        if not os.access(program, os.X_OK):
            sys.exit(f"{program} is missing (cmake --build --preset default)")
    pairs.header(a.pairs)
    with pairs.work_folder("ftp-dir") as work:
        listing = os.path.join(work, "listing")
        with open(listing, "w") as f:
            for i in range(a.entries):
                f.write(f"-rw-r--r--   1 user     group        {i % 100000:>6} Jan 05  2024 file {i:07d}.txt\r\n")
        root = os.path.join(work, "root")
        os.makedirs(root)
        server = subprocess.Popen(
            [sys.executable, os.path.join(SOURCE, "ftp", "marlgate", "tests", "pyftpd_logging_server.py"),
             "--root", root, "--log", os.devnull, "--listing", listing],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            line = server.stdout.readline().split()
            pairs.check(line[:1] == ["PORT"], "pyftpdlib server did not start")
            port = line[1]

            def side(name, argv):
                out = os.path.join(work, f"{name}.out")
                return pairs.side(argv, stdout=out, after=count_lines(out, a.entries))

            login = ["--port", port, "--user", "user", "--pass", "secret", "127.0.0.1", "dir"]
            sides = {"ftptool": side("ftptool", [ftptool] + login),
                     "ftplib": side("ftplib", [sys.executable, "-c", FTPLIB, port]),
                     "curl": side("curl", ["curl", "-sS", f"ftp://user:secret@127.0.0.1:{port}/"])}
            if a.before:
                sides["before"] = side("before", [a.before] + login)
            cpu = {}
            times = pairs.rounds(sides, a.pairs, cpu)
            label = f"LIST of {a.entries:,} entries"
            pairs.row(f"{label} vs ftplib", times["ftptool"], times["ftplib"], "<= 0.8x", "lines",
                      names=("ftptool", "ftplib"))
            pairs.cpu_row("vs ftplib", cpu["ftptool"], cpu["ftplib"])
            pairs.row(f"{label} vs curl", times["ftptool"], times["curl"], None, "lines",
                      names=("ftptool", "curl"))
            if a.before:
                pairs.row("  before vs ftplib", times["before"], times["ftplib"], None, "lines",
                          names=("before", "ftplib"))
        finally:
            server.kill()
            server.wait()


if __name__ == "__main__":
    main()
