#!/usr/bin/python3
"""A stand-in for Ostwind's class VornDNS on the session bus, written with python3-dbus,
independent of our code, for tests of the DNS look-up window.

  fake_ostwind.py RECORD

Owns org.quillmark.Ostwind. CreateVornDNS gives one object; its ReverseDNS sends the
caller's window (the handle is the first argument) a status, a text with too few
fields, a message and the thread count, then keep-alive texts 30 ms apart until the
window answers 1 (at most 200), then the texts of a stopping run, and replies. Every call and every
answer is one JSON line in RECORD: {"call", "args"} and {"text", "reply"}."""
import json
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

RECORD = sys.argv[1]
FACTORY = "/org/quillmark/Ostwind"
OBJECT = "/org/quillmark/Ostwind/VornDNS/1"
START = ["1180;Shop;Starting threads...", "1174;Shop;Done:", "1199;Shop;Hello", "1203;Shop;2"]
STOPPING = ["1180;Shop;Stopping threads...Please wait", "1203;Shop; 0 "]


def record(event):
    with open(RECORD, "a") as f:
        f.write(json.dumps(event) + "\n")


class VornDNS(dbus.service.Object):
    SUPPORTS_MULTIPLE_OBJECT_PATHS = True

    def __init__(self, bus):
        super().__init__(bus, FACTORY)
        self.add_to_connection(bus, OBJECT)
        self.bus = bus

    @dbus.service.method("org.quillmark.Ostwind.Factory", out_signature="o")
    def CreateVornDNS(self):
        record({"call": "CreateVornDNS", "args": []})
        return dbus.ObjectPath(OBJECT)

    @dbus.service.method("org.quillmark.Ostwind.IVornDNS", in_signature="ussii",
                         sender_keyword="sender", async_callbacks=("ok", "err"))
    def ReverseDNS(self, handle, site, kind, threads, cap, sender, ok, err):
        record({"call": "ReverseDNS", "args": [int(handle), str(site), str(kind), int(threads),
                                               int(cap)]})
        window = self.bus.get_object(sender, "/org/quillmark/ProgressSink/%d" % handle,
                                     introspect=False)
        texts = list(START)
        state = {"noops": 0, "stopping": False}

        def send():
            if not texts:
                if state["stopping"] or state["noops"] >= 200:
                    ok()
                    return
                state["noops"] += 1
                texts.append("1204;Shop;NOOP")
            text = texts.pop(0)

            def answered(value):
                record({"text": text, "reply": int(value)})
                if int(value) == 1 and not state["stopping"]:
                    state["stopping"] = True
                    texts[:] = list(STOPPING)
                GLib.timeout_add(30, lambda: send() and False)

            window.CopyData(dbus.UInt32(9), dbus.ByteArray(text.encode() + b"\0"),
                            dbus_interface="org.quillmark.ProgressSink", reply_handler=answered,
                            error_handler=lambda e: (record({"text": text, "error": str(e)}),
                                                     ok()))

        send()

    @dbus.service.method("org.quillmark.Ostwind.IVornDNS")
    def Release(self):
        record({"call": "Release", "args": []})


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
session = dbus.SessionBus()
server = VornDNS(session)
name = dbus.service.BusName("org.quillmark.Ostwind", session)
print("ready", flush=True)
GLib.MainLoop().run()
