#!/usr/bin/python3
"""The real tarnmod on a session bus of the test's own (run under dbus-run-session),
offscreen, with a program folder (its name has a blank) and XDG folders of its own.

  tarnmod_program_test.py TARNMOD

Checks: a start without tables names the missing files and the command that makes them,
and that command makes a start work; further starts, one and three at once, end with 0
and leave the first running; the main window's progress sink answers a gdbus CopyData
call with 0; the quit message ends the program within 5 s and frees its name, and the
next start is a running scheduler; component names owned by python3-dbus processes are
ended at start-up, a process merely named like a component is not, and none is while
org.quillmark.VornMain has an owner."""
import os
import select
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tarnmod_checks import PATIENCE, check, finish, owned, program_folder, wait_for  # noqa: E402

TARNMOD = sys.argv[1]
OWNER = """
import sys, dbus, dbus.mainloop.glib
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
bus.request_name(sys.argv[1])
print("owned", flush=True)
GLib.MainLoop().run()
"""
def own(name):
    owner = subprocess.Popen([sys.executable, "-c", OWNER, name], stdout=subprocess.PIPE, text=True)
    owner.stdout.readline()
    return owner


def gdbus(*args):
    return subprocess.run(["gdbus", *args], capture_output=True, text=True, timeout=PATIENCE)


def sink_answers(text):
    """The reply of the main window's progress sink to text, called with gdbus."""
    listing = gdbus("introspect", "--session", "--dest", "org.quillmark.Tarnmod",
                    "--object-path", "/org/quillmark/ProgressSink").stdout
    nodes = [line.split()[1] for line in listing.splitlines()
             if line.strip().startswith("node ") and not line.split()[1].startswith("/")]
    if not nodes:
        return "no sink"
    data = "[" + ", ".join(f"byte {b}" for b in text.encode()) + "]"
    reply = gdbus("call", "--session", "--dest", "org.quillmark.Tarnmod", "--object-path",
                  "/org/quillmark/ProgressSink/" + nodes[0], "--method",
                  "org.quillmark.ProgressSink.CopyData", "0", data)
    return (reply.stdout or reply.stderr).strip()


def quit_message():
    """WM_QUIT (0x12) to the main window, as another program sends it."""
    return gdbus("call", "--session", "--dest", "org.quillmark.Tarnmod", "--object-path",
                 "/org/quillmark/MainWindow", "--method", "org.quillmark.WindowMessages.Message",
                 "18")


def first_start_without_tables(program):
    """The text a start without tables writes to stderr (its box waits for a click)."""
    process = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               text=True)
    text, end = "", time.monotonic() + PATIENCE
    while "bash " not in text and time.monotonic() < end:
        if select.select([process.stderr], [], [], 0.5)[0]:
            line = process.stderr.readline()
            if not line:
                break
            text += line
    stop(process)
    return text


def start(program):
    return subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def stop(process):
    if process.poll() is None:
        process.terminate()
        process.wait(10)


root = tempfile.mkdtemp()
try:
    program = program_folder(root, TARNMOD)
    folder = os.path.dirname(program)
    os.environ["QT_QPA_PLATFORM"] = "offscreen"

    # The first start: no tables yet.
    said = first_start_without_tables(program)
    command = next((line.strip() for line in said.splitlines() if line.strip().startswith("bash ")),
                   "")
    check(all(os.path.join(folder, "DataMain", t) in said for t in ("Global.DB", "Schedule.DB",
                                                                  "sSite.DB")),
          f"a start without tables names each missing file: {said!r}")
    check(not owned("org.quillmark.Tarnmod"), "a start without tables does not stay")
    made = subprocess.run(shlex.split(command), capture_output=True, text=True)
    check(made.returncode == 0 and os.path.exists(os.path.join(folder, "DataMain", "sSite.DB")),
          f"the command it names makes the tables: {command!r} {made.stderr}")

    # Left-over components: two real owners and a look-alike by process name.
    brk, view = own("org.quillmark.BrkdownServer"), own("org.quillmark.VornView")
    lookalike = subprocess.Popen(["bash", "-c", "exec -a org.quillmark.BrkdownServer sleep 60"])
    first = start(program)
    check(wait_for(lambda: owned("org.quillmark.Tarnmod")), "the first start owns its name")
    check(wait_for(lambda: brk.poll() is not None and view.poll() is not None),
          "owners of component names are ended")
    check(lookalike.poll() is None, "a process only named like a component lives on")
    # The window, and with it the sink, comes after the name.
    answers = []
    wait_for(lambda: answers.append(sink_answers("1194;x;120")) or answers[-1] == "(0,)")
    check(answers[-1] == "(0,)", f"the progress sink answers CopyData: {answers[-1]}")
    stop(lookalike)

    for count in (1, 3):
        others = [start(program) for _ in range(count)]
        codes = [p.wait(PATIENCE) for p in others]
        check(codes == [0] * count, f"{count} further start(s) end with 0: {codes}")
        check(first.poll() is None and owned("org.quillmark.Tarnmod"), "the first one still runs")
    quit_message()
    try:
        first.wait(PATIENCE)
    except subprocess.TimeoutExpired:
        pass
    check(first.poll() is not None and wait_for(lambda: not owned("org.quillmark.Tarnmod")),
          f"the quit message ends the program and frees its name: {first.poll()}")
    stop(first)
    again = start(program)
    check(wait_for(lambda: owned("org.quillmark.Tarnmod")) and again.poll() is None,
          "the next start is the running scheduler")
    answers = []
    wait_for(lambda: answers.append(sink_answers("1197")) or answers[-1] == "(0,)")
    check(answers[-1] == "(0,)", f"and its window answers: {answers[-1]}")
    stop(again)
    check(wait_for(lambda: not owned("org.quillmark.Tarnmod")), "the name is free after the end")

    # With the product's main program present nothing is ended.
    main, brk = own("org.quillmark.VornMain"), own("org.quillmark.BrkdownServer")
    first = start(program)
    check(wait_for(lambda: owned("org.quillmark.Tarnmod")), "a start with the main program running")
    time.sleep(1)
    check(brk.poll() is None, "no component is ended while the main program runs")
    for p in (first, main, brk):
        stop(p)
finally:
    shutil.rmtree(root, ignore_errors=True)

finish()
