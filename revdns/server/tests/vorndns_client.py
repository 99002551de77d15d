#!/usr/bin/python3
"""A client of Ostwind's class VornDNS written with python3-dbus, independent of our
code. It runs its commands in order on the session bus and prints one line per event.

Commands (each followed by its arguments):
  create                      make a VornDNS object      -> "create ok" | "create error NAME"
  other                       make a second VornDNS object -> "other ok" | "other error NAME"
  exec PROGRAM SWITCH         run PROGRAM SWITCH         -> "exec CODE"
  reverse SITE TYPE THREADS IPS INTERRUPT_FROM DURING
        ReverseDNS on the object, with a receiving window that prints every text as
        "text TEXT" and answers 1 from the INTERRUPT_FROM-th text on (0: never). DURING
        is done on the first text: "none", "again" (a second ReverseDNS, printed as
        "again ok|error NAME"), "release" ("release ok|error NAME"), "release-create"
        (Release, then a blocking CreateVornDNS: "recreate ok|error NAME") or
        "other:SITE" (ReverseDNS over SITE on the second object, "other reverse
        ok|error NAME"). Returns when every call made has been answered.
                                                       -> "reverse ok" | "reverse error NAME"
  foreign                     ReverseDNS on the object from another connection
                                                       -> "foreign ok" | "foreign error NAME"
  release                     Release the object         -> "release ok" | "release error NAME"
  orphan                      a client of its own creates an object and leaves the bus
  gone                        wait (serving texts) until no program holds the name
                                                       -> "gone" | "still served"
  silent                      the receiving window answers no text until SIGUSR1
  background SITE MODE        another client runs "create" and "reverse SITE Fast 4
        999999 0 none" (after "silent" when MODE is "silent"); once it has received
        its first Done text it is stopped with SIGSTOP (MODE "stop") or left running
                                                       -> "background ok"
  foreground                  lets that client go on (SIGCONT or SIGUSR1) and waits
        for its end                                    -> "background LAST-LINE"
  mark / elapsed              start a clock / read it  -> "elapsed MILLISECONDS"
"""
import os
import signal
import subprocess
import sys
import threading
import time

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

SERVICE = "org.quillmark.Ostwind"
FACTORY_PATH = "/org/quillmark/Ostwind"
FACTORY = "org.quillmark.Ostwind.Factory"
IVORNDNS = "org.quillmark.Ostwind.IVornDNS"
SINK = "org.quillmark.ProgressSink"
HANDLE = 4242
UNLIMITED = 0x7FFFFFFF / 1000.0  # seconds: the bus library's "no time-out"


def out(line):
    print(line, flush=True)


class Window(dbus.service.Object):
    """The receiving window: CopyData(u sender, ay text) -> i."""

    def __init__(self, bus):
        super().__init__(bus, "/org/quillmark/ProgressSink/%d" % HANDLE)
        self.count = 0
        self.interrupt_from = 0
        self.on_first = None
        self.held = None  # while silent: the answers not given yet

    def be_silent(self):
        self.held = []

        def speak():
            for answer in self.held:
                answer(0)
            self.held = None
            return False

        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, speak)

    @dbus.service.method(SINK, in_signature="uay", out_signature="i", byte_arrays=True,
                         async_callbacks=("answer", "fail"))
    def CopyData(self, sender, text, answer, fail):
        self.count += 1
        out("text " + bytes(text).split(b"\0")[0].decode("utf-8", "replace"))
        if self.count == 1 and self.on_first:
            self.on_first()
        if self.held is not None:
            self.held.append(answer)
        else:
            answer(1 if self.interrupt_from and self.count >= self.interrupt_from else 0)


class Client:
    def __init__(self):
        self.bus = dbus.SessionBus()
        self.window = Window(self.bus)
        self.vorn = None
        self.other_vorn = None
        self.background_client = None
        self.background_mode = None
        self.background_lines = []
        self.clock = time.monotonic()

    def new_object(self, what):
        try:
            factory = self.bus.get_object(SERVICE, FACTORY_PATH, introspect=False)
            path = factory.CreateVornDNS(dbus_interface=FACTORY)
            owner = self.bus.get_name_owner(SERVICE)
            out(what + " ok")
            return self.bus.get_object(owner, path, introspect=False)
        except dbus.DBusException as error:
            out(what + " error " + error.get_dbus_name())
            return None

    def create(self):
        self.vorn = self.new_object("create")

    def other(self):
        self.other_vorn = self.new_object("other")

    def reverse(self, site, site_type, threads, ips, interrupt_from, during):
        loop = GLib.MainLoop()
        self.window.count = 0
        self.window.interrupt_from = int(interrupt_from)
        args = (dbus.UInt32(HANDLE), site, site_type, dbus.Int32(int(threads)),
                dbus.Int32(int(ips)))

        pending = [0]

        def reported(what):
            pending[0] += 1

            def answered(line):
                out(line)
                pending[0] -= 1
                if not pending[0]:
                    loop.quit()

            return {"reply_handler": lambda *_: answered(what + " ok"),
                    "error_handler": lambda error: answered(
                        what + " error " + error.get_dbus_name())}

        actions = {
            "again": lambda: self.vorn.ReverseDNS(*args, dbus_interface=IVORNDNS,
                                                  timeout=UNLIMITED, **reported("again")),
            "release": lambda: self.vorn.Release(dbus_interface=IVORNDNS, **reported("release")),
            "release-create": lambda: self.release_create(reported("release")),
        }
        if during.startswith("other:"):
            other_args = (args[0], during[len("other:"):]) + args[2:]
            actions[during] = lambda: self.other_vorn.ReverseDNS(
                *other_args, dbus_interface=IVORNDNS, timeout=UNLIMITED,
                **reported("other reverse"))
        self.window.on_first = actions.get(during)
        self.vorn.ReverseDNS(*args, dbus_interface=IVORNDNS, timeout=UNLIMITED,
                             **reported("reverse"))
        loop.run()
        self.window.on_first = None

    def release_create(self, handlers):
        self.vorn.Release(dbus_interface=IVORNDNS, **handlers)
        try:
            factory = self.bus.get_object(SERVICE, FACTORY_PATH, introspect=False)
            factory.CreateVornDNS(dbus_interface=FACTORY)
            out("recreate ok")
        except dbus.DBusException as error:
            out("recreate error " + error.get_dbus_name())

    def silent(self):
        self.window.be_silent()

    def background(self, site, mode):
        command = [sys.executable, __file__] + (["silent"] if mode == "silent" else [])
        command += ["create", "reverse", site, "Fast", "4", "999999", "0", "none"]
        self.background_client = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
        self.background_mode = mode
        started = threading.Event()

        def read():
            for line in self.background_client.stdout:
                self.background_lines.append(line.rstrip("\n"))
                if line.startswith("text 1174;"):
                    started.set()
            started.set()

        threading.Thread(target=read, daemon=True).start()
        started.wait(60)
        if mode == "stop":
            self.background_client.send_signal(signal.SIGSTOP)
        out("background ok")

    def foreground(self):
        self.background_client.send_signal(
            signal.SIGCONT if self.background_mode == "stop" else signal.SIGUSR1)
        self.background_client.wait(300)
        time.sleep(0.1)  # the reader takes the last lines
        out("background " + (self.background_lines or ["nothing"])[-1])

    def mark(self):
        self.clock = time.monotonic()

    def elapsed(self):
        out("elapsed %d" % ((time.monotonic() - self.clock) * 1000))

    def foreign(self):
        other = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
        vorn = other.get_object(self.vorn.bus_name, self.vorn.object_path, introspect=False)
        try:
            vorn.ReverseDNS(dbus.UInt32(HANDLE), "Shop", "x", dbus.Int32(1), dbus.Int32(1),
                            dbus_interface=IVORNDNS)
            out("foreign ok")
        except dbus.DBusException as error:
            out("foreign error " + error.get_dbus_name())
        other.close()

    def release(self):
        try:
            self.vorn.Release(dbus_interface=IVORNDNS)
            out("release ok")
        except dbus.DBusException as error:
            out("release error " + error.get_dbus_name())

    def orphan(self):
        subprocess.run([sys.executable, __file__, "create"], check=True,
                       stdout=subprocess.DEVNULL)

    def gone(self):
        loop = GLib.MainLoop()
        deadline = time.monotonic() + 10
        result = []

        def check():
            if not self.bus.name_has_owner(SERVICE) or time.monotonic() > deadline:
                result.append(not self.bus.name_has_owner(SERVICE))
                loop.quit()
                return False
            return True

        GLib.timeout_add(20, check)
        loop.run()
        out("gone" if result[0] else "still served")


ARITY = {"create": 0, "other": 0, "exec": 2, "reverse": 6, "foreign": 0, "release": 0, "orphan": 0,
         "gone": 0, "silent": 0, "background": 2, "foreground": 0, "mark": 0, "elapsed": 0}


def main(argv):
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    client = Client()
    i = 0
    while i < len(argv):
        command = argv[i]
        args = argv[i + 1:i + 1 + ARITY[command]]
        i += 1 + ARITY[command]
        if command == "exec":
            out("exec %d" % subprocess.run(args).returncode)
        else:
            getattr(client, command)(*args)


if __name__ == "__main__":
    main(sys.argv[1:])
