"""What the tests of the real tarnmod share: the check lines and their verdict, waiting,
the bus name, and a program folder of the test's own."""
import os
import shutil
import sys
import time

import dbus

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def owned(name):
    return bool(dbus.SessionBus().name_has_owner(name))


# How long a check waits for what should come: minutes, so that a busy machine fails
# no sound run; the condition is looked at every 50 ms meanwhile.
PATIENCE = 180.0


def wait_for(predicate, limit=PATIENCE):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


def program_folder(root, tarnmod):
    """A program folder under root (its name has a blank) holding tarnmod, the skins and
    the table makers, but no tables; XDG folders of its own. Returns the program."""
    folder = os.path.join(root, "Program folder")
    os.makedirs(folder)
    program = os.path.join(folder, "tarnmod")
    shutil.copy(tarnmod, program)
    for name in ("Skins", "schema"):
        shutil.copytree(os.path.join(os.path.dirname(tarnmod), name), os.path.join(folder, name))
    for var in ("XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"):
        path = os.path.join(root, var)
        os.makedirs(path, mode=0o700)
        os.environ[var] = path
    return program


def finish():
    print(f"{len(failures)} check(s) failed" if failures else "all checks passed")
    sys.exit(1 if failures else 0)
