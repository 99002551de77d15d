"""Shared by the test-only zip encoders: a bit writer, the traditional zip
encryption and a plain single-volume zip file around packed members."""
import struct
import zlib

DOS_TIME = 0x5A8F6C21


class BitWriter:
    """Least significant bit first."""

    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, value, bits):
        self.acc |= value << self.n
        self.n += bits
        while self.n >= 8:
            self.out.append(self.acc & 0xFF)
            self.acc >>= 8
            self.n -= 8

    def code(self, code, length):
        """A tree code goes out first bit highest."""
        for i in range(length - 1, -1, -1):
            self.put((code >> i) & 1, 1)

    def finish(self):
        if self.n:
            self.out.append(self.acc & 0xFF)
        return bytes(self.out)


class Cipher:
    """The traditional zip encryption."""

    def __init__(self, password):
        self.keys = [0x12345678, 0x23456789, 0x34567890]
        for b in password.encode():
            self.update(b)

    def update(self, b):
        k = self.keys
        k[0] = zlib.crc32(bytes([b]), k[0] ^ 0xFFFFFFFF) ^ 0xFFFFFFFF
        k[1] = ((k[1] + (k[0] & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        k[2] = zlib.crc32(bytes([k[1] >> 24]), k[2] ^ 0xFFFFFFFF) ^ 0xFFFFFFFF

    def encrypt(self, data):
        out = bytearray()
        for b in data:
            t = (self.keys[2] | 2) & 0xFFFF
            out.append(b ^ ((t * (t ^ 1)) >> 8) & 0xFF)
            self.update(b)
        return bytes(out)


def write_zip(path, entries, password=None):
    """entries: (name, method, flags, data, packed) each; with a password every
    member is enciphered behind its 12-byte header."""
    out = bytearray()
    directory = bytearray()
    for name, method, flags, data, packed in entries:
        crc = zlib.crc32(data)
        if password is not None:
            flags |= 1
            header = bytes((i * 37 + 11) & 0xFF for i in range(11)) + bytes([crc >> 24])
            packed = Cipher(password).encrypt(header + packed)
        raw = name.encode()
        fields = (10, flags, method, DOS_TIME, crc, len(packed), len(data), len(raw))
        offset = len(out)
        out += struct.pack("<IHHHIIIIHH", 0x04034B50, *fields, 0) + raw + packed
        directory += struct.pack("<IHHHHIIIIHHHHHII", 0x02014B50, 20, *fields, 0, 0, 0, 0,
                                 0x20, offset) + raw
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(directory),
                      len(out), 0)
    with open(path, "wb") as f:
        f.write(out + directory + end)
