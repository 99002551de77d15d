#!/usr/bin/python3
"""The real tarnmod on an X display and a session bus of the test's own (run under
xvfb-run and dbus-run-session), ended as a user ends it: the menu's "Exit and unload"
by keys through xdotool, the question answered Yes with Enter.

  tarnmod_exit_test.py TARNMOD SOURCE_DIR

Checks: the process is gone within 5 s and its bus name is free; the next start is a
running scheduler."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import dbus

TARNMOD, SOURCE = sys.argv[1], sys.argv[2]
NAME = "org.quillmark.Tarnmod"
failures = []

if not shutil.which("xdotool"):
    if os.environ.get("CI") == "true":
        print("FAIL xdotool is missing (scripts/deps.sh installs it)")
        sys.exit(1)
    print("skipped: xdotool is missing (scripts/deps.sh installs it)")
    sys.exit(77)


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def owned():
    return bool(dbus.SessionBus().name_has_owner(NAME))


def wait_for(predicate, limit=10.0):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


def windows():
    """The shown windows titled as the scheduler's (its main window and its boxes)."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Quillmark Scheduler$"],
                           capture_output=True, text=True)
    return found.stdout.split()


def keys(*names):
    subprocess.run(["xdotool", "key", "--delay", "100", *names], check=True)


root = tempfile.mkdtemp()
processes = []
try:
    folder = os.path.join(root, "Program folder")
    os.makedirs(folder)
    program = os.path.join(folder, "tarnmod")
    shutil.copy(TARNMOD, program)
    shutil.copytree(os.path.join(os.path.dirname(TARNMOD), "Skins"), os.path.join(folder, "Skins"))
    subprocess.run(["bash", os.path.join(SOURCE, "scheduler/schema/create-tables.sh"),
                    os.path.join(folder, "DataMain")], check=True)
    for var in ("XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"):
        path = os.path.join(root, var)
        os.makedirs(path, mode=0o700)
        os.environ[var] = path
    os.environ["QT_QPA_PLATFORM"] = "xcb"

    first = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    processes.append(first)
    # Without a tray host the window starts shown.
    check(wait_for(owned) and wait_for(lambda: len(windows()) == 1), "the scheduler's window shows")
    main = windows()[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", main], check=True)
    keys("alt+f", "Down", "Return")  # File, its second item: "Exit and unload"
    check(wait_for(lambda: len(windows()) == 2, 5), "Exit and unload asks")
    keys("Return")  # Yes
    began = time.monotonic()
    try:
        first.wait(5)
    except subprocess.TimeoutExpired:
        pass
    check(first.poll() is not None, f"the process is gone within 5 s: {first.poll()} after "
          f"{time.monotonic() - began:.1f} s")
    check(not owned(), "its bus name is free")

    again = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    processes.append(again)
    # A second instance would end at once, leaving the name to the first.
    check(wait_for(owned) and not wait_for(lambda: again.poll() is not None, 2),
          "the next start is the running scheduler")
finally:
    for process in processes:
        if process.poll() is None:
            process.terminate()
            process.wait(10)
    shutil.rmtree(root, ignore_errors=True)

print(f"{len(failures)} check(s) failed" if failures else "all checks passed")
sys.exit(1 if failures else 0)
