#!/usr/bin/env python3
"""Marlgate's main window (build/bin/marlgate-drive, offscreen) reading one LIST of
--entries lines into its remote list, against python3 ftplib `retrlines('LIST')`: time
and peak memory (maximum resident set, from /usr/bin/time -v), in interleaved rounds.

The listing is served from a file by the tests' logging pyftpdlib server, so a million
entries need no million files. With --before PATH, a marlgate-drive built from an
earlier commit runs as a third side, for figures before and after a change.

    bench/marlgate_listing_bench.py [--entries 1000000] [--pairs 3] [--before PATH]
"""
import argparse
import os
import sys

import listing_server
import pairs

FTPLIB = """import ftplib, sys
f = ftplib.FTP()
f.connect("127.0.0.1", int(sys.argv[1]))
f.login("user", "secret")
names = []
f.retrlines("LIST", lambda line: names.append(line.split(None, 8)[-1]))
f.quit()
sys.stdout.write("\\n".join(names) + "\\n")
"""


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    pairs.add_arguments(ap, pairs=3)
    ap.add_argument("--entries", type=int, default=1000000)
    ap.add_argument("--before", help="a marlgate-drive of an earlier build, run as a third side")
    a = ap.parse_args()
    drive = os.path.join(a.build, "bin", "marlgate-drive")
    for program in [drive] + ([a.before] if a.before else []):
        if not os.access(program, os.X_OK):
            sys.exit(f"{program} is missing (cmake --build --preset default)")
    if not os.access("/usr/bin/time", os.X_OK):
        sys.exit("/usr/bin/time is missing (scripts/deps.sh)")
    pairs.header(a.pairs)
    with pairs.work_folder("marlgate-listing") as work:
        server, port = listing_server.start(work, a.entries)
        try:
            peaks = {}

            def measured(name, argv, env=None):
                report = os.path.join(work, f"{name}.time")
                out = os.path.join(work, f"{name}.out")
                peaks[name] = []
                return pairs.side(["/usr/bin/time", "-v", "-o", report] + argv, stdout=out,
                                  after=lambda: (listing_server.count_lines(out, a.entries, "names")(),
                                                 peaks[name].append(pairs.peak_kib(report) / 1024)),
                                  env=env)

            env = dict(os.environ, TMPDIR=work)
            login = ["--port", port, "--user", "user", "--pass", "secret", "list"]
            sides = {"ours": measured("ours", [drive] + login, env),
                     "ftplib": measured("ftplib", [sys.executable, "-c", FTPLIB, port])}
            if a.before:
                sides["before"] = measured("before", [a.before] + login, env)
            times = pairs.rounds(sides, a.pairs)
            label = f"LIST of {a.entries:,} entries into the list"
            pairs.row(label, times["ours"], times["ftplib"], None, "names", names=("ours", "ftplib"))
            pairs.row("  peak memory", peaks["ours"], peaks["ftplib"], None, "names", unit="MiB",
                      names=("ours", "ftplib"))
            if a.before:
                pairs.row("  before: time", times["before"], times["ftplib"], None, "names",
                          names=("before", "ftplib"))
                pairs.row("  before: peak memory", peaks["before"], peaks["ftplib"], None, "names",
                          unit="MiB", names=("before", "ftplib"))
        finally:
            server.kill()
            server.wait()


if __name__ == "__main__":
    main()
