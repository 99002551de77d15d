#!/usr/bin/python3
"""One timer pass of the scheduler over task tables of 1k, 10k and 100k tasks (none
due, and 1% due), made by sqlite3 on tmpfs, beside sqlite3 doing the same reads and
writes from one script. Uses build/bin/schedpass (components in the process that
answer at once). Goal: a pass over 10k tasks within 750 ms (0.05 of the 15 s tick).

    python3 bench/sched_pass.py [--build build] [--runs 3] [--sizes 1000,10000,100000]
"""
import argparse
import os
import shutil
import subprocess
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NOW = 46451.5  # 5 March 2027 12:00
SITES = 100


def sqlite(db, script):
    subprocess.run(["sqlite3", db], input=script.encode(), check=True)


def make_tables(folder, tasks, due_every):
    data = os.path.join(folder, "DataMain")
    subprocess.run(["bash", os.path.join(ROOT, "scheduler/schema/create-tables.sh"), data],
                   check=True)
    sqlite(os.path.join(data, "sSite.DB"),
           "BEGIN;" + "".join("INSERT INTO sSite (Description, FirstDate, LastDate) "
                              "VALUES ('site%d', 46000, 46400);" % s for s in range(SITES)) +
           "COMMIT;")
    rows = []
    for i in range(tasks):
        due = due_every and i % due_every == 0
        rows.append("INSERT INTO Schedule (Description, TaskDescription, NextRunAt, RepeatPeriod,"
                    " Period, RepeatEvery, ScheduleActive) VALUES ('site%d', 'task %d', %r, 1,"
                    " 'Day(s)', 1, 1);" % (i % SITES, i, NOW - 0.5 if due else NOW + 0.5))
    sqlite(os.path.join(data, "Schedule.DB"), "BEGIN;" + "".join(rows) + "COMMIT;")


def peer_script(tasks, due_every):
    """The pass's reads and writes as one sqlite3 script."""
    out = ["ATTACH 'DataMain/sSite.DB' AS s;"]
    for i in range(1, tasks + 1):
        out.append("SELECT * FROM Schedule WHERE Dummy > %d ORDER BY Dummy LIMIT 1;" % (i - 1))
        site = "site%d" % ((i - 1) % SITES)
        out.append("SELECT * FROM s.sSite WHERE Description = '%s' LIMIT 1;" % site)
        if due_every and (i - 1) % due_every == 0:
            lock = "UPDATE s.sSite SET RecordLocked = %d WHERE rowid = (SELECT rowid FROM " \
                   "s.sSite WHERE Description = '" + site + "' LIMIT 1);"
            out += [lock % 1,
                    "UPDATE Schedule SET NextRunAt = %r WHERE Dummy = %d;" % (NOW + 0.5, i),
                    "UPDATE Schedule SET Status = 'Running' WHERE Dummy = %d;" % i,
                    "UPDATE Schedule SET LastDateRun = %r WHERE Dummy = %d;" % (NOW, i),
                    "UPDATE Schedule SET LastDateRun = %r WHERE Dummy = %d;" % (NOW, i),
                    "UPDATE Schedule SET Status = '' WHERE Dummy = %d;" % i, lock % 0]
    return "\n".join(out) + "\n"


def best(runs, template, command, stdin=None):
    times, output = [], ""
    for _ in range(runs):
        work = tempfile.mkdtemp(dir="/dev/shm")
        try:
            shutil.copytree(template, work, dirs_exist_ok=True)
            start = time.perf_counter()
            result = subprocess.run(command(work), cwd=work, input=stdin, capture_output=True,
                                    check=True)
            times.append(time.perf_counter() - start)
            output = result.stdout.decode()
        finally:
            shutil.rmtree(work)
    return min(times), output


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--sizes", default="1000,10000,100000")
    args = parser.parse_args()
    driver = os.path.join(args.build, "bin", "schedpass")
    print("| tasks | due | pass (ours) | process (ours) | sqlite3 script | ratio |")
    print("|---|---|---|---|---|---|")
    for tasks in [int(n) for n in args.sizes.split(",")]:
        for due_every, due_name in ((0, "none"), (100, "1%")):
            template = tempfile.mkdtemp(dir="/dev/shm")
            try:
                make_tables(template, tasks, due_every)
                ours, output = best(args.runs, template, lambda w: [driver, w, repr(NOW)])
                pass_ms = min(float(best(1, template, lambda w: [driver, w, repr(NOW)])[1]
                                    .split()[1]) for _ in range(args.runs))
                script = peer_script(tasks, due_every).encode()
                peer, _ = best(args.runs, template, lambda w: ["sqlite3", "DataMain/Schedule.DB"],
                               stdin=script)
                print("| %d | %s | %.0f ms | %.0f ms | %.0f ms | %.2f |" %
                      (tasks, due_name, pass_ms, ours * 1000, peer * 1000, ours / peer),
                      flush=True)
                assert output.startswith("pass"), output
            finally:
                shutil.rmtree(template)


main()
