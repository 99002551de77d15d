#!/usr/bin/env python3
"""Test-only zip writer with imploded members (method 6): greedy LZ77 over a 4096-
or 8192-byte window, lengths and the upper 6 distance bits (and, with three trees,
literals) coded by Shannon-Fano trees sent ahead of the data.

usage: zip_implode.py [--window 4096|8192] [--trees 2|3] [--password PW] OUT.zip FILE...

Members are named by the files' base names. Prints one line on standard output:
"maxdist D maxlen L", the longest distance and match length the members used.
"""
import argparse
import os

from zip_test_archive import BitWriter, write_zip

MAX_BITS = 16
LOW_BITS = {4096: 6, 8192: 7}


def huffman_lengths(freqs):
    """Code lengths of at most MAX_BITS for every symbol (all are given a code, so the
    code is complete); frequencies are halved until the limit holds."""
    freqs = [f + 1 for f in freqs]
    while True:
        nodes = [(f, [s]) for s, f in enumerate(freqs)]
        lengths = [0] * len(freqs)
        while len(nodes) > 1:
            nodes.sort(key=lambda n: n[0])
            (fa, sa), (fb, sb) = nodes[0], nodes[1]
            for s in sa + sb:
                lengths[s] += 1
            nodes = nodes[2:] + [(fa + fb, sa + sb)]
        if max(lengths) <= MAX_BITS:
            return lengths
        freqs = [(f + 1) // 2 for f in freqs]


def shannon_fano_codes(lengths):
    """Codes by length ascending (stable); counted up from the longest."""
    order = sorted(range(len(lengths)), key=lambda s: lengths[s])
    codes = [0] * len(lengths)
    code = step = last = 0
    for s in reversed(order):
        code += step
        if lengths[s] != last:
            last = lengths[s]
            step = 1 << (MAX_BITS - last)
        codes[s] = code >> (MAX_BITS - last)
    return codes


def tree_bytes(lengths):
    """Runs of equal lengths: a byte count less one, then (repeat-1) << 4 | (length-1)."""
    groups = []
    i = 0
    while i < len(lengths):
        j = i
        while j < len(lengths) and lengths[j] == lengths[i] and j - i < 16:
            j += 1
        groups.append((j - i - 1) << 4 | (lengths[i] - 1))
        i = j
    return bytes([len(groups) - 1] + groups)


def tokens_of(data, window, min_match):
    """Greedy matches found through chains of earlier positions with the same prefix."""
    max_match = min_match + 63 + 255
    chains = {}
    tokens = []
    i, n = 0, len(data)

    def remember(pos):
        if pos + min_match <= n:
            chain = chains.setdefault(data[pos:pos + min_match], [])
            chain.append(pos)
            if len(chain) > 256:
                del chain[:128]

    while i < n:
        best_len = best_dist = 0
        limit = min(max_match, n - i)
        if limit >= min_match:
            for tries, p in enumerate(reversed(chains.get(data[i:i + min_match], []))):
                if i - p > window or tries >= 48:
                    break
                length = min_match
                while length < limit and data[p + length] == data[i + length]:
                    length += 1
                if length > best_len:
                    best_len, best_dist = length, i - p
                    if length == limit:
                        break
        if best_len:
            tokens.append((best_len, best_dist))
            for k in range(best_len):
                remember(i + k)
            i += best_len
        else:
            tokens.append(data[i])
            remember(i)
            i += 1
    return tokens


def implode(data, window, trees):
    min_match = 3 if trees == 3 else 2
    low_bits = LOW_BITS[window]
    tokens = tokens_of(data, window, min_match)
    lit_freq, len_freq, dist_freq = [0] * 256, [0] * 64, [0] * 64
    for t in tokens:
        if isinstance(t, int):
            lit_freq[t] += 1
        else:
            length, dist = t
            len_freq[min(length - min_match, 63)] += 1
            dist_freq[(dist - 1) >> low_bits] += 1
    out = b""
    lit_len = lit_code = None
    if trees == 3:
        lit_len = huffman_lengths(lit_freq)
        lit_code = shannon_fano_codes(lit_len)
        out += tree_bytes(lit_len)
    len_len = huffman_lengths(len_freq)
    dist_len = huffman_lengths(dist_freq)
    len_code, dist_code = shannon_fano_codes(len_len), shannon_fano_codes(dist_len)
    out += tree_bytes(len_len) + tree_bytes(dist_len)

    bits = BitWriter()
    max_dist = max_len = 0
    for t in tokens:
        if isinstance(t, int):
            bits.put(1, 1)
            if trees == 3:
                bits.code(lit_code[t], lit_len[t])
            else:
                bits.put(t, 8)
            continue
        length, dist = t
        max_dist, max_len = max(max_dist, dist), max(max_len, length)
        bits.put(0, 1)
        bits.put((dist - 1) & ((1 << low_bits) - 1), low_bits)
        high = (dist - 1) >> low_bits
        bits.code(dist_code[high], dist_len[high])
        symbol = min(length - min_match, 63)
        bits.code(len_code[symbol], len_len[symbol])
        if symbol == 63:
            bits.put(length - min_match - 63, 8)
    return out + bits.finish(), max_dist, max_len


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--window", type=int, choices=(4096, 8192), default=8192)
    parser.add_argument("--trees", type=int, choices=(2, 3), default=3)
    parser.add_argument("--password")
    parser.add_argument("out")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()

    flags = (2 if args.window == 8192 else 0) | (4 if args.trees == 3 else 0)
    entries = []
    max_dist = max_len = 0
    for path in args.files:
        data = open(path, "rb").read()
        packed, dist, length = implode(data, args.window, args.trees)
        max_dist, max_len = max(max_dist, dist), max(max_len, length)
        entries.append((os.path.basename(path), 6, flags, data, packed))
    write_zip(args.out, entries, args.password)
    print("maxdist %d maxlen %d" % (max_dist, max_len))


if __name__ == "__main__":
    main()
