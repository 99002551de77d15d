#!/usr/bin/env python3
"""Writes a one-member gzip file with chosen header fields, for the reader's tests.
usage: gzip_member.py OUT INPUT [--name N] [--extra N] [--hcrc] [--text] [--comment C]"""
import struct, sys, zlib

out, source = sys.argv[1], sys.argv[2]
args = sys.argv[3:]
data = open(source, 'rb').read()
flags, fields = 0, b''
if '--text' in args:
    flags |= 0x01
if '--extra' in args:
    n = int(args[args.index('--extra') + 1])
    flags |= 0x04
    fields += struct.pack('<H', n) + b'E' * n
if '--name' in args:
    flags |= 0x08
    fields += args[args.index('--name') + 1].encode() + b'\0'
if '--comment' in args:
    flags |= 0x10
    fields += args[args.index('--comment') + 1].encode() + b'\0'
header = b'\x1f\x8b\x08' + bytes([flags | (0x02 if '--hcrc' in args else 0)]) + \
    struct.pack('<I', 1700000000) + b'\x00\x03' + fields
if '--hcrc' in args:
    header += struct.pack('<H', zlib.crc32(header) & 0xFFFF)
compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
body = compressor.compress(data) + compressor.flush()
open(out, 'wb').write(header + body + struct.pack('<II', zlib.crc32(data), len(data) & 0xFFFFFFFF))
