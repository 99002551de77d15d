#!/usr/bin/env python3
"""Makes UU-family texts for the decoder's tests.

uu_text.py map ALPHABET IN OUT [table]
    Copies the uuencoded text IN to OUT with the characters of its data lines (between
    "begin" and "end") moved into ALPHABET (64 characters; a blank reads as 0); with
    "table", a "table" header with ALPHABET goes in front.
uu_text.py unmap ALPHABET IN OUT
    The reverse: data lines written in ALPHABET moved into uuencode's characters.
uu_text.py binascii SOURCE NAME OUT backtick|blank
    Writes SOURCE as OUT with binascii.b2a_uu lines of 45 bytes, zero written as a
    backquote or as a blank.
"""
import binascii
import sys


UU = "`" + "".join(chr(c) for c in range(0x21, 0x60))


def map_text(alphabet, src, out, table, source=UU):
    lines = open(src, "rb").read().decode("latin-1").split("\n")
    body, inside = [], False
    for line in lines:
        if line.startswith("begin "):
            inside = True
        elif line == "end":
            inside = False
        elif inside:
            line = "".join(alphabet[0 if c == " " else source.index(c)] for c in line)
        body.append(line)
    head = ["table", alphabet[:32], alphabet[32:]] if table else []
    open(out, "wb").write("\n".join(head + body).encode("latin-1"))


def binascii_text(source, name, out, backtick):
    data = open(source, "rb").read()
    lines = [b"begin 644 " + name.encode() + b"\n"]
    for at in range(0, len(data), 45):
        lines.append(binascii.b2a_uu(data[at:at + 45], backtick=backtick))
    lines.append(binascii.b2a_uu(b"", backtick=backtick))
    lines.append(b"end\n")
    open(out, "wb").write(b"".join(lines))


if __name__ == "__main__":
    if sys.argv[1] == "map":
        map_text(sys.argv[2], sys.argv[3], sys.argv[4], len(sys.argv) > 5)
    elif sys.argv[1] == "unmap":
        map_text(UU, sys.argv[3], sys.argv[4], False, sys.argv[2])
    else:
        binascii_text(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5] == "backtick")
