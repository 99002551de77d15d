#!/usr/bin/env python3
"""Test-only writer of zip archives whose entries are shrunk (method 1) or reduced
(methods 2 to 5, compression factor = method - 1), optionally with traditional
encryption.

usage: zip_legacy.py OUT.zip [--password PW] [--clear-every N] METHOD=FILE...

Each entry is stored under FILE's base name. --clear-every makes the shrink encoder
send a partial clear after every N new codes besides the clears a full table needs.
"""
import os
import sys

from zip_test_archive import BitWriter, write_zip

# ---------------------------------------------------------------- shrink

TABLE, CONTROL, FIRST_FREE, ROOT, FREE = 8192, 256, 257, -1, -2


def shrink(data, clear_every=0):
    """LZW whose table mirrors the decoder's: a new code (previous string + first byte
    of the next one) is made when the next code is sent, after any clear between. A
    partial clear frees the leaves among the codes assigned since the previous clear;
    new codes take the lowest free code above the last one assigned."""
    if not data:
        return b""
    prefix = [ROOT] * CONTROL + [FREE] * (TABLE - CONTROL)
    suffix = list(range(256)) + [0] * (TABLE - 256)
    lookup = {}
    state = {"last": CONTROL, "bits": 9, "added": 0}
    w = BitWriter()

    def send(code):
        while code >= 1 << state["bits"]:
            w.put(CONTROL, state["bits"])
            w.put(1, state["bits"])
            state["bits"] += 1
        w.put(code, state["bits"])

    def partial_clear():
        w.put(CONTROL, state["bits"])
        w.put(2, state["bits"])
        span = range(FIRST_FREE, state["last"] + 1)
        used = {prefix[c] for c in span if prefix[c] != FREE}
        for c in span:
            if prefix[c] != FREE and c not in used:
                if lookup.get((prefix[c], suffix[c])) == c:
                    del lookup[(prefix[c], suffix[c])]
                prefix[c] = FREE
        state["last"] = CONTROL
        state["added"] = 0

    def free_code():
        code = state["last"] + 1
        while code < TABLE and prefix[code] != FREE:
            code += 1
        return code

    def add(p, byte):
        code = free_code()
        if code == TABLE or (clear_every and state["added"] >= clear_every):
            partial_clear()
            code = free_code()
            if code == TABLE:
                sys.exit("zip_legacy.py: the partial clear freed no code; try another --clear-every")
        state["last"] = code
        state["added"] += 1
        prefix[code], suffix[code] = p, byte
        lookup[(p, byte)] = code

    cur = data[0]
    for byte in data[1:]:
        nxt = lookup.get((cur, byte))
        if nxt is not None:
            cur = nxt
            continue
        send(cur)
        add(cur, byte)
        cur = byte
    send(cur)
    return w.finish()


# ---------------------------------------------------------------- reduce

ESCAPE = 144


def index_bits(n):
    bits = 1
    while (1 << bits) < n:
        bits += 1
    return bits


def reduce_tokens(data, factor):
    """Bytes before follower coding: literals (144 doubled as 144 0) and copies."""
    length_mask = 0xFF >> factor
    max_distance = 256 << factor
    max_length = length_mask + 255 + 3
    heads = {}
    out = bytearray()
    i = 0
    while i < len(data):
        best_len = best_dist = 0
        for j in reversed(heads.get(data[i:i + 3], [])[-16:]):
            dist = i - j
            if dist > max_distance:
                break
            n = 0
            while n < max_length and i + n < len(data) and data[j + n] == data[i + n]:
                n += 1
            if n > best_len:
                best_len, best_dist = n, dist
        code = 0
        if best_len >= 3:
            code = (min(best_len - 3, length_mask)) | (((best_dist - 1) >> 8) << (8 - factor))
        if code == 0:  # a copy whose first byte would be 0 reads as an escaped 144
            out += bytes([data[i], 0]) if data[i] == ESCAPE else bytes([data[i]])
            step = 1
        else:
            out += bytes([ESCAPE, code])
            if best_len - 3 >= length_mask:
                out.append(best_len - 3 - length_mask)
            out.append((best_dist - 1) & 0xFF)
            step = best_len
        for k in range(i, i + step):
            heads.setdefault(data[k:k + 3], []).append(k)
        i += step
    return bytes(out)


def reduce(data, method):
    factor = method - 1
    tokens = reduce_tokens(data, factor)
    counts = [dict() for _ in range(256)]
    last = 0
    for b in tokens:
        counts[last][b] = counts[last].get(b, 0) + 1
        last = b
    sets = []
    for c in counts:
        ranked = sorted(c, key=lambda b: (-c[b], b))
        sets.append([b for b in ranked if c[b] > 1][:32])
    w = BitWriter()
    for j in range(255, -1, -1):
        w.put(len(sets[j]), 6)
        for b in sets[j]:
            w.put(b, 8)
    last = 0
    for b in tokens:
        s = sets[last]
        if not s:
            w.put(b, 8)
        elif b in s:
            w.put(0, 1)
            w.put(s.index(b), index_bits(len(s)))
        else:
            w.put(1, 1)
            w.put(b, 8)
        last = b
    return w.finish()


def main(argv):
    password = None
    clear_every = 0
    out = argv[1]
    entries = []
    args = argv[2:]
    while args:
        arg = args.pop(0)
        if arg == "--password":
            password = args.pop(0)
        elif arg == "--clear-every":
            clear_every = int(args.pop(0))
        else:
            method, path = arg.split("=", 1)
            method = int(method)
            with open(path, "rb") as f:
                data = f.read()
            packed = shrink(data, clear_every) if method == 1 else reduce(data, method)
            entries.append((os.path.basename(path), method, 0, data, packed))
    write_zip(out, entries, password)


if __name__ == "__main__":
    main(sys.argv)
