#!/usr/bin/env python3
"""UU decoding and UU and Base64 encoding against uudecode, uuencode and base64, in interleaved rounds.

A file of text, log lines and noise is encoded with `uuencode` (LF line ends). Each
round times, on tmpfs:

- `arctool extract A.uue DIR` against `uudecode -o FILE A.uue`;
- `arctool add O.uue FILE` against `uuencode FILE NAME > P.uue`;
- `arctool add O.b64 FILE` against `base64 -w 76 FILE > P.b64`.

Every output is checked after its run: decoded files with cmp against the source, our
UU text decoded by `uudecode` and compared, our Base64 body (CR LF dropped) compared
with `base64 -w 76`'s text. The ratio is our time over the peer's, lower is better.

    bench/uu_bench.py [--build build] [--size-mb 200] [--pairs 5]
"""
import argparse
import filecmp
import os
import random
import shutil
import subprocess
import sys

import pairs
from zip_extract_bench import log_lines, words


def source_file(path, size_mb):
    rng = random.Random(11)
    with open(path, "wb") as f:
        total = 0
        while total < size_mb * 1024 * 1024:
            kind = rng.choice((words, log_lines, lambda r, n: r.randbytes(n)))
            data = kind(rng, 1 << 20)
            f.write(data)
            total += len(data)


def same(a, b, what):
    return lambda: pairs.check(filecmp.cmp(a, b, False), what)


def base64_body(path):
    """The Base64 lines of our text: after the banner and the MIME header, LF line ends,
    without the closing empty line."""
    with open(path, "rb") as f:
        text = f.read()
    body = text.split(b"\r\n\r\n", 2)[2].replace(b"\r\n", b"\n")
    return body[:-1] if body.endswith(b"\n\n") else body


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[1])
    pairs.add_arguments(ap, pairs=5)
    ap.add_argument("--size-mb", type=int, default=200)
    a = pairs.parse(ap)
    arctool = os.path.abspath(os.path.join(a.build, "bin", "arctool"))
    if not os.access(arctool, os.X_OK):
        sys.exit(f"build {arctool} first (cmake --build --preset default)")
    for peer in ("uuencode", "uudecode", "base64"):
        if not shutil.which(peer):
            sys.exit(f"peer {peer} missing")

    with pairs.work_folder("uu") as work:
        pairs.header(a.pairs)
        src = os.path.join(work, "data.bin")
        source_file(src, a.size_mb)
        uue = os.path.join(work, "a.uue")
        with open(uue, "wb") as f:
            subprocess.run(["uuencode", src, "data.bin"], check=True, stdout=f)
        out, peer_out = os.path.join(work, "out"), os.path.join(work, "peer.bin")

        def emptied():
            shutil.rmtree(out, ignore_errors=True)

        cpu = {}
        times = pairs.rounds({
            "ours": pairs.side([arctool, "extract", uue, out], emptied,
                               same(os.path.join(out, "data.bin"), src, "decoded file differs")),
            "peer": pairs.side(["uudecode", "-o", peer_out, uue],
                               after=same(peer_out, src, "uudecode output differs")),
        }, a.pairs, cpu)
        pairs.row(f"decode {a.size_mb} MiB vs uudecode -o", times["ours"], times["peer"], "<= 1.0",
                  "cmp")
        pairs.cpu_row("decode", cpu["ours"], cpu["peer"])

        ours_uue, peer_uue = os.path.join(work, "o.uue"), os.path.join(work, "p.uue")
        check_dir = os.path.join(work, "check")

        def ours_decoded():
            shutil.rmtree(check_dir, ignore_errors=True)
            os.makedirs(check_dir)
            subprocess.run(["uudecode", "-o", os.path.join(check_dir, "d"), ours_uue], check=True)
            pairs.check(filecmp.cmp(os.path.join(check_dir, "d"), src, False),
                        "our UU text decodes to other bytes")

        def peer_decoded():
            subprocess.run(["uudecode", "-o", os.path.join(check_dir, "p"), peer_uue], check=True)

        os.makedirs(check_dir, exist_ok=True)
        times = pairs.rounds({
            "ours": pairs.side([arctool, "add", ours_uue, src], lambda: os.path.exists(ours_uue)
                               and os.remove(ours_uue), ours_decoded, stdout=os.path.join(work, "log")),
            "peer": pairs.side(["uuencode", src, "data.bin"], stdout=peer_uue, after=peer_decoded),
        }, a.pairs)
        pairs.row(f"UU encode {a.size_mb} MiB vs uuencode", times["ours"], times["peer"], "<= 1.0",
                  "uudecode + cmp")

        ours_b64, peer_b64 = os.path.join(work, "o.b64"), os.path.join(work, "p.b64")

        def same_body():
            with open(peer_b64, "rb") as f:
                pairs.check(base64_body(ours_b64) == f.read(), "Base64 lines differ from base64's")

        times = pairs.rounds({
            "ours": pairs.side([arctool, "add", ours_b64, src], lambda: os.path.exists(ours_b64)
                               and os.remove(ours_b64), stdout=os.path.join(work, "log")),
            "peer": pairs.side(["base64", "-w", "76", src], stdout=peer_b64, after=same_body),
        }, a.pairs)
        pairs.row(f"Base64 encode {a.size_mb} MiB vs base64 -w 76", times["ours"], times["peer"],
                  "<= 2.0", "body equal to base64's")
        print(f"load average after: {os.getloadavg()[0]:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
