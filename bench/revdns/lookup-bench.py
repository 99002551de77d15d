#!/usr/bin/env python3
"""Benchmark of the reverse-DNS look-up run against its peers, in interleaved rounds.

    bench/revdns/lookup-bench.py [--build build] [--pairs 3]

1. Storage: the run's storage path (IPMainWriter, batches of 1000) storing 20,000
   results, against the sqlite3 command running the same updates in one transaction;
   both timed as whole processes.
2. A name service that answers at once, 100 workers, progress to progress_sink_peer
   over a private session bus: results per second, rounds with and without a receiver.
3. A name service answering every question 20 ms late, 2,000 addresses, 100 workers:
   time against addresses x latency / workers; as a footnote, one run of
   `xargs -P100 getent hosts` over the same addresses (2,000 processes).
4. The name service of 2, 20,000 addresses: the scheduler's DNS look-up window
   (dnslook_receiver, offscreen) as the receiver against progress_sink_peer.

--only N runs part N alone.

After every run the site's table is read back: every address must hold its name.

Everything runs inside sealed-dns (a private network namespace) and dbus-run-session;
the name service is ptr_server.py on 127.0.0.2, which keeps up with 100 workers.
Needs sqlite3, getent, unshare and python3-dnslib (for sealed-dns)."""
import argparse
import os
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import pairs  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
FAST_COUNT = 20000
SLOW_COUNT = 2000
SLOW_MS = 20
WORKERS = 100


def address(block, i):
    return "10.%d.%d.%d" % (block, i // 200, i % 200 + 1)


def sqlite(db, script):
    subprocess.run(["sqlite3", db], input=script, text=True, check=True)


def make_site(program, site, addresses):
    """A program folder with a country table and the site's tables, all unresolved."""
    data = os.path.join(program, "Sites", site, "Data")
    os.makedirs(data, exist_ok=True)
    os.makedirs(os.path.join(program, "DataMain"), exist_ok=True)
    with open(os.path.join(program, "DataMain", "Councode.txt"), "w") as f:
        f.write("CountryCode\tCountryName\tRegion\ntest\tTests\tLab\n")
    schema = os.path.join(SOURCE, "revdns", "lookup", "schema")
    rows = ",".join("('%s')" % ip for ip in addresses)
    traffic = ",".join("('%s', %d)" % (ip, n % 37) for n, ip in enumerate(addresses))
    for table, insert in (("IPMain", "INSERT INTO IPMain (IP) VALUES %s;" % rows),
                          ("ip", "INSERT INTO ip VALUES %s;" % traffic)):
        with open(os.path.join(schema, table + ".sql")) as f:
            sqlite(os.path.join(data, table + ".DB"), f.read() + insert)
    return os.path.join(data, "IPMain.DB")


def timed(argv, **kwargs):
    start = time.monotonic()
    result = subprocess.run(argv, check=True, stdout=subprocess.PIPE, text=True, **kwargs)
    return time.monotonic() - start, result.stdout


RECEIVERS = {"peer": ("tests", "progress_sink_peer"), "dnslook": ("bench", "dnslook_receiver")}


class Peer:
    """The receiving window (progress_sink_peer or another receiver that prints the same
    lines); counts the texts it gets."""

    def __init__(self, build, receiver="peer"):
        folder, program = RECEIVERS[receiver]
        self.process = subprocess.Popen([os.path.join(build, folder, program)],
                                        stdout=subprocess.PIPE, text=True,
                                        env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        self.bus, self.handle = self.process.stdout.readline().split()
        self.texts = 0
        self.noops = 0
        self.reader = threading.Thread(target=self.read)
        self.reader.start()

    def read(self):
        for line in self.process.stdout:
            self.texts += 1
            if ";NOOP" in line:
                self.noops += 1

    def close(self):
        self.process.terminate()
        self.reader.join()
        self.process.wait()


def look_up(build, program, site, receiver="peer"):
    """One run with WORKERS workers; (seconds, results stored, texts, keep-alive texts).
    Without a receiver (None) the run sends no progress texts."""
    peer = Peer(build, receiver) if receiver else None
    try:
        _, out = timed([os.path.join(build, "bench", "lookup_bench"), "run", program, site,
                        str(WORKERS), peer.bus if peer else "", peer.handle if peer else "0"])
    finally:
        if peer:
            peer.close()
    seconds, done = out.split()
    return float(seconds), int(done), peer.texts if peer else 0, peer.noops if peer else 0


def stored(db, addresses, name_of):
    """The output check: every address of the site holds the name it should."""
    rows = subprocess.run(["sqlite3", "-separator", "\t", db,
                           "SELECT IP, ipresolved, Resolved FROM IPMain"],
                          capture_output=True, text=True, check=True).stdout.splitlines()
    got = dict((ip, (name, flag)) for ip, name, flag in (r.split("\t") for r in rows))
    wrong = [ip for ip in addresses if got.get(ip) != (name_of(ip), "1")]
    pairs.check(len(got) == len(addresses) and not wrong,
                "%s: %d of %d addresses not stored as expected (first: %s)"
                % (db, len(wrong), len(addresses), wrong[:1]))


def ptr_name(ip):
    return "h-%s.bench.test" % ip.replace(".", "-")


def look_up_rounds(work, name, addresses, build, count, receivers=None):
    """count rounds of each receiver (by default a run with progress_sink_peer, "progress",
    and one without a receiver, "alone"), each over a fresh copy of the site and checked;
    the seconds of each, by side."""
    receivers = receivers or {"progress": "peer", "alone": None}

    def one(receiver):
        program = os.path.join(work, "%s-%s" % (name, receiver or "alone"))
        db = make_site(program, name, addresses)
        seconds, done, texts, noops = look_up(build, program, name, receiver)
        pairs.check(done == len(addresses),
                    "%s run stored %d of %d results" % (name, done, len(addresses)))
        stored(db, addresses, ptr_name)
        subprocess.run(["rm", "-rf", program], check=True)
        if receiver:
            print("  %s: progress texts: %d, %d of them keep-alive" % (receiver, texts, noops))
        return seconds
    return pairs.rounds({side: (lambda r=receiver: one(r)) for side, receiver in receivers.items()},
                        count)


def storage(build, work, count):
    addresses = [address(30, i) for i in range(FAST_COUNT)]
    results = os.path.join(work, "results.tsv")
    with open(results, "w") as f:
        f.writelines("%s\th%d.example.test\n" % (ip, i) for i, ip in enumerate(addresses))
    script = os.path.join(work, "updates.sql")
    with open(script, "w") as f:
        f.write("BEGIN;\n" + "".join(
            "UPDATE IPMain SET ipresolved = 'h%d.example.test', CountryCode = 'test', Resolved = 1,"
            " RegionCode = 'Lab' WHERE IP = '%s';\n" % (i, ip) for i, ip in enumerate(addresses)
        ) + "COMMIT;\n")
    names = {ip: "h%d.example.test" % i for i, ip in enumerate(addresses)}

    def side(name, argv_of):
        program = os.path.join(work, name)
        db = os.path.join(program, "Sites", "Store", "Data", "IPMain.DB")
        return pairs.side(argv_of(program, db),
                          before=lambda: (subprocess.run(["rm", "-rf", program], check=True),
                                          make_site(program, "Store", addresses)),
                          after=lambda: stored(db, addresses, names.get))
    with open(script) as updates:
        times = pairs.rounds({
            "ours": side("ours", lambda program, _: [os.path.join(build, "bench", "lookup_bench"),
                                                     "store", program, "Store", results]),
            "sqlite3": side("sqlite3", lambda _, db: ["sh", "-c", 'exec sqlite3 "$0" < "$1"',
                                                      db, updates.name]),
        }, count)
    pairs.row("storage of %d results vs sqlite3 command" % FAST_COUNT, times["ours"],
              times["sqlite3"], "<= 1.5", "every address holds its name (both)")


class NameService:
    """ptr_server.py on 127.0.0.2 with the given delay, made the system's name server."""

    def __init__(self, work, delay_ms):
        self.server = subprocess.Popen([sys.executable, os.path.join(HERE, "ptr_server.py"),
                                        "127.0.0.2", str(delay_ms)], stdout=subprocess.PIPE,
                                       text=True)
        if self.server.stdout.readline().strip() != "ready":
            sys.exit("ptr_server.py did not start")
        resolv = os.path.join(work, "resolv.conf")
        with open(resolv, "w") as f:
            f.write("nameserver 127.0.0.2\noptions timeout:3 attempts:1\n")
        subprocess.run(["mount", "--bind", resolv, "/etc/resolv.conf"], check=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        subprocess.run(["umount", "/etc/resolv.conf"], check=True)
        self.server.terminate()
        self.server.wait()


def fast(build, work, count):
    addresses = [address(5, i) for i in range(FAST_COUNT)]
    with NameService(work, 0):
        times = look_up_rounds(work, "Fast", addresses, build, count)
    rates = {side: [FAST_COUNT / t for t in times[side]] for side in times}
    pairs.row("instant DNS, %d addresses, results/s" % FAST_COUNT, rates["progress"],
              rates["alone"], "progress >= 5,000/s", "every address holds its name", unit="/s",
              names=("with progress", "without"))


def slow(build, work, count):
    addresses = [address(20, i) for i in range(SLOW_COUNT)]
    ideal = len(addresses) * SLOW_MS / 1000.0 / WORKERS
    with NameService(work, SLOW_MS):
        times = look_up_rounds(work, "Slow", addresses, build, count)
        xargs_out = os.path.join(work, "getent.out")
        xargs = pairs.run(["xargs", "-P%d" % WORKERS, "-n1", "getent", "hosts"], stdout=xargs_out,
                          input=("\n".join(addresses) + "\n").encode())
        with open(xargs_out) as f:
            answered = len(f.read().splitlines())
        pairs.check(answered == len(addresses), "getent answered %d of %d" % (answered, len(addresses)))
    for side, label in (("progress", "with progress"), ("alone", "no receiver")):
        pairs.row("%d ms DNS, %d addresses, %s" % (SLOW_MS, SLOW_COUNT, label),
                  times[side], [ideal] * count, "<= 1.3" if side == "progress" else "",
                  "every address holds its name", names=("run", "ideal"))
    print("  footnote: one run of xargs -P%d getent hosts (%d processes) took %.3f s, %.2fx ours"
          % (WORKERS, SLOW_COUNT, xargs, xargs / statistics.median(times["progress"])))


def window(build, work, count):
    addresses = [address(6, i) for i in range(FAST_COUNT)]
    with NameService(work, 0):
        times = look_up_rounds(work, "Window", addresses, build, count,
                               {"dnslook": "dnslook", "peer": "peer"})
    pairs.row("instant DNS, %d addresses, receiver time" % FAST_COUNT, times["dnslook"],
              times["peer"], "<= 1.1", "every address holds its name",
              names=("TfrmDNSLook", "progress_sink_peer"))


PARTS = (storage, fast, slow, window)


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--inside":
        build, work, count, only = sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
        pairs.header(count)
        for number, part in enumerate(PARTS, 1):
            if only in (0, number):
                part(build, work, count)
        return
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    pairs.add_arguments(ap, pairs=3)
    ap.add_argument("--only", type=int, default=0, choices=range(0, len(PARTS) + 1),
                    help="run only this part (1 to %d)" % len(PARTS))
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    with pairs.work_folder("revdns") as work:
        records = os.path.join(work, "none.records")  # the sealed server answers nothing here
        with open(records, "w") as f:
            f.write("# no records\n")
        subprocess.run([os.path.join(SOURCE, "platform", "testing", "sealed-dns"), records, "--",
                        "dbus-run-session", "--", sys.executable, os.path.abspath(__file__),
                        "--inside", build, work, str(a.pairs), str(a.only)], check=True)


if __name__ == "__main__":
    main()
