#!/usr/bin/python3
"""A stand-in for one of the product's components on the session bus, written with
python3-dbus, independent of our code. The bus starts it by its name.

  fake_component.py ROLE CONFIG

ROLE "brk" owns org.quillmark.BrkdownServer (Breakdown), "view" org.quillmark.VornView
(CreateReport), "main" org.quillmark.VornMain (Message on /org/quillmark/MainWindow).

CONFIG, a JSON file read at every call: {"record": FILE, ROLE: {"texts": [...],
"then": "reply" | "fail" | "hang" | "quit" | "slow", "delay": SECONDS, "error": TEXT}}.
A call is recorded, then every text goes to CopyData of the caller's window in order
(the handle is the call's second argument); "@nexttask" instead sends Message(0x463) to
the caller with gdbus. After a reply of 1 no more texts are sent. Then the call ends as
"then" says: a reply, an error reply with "error", no reply at all, the program leaving
the bus, or a reply after "delay" seconds.

Every event is one JSON line in the record file: {"role", "call", "args"},
{"role", "text", "reply"} and {"role", "stopped"}. Quit on org.quillmark.Fake ends it."""
import json
import os
import subprocess
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

ROLES = {
    "brk": ("org.quillmark.BrkdownServer", "/org/quillmark/BrkdownServer",
            "org.quillmark.IVornBrkServer"),
    "view": ("org.quillmark.VornView", "/org/quillmark/VornView", "org.quillmark.IVornViewer"),
    "main": ("org.quillmark.VornMain", "/org/quillmark/MainWindow",
             "org.quillmark.WindowMessages"),
}
ROLE, CONFIG = sys.argv[1], sys.argv[2]
NAME, PATH, INTERFACE = ROLES[ROLE]


def config():
    with open(CONFIG) as f:
        return json.load(f)


def record(event):
    event["role"] = ROLE
    with open(config()["record"], "a") as f:
        f.write(json.dumps(event) + "\n")


def plain(value):
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath)):
        return str(value)
    if isinstance(value, dbus.Double):
        return float(value)
    return int(value)


class Component(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.bus = bus

    def work(self, method, args, sender, ok, err):
        record({"call": method, "args": [plain(a) for a in args]})
        script = config().get(ROLE, {})
        texts = list(script.get("texts", []))
        window = self.bus.get_object(sender, "/org/quillmark/ProgressSink/%d" % args[1],
                                     introspect=False)

        def finish():
            then = script.get("then", "reply")
            if then == "fail":
                err(dbus.DBusException(script.get("error", "failed"),
                                       name="org.quillmark.Fake.Error"))
            elif then == "quit":
                os._exit(0)
            elif then == "slow":
                GLib.timeout_add(int(script.get("delay", 30) * 1000), lambda: ok() and False)
            elif then == "reply":
                ok()

        def next_text(reply=None):
            if reply is not None and int(reply) == 1:
                record({"stopped": True})
                texts.clear()
            if not texts:
                finish()
                return
            text = texts.pop(0)
            if text == "@nexttask":
                subprocess.run(["gdbus", "call", "--session", "--dest", sender, "--object-path",
                                "/org/quillmark/MainWindow", "--method",
                                "org.quillmark.WindowMessages.Message", "1123"],
                               check=True, stdout=subprocess.DEVNULL)
                next_text()
                return

            def answered(value):
                record({"text": text, "reply": int(value)})
                next_text(value)

            window.CopyData(dbus.UInt32(7), dbus.ByteArray(text.encode() + b"\0"),
                            dbus_interface="org.quillmark.ProgressSink", reply_handler=answered,
                            error_handler=lambda e: (record({"text": text, "error": str(e)}),
                                                     finish()))

        next_text()

    @dbus.service.method("org.quillmark.IVornBrkServer", in_signature="susiiibdi",
                         sender_keyword="sender", async_callbacks=("ok", "err"))
    def Breakdown(self, folder, handle, site, a4, a5, a6, a7, a8, a9, sender, ok, err):
        self.work("Breakdown", [folder, handle, site, a4, a5, a6, a7, a8, a9], sender, ok, err)

    @dbus.service.method("org.quillmark.IVornViewer", in_signature="susddii",
                         sender_keyword="sender", async_callbacks=("ok", "err"))
    def CreateReport(self, folder, handle, site, start, end, kind, task, sender, ok, err):
        self.work("CreateReport", [folder, handle, site, start, end, kind, task], sender, ok, err)

    @dbus.service.method("org.quillmark.WindowMessages", in_signature="u")
    def Message(self, message):
        record({"call": "Message", "args": [int(message)]})

    @dbus.service.method("org.quillmark.Fake")
    def Quit(self):
        GLib.idle_add(loop.quit)


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
session = dbus.SessionBus()
component = Component(session)
name = dbus.service.BusName(NAME, session)
loop = GLib.MainLoop()
loop.run()
