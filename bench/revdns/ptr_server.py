#!/usr/bin/env python3
"""A DNS server for the look-up benchmark that keeps up with many workers: UDP only,
PROCESSES processes sharing the port (each one asyncio loop), every PTR question about an
IPv4 address a.b.c.d answered with the name "h-a-b-c-d.bench.test" after a fixed delay;
every other question gets NXDOMAIN.

    ptr_server.py ADDRESS DELAY_MS [PROCESSES]   prints "ready" once all listen on ADDRESS:53"""
import asyncio
import os
import signal
import struct
import sys

PTR = 12
IN = 1


def question(packet):
    """(labels, end offset of the question) of a query, or None."""
    labels, offset = [], 12
    while offset < len(packet):
        length = packet[offset]
        offset += 1
        if length == 0:
            return labels, offset + 4
        if length > 63:
            return None
        labels.append(packet[offset:offset + length].decode("ascii", "replace"))
        offset += length
    return None


def encode(name):
    return b"".join(bytes([len(label)]) + label.encode() for label in name.split(".")) + b"\0"


def answer(packet):
    if len(packet) < 12:
        return None
    parsed = question(packet)
    if parsed is None:
        return None
    labels, end = parsed
    qtype, qclass = struct.unpack(">HH", packet[end - 4:end])
    header = packet[:2] + struct.pack(">H", 0x8180 | (packet[2] & 1) << 8)
    octets = labels[:4]
    if (qtype == PTR and qclass == IN and len(labels) == 6
            and [l.lower() for l in labels[4:]] == ["in-addr", "arpa"]
            and all(o.isdigit() for o in octets)):
        rdata = encode("h-" + "-".join(reversed(octets)) + ".bench.test")
        record = struct.pack(">HHHIH", 0xC00C, PTR, IN, 60, len(rdata)) + rdata
        return header + struct.pack(">HHHH", 1, 1, 0, 0) + packet[12:end] + record
    nxdomain = struct.pack(">H", struct.unpack(">H", header[2:])[0] | 3)
    return header[:2] + nxdomain + struct.pack(">HHHH", 1, 0, 0, 0) + packet[12:end]


class Server(asyncio.DatagramProtocol):
    def __init__(self, delay):
        self.delay = delay

    def connection_made(self, transport):
        self.transport = transport

    def datagram_received(self, data, addr):
        reply = answer(data)
        if reply is None:
            return
        if self.delay:
            asyncio.get_running_loop().call_later(self.delay, self.transport.sendto, reply, addr)
        else:
            self.transport.sendto(reply, addr)


async def serve(address, delay, ready):
    loop = asyncio.get_running_loop()
    await loop.create_datagram_endpoint(lambda: Server(delay), local_addr=(address, 53),
                                        reuse_port=True)
    os.write(ready, b"x")
    os.close(ready)
    await asyncio.Event().wait()


def main():
    address, delay = sys.argv[1], int(sys.argv[2]) / 1000.0
    processes = int(sys.argv[3]) if len(sys.argv) > 3 else 4
    ready_read, ready_write = os.pipe()
    children = []
    for _ in range(processes):
        pid = os.fork()
        if pid == 0:
            os.close(ready_read)
            signal.signal(signal.SIGTERM, signal.SIG_DFL)
            asyncio.run(serve(address, delay, ready_write))
        children.append(pid)

    def stop(*_):
        for child in children:
            os.kill(child, signal.SIGTERM)
        sys.exit(0)

    signal.signal(signal.SIGTERM, stop)
    os.close(ready_write)
    for _ in range(processes):
        if not os.read(ready_read, 1):
            stop()
    print("ready", flush=True)
    os.wait()
    stop()


if __name__ == "__main__":
    main()
