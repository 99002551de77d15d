#!/usr/bin/env python3
"""`ftptool dir` reading one LIST of --entries lines, against python3 ftplib
`retrlines('LIST')` and `curl` (a LIST of the root), in interleaved rounds. Each side
writes the listing's lines to a file, whose line count is checked after its run.
Goal: ftptool <= 0.8x ftplib's time.

By default the listing is served from a file by the tests' logging pyftpdlib server,
so the entries need no files; with --server vsftpd (as root) vsftpd lists a folder of
--entries empty files, and its own work then takes most of each run. With --before PATH,
an ftptool built from an earlier commit runs as a further side, for figures before and
after a change.

    bench/ftp_dir_bench.py [--entries 100000] [--pairs 7] [--server pyftpdlib|vsftpd]
                           [--cpus LIST] [--before PATH]
"""
import argparse
import os
import sys

import ftp_bench
import listing_server
import pairs

FTPLIB = """import ftplib, sys
f = ftplib.FTP()
f.connect("127.0.0.1", int(sys.argv[1]))
f.login(sys.argv[2], sys.argv[3])
out = sys.stdout
f.retrlines(("LIST " + sys.argv[4]).strip(), lambda line: out.write(line + "\\n"))
f.quit()
"""


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    pairs.add_arguments(ap, pairs=7)
    ap.add_argument("--entries", type=int, default=100000)
    ap.add_argument("--before", help="an ftptool of an earlier build, run as a further side")
    ap.add_argument("--server", choices=("pyftpdlib", "vsftpd"), default="pyftpdlib")
    a = pairs.parse(ap)
    ftptool = os.path.join(a.build, "bin", "ftptool")
    for program in [ftptool] + ([a.before] if a.before else []):
        if not os.access(program, os.X_OK):
            sys.exit(f"{program} is missing (cmake --build --preset default)")
    pairs.header(a.pairs)
    with pairs.work_folder("ftp-dir") as work:
        server = None
        try:
            if a.server == "vsftpd":
                server, port, user, password, served, folder = ftp_bench.start_server("vsftpd", work)
                for i in range(a.entries):
                    open(os.path.join(served, f"file {i:07d}.txt"), "w").close()
                folder = folder.rstrip("/")
            else:
                server, port = listing_server.start(work, a.entries)
                user, password, folder = "user", "secret", ""

            def side(name, argv):
                out = os.path.join(work, f"{name}.out")
                return pairs.side(argv, stdout=out, after=listing_server.count_lines(out, a.entries))

            login = ["--port", str(port), "--user", user, "--pass", password, "127.0.0.1", "dir"] + \
                ([folder] if folder else [])
            sides = {"ftptool": side("ftptool", [ftptool] + login),
                     "ftplib": side("ftplib", [sys.executable, "-c", FTPLIB, str(port), user, password, folder]),
                     "curl": side("curl", ["curl", "-sS", "-u", f"{user}:{password}",
                                           f"ftp://127.0.0.1:{port}/" + (folder + "/" if folder else "")])}
            if a.before:
                sides["before"] = side("before", [a.before] + login)
            cpu = {}
            times = pairs.rounds(sides, a.pairs, cpu)
            label = f"LIST of {a.entries:,} entries ({a.server})"
            pairs.row(f"{label} vs ftplib", times["ftptool"], times["ftplib"], "<= 0.8x", "lines",
                      names=("ftptool", "ftplib"))
            pairs.cpu_row("vs ftplib", cpu["ftptool"], cpu["ftplib"])
            pairs.row(f"{label} vs curl", times["ftptool"], times["curl"], None, "lines",
                      names=("ftptool", "curl"))
            if a.before:
                pairs.row("  before vs ftplib", times["before"], times["ftplib"], None, "lines",
                          names=("before", "ftplib"))
                pairs.cpu_row("before vs ftplib", cpu["before"], cpu["ftplib"])
        finally:
            if server:
                server.kill()
                server.wait()


if __name__ == "__main__":
    main()
