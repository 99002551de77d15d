#!/usr/bin/python3
"""The real tarnmod ended in the middle of a run, on a session bus of the test's own (run
under dbus-run-session), offscreen. A python3-dbus stand-in of the breakdown server takes
the run's call and never answers; the test's bus starts it by its name from an activation
file in XDG_DATA_HOME (set for the bus by the test's command).

  tarnmod_session_end_test.py TARNMOD

Checks: SIGTERM during a run ends the program with 0 at once, the site unlocked, the
running mark cleared, the report viewer not called and the run's log lines only its
headers and the interrupted result; a second scheduler started on the same tables from
another session leaves the marks of the first's live run alone; after SIGKILL during a run
the marks stay, and the next start clears them and says so in the log."""
import json
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tarnmod_checks import PATIENCE, check, finish, owned, program_folder, wait_for  # noqa: E402

TARNMOD = sys.argv[1]
HERE = os.path.dirname(os.path.abspath(__file__))


def sql(folder, table, statement):
    with sqlite3.connect(os.path.join(folder, "DataMain", table), timeout=PATIENCE) as db:
        return db.execute(statement).fetchall()


def marks(folder):
    """The task's Status and its site's RecordLocked."""
    status = sql(folder, "Schedule.DB", "SELECT Status FROM Schedule")[0][0]
    locked = sql(folder, "sSite.DB", "SELECT RecordLocked FROM sSite")[0][0]
    return status or "", int(locked or 0)


def recorded_calls(record, method):
    if not os.path.exists(record):
        return 0
    with open(record) as f:
        return sum(1 for line in f if json.loads(line).get("call") == method)


def breakdowns(record):
    return recorded_calls(record, "Breakdown")


def other_session(root, program):
    """Another scheduler on the same tables, from a session of its own (its own bus and
    runtime folder); returns it with its bus daemon and the bus's address once its main
    window answers there, so its start-up lies behind it."""
    daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                              stdout=subprocess.PIPE, text=True)
    started.append(daemon)
    address = daemon.stdout.readline().strip()
    runtime = os.path.join(root, "other-runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address, XDG_RUNTIME_DIR=runtime)
    process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    started.insert(0, process)
    refresh = ["gdbus", "call", "--address", address, "--dest", "org.quillmark.Tarnmod",
               "--object-path", "/org/quillmark/MainWindow", "--method",
               "org.quillmark.WindowMessages.Message", "1130"]
    answers = wait_for(lambda: subprocess.run(refresh, capture_output=True,
                                              timeout=PATIENCE).returncode == 0, PATIENCE)
    return process, daemon, answers


def run_schedule():
    """WM_RUNSCHEDULE (0x464) to the main window: one pass now."""
    subprocess.run(["gdbus", "call", "--session", "--dest", "org.quillmark.Tarnmod",
                    "--object-path", "/org/quillmark/MainWindow", "--method",
                    "org.quillmark.WindowMessages.Message", "1124"],
                   capture_output=True, timeout=PATIENCE)


def start_run(program, folder, record, calls_before):
    """Starts tarnmod and a run of the due task; returns the process once the run hangs in
    the breakdown call."""
    sql(folder, "Schedule.DB", "UPDATE Schedule SET NextRunAt = 1")
    process = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               text=True)
    check(wait_for(lambda: owned("org.quillmark.Tarnmod"), PATIENCE), "the scheduler starts")
    run_schedule()
    check(wait_for(lambda: breakdowns(record) > calls_before and marks(folder) == ("Running", 1),
                   PATIENCE), f"a run hangs in the breakdown call: {marks(folder)}")
    return process


def log_lines(folder):
    with open(os.path.join(folder, "SchedLog.log"), encoding="latin-1", newline="") as f:
        return [line for line in f.read().split("\r\n") if line]


root = tempfile.mkdtemp()
started = []  # what other_session started, ended at the test's end
services = os.path.join(os.environ["XDG_DATA_HOME"], "dbus-1", "services")
brk_service = os.path.join(services, "org.quillmark.BrkdownServer.service")
view_service = os.path.join(services, "org.quillmark.VornView.service")
try:
    program = program_folder(root, TARNMOD)
    folder = os.path.dirname(program)
    subprocess.run(["bash", os.path.join(folder, "schema", "create-tables.sh"),
                    os.path.join(folder, "DataMain")], check=True)
    sql(folder, "sSite.DB", "INSERT INTO sSite (Description, Method) VALUES ('Intranet', 'File')")
    sql(folder, "Schedule.DB", "INSERT INTO Schedule (Description, TaskDescription, NextRunAt, "
        "Period, RepeatEvery, RepeatPeriod, ScheduleActive) VALUES ('Intranet', 'Nightly', 1, "
        "'Day(s)', 1, 1, 1)")
    os.environ["QT_QPA_PLATFORM"] = "offscreen"
    record = os.path.join(root, "record.jsonl")
    config = os.path.join(root, "config.json")
    with open(config, "w") as f:
        json.dump({"record": record, "brk": {"then": "hang"}, "view": {"then": "reply"}}, f)
    os.makedirs(services, exist_ok=True)
    for service, name, role in ((brk_service, "org.quillmark.BrkdownServer", "brk"),
                                (view_service, "org.quillmark.VornView", "view")):
        with open(service, "w") as f:
            f.write(f"[D-BUS Service]\nName={name}\nExec=/usr/bin/python3 "
                    f"{os.path.join(HERE, 'fake_component.py')} {role} {config}\n")
    subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                    "--object-path", "/org/freedesktop/DBus", "--method",
                    "org.freedesktop.DBus.ReloadConfig"], check=True, capture_output=True)

    first = start_run(program, folder, record, 0)
    first.send_signal(signal.SIGTERM)
    try:
        code = first.wait(PATIENCE)
    except subprocess.TimeoutExpired:
        code = None
    check(code == 0, f"SIGTERM during a run ends the program with 0: {code}")
    check(marks(folder) == ("", 0), f"the running mark is cleared and the site unlocked: "
          f"{marks(folder)}")
    lines = log_lines(folder)
    check(lines[-1] == "Warning - Scheduled task interrupted by operator" and
          all("Site: Intranet" in line for line in lines[-3:-1]),
          f"the run logs its two headers and its interrupted result, nothing between: "
          f"{lines[-3:]}")
    check(recorded_calls(record, "CreateReport") == 0, "the report viewer is not called")

    second = start_run(program, folder, record, breakdowns(record))
    other, other_bus, answers = other_session(root, program)
    check(answers, "a scheduler from another session starts on the same tables")
    check(marks(folder) == ("Running", 1), f"and leaves the live run's marks: {marks(folder)}")
    check(not any("interrupted: the scheduler ended" in line for line in log_lines(folder)),
          "and calls no run interrupted")
    other.terminate()
    check(other.wait(PATIENCE) == 0, "SIGTERM ends the other scheduler")
    other_bus.terminate()
    other_bus.wait(PATIENCE)
    second.kill()
    second.wait(PATIENCE)
    check(marks(folder) == ("Running", 1), f"SIGKILL leaves the marks: {marks(folder)}")
    calls = breakdowns(record)
    third = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             text=True)
    check(wait_for(lambda: marks(folder) == ("", 0), PATIENCE),
          f"the next start clears the marks no live scheduler holds: {marks(folder)}")
    check(any("Site: Intranet - Warning - Scheduled task interrupted: the scheduler ended during "
              "its run" in line for line in log_lines(folder)), "and says so in the log")
    check(breakdowns(record) == calls, "the task, no longer due, is not run again")
    third.terminate()
    check(third.wait(PATIENCE) == 0, "SIGTERM without a run ends it with 0 too")
finally:
    for process in started:
        if process.poll() is None:
            process.kill()
            process.wait(PATIENCE)
    # The stand-in ends with the test's bus.
    for service in (brk_service, view_service):
        if os.path.exists(service):
            os.remove(service)
    shutil.rmtree(root, ignore_errors=True)

finish()
