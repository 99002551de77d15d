#!/usr/bin/env python3
"""Extracting over an earlier extraction, and a tar of a large tree, against the peers.

Three workloads, in interleaved rounds:

- extract again: --small files (6,000 by default) of 100 bytes to 8 KiB, packed by `zip`
  and by `tar -cf`; each side extracts into a folder of its own that holds an earlier
  extraction of the same files, on a disk file system (--disk-dir, /var/tmp by default:
  on ext4 a file truncated and written again is flushed when it is closed, a new one is
  not). `arctool extract` against `unzip -q -o`, and against `tar -xf` and `bsdtar -xf`.
  Before each run, outside its timing, every file of the folder is given a date of 2001
  and one file in 50 other bytes; after it the folder must equal the source (`diff -r`)
  and every file must carry the source's date again, so a side that passed over an
  existing file fails the check.
- extract a large tar: a tree of --files files (16,000) of --tree-mb MB (368) in
  nested folders, packed by `tar -cf`, extracted into an empty folder on tmpfs:
  `arctool extract` against `tar -xf` and `bsdtar -xf`; `diff -r` after each run.
- create a tar of that tree: `arctool add --recurse A.tar .` against `tar -cf A.tar .`
  in the tree; each archive is extracted by `tar -xf` and compared with the tree.
- create-small, extract-small: --small-files files (8,000) of 50 to 3,000 bytes in 40 x 7
  folders on the disk file system (--disk-dir): `arctool add --recurse A.tar '*'` against
  `tar -cf A.tar .` in the tree (checked as above), and GNU tar's archive of the tree
  extracted into an empty folder by `arctool extract` against `tar -xf` (`diff -r`).
- again-small-zip, again-small-tar: that small tree extracted again, as under "extract
  again" above.

CPU time (user + system), system time and peak memory (`/usr/bin/time -v`) are printed beside
every row: on a loaded machine the CPU time is the steadier figure. The ratio is our time
over the peer's, lower is better. With --before PATH an `arctool` of an earlier build
runs as one more side of every round, checked like ours, for figures before and after a
change in the same rounds; --only picks workloads (again-zip, again-tar, extract, create).

    bench/tree_bench.py [--build build] [--small 6000] [--files 16000] [--tree-mb 368]
                        [--small-files 8000] [--disk-dir /var/tmp] [--pairs 5] [--cpus 6,7]
                        [--before PATH] [--only again-tar,create,create-small,extract-small,
                                             again-small-zip,again-small-tar]
"""
import argparse
import os
import random
import shutil
import subprocess
import sys

import pairs
from zip_extract_bench import log_lines, small_files, words

# The date every source file carries (even, for the two-second zip dates), and the
# date an earlier extraction is moved to before a run.
SOURCE_TIME = 1_700_000_000
STALE_TIME = 1_000_000_000
WORKLOADS = ("again-zip", "again-tar", "extract", "create", "create-small", "extract-small",
             "again-small-zip", "again-small-tar")


def files_under(root):
    for folder, _, names in os.walk(root):
        for name in names:
            yield os.path.join(folder, name)


def date_all(root, seconds):
    for path in files_under(root):
        os.utime(path, (seconds, seconds))


def big_tree(root, count, total_mb):
    """count files of sizes spread like a source tree's, about total_mb MB in all, in
    four levels of folders (4 x 10 x 5); text, log lines and noise cut from one pool."""
    rng = random.Random(16)
    pool = words(rng, 12 << 20) + log_lines(rng, 12 << 20) + rng.randbytes(8 << 20)
    sizes = [rng.lognormvariate(8.5, 1.6) for _ in range(count)]
    scale = total_mb * 1_000_000 / sum(sizes)
    for i, size in enumerate(sizes):
        size = min(int(size * scale) + 1, len(pool) // 2)
        at = rng.randrange(0, len(pool) - size)
        folder = os.path.join(root, f"a{i % 4}", f"b{i // 4 % 10}", f"c{i // 40 % 5}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"f{i:05d}.dat"), "wb") as f:
            f.write(pool[at:at + size])
    date_all(root, SOURCE_TIME)


def same_tree(source, out, dated=False):
    """The output check: out holds the tree source byte for byte (and, when dated,
    every file with the source's date)."""
    result = subprocess.run(["diff", "-r", "-q", "--no-dereference", source, out],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    pairs.check(result.returncode == 0, f"{out} differs from {source}: {result.stdout.strip()[:300]}")
    if dated:
        stale = [p for p in files_under(out) if abs(os.lstat(p).st_mtime - SOURCE_TIME) > 2]
        pairs.check(not stale, f"{len(stale)} files of {out} were not written again: {stale[:3]}")


def emptied(folder):
    def make():
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    return make


def aged(folder):
    """An earlier extraction made older: every file dated 2001, one in 50 rewritten."""
    def make():
        for i, path in enumerate(sorted(files_under(folder))):
            if i % 50 == 0:
                with open(path, "wb") as f:
                    f.write(b"left from an earlier run\n")
            os.utime(path, (STALE_TIME, STALE_TIME))
    return make


def cpu_seconds(report, kinds=("User time (seconds)", "System time (seconds)")):
    """User plus system time (or the kinds named) from a `/usr/bin/time -v -o report` file."""
    seconds = 0.0
    with open(report) as f:
        for line in f:
            if line.strip().startswith(kinds):
                seconds += float(line.rsplit(":", 1)[1])
    return seconds


def timed_sides(work, sides):
    """sides: name -> (argv, before, after, kwargs). Each run under /usr/bin/time -v; the
    callables of the rounds, and the peak memory, CPU time and system time lists."""
    runs, peaks, cpu, system = {}, {}, {}, {}
    for name, (argv, before, after, kwargs) in sides.items():
        report = os.path.join(work, f"{name.replace(' ', '_')}.time")
        peaks[name], cpu[name], system[name] = [], [], []
        runs[name] = pairs.side(["/usr/bin/time", "-v", "-o", report, *argv], before,
                                lambda report=report, name=name, after=after: (
                                    peaks[name].append(pairs.peak_kib(report)),
                                    cpu[name].append(cpu_seconds(report)),
                                    system[name].append(cpu_seconds(report, ("System time (seconds)",))),
                                    after()),
                                **kwargs)
    return runs, peaks, cpu, system


def compare(label, work, sides, count, goal, checked):
    runs, peaks, cpu, system = timed_sides(work, sides)
    times = pairs.rounds(runs, count)
    ours = [name for name in ("ours", "before") if name in sides]
    for mine in ours:
        for name in [n for n in sides if n not in ours] + (["before"] if mine == "ours" and "before" in sides else []):
            pairs.row(f"{label}: {mine} vs {name}", times[mine], times[name], goal, checked,
                      names=(mine, name.split()[0]))
            pairs.row("  CPU time (user + system)", cpu[mine], cpu[name], "", "/usr/bin/time -v",
                      names=(mine, name.split()[0]))
            pairs.row("  system time", [max(t, 0.001) for t in system[mine]],
                      [max(t, 0.001) for t in system[name]], "", "/usr/bin/time -v",
                      names=(mine, name.split()[0]))
            pairs.row("  peak memory (max RSS)", peaks[mine], peaks[name], "", "/usr/bin/time -v",
                      unit="KiB", names=(mine, name.split()[0]))


def arctools(arctool, before):
    """The sides that run an arctool: ours, and the earlier build when there is one."""
    return {"ours": arctool, **({"before": before} if before else {})}


def extract_again(work, arctool, before, make_tree, label, rounds, kinds):
    """make_tree(root) makes the files, dated SOURCE_TIME; label names them in the rows."""
    source = os.path.join(work, "small")
    make_tree(source)
    archives = {"zip": os.path.join(work, "small.zip"), "tar": os.path.join(work, "small.tar")}
    subprocess.run(["zip", "-q", "-r", archives["zip"], "."], cwd=source, check=True)
    subprocess.run(["tar", "-cf", archives["tar"], "."], cwd=source, check=True)
    peers = {"zip": {"unzip -o": ["unzip", "-q", "-o", archives["zip"], "-d"]},
             "tar": {"tar -xf": ["tar", "-xf", archives["tar"], "-C"],
                     "bsdtar -xf": ["bsdtar", "-xf", archives["tar"], "-C"]}}
    for kind, archive in archives.items():
        if kind not in kinds:
            continue
        sides = {}
        ours = {name: [tool, "extract", archive] for name, tool in arctools(arctool, before).items()}
        for name, argv in {**ours, **peers[kind]}.items():
            out = os.path.join(work, f"again-{kind}-{name.split()[0]}")
            shutil.copytree(source, out)
            sides[name] = (argv + [out], aged(out), lambda out=out: same_tree(source, out, True), {})
        compare(f"extract again, {label}, {kind}", work, sides, rounds, "<= 1.0",
                "diff -r, every file dated anew")
        for name in sides:
            shutil.rmtree(os.path.join(work, f"again-{kind}-{name.split()[0]}"))
    shutil.rmtree(source)
    for archive in archives.values():
        os.remove(archive)


def large_tar(work, arctool, before, count, mb, rounds, only):
    tree = os.path.join(work, "tree")
    big_tree(tree, count, mb)
    tar = os.path.join(work, "tree.tar")
    subprocess.run(["tar", "-cf", tar, "."], cwd=tree, check=True)
    print(f"tree.tar: {os.path.getsize(tar) / 2**20:.0f} MiB, {count:,} files")
    out = os.path.join(work, "out")
    check = lambda: same_tree(tree, out)
    tools = arctools(arctool, before)
    if "extract" in only:
        compare(f"extract a tar of {count:,} files", work,
                {**{name: ([tool, "extract", tar, out], emptied(out), check, {})
                    for name, tool in tools.items()},
                 "tar -xf": (["tar", "-xf", tar, "-C", out], emptied(out), check, {}),
                 "bsdtar -xf": (["bsdtar", "-xf", tar, "-C", out], emptied(out), check, {})},
                rounds, "<= 1.0 of tar -xf", "diff -r")
    os.remove(tar)
    made = os.path.join(work, "made.tar")
    gone = lambda: os.path.exists(made) and os.remove(made)
    back = lambda: (emptied(out)(), subprocess.run(["tar", "-xf", made, "-C", out], check=True),
                    check())
    if "create" in only:
        compare(f"create a tar of {count:,} files", work,
                {**{name: ([tool, "add", "--recurse", made, "."], gone, back,
                           {"cwd": tree, "env": dict(os.environ, TMPDIR=work)})
                    for name, tool in tools.items()},
                 "tar -cf": (["tar", "-cf", made, "."], gone, back, {"cwd": tree})},
                rounds, "<= 1.0", "tar -xf + diff -r")
    shutil.rmtree(tree)
    shutil.rmtree(out, ignore_errors=True)


def small_tree(root, count):
    """count files of 50 to 3,000 bytes of text in 40 x 7 folders."""
    rng = random.Random(60)
    pool = words(rng, 1 << 20)
    for i in range(count):
        folder = os.path.join(root, f"d{i % 40:02d}", f"e{i // 40 % 7}")
        os.makedirs(folder, exist_ok=True)
        size = rng.randint(50, 3000)
        at = rng.randrange(0, len(pool) - size)
        with open(os.path.join(folder, f"f{i:05d}.txt"), "wb") as f:
            f.write(pool[at:at + size])
    date_all(root, SOURCE_TIME)


def small_tar(work, arctool, before, count, rounds, only):
    """The small tree on the disk file system: packed by `arctool add --recurse A.tar '*'`
    against `tar -cf A.tar .`, and GNU tar's archive of it extracted into an empty folder."""
    tree = os.path.join(work, "small")
    small_tree(tree, count)
    out = os.path.join(work, "out")
    check = lambda: same_tree(tree, out)
    tools = arctools(arctool, before)
    if "create-small" in only:
        made = os.path.join(work, "made.tar")
        gone = lambda: os.path.exists(made) and os.remove(made)
        back = lambda: (emptied(out)(), subprocess.run(["tar", "-xf", made, "-C", out], check=True),
                        check())
        compare(f"create a tar of {count:,} small files", work,
                {**{name: ([tool, "add", "--recurse", made, "*"], gone, back,
                           {"cwd": tree, "stdout": os.path.join(work, f"{name}.out")})
                    for name, tool in tools.items()},
                 "tar -cf": (["tar", "-cf", made, "."], gone, back, {"cwd": tree})},
                rounds, "<= 1.0 (wall and CPU)", "tar -xf + diff -r")
    if "extract-small" in only:
        tar = os.path.join(work, "small.tar")
        subprocess.run(["tar", "-cf", tar, "."], cwd=tree, check=True)
        compare(f"extract a tar of {count:,} small files", work,
                {**{name: ([tool, "extract", tar, out], emptied(out), check,
                           {"stdout": os.path.join(work, f"{name}.out")})
                    for name, tool in tools.items()},
                 "tar -xf": (["tar", "-xf", tar, "-C", out], emptied(out), check, {})},
                rounds, "<= 1.0 of tar -xf", "diff -r")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[1])
    pairs.add_arguments(ap, pairs=5)
    ap.add_argument("--small", type=int, default=6000, help="files extracted again, 0: none")
    ap.add_argument("--files", type=int, default=16000, help="files of the large tree, 0: none")
    ap.add_argument("--tree-mb", type=int, default=368)
    ap.add_argument("--small-files", type=int, default=8000,
                    help="files of the small tree (create-small, extract-small)")
    ap.add_argument("--disk-dir", default="/var/tmp",
                    help="disk file system for extracting again and for the small tree")
    ap.add_argument("--before", help="an arctool of an earlier build, run as one more side")
    ap.add_argument("--only", default=",".join(WORKLOADS),
                    help=f"workloads to run, of {','.join(WORKLOADS)}")
    a = pairs.parse(ap)
    only = set(a.only.split(","))
    if only - set(WORKLOADS):
        sys.exit(f"unknown workloads: {', '.join(sorted(only - set(WORKLOADS)))}")
    arctool = os.path.abspath(os.path.join(a.build, "bin", "arctool"))
    before = os.path.abspath(a.before) if a.before else None
    for tool in [arctool] + ([before] if before else []):
        if not os.access(tool, os.X_OK):
            sys.exit(f"build {tool} first (cmake --build --preset default)")
    for peer in ("zip", "unzip", "tar", "bsdtar", "diff", "/usr/bin/time"):
        if not shutil.which(peer):
            sys.exit(f"peer {peer} missing")
    pairs.header(a.pairs)
    flat = lambda root: (small_files(root, a.small), date_all(root, SOURCE_TIME))
    for prefix, count, make_tree, label in (
            ("again-", a.small, flat, f"{a.small:,} files"),
            ("again-small-", a.small_files, lambda root: small_tree(root, a.small_files),
             f"{a.small_files:,} small files in 280 folders")):
        kinds = {kind for kind in ("zip", "tar") if prefix + kind in only}
        if not count or not kinds:
            continue
        with pairs.work_folder("again", a.disk_dir) as work:
            fs = subprocess.run(["findmnt", "-n", "-o", "FSTYPE", "-T", work], capture_output=True,
                                text=True)
            print(f"extract again in {work} ({fs.stdout.strip()})")
            extract_again(work, arctool, before, make_tree, label, a.pairs, kinds)
    if a.small_files and only & {"create-small", "extract-small"}:
        with pairs.work_folder("smalltar", a.disk_dir) as work:
            fs = subprocess.run(["findmnt", "-n", "-o", "FSTYPE", "-T", work], capture_output=True,
                                text=True)
            print(f"small tree in {work} ({fs.stdout.strip()})")
            small_tar(work, arctool, before, a.small_files, a.pairs, only)
    if a.files and only & {"extract", "create"}:
        with pairs.work_folder("tree") as work:
            large_tar(work, arctool, before, a.files, a.tree_mb, a.pairs, only)
    print(f"load average after: {os.getloadavg()[0]:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
