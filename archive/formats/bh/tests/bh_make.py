#!/usr/bin/env python3
"""Test-only BH writer: builds BH archives from JSON entries.

usage: bh_make.py OUT ENTRY...
       bh_make.py --zip OUT PASSWORD DATA   (a one-entry stored zip under the same
                                              cipher, for a check by a zip tool)
ENTRY: {"name": str, "data": str | "file": path, "method": 0|1|2|3|8,
        "lzh": path of a level-0 LHA archive whose first entry's packed stream
               is the fused data (methods 1 and 3),
        "password": str, "version": int, "extra": int, "attr": int, "name_bytes": int}
Strings are Latin-1 bytes. "name_bytes" pads the name with 'n' to that length.
"""
import json
import struct
import sys
import zlib

SIGNATURE = b"BH\x05\x07"
DOS_DATE = 0x5A8C6000


class Cipher:
    def __init__(self, password):
        self.k = [0x12345678, 0x23456789, 0x34567890]
        for c in password:
            self.update(c)

    @staticmethod
    def crc(value, byte):
        return (zlib.crc32(bytes([byte]), value ^ 0xFFFFFFFF) ^ 0xFFFFFFFF) & 0xFFFFFFFF

    def update(self, c):
        self.k[0] = self.crc(self.k[0], c)
        self.k[1] = (self.k[1] + (self.k[0] & 0xFF)) & 0xFFFFFFFF
        self.k[1] = (self.k[1] * 134775813 + 1) & 0xFFFFFFFF
        self.k[2] = self.crc(self.k[2], self.k[1] >> 24)

    def encrypt(self, data):
        out = bytearray()
        for c in data:
            t = (self.k[2] | 2) & 0xFFFF
            out.append(c ^ (((t * (t ^ 1)) >> 8) & 0xFF))
            self.update(c)
        return bytes(out)


def crypt_header(cipher, crc):
    return cipher.encrypt(bytes(range(1, 11)) + struct.pack("<H", crc >> 16))


def lzh_stream(path):
    raw = open(path, "rb").read()
    size = struct.unpack_from("<I", raw, 7)[0]
    return raw[raw[0] + 2:raw[0] + 2 + size]


def packed_of(e, data):
    method = e.get("method", 0)
    if method in (2, 8):
        c = zlib.compressobj(6, zlib.DEFLATED, -15)
        return c.compress(data) + c.flush()
    if method in (1, 3):
        return lzh_stream(e["lzh"])
    return data


def entry_bytes(e):
    data = e["data"].encode("latin-1") if "data" in e else open(e["file"], "rb").read()
    name = e["name"].encode("latin-1")
    name += b"n" * (e.get("name_bytes", len(name)) - len(name))
    crc = zlib.crc32(data) & 0xFFFFFFFF
    packed = packed_of(e, data)
    flags, version = 0, e.get("version", 4)
    if "password" in e:
        flags = 1
        pw = e["password"].encode("latin-1")
        cipher = Cipher(pw)
        head = crypt_header(cipher, crc)
        if version < 3:
            cipher = Cipher(pw)
        if version >= 3 or e.get("method", 0) != 0:
            packed = cipher.encrypt(packed)
        packed = head + packed
    extra = b"x" * e.get("extra", 0)
    head = SIGNATURE + struct.pack("<HBBBBB", 37 + len(name) + len(extra), 37, version, 8,
                                   flags, e.get("method", 0))
    head += struct.pack("<IIIIHIHH", DOS_DATE, len(packed), len(data), crc,
                        e.get("attr", 0x20), 0, len(name), len(extra))
    return head + name + extra + packed


def zip_bytes(password, data):
    crc = zlib.crc32(data) & 0xFFFFFFFF
    cipher = Cipher(password)
    body = crypt_header(cipher, crc) + cipher.encrypt(data)
    local = b"PK\x03\x04" + struct.pack("<HHHHHIIIHH", 10, 1, 0, 0, 0, crc, len(body),
                                        len(data), 1, 0) + b"a"
    central = b"PK\x01\x02" + struct.pack("<HHHHHHIIIHHHHHII", 20, 10, 1, 0, 0, 0, crc,
                                          len(body), len(data), 1, 0, 0, 0, 0, 0, 0) + b"a"
    end = b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, 1, 1, len(central),
                                      len(local) + len(body), 0)
    return local + body + central + end


def main():
    if sys.argv[1] == "--zip":
        out = zip_bytes(sys.argv[3].encode("latin-1"), sys.argv[4].encode("latin-1"))
        open(sys.argv[2], "wb").write(out)
        return
    out = b"".join(entry_bytes(json.loads(a)) for a in sys.argv[2:])
    open(sys.argv[1], "wb").write(out)


main()
