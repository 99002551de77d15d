#!/usr/bin/env python3
"""Test-only -lh1- encoder: LZSS over a 4096-byte ring whose first 4036 bytes start
as spaces, literals and match lengths coded by the adaptive Huffman tree, match
positions by the fixed code for their upper 6 bits and 6 plain bits.

usage: lh1_encode.py IN OUT   (writes the raw packed stream)
"""
import sys

N, F, THRESHOLD = 4096, 60, 2
N_CHAR = 256 - THRESHOLD + F
T = 2 * N_CHAR - 1
R = T - 1
MAX_FREQ = 0x8000

# Upper-6-bit codes: (count of values, code length) in value order.
P_RUNS = [(1, 3), (3, 4), (8, 5), (12, 6), (24, 7), (16, 8)]


def position_codes():
    codes, start = [], 0
    for count, length in P_RUNS:
        for _ in range(count):
            codes.append((start >> (8 - length), length))
            start += 1 << (8 - length)
    return codes


class Tree:
    def __init__(self):
        self.freq = [0] * (T + 1)
        self.son = [0] * T
        self.prnt = [0] * (T + N_CHAR)
        for i in range(N_CHAR):
            self.freq[i] = 1
            self.son[i] = i + T
            self.prnt[i + T] = i
        j = 0
        for i in range(N_CHAR, T):
            self.freq[i] = self.freq[j] + self.freq[j + 1]
            self.son[i] = j
            self.prnt[j] = self.prnt[j + 1] = i
            j += 2
        self.freq[T] = 0xFFFF
        self.prnt[R] = 0

    def reconstruct(self):
        freq, son, prnt = self.freq, self.son, self.prnt
        i = 0
        for j in range(T):
            if son[j] >= T:
                freq[i] = (freq[j] + 1) // 2
                son[i] = son[j]
                i += 1
        j = 0
        for k in range(N_CHAR, T):
            f = freq[j] + freq[j + 1]
            l = k - 1
            while f < freq[l]:
                l -= 1
            l += 1
            freq[l + 1:k + 1] = freq[l:k]
            son[l + 1:k + 1] = son[l:k]
            freq[l] = f
            son[l] = j
            j += 2
        for n in range(T):
            k = son[n]
            prnt[k] = n
            if k < T:
                prnt[k + 1] = n

    def update(self, c):
        freq, son, prnt = self.freq, self.son, self.prnt
        if freq[R] == MAX_FREQ:
            self.reconstruct()
        c = prnt[c + T]
        while True:
            freq[c] += 1
            k = freq[c]
            if k > freq[c + 1]:
                l = c + 1
                while k > freq[l + 1]:
                    l += 1
                freq[c] = freq[l]
                freq[l] = k
                i = son[c]
                prnt[i] = l
                if i < T:
                    prnt[i + 1] = l
                j = son[l]
                son[l] = i
                prnt[j] = c
                if j < T:
                    prnt[j + 1] = c
                son[c] = j
                c = l
            c = prnt[c]
            if c == 0:
                break

    def code(self, c):
        bits = []
        k = self.prnt[c + T]
        while k != R:
            bits.append(k & 1)
            k = self.prnt[k]
        return bits[::-1]


def encode(data):
    prefix = N - F
    text = b" " * prefix + data
    tree = Tree()
    pcodes = position_codes()
    bits = []
    heads = {}
    pos = prefix

    def insert(p):
        if p + 3 <= len(text):
            heads.setdefault(text[p:p + 3], []).append(p)

    for p in range(prefix):
        insert(p)
    while pos < len(text):
        best, best_src = 0, 0
        limit = min(F, len(text) - pos)
        for cand in reversed(heads.get(text[pos:pos + 3], [])[-48:]):
            if pos - cand > N - 1:
                break
            n = 0
            while n < limit and text[cand + n] == text[pos + n]:
                n += 1
            if n > best:
                best, best_src = n, cand
                if n == limit:
                    break
        if best > THRESHOLD:
            sym = 255 - THRESHOLD + best
            bits += tree.code(sym)
            tree.update(sym)
            position = pos - best_src - 1
            code, length = pcodes[position >> 6]
            bits += [(code >> (length - 1 - b)) & 1 for b in range(length)]
            bits += [(position >> (5 - b)) & 1 for b in range(6)]
            step = best
        else:
            sym = text[pos]
            bits += tree.code(sym)
            tree.update(sym)
            step = 1
        for p in range(pos, pos + step):
            insert(p)
        pos += step
    bits += [0] * (-len(bits) % 8)
    return bytes(int("".join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8))


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    with open(sys.argv[2], "wb") as f:
        f.write(encode(data))
