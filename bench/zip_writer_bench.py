#!/usr/bin/env python3
"""Zip writing against zip, in interleaved rounds.

Three workloads on tmpfs:

- with --system-tree, a copy of this system's /usr/share/doc and /usr/include, and
- a mixed tree (the corpus of zip_extract_bench.py, about 200 MB packed at the
  default size), each packed whole (with the CPU and system time of each side):
  `arctool add --recurse ARCHIVE .` against `zip -q -r -6 -X -D ARCHIVE .`; the check tests the archive with `unzip -tq` and
  compares its list of files with the tree; the packed sizes are compared too;
- one file added to an archive of 60,000 small entries (--entries): `arctool add`
  against `zip -q`, each on a fresh copy of the archive made outside the timing;
- 1,000 entries of that archive deleted: `arctool delete ARCHIVE 'd000?/*'` against
  `zip -q -d ARCHIVE 'd000?/*'`.

Every result is tested with `unzip -tq` and its entry count checked. The ratio is
our time over the peer's, lower is better.

    bench/zip_writer_bench.py [--build build] [--size-mb 200] [--entries 60000] [--pairs 5]
                              [--system-tree] [--cpus 6]
"""
import argparse
import os
import shutil
import subprocess
import sys

import pairs
from zip_extract_bench import build_corpus, tiny_files


def entry_names(archive):
    listing = subprocess.run(["zipinfo", "-1", archive], capture_output=True, text=True, check=True)
    return sorted(name for name in listing.stdout.splitlines() if not name.endswith("/"))


def tree_names(root):
    return sorted(os.path.relpath(os.path.join(folder, name), root)
                  for folder, _, files in os.walk(root) for name in files)


def sound(archive, names=None, count=None):
    """The output check: unzip -tq passes, and the files are names (or count)."""
    def check():
        result = subprocess.run(["unzip", "-tq", archive], capture_output=True, text=True)
        pairs.check(result.returncode == 0, f"unzip -t {archive}: {result.stdout.strip()[:300]}")
        listed = entry_names(archive)
        if names is not None:
            pairs.check(listed == names, f"{archive}: {len(listed)} files, {len(names)} expected")
        if count is not None:
            pairs.check(len(listed) == count, f"{archive}: {len(listed)} entries, {count} expected")
    return check


def system_tree(folder, parts=("/usr/share/doc", "/usr/include")):
    """A copy of this system's documentation and C header folders, links replaced by
    what they lead to and links that lead nowhere left out."""
    for part in parts:
        shutil.copytree(part, os.path.join(folder, os.path.basename(part)),
                        ignore_dangling_symlinks=True)


def user_and_system(report):
    with open(report) as f:
        user, system = f.read().split()[-2:]
    return float(user), float(system)


def whole_tree(arctool, work, source, count, label="add --recurse"):
    names = tree_names(source)
    ours, peer = os.path.join(work, "ours.zip"), os.path.join(work, "peer.zip")
    sizes = {}
    user = {"ours": [], "peer": []}
    system = {"ours": [], "peer": []}

    def timed(argv, key):
        report = os.path.join(work, f"{key}.time")
        return ["/usr/bin/time", "-f", "%U %S", "-o", report, *argv]

    def fresh(archive):
        return lambda: os.path.exists(archive) and os.remove(archive)

    def measured(archive, key):
        check = sound(archive, names=names)

        def after():
            check()
            sizes[key] = os.path.getsize(archive)
            u, s = user_and_system(os.path.join(work, f"{key}.time"))
            user[key].append(u)
            system[key].append(max(s, 0.001))
        return after

    times = pairs.rounds({
        "ours": pairs.side(timed([arctool, "add", "--recurse", ours, "."], "ours"), before=fresh(ours),
                           after=measured(ours, "ours"), cwd=source, stdout=os.path.join(work, "ours.out")),
        "peer": pairs.side(timed(["zip", "-q", "-r", "-6", "-X", "-D", peer, "."], "peer"),
                           before=fresh(peer), after=measured(peer, "peer"), cwd=source),
    }, count)
    pairs.row(f"{label}, {len(names):,} files", times["ours"], times["peer"], "<= 1.0",
              "unzip -t, same files")
    pairs.row("  CPU time (user + system)", [u + s for u, s in zip(user["ours"], system["ours"])],
              [u + s for u, s in zip(user["peer"], system["peer"])], "", "/usr/bin/time")
    pairs.row("  system time", system["ours"], system["peer"], "<= 1.0", "/usr/bin/time")
    print(f"{'  packed size':<46} ours {sizes['ours']:>12,}  peer {sizes['peer']:>12,}  "
          f"ratio {sizes['ours'] / sizes['peer']:.4f}  goal within 1%")
    os.remove(ours)
    os.remove(peer)


def update(arctool, work, base, entries, count):
    ours, peer = os.path.join(work, "ours.zip"), os.path.join(work, "peer.zip")
    extra = os.path.join(work, "new.txt")
    with open(extra, "w") as f:
        f.write("one more file\n" * 100)

    def copy(archive):
        return lambda: shutil.copyfile(base, archive)

    cpu = {}
    times = pairs.rounds({
        "ours": pairs.side([arctool, "add", ours, "new.txt"], before=copy(ours),
                           after=sound(ours, count=entries + 1), cwd=work,
                           stdout=os.path.join(work, "ours.out")),
        "peer": pairs.side(["zip", "-q", peer, "new.txt"], before=copy(peer),
                           after=sound(peer, count=entries + 1), cwd=work),
    }, count, cpu)
    pairs.row(f"one file added to {entries:,} entries", times["ours"], times["peer"], "<= 1.0",
              "unzip -t, count")
    pairs.cpu_row("one file added", cpu["ours"], cpu["peer"])
    cpu = {}
    times = pairs.rounds({
        "ours": pairs.side([arctool, "delete", ours, "d000?/*"], before=copy(ours),
                           after=sound(ours, count=entries - 1000), cwd=work,
                           stdout=os.path.join(work, "ours.out")),
        "peer": pairs.side(["zip", "-q", "-d", peer, "d000?/*"], before=copy(peer),
                           after=sound(peer, count=entries - 1000), cwd=work),
    }, count, cpu)
    pairs.row(f"1,000 of {entries:,} entries deleted", times["ours"], times["peer"], "<= 1.0",
              "unzip -t, count")
    pairs.cpu_row("1,000 deleted", cpu["ours"], cpu["peer"])


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[1])
    pairs.add_arguments(ap, pairs=5)
    ap.add_argument("--size-mb", type=int, default=200, help="mixed tree, 0 to leave it out")
    ap.add_argument("--entries", type=int, default=60000, help="entries of the archive updated, 0 to leave it out")
    ap.add_argument("--system-tree", action="store_true",
                    help="also pack a copy of /usr/share/doc and /usr/include")
    a = pairs.parse(ap)
    arctool = os.path.abspath(os.path.join(a.build, "bin", "arctool"))
    if not os.access(arctool, os.X_OK):
        sys.exit(f"build {arctool} first (cmake --build --preset default)")
    for peer in ("zip", "unzip", "zipinfo"):
        if not shutil.which(peer):
            sys.exit(f"peer {peer} missing")
    with pairs.work_folder("zipwrite") as work:
        pairs.header(a.pairs)
        if a.system_tree:
            source = os.path.join(work, "system")
            system_tree(source)
            whole_tree(arctool, work, source, a.pairs, "documentation and headers")
            shutil.rmtree(source)
        if a.size_mb:
            source = os.path.join(work, "mixed")
            build_corpus(source, a.size_mb / 200)
            whole_tree(arctool, work, source, a.pairs)
            shutil.rmtree(source)
        if not a.entries:
            return
        source = os.path.join(work, "tiny")
        tiny_files(source, a.entries)
        base = os.path.join(work, "base.zip")
        subprocess.run(["zip", "-q", "-r", "-X", "-D", base, "."], cwd=source, check=True)
        shutil.rmtree(source)
        update(arctool, work, base, a.entries, a.pairs)


if __name__ == "__main__":
    main()
