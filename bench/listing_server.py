"""Shared by the listing benchmarks: the tests' logging pyftpdlib server answering every
LIST with a generated listing of N entries (so the entries need no files), and the check
of a side's output by its count of non-empty lines."""
import os
import subprocess
import sys

import pairs

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def start(work, entries):
    """The server, user "user" / "secret": (process, port). The caller kills it."""
    listing = os.path.join(work, "listing")
    with open(listing, "w") as f:
        for i in range(entries):
            f.write(f"-rw-r--r--   1 user     group        {i % 100000:>6} Jan 05  2024 file {i:07d}.txt\r\n")
    root = os.path.join(work, "root")
    os.makedirs(root)
    server = subprocess.Popen(
        [sys.executable, os.path.join(SOURCE, "ftp", "marlgate", "tests", "pyftpd_logging_server.py"),
         "--root", root, "--log", os.devnull, "--listing", listing],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = server.stdout.readline().split()
    if line[:1] != ["PORT"]:
        server.kill()
        pairs.check(False, "pyftpdlib server did not start")
    return server, line[1]


def count_lines(path, expected, unit="lines"):
    """An output check: the file at path holds `expected` non-empty lines."""
    def compare():
        with open(path, "rb") as f:
            got = sum(1 for line in f if line.strip())
        pairs.check(got == expected, f"{path}: {got} {unit}, {expected} expected")
    return compare
