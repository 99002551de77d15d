#!/usr/bin/env python3
"""Benchmark of the reverse-DNS look-up run against its peers, in one run.

    bench/revdns/lookup-bench.py [BUILD_DIR]      (default: build)

1. Storage: the run's storage path (IPMainWriter, batches of 1000) storing 20,000
   results, against the sqlite3 command running the same updates in one transaction.
2. A name service that answers at once, 100 workers, progress to progress_sink_peer
   over a private session bus: results per second.
3. A name service answering every question 20 ms late, 2,000 addresses, 100 workers:
   time against addresses x latency / workers, and against `xargs -P100 getent hosts`
   over the same addresses.

Everything runs inside sealed-dns (a private network namespace) and dbus-run-session;
the name service is ptr_server.py on 127.0.0.2, which keeps up with 100 workers.
Needs sqlite3, getent, unshare and python3-dnslib (for sealed-dns)."""
import os
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
FAST_COUNT = 20000
SLOW_COUNT = 2000
SLOW_MS = 20
WORKERS = 100
REPEAT = 3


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


class Peer:
    """progress_sink_peer: the receiving window; counts the texts it gets."""

    def __init__(self, build):
        self.process = subprocess.Popen([os.path.join(build, "tests", "progress_sink_peer")],
                                        stdout=subprocess.PIPE, text=True)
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


def look_up(build, program, site, receiver=True):
    """One run with WORKERS workers; (seconds, results stored, texts, keep-alive texts).
    Without a receiver the run sends no progress texts."""
    peer = Peer(build) if receiver else None
    try:
        _, out = timed([os.path.join(build, "bench", "lookup_bench"), "run", program, site,
                        str(WORKERS), peer.bus if peer else "", peer.handle if peer else "0"])
    finally:
        if peer:
            peer.close()
    seconds, done = out.split()
    return float(seconds), int(done), peer.texts if peer else 0, peer.noops if peer else 0


def best_runs(work, name, addresses, build, receiver):
    """The fastest of REPEAT runs over fresh copies of the site, each storing every result."""
    runs = []
    for n in range(REPEAT):
        program = os.path.join(work, "%s%d%s" % (name, n, "" if receiver else "-alone"))
        make_site(program, name, addresses)
        run = look_up(build, program, name, receiver)
        if run[1] != len(addresses):
            sys.exit("%s run stored %d of %d results" % (name, run[1], len(addresses)))
        runs.append(run)
    return min(runs)


def storage(build, work):
    addresses = [address(30, i) for i in range(FAST_COUNT)]
    results = os.path.join(work, "results.tsv")
    with open(results, "w") as f:
        f.writelines("%s\th%d.example.test\n" % (ip, i) for i, ip in enumerate(addresses))
    script = "BEGIN;\n" + "".join(
        "UPDATE IPMain SET ipresolved = 'h%d.example.test', CountryCode = 'test', Resolved = 1,"
        " RegionCode = 'Lab' WHERE IP = '%s';\n" % (i, ip) for i, ip in enumerate(addresses)
    ) + "COMMIT;\n"
    ours, theirs = [], []
    for n in range(REPEAT):
        program = os.path.join(work, "store%d" % n)
        make_site(program, "Store", addresses)
        _, out = timed([os.path.join(build, "bench", "lookup_bench"), "store", program, "Store",
                        results])
        ours.append(float(out))
        db = make_site(os.path.join(work, "sqlite%d" % n), "Store", addresses)
        theirs.append(timed(["sqlite3", db], input=script)[0])
    print("storage, %d results: ours %.3f s, sqlite3 command %.3f s, ratio %.2f (goal <= 1.5)"
          % (FAST_COUNT, min(ours), min(theirs), min(ours) / min(theirs)))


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


def fast(build, work):
    addresses = [address(5, i) for i in range(FAST_COUNT)]
    with NameService(work, 0):
        seconds, done, texts, noops = best_runs(work, "Fast", addresses, build, True)
        print("instant name service, %d addresses, %d workers: %.3f s, %.0f results/s "
              "(goal >= 5000); %d progress texts, %d of them keep-alive"
              % (FAST_COUNT, WORKERS, seconds, done / seconds, texts, noops))
        seconds, done, _, _ = best_runs(work, "Fast", addresses, build, False)
        print("  the same without a receiver of progress texts: %.3f s, %.0f results/s"
              % (seconds, done / seconds))


def slow(build, work):
    addresses = [address(20, i) for i in range(SLOW_COUNT)]
    ideal = len(addresses) * SLOW_MS / 1000.0 / WORKERS
    with NameService(work, SLOW_MS):
        ours = best_runs(work, "Slow", addresses, build, True)[0]
        alone = best_runs(work, "Slow", addresses, build, False)[0]
        xargs = min(timed(["xargs", "-P%d" % WORKERS, "-n1", "getent", "hosts"],
                          input="\n".join(addresses) + "\n")[0] for _ in range(REPEAT))
    print("DNS answering in %d ms, %d addresses, %d workers: %.3f s; ideal %.3f s, ratio %.2f "
          "(goal <= 1.3); xargs -P%d getent hosts %.3f s, ratio %.2f (goal < 1)"
          % (SLOW_MS, len(addresses), WORKERS, ours, ideal, ours / ideal, WORKERS, xargs,
             ours / xargs))
    print("  the same without a receiver of progress texts: %.3f s, ratio to ideal %.2f"
          % (alone, alone / ideal))


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--inside":
        build, work = sys.argv[2], sys.argv[3]
        storage(build, work)
        fast(build, work)
        slow(build, work)
        return
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build"))
    with tempfile.TemporaryDirectory() as work:
        records = os.path.join(work, "none.records")  # the sealed server answers nothing here
        with open(records, "w") as f:
            f.write("# no records\n")
        subprocess.run([os.path.join(SOURCE, "platform", "testing", "sealed-dns"), records, "--",
                        "dbus-run-session", "--", sys.executable, os.path.abspath(__file__),
                        "--inside", build, work], check=True)


if __name__ == "__main__":
    main()
