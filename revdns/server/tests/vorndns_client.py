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
        "again ok|error NAME"), "release" ("release ok|error NAME") or "other:SITE"
        (ReverseDNS over SITE on the second object, "other reverse ok|error NAME").
        Returns when every call made has been answered.
                                                       -> "reverse ok" | "reverse error NAME"
  foreign                     ReverseDNS on the object from another connection
                                                       -> "foreign ok" | "foreign error NAME"
  release                     Release the object         -> "release ok" | "release error NAME"
  orphan                      a client of its own creates an object and leaves the bus
  gone                        wait (serving texts) until no program holds the name
                                                       -> "gone" | "still served"
"""
import os
import subprocess
import sys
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

    @dbus.service.method(SINK, in_signature="uay", out_signature="i", byte_arrays=True)
    def CopyData(self, sender, text):
        self.count += 1
        out("text " + bytes(text).split(b"\0")[0].decode("utf-8", "replace"))
        if self.count == 1 and self.on_first:
            self.on_first()
        return 1 if self.interrupt_from and self.count >= self.interrupt_from else 0


class Client:
    def __init__(self):
        self.bus = dbus.SessionBus()
        self.window = Window(self.bus)
        self.vorn = None
        self.other_vorn = None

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
         "gone": 0}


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
