"""Shared by the benchmark scripts: ours and a peer timed in interleaved rounds.

Every round runs each side once, the side going first rotating from round to round,
so a change of the machine's load falls on both. Each run's output is checked after
its timing; a wrong output, or a side that fails, stops the benchmark with exit 1.
A row reports the median time of each side and the median and range of the
per-round ratios.

Work folders live on tmpfs (/dev/shm when it exists, else the system's temporary
folder) and are removed on every way out, SIGTERM and SIGHUP included.
"""
import contextlib
import os
import resource
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time


class Mismatch(SystemExit):
    """A run whose output is wrong: the benchmark stops with exit 1."""

    def __init__(self, message):
        print(f"OUTPUT CHECK FAILED: {message}", file=sys.stderr)
        super().__init__(1)


def check(condition, message):
    if not condition:
        raise Mismatch(message)


# taskset's prefix pinning every timed run to the cores of --cpus.
_pinned = []


def add_arguments(parser, pairs):
    parser.add_argument("--pairs", type=int, default=pairs,
                        help=f"interleaved rounds of ours and the peer (default {pairs})")
    parser.add_argument("--cpus", default="",
                        help="cores both sides are pinned to (taskset -c LIST, e.g. 4,5)")
    parser.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                        "..", "build"))


def parse(parser):
    """Parses the command line; with --cpus every timed run is pinned to those cores."""
    args = parser.parse_args()
    if args.cpus:
        _pinned[:] = ["taskset", "-c", args.cpus]
    return args


def _leave(signum, _frame):
    raise SystemExit(128 + signum)


@contextlib.contextmanager
def work_folder(name, base=None):
    """A fresh folder qm-bench-NAME-* in base (default: tmpfs), removed whatever happens
    (the removal cannot fail)."""
    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, _leave)
    base = base or os.environ.get("QM_BENCH_DIR") or ("/dev/shm" if os.path.isdir("/dev/shm") else None)
    folder = tempfile.mkdtemp(prefix=f"qm-bench-{name}-", dir=base)
    try:
        yield folder
    finally:
        shutil.rmtree(folder, ignore_errors=True)


# CPU seconds (user + system) of each timed run, in order: under a load that stretches
# the elapsed times, the processor time of a run changes far less.
cpu_seconds = []


def _children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run(argv, stdout=None, **kwargs):
    """Runs argv (output to the file stdout, or dropped); its seconds. A failure stops all."""
    with open(stdout or os.devnull, "wb") as out:
        cpu = _children_cpu()
        start = time.perf_counter()
        result = subprocess.run(_pinned + list(argv), stdout=out, stderr=subprocess.PIPE, **kwargs)
        seconds = time.perf_counter() - start
        cpu_seconds.append(_children_cpu() - cpu)
    if result.returncode != 0:
        raise Mismatch(f"{' '.join(map(str, argv[:3]))} ... exited with {result.returncode}: "
                       f"{result.stderr.decode(errors='replace').strip()[:300]}")
    return seconds


def peak_kib(report):
    """Maximum resident set size from a `/usr/bin/time -v -o report` file."""
    with open(report) as f:
        for line in f:
            if "Maximum resident set size" in line:
                return int(line.rsplit(":", 1)[1])
    raise Mismatch(f"no peak memory in {report}")


def side(argv, before=None, after=None, stdout=None, **kwargs):
    """A side of a round: before() untimed, argv timed, after() (the output check) untimed."""
    def one():
        if before:
            before()
        seconds = run(argv, stdout=stdout, **kwargs)
        if after:
            after()
        return seconds
    return one


def rounds(sides, count, cpu=None):
    """Runs count rounds of the named sides (callables giving seconds), rotating the order.
    With a dict cpu, each side's CPU seconds per round go into cpu[name]."""
    names = list(sides)
    times = {name: [] for name in names}
    for r in range(count):
        for name in names[r % len(names):] + names[:r % len(names)]:
            runs = len(cpu_seconds)
            times[name].append(sides[name]())
            if cpu is not None:
                cpu.setdefault(name, []).append(sum(cpu_seconds[runs:]))
    return times


def spread(values):
    return statistics.median(values), min(values), max(values)


def header(pairs):
    print(f"{pairs} interleaved rounds, the first runner rotating; load average "
          f"{os.getloadavg()[0]:.1f}" + (f"; both sides on cores {_pinned[2]}" if _pinned else ""))


def cpu_row(label, ours, peer):
    """The CPU seconds of both sides (medians) and the median (min-max) of their ratios."""
    row(f"  {label}: CPU time, ours / peer", ours, peer, "", "as above")


def row(label, ours, peer, goal, checked, throughput=False, unit="s", names=("ours", "peer")):
    """Prints medians of both sides and the median (min-max) of per-round ratios.
    The ratio is ours / peer (time, lower is better), or peer / ours with throughput."""
    ratios = [(p / o if throughput else o / p) for o, p in zip(ours, peer)]
    mid, low, high = spread(ratios)
    fmt = "{:.3f} s" if unit == "s" else "{:,.0f}" + (f" {unit}" if unit else "")
    print(f"{label:<46} {names[0]} {fmt.format(statistics.median(ours)):>12}  "
          f"{names[1]} {fmt.format(statistics.median(peer)):>12}  ratio {mid:.2f} ({low:.2f}-{high:.2f})"
          f"  goal {goal or '-'}  check: {checked}")
    return mid, low, high
