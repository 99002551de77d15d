#!/usr/bin/python3
"""A DNS server for tests, on 127.0.0.1 port 53 (UDP and TCP), answering from a records
file; started by sealed-dns inside its private network namespace.

Records file: one record a line, "#" starts a comment, names are case-insensitive and
may end in ".":
    NAME TYPE VALUE            TYPE is A, AAAA, PTR, CNAME, TXT or any other dnslib type
    NAME DELAY MS TYPE VALUE   the same, answered MS milliseconds late
    NAME SERVFAIL              every question about NAME fails with SERVFAIL
Unlisted names get NXDOMAIN; a listed name asked for a type it lacks gets an empty
answer (NOERROR). A CNAME is answered together with the records of its target.
Prints "ready" once both servers listen."""
import sys
import time

from dnslib import QTYPE, RCODE, RR
from dnslib.server import BaseResolver, DNSLogger, DNSServer


def key(name):
    return str(name).lower().rstrip(".") + "."


class RecordsResolver(BaseResolver):
    def __init__(self, path):
        self.records = {}  # name -> list of (delay seconds, RR)
        self.failing = set()
        with open(path, encoding="utf-8") as f:
            for line in f:
                fields = line.split("#", 1)[0].split()
                if not fields:
                    continue
                name = key(fields[0])
                if fields[1:] == ["SERVFAIL"]:
                    self.failing.add(name)
                    continue
                delay = 0.0
                if fields[1] == "DELAY":
                    delay = int(fields[2]) / 1000.0
                    fields = [fields[0]] + fields[3:]
                rr = RR.fromZone("%s 60 IN %s" % (name, " ".join(fields[1:])))[0]
                self.records.setdefault(name, []).append((delay, rr))

    def resolve(self, request, handler):
        reply = request.reply()
        name = key(request.q.qname)
        if name in self.failing:
            reply.header.rcode = RCODE.SERVFAIL
            return reply
        if name not in self.records:
            reply.header.rcode = RCODE.NXDOMAIN
            return reply
        delay = 0.0
        seen = set()
        while name in self.records and name not in seen:
            seen.add(name)
            target = None
            for wait, rr in self.records[name]:
                if rr.rtype == request.q.qtype or rr.rtype == QTYPE.CNAME:
                    reply.add_answer(rr)
                    delay = max(delay, wait)
                    if rr.rtype == QTYPE.CNAME:
                        target = key(rr.rdata.label)
            name = target
        if delay:
            time.sleep(delay)
        return reply


def main():
    resolver = RecordsResolver(sys.argv[1])
    logger = DNSLogger(logf=lambda text: None)
    for tcp in (False, True):
        DNSServer(resolver, port=53, address="127.0.0.1", tcp=tcp, logger=logger).start_thread()
    print("ready", flush=True)
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    main()
