#!/usr/bin/python3
"""The real tarnmod on an X display and a session bus of the test's own (run under
xvfb-run and dbus-run-session), ended as a user ends it: the menu's "Exit and unload"
by keys through xdotool, the question answered Yes with Enter.

  tarnmod_exit_test.py TARNMOD

Checks: the process is gone within 5 s and its bus name is free; the next start is a
running scheduler."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tarnmod_checks import PATIENCE, check, finish, owned, program_folder, wait_for  # noqa: E402

TARNMOD = sys.argv[1]
NAME = "org.quillmark.Tarnmod"

if not shutil.which("xdotool"):
    if os.environ.get("CI") == "true":
        print("FAIL xdotool is missing (scripts/deps.sh installs it)")
        sys.exit(1)
    print("skipped: xdotool is missing (scripts/deps.sh installs it)")
    sys.exit(77)


def owned_here():
    return owned(NAME)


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
    program = program_folder(root, TARNMOD)
    folder = os.path.dirname(program)
    subprocess.run(["bash", os.path.join(folder, "schema", "create-tables.sh"),
                    os.path.join(folder, "DataMain")], check=True)
    os.environ["QT_QPA_PLATFORM"] = "xcb"

    first = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    processes.append(first)
    # Without a tray host the window starts shown.
    check(wait_for(owned_here) and wait_for(lambda: len(windows()) == 1), "the scheduler's window shows")
    main = windows()[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", main], check=True)
    keys("alt+f", "Down", "Return")  # File, its second item: "Exit and unload"
    check(wait_for(lambda: len(windows()) == 2), "Exit and unload asks")
    keys("Return")  # Yes
    try:
        first.wait(PATIENCE)
    except subprocess.TimeoutExpired:
        pass
    check(first.poll() is not None, f"the process is gone: {first.poll()}")
    check(not owned_here(), "its bus name is free")

    again = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    processes.append(again)
    # A second instance would end at once, leaving the name to the first.
    check(wait_for(owned_here) and not wait_for(lambda: again.poll() is not None, 2),
          "the next start is the running scheduler")
finally:
    for process in processes:
        if process.poll() is None:
            process.terminate()
            process.wait(10)
    shutil.rmtree(root, ignore_errors=True)

finish()
