#!/usr/bin/env python3
"""The rounds, statistics and targets of make bench (scripts/bench makes the inputs and times).

It times tavrel-cli compress and decompress on four 100 MB inputs (random, the system's shared
libraries joined, all 0x55, all 0x00), on every core the bench may use and on two (taskset -c
0-1), in the same rounds as the floors and peers they are held against:
- compress, synced as by default, against the least any program needs to put as many bytes at a
  path durably (tavrel-write-floor --sync or --sync-behind, whichever is faster here); with
  --no-sync against the page-cache floor (the same writes without the syncs); wall and CPU time;
- decompress against reading its token text (cat) plus the durable floor for its output, and
  against basenc -d --base2msbf restoring the same bytes from their bit text; with --no-sync
  against reading its text alone;
- with --baseline, an earlier tavrel-cli beside ours on 2 cores;
with every command's peak RSS and the cores it kept busy (user plus system time over wall time).
Then decompress's rate on a 1 GiB random input, the peak of the memory not yet on disk (Dirty
plus Writeback) while 300 MB are compressed and decompressed, measure against cat, Compress
through the main window against tavrel-cli, and the micro benchmarks.

A ratio is the median of the ratios taken round by round, so that a drift of the machine weighs on
both sides alike; a spread is the range of the rounds.
Usage: bench.py --report BUILD_DIR/bench/bench.json [--check] [--out DIR] prints and draws a saved
run again; scripts/bench runs the bench through it.
"""

import argparse
import json
import math
import os
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import chart  # noqa: E402  (it sits beside this file)


@dataclass(frozen=True)
class Target:
    key: str
    what: str
    cores: str  # "all", "2", "both", or "" where cores don't matter
    way: str  # "<=" or ">="; a figure on the limit meets it
    limit: float


# Every target make bench checks, and the one place they are set. Of the peak RSS ceilings,
# compress's leaves room above the 10 MiB it keeps to; decompress's is the most it may hold for
# decoding on every core of a 15-core machine.
TARGETS = (
    Target("compress", "compress / the better durable floor, wall time", "both", "<=", 1.10),
    Target("compress-cpu", "compress / the better durable floor, user + system time", "both", "<=", 1.30),
    Target("compress-nosync", "compress --no-sync / the page-cache floor, wall time", "both", "<=", 1.25),
    Target("compress-nosync-cpu", "compress --no-sync / the page-cache floor, user + system time", "both", "<=",
           1.30),
    Target("decompress", "decompress / (cat of its text + the durable floor for its output)", "both", "<=", 1.20),
    Target("decompress-basenc", "decompress / basenc -d --base2msbf", "both", "<=", 0.50),
    Target("decompress-nosync", "decompress --no-sync / cat of its text", "all", "<=", 1.50),
    Target("big-rate", "decompress --no-sync of a 1 GiB random input, GB of text a second", "all", ">=", 8.0),
    Target("baseline", "each command / the baseline's, wall time", "2", "<=", 1.05),
    Target("compress-rss", "compress peak RSS, MiB", "both", "<=", 16),
    Target("decompress-rss", "decompress peak RSS, MiB", "both", "<=", 64),
    Target("dirty", "peak rise of Dirty + Writeback (pages not yet on disk) in /proc/meminfo while 300 MB "
           "are compressed, then decompressed, MiB", "", "<=", 256),
    Target("measure", "measure / cat, three 100 MB inputs from the page cache", "all", "<=", 1.50),
    Target("window", "Compress through the window / tavrel-cli, command time", "all", "<=", 1.05),
    Target("paint-gap", "the window's longest gap between repaints, ms", "all", "<=", 100),
)

# The part of the bench each target needs, where one can be left out.
TARGET_PART = {"big-rate": "big", "dirty": "dirty", "window": "window", "paint-gap": "window",
               "baseline": "baseline"}

COMMANDS = ("compress", "compress-nosync", "decompress", "decompress-nosync")
COMMAND_NAMES = {"compress": "compress", "compress-nosync": "compress --no-sync", "decompress": "decompress",
                 "decompress-nosync": "decompress --no-sync"}
TASKSET = ["taskset", "-c", "0-1"]
MIB = 1024 * 1024


def median(values):
    ordered = sorted(values)
    if not ordered:
        raise ValueError("median of no values")
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


@dataclass(frozen=True)
class Figure:
    """A median with the range of the rounds it comes from."""
    median: float
    low: float
    high: float

    @classmethod
    def of(cls, values):
        return cls(median(values), min(values), max(values))

    def spread(self):
        """Half the range, as a share of the median."""
        return (self.high - self.low) / 2 / self.median if self.median else 0.0


def paired_ratios(numerators, denominators):
    """The ratio of each round's two figures; a figure too small to be timed gives 1 against
    another one, and infinity against one that was."""
    if len(numerators) != len(denominators):
        raise ValueError(f"{len(numerators)} figures against {len(denominators)}")
    return [n / d if d else (math.inf if n else 1.0) for n, d in zip(numerators, denominators)]


def meets(target, value):
    return value <= target.limit if target.way == "<=" else value >= target.limit


@dataclass(frozen=True)
class Check:
    target: Target
    subject: str
    value: float | None  # None: not measured

    def missed(self, left_out):
        if self.value is None:
            return TARGET_PART.get(self.target.key) not in left_out
        return not meets(self.target, self.value)


class Results:
    """One run's raw figures: each timed command's rounds as [wall s, user + system s, peak RSS KiB]
    under a key INPUT/CORES/WHO/COMMAND or INPUT/floor/NAME, and other figures as lists of numbers."""

    def __init__(self, data):
        self.meta = data["meta"]
        self.runs = data["runs"]
        self.figures = data["figures"]
        self.micro = data.get("micro", "")

    def has(self, key):
        return key in self.runs

    def walls(self, key):
        return [run[0] for run in self.runs[key]]

    def cpus(self, key):
        return [run[1] for run in self.runs[key]]

    def rss_mib(self, key):
        """The largest peak RSS of the rounds, in MiB."""
        return max(run[2] for run in self.runs[key]) / 1024

    def cores_used(self, key):
        return median([cpu / wall for wall, cpu, _ in self.runs[key]])

    def durable_mode(self):
        """The faster durable floor here, by the sum of its medians over the inputs."""
        def total(mode):
            return sum(median(self.walls(f"{name}/floor/durable-{mode}")) for name in self.meta["inputs"])
        return min(("sync", "sync-behind"), key=total)

    def floor_walls(self, name, command):
        """The rounds of the floor COMMAND is held against, by wall time."""
        mode = self.durable_mode()
        if command == "compress":
            return self.walls(f"{name}/floor/durable-{mode}")
        if command == "compress-nosync":
            return self.walls(f"{name}/floor/cache")
        read = self.walls(f"{name}/floor/read")
        if command == "decompress":
            return [r + o for r, o in zip(read, self.walls(f"{name}/floor/output-durable-{mode}"))]
        return read

    def floor_key(self, name, command):
        """The floor whose CPU time compress is held against."""
        if command == "compress":
            return f"{name}/floor/durable-{self.durable_mode()}"
        return f"{name}/floor/cache"

    def ratio(self, key, floor_walls):
        return Figure.of(paired_ratios(self.walls(key), floor_walls))

    def core_sets(self):
        return list(self.meta["core_sets"])

    def cores_label(self, cores):
        return f"all {self.meta['cores']} cores" if cores == "all" else "2 cores"


def checks(res):
    """Every target's figures, one Check per subject."""
    found = []

    def add(key, subject, value):
        found.append(Check(next(t for t in TARGETS if t.key == key), subject, value))

    def sets_for(target_key):
        cores = next(t.cores for t in TARGETS if t.key == target_key)
        return [c for c in res.core_sets() if cores == "both" or cores == c]

    for name in res.meta["inputs"]:
        for key, command, cpu in (("compress", "compress", False), ("compress-cpu", "compress", True),
                                  ("compress-nosync", "compress-nosync", False),
                                  ("compress-nosync-cpu", "compress-nosync", True),
                                  ("decompress", "decompress", False),
                                  ("decompress-nosync", "decompress-nosync", False)):
            for cores in sets_for(key):
                run = f"{name}/{cores}/tavrel/{command}"
                if cpu:
                    value = median(paired_ratios(res.cpus(run), res.cpus(res.floor_key(name, command))))
                else:
                    value = res.ratio(run, res.floor_walls(name, command)).median
                add(key, f"{name}, {res.cores_label(cores)}", value)
        for cores in sets_for("decompress-basenc"):
            value = res.ratio(f"{name}/{cores}/tavrel/decompress", res.walls(f"{name}/floor/basenc")).median
            add("decompress-basenc", f"{name}, {res.cores_label(cores)}", value)
        for cores in res.core_sets():
            for command, key in (("compress", "compress-rss"), ("compress-nosync", "compress-rss"),
                                 ("decompress", "decompress-rss"), ("decompress-nosync", "decompress-rss")):
                add(key, f"{name} {COMMAND_NAMES[command]}, {res.cores_label(cores)}",
                    res.rss_mib(f"{name}/{cores}/tavrel/{command}"))
        if res.meta.get("baseline"):
            for command in COMMANDS:
                value = res.ratio(f"{name}/2/tavrel/{command}", res.walls(f"{name}/2/baseline/{command}")).median
                add("baseline", f"{name} {COMMAND_NAMES[command]}", value)
    if res.has("big/all/tavrel/decompress-nosync"):
        rate = res.figures["big/bytes"][0] / 1e9 / median(res.walls("big/all/tavrel/decompress-nosync"))
        add("big-rate", "1 GiB random", rate)
        for command, key in (("compress", "compress-rss"), ("decompress-nosync", "decompress-rss")):
            add(key, f"1 GiB random {COMMAND_NAMES[command]}", res.rss_mib(f"big/all/tavrel/{command}"))
    else:
        add("big-rate", "1 GiB random", None)
    for command in ("compress", "decompress"):
        dirty = res.figures.get(f"dirty/{command}")
        add("dirty", command, dirty[0] / 1024 if dirty else None)
    if res.has("measure/cat"):
        add("measure", "random, 0x55, 0x00", res.ratio("measure/all", res.walls("measure/cat")).median)
    window = res.figures.get("window/window")
    random = f"{res.meta['size'] // 1000000} MB random"
    add("window", random, median(paired_ratios(window, res.figures["window/cli"])) if window else None)
    add("paint-gap", random, max(res.figures["window/gap"]) if window else None)
    return found


def spread_text(figure):
    return f"{100 * figure.spread():.0f}%"


def report(res):
    """The text tables and the targets."""
    lines = []
    out = lines.append
    meta = res.meta
    inputs = meta["inputs"]
    mode = res.durable_mode()
    out(f"Machine: {meta['machine']}")
    out(f"{meta['rounds']} rounds, {meta['size'] // 1000000} MB inputs, outputs in {meta['fs']}; medians (s), "
        "spread = half the range of the rounds as % of the median; ratios are medians of the rounds' ratios;")
    out("cores = user + system time over wall time; MiB = the largest peak RSS of the rounds.")
    out("")
    out(f"Floors: durable --sync and --sync-behind for the token text and for the {meta['size'] // 1000000} MB "
        "output, the page-cache floor, cat of the token text, basenc -d:")
    out(f"{'input':7} {'text MB':>8} {'--sync':>7} {'-behind':>7} {'out sync':>8} {'-behind':>7} {'cache':>7} "
        f"{'±':>4} {'cat':>7} {'±':>4} {'basenc':>7} {'±':>4}")
    for name in inputs:
        def fig(what):
            return Figure.of(res.walls(f"{name}/floor/{what}"))
        cache, read, basenc = fig("cache"), fig("read"), fig("basenc")
        out(f"{name:7} {meta['bytes'][name] / 1e6:8.1f} {fig('durable-sync').median:7.2f} "
            f"{fig('durable-sync-behind').median:7.2f} {fig('output-durable-sync').median:8.2f} "
            f"{fig('output-durable-sync-behind').median:7.2f} {cache.median:7.2f} {spread_text(cache):>4} "
            f"{read.median:7.2f} {spread_text(read):>4} {basenc.median:7.2f} {spread_text(basenc):>4}")
    out(f"  the faster durable floor here: --{mode}")
    for cores in res.core_sets():
        out("")
        out(f"Compress, {res.cores_label(cores)}: synced against the durable floor, --no-sync against the "
            "page-cache floor:")
        out(f"{'input':7} {'synced':>7} {'±':>4} {'C/dfl':>6} {'CPU/fl':>6} {'cores':>5} {'MiB':>5}   "
            f"{'nosync':>7} {'±':>4} {'C/fl':>6} {'CPU/fl':>6} {'cores':>5} {'MiB':>5}")
        for name in inputs:
            cells = []
            for command in ("compress", "compress-nosync"):
                key = f"{name}/{cores}/tavrel/{command}"
                wall = Figure.of(res.walls(key))
                cpu = median(paired_ratios(res.cpus(key), res.cpus(res.floor_key(name, command))))
                cells.append(f"{wall.median:7.2f} {spread_text(wall):>4} "
                             f"{res.ratio(key, res.floor_walls(name, command)).median:6.2f} {cpu:6.2f} "
                             f"{res.cores_used(key):5.2f} {res.rss_mib(key):5.1f}")
            out(f"{name:7} " + "   ".join(cells))
        out(f"Decompress, {res.cores_label(cores)}: synced against cat of its text + the durable floor and "
            "against basenc -d, --no-sync against cat:")
        out(f"{'input':7} {'synced':>7} {'±':>4} {'D/r+f':>6} {'D/bas':>6} {'cores':>5} {'MiB':>5}   "
            f"{'nosync':>7} {'±':>4} {'D/cat':>6} {'GB/s':>6} {'cores':>5} {'MiB':>5}")
        for name in inputs:
            synced = f"{name}/{cores}/tavrel/decompress"
            nosync = f"{name}/{cores}/tavrel/decompress-nosync"
            s, n = Figure.of(res.walls(synced)), Figure.of(res.walls(nosync))
            out(f"{name:7} {s.median:7.2f} {spread_text(s):>4} "
                f"{res.ratio(synced, res.floor_walls(name, 'decompress')).median:6.2f} "
                f"{res.ratio(synced, res.walls(f'{name}/floor/basenc')).median:6.2f} "
                f"{res.cores_used(synced):5.2f} {res.rss_mib(synced):5.1f}   "
                f"{n.median:7.2f} {spread_text(n):>4} "
                f"{res.ratio(nosync, res.floor_walls(name, 'decompress-nosync')).median:6.2f} "
                f"{meta['bytes'][name] / 1e9 / n.median:6.2f} {res.cores_used(nosync):5.2f} "
                f"{res.rss_mib(nosync):5.1f}")
    if meta.get("baseline"):
        out("")
        out(f"Against the baseline {meta['baseline']} on 2 cores: its medians (s), then ours / its:")
        out(f"{'input':7} " + " ".join(f"{COMMAND_NAMES[c]:>21}" for c in COMMANDS))
        for name in inputs:
            cells = []
            for command in COMMANDS:
                base = f"{name}/2/baseline/{command}"
                ratio = res.ratio(f"{name}/2/tavrel/{command}", res.walls(base))
                cells.append(f"{median(res.walls(base)):7.2f} s {ratio.median:5.2f} ±{spread_text(ratio):>4}")
            out(f"{name:7} " + " ".join(f"{cell:>21}" for cell in cells))
    for name in inputs:
        if f"{name}/sha256" in meta:
            out(f"{name} token text {meta['bytes'][name]} bytes, sha256 {meta[name + '/sha256']}")
    out("")
    if res.has("big/all/tavrel/decompress-nosync"):
        text = res.figures["big/bytes"][0]
        c = median(res.walls("big/all/tavrel/compress"))
        f = median(res.walls(f"big/floor/durable-{mode}"))
        d = median(res.walls("big/all/tavrel/decompress-nosync"))
        r = median(res.walls("big/floor/read"))
        out(f"1 GiB random, {res.cores_label('all')} ({text / 1e9:.1f} GB of text): compress {c:.2f} s, durable "
            f"floor {f:.2f} s (C/dfl {c / f:.2f}, {res.cores_used('big/all/tavrel/compress'):.2f} cores); "
            f"decompress --no-sync {d:.2f} s, {text / 1e9 / d:.2f} GB/s of text on "
            f"{res.cores_used('big/all/tavrel/decompress-nosync'):.2f} cores, cat {r:.2f} s (D/cat {d / r:.2f}); "
            f"peak RSS compress {res.rss_mib('big/all/tavrel/compress'):.1f} MiB, decompress "
            f"{res.rss_mib('big/all/tavrel/decompress-nosync'):.1f} MiB")
    else:
        out(f"1 GiB random: not run ({meta['skipped'].get('big', 'left out')})")
    if "dirty/compress" in res.figures:
        out(f"Peak rise of Dirty + Writeback (pages not yet on disk), 300 MB random "
            f"({res.figures['dirty/text'][0] / MIB:.0f} MiB of text): compress "
            f"{res.figures['dirty/compress'][0] / 1024:.0f} MiB, decompress "
            f"{res.figures['dirty/decompress'][0] / 1024:.0f} MiB")
    else:
        out(f"Dirty memory: not measured ({meta['skipped'].get('dirty', 'left out')})")
    if res.has("measure/cat"):
        cat, every, one = (Figure.of(res.walls(f"measure/{k}")) for k in ("cat", "all", "one"))
        out(f"measure, {len(res.walls('measure/cat'))} rounds, random, 0x55 and 0x00 "
            f"({3 * meta['size'] // 1000000} MB) from the page cache: "
            f"cat {cat.median:.3f} s ±{spread_text(cat)}, measure {every.median:.3f} s ±{spread_text(every)} "
            f"(ratio {res.ratio('measure/all', res.walls('measure/cat')).median:.2f}), measure -j1 "
            f"{one.median:.3f} s (ratio {res.ratio('measure/one', res.walls('measure/cat')).median:.2f})")
    if "window/window" in res.figures:
        cli, window = Figure.of(res.figures["window/cli"]), Figure.of(res.figures["window/window"])
        out(f"Compress through the window, {len(res.figures['window/cli'])} rounds, {meta['size'] // 1000000} MB "
            "random, command time: "
            f"tavrel-cli {cli.median:.2f} s ±{spread_text(cli)}, window {window.median:.2f} s "
            f"±{spread_text(window)} (ratio {median(paired_ratios(res.figures['window/window'], res.figures['window/cli'])):.2f}, "
            f"best of the rounds {window.low / cli.low:.2f}); whole processes: tavrel-cli "
            f"{median(res.walls('window/cli-process')):.2f} s, window {median(res.walls('window/window-process')):.2f} s; "
            f"longest paint gap {max(res.figures['window/gap']):.1f} ms")
    else:
        out(f"Window: not measured ({meta['skipped'].get('window', 'left out')})")
    if res.micro:
        out("")
        out(res.micro.rstrip("\n"))
    out("")
    out("Targets:")
    left_out = set(meta.get("left_out", []))
    all_checks = checks(res)
    for target in TARGETS:
        mine = [c for c in all_checks if c.target is target]
        if not mine:
            continue
        missed = [c for c in mine if c.missed(left_out)]
        where = {"all": ", all cores", "2": ", 2 cores", "both": ", on all cores and on 2", "": ""}[target.cores]
        if not missed and all(c.value is None for c in mine):
            out(f"  {'-':6} {target.what} {target.way} {target.limit:g}{where}: left out")
            continue
        out(f"  {'MISSED' if missed else 'met':6} {target.what} {target.way} {target.limit:g}{where}")
        shown = missed or [max(mine, key=lambda c: -1e300 if c.value is None else
                               (c.value if target.way == "<=" else -c.value))]
        for c in shown:
            value = "not measured" if c.value is None else f"{c.value:.2f}"
            out(f"         {'' if missed else 'worst: '}{c.subject}: {value}")
    misses = sum(c.missed(left_out) for c in all_checks)
    out(f"targets: {'all met' if not misses else f'{misses} missed'}")
    return "\n".join(lines) + "\n", misses


def chart_of(res):
    """Each command's time against its floor and peers on each input, with the spread."""
    series = [("all", "ours, " + res.cores_label("all"), "#1f5fa8"), ("2", "ours, 2 cores", "#79a9e0")]
    if res.meta.get("baseline"):
        series.append(("base", "baseline, 2 cores", "#9a9a9a"))
    series += [("floor", "floor", "#3a9a3a"), ("peer", "basenc -d", "#e08a1e")]
    floor_names = {"compress": "durable floor", "compress-nosync": "page-cache floor",
                   "decompress": "cat of text + durable floor", "decompress-nosync": "cat of text"}
    rows = []
    for command in COMMANDS:
        cells = []
        for name in res.meta["inputs"]:
            bars = []
            for cores in res.core_sets():
                bars.append(chart.Bar("all" if cores == "all" else "2",
                                      Figure.of(res.walls(f"{name}/{cores}/tavrel/{command}"))))
            if res.meta.get("baseline"):
                bars.append(chart.Bar("base", Figure.of(res.walls(f"{name}/2/baseline/{command}"))))
            bars.append(chart.Bar("floor", Figure.of(res.floor_walls(name, command)), floor_names[command]))
            if command == "decompress":
                bars.append(chart.Bar("peer", Figure.of(res.walls(f"{name}/floor/basenc"))))
            cells.append(bars)
        rows.append((f"tavrel-cli {COMMAND_NAMES[command]}", cells))
    columns = [f"{name} ({res.meta['bytes'][name] / 1e6:.0f} MB of text)" for name in res.meta["inputs"]]
    title = (f"tavrel-cli against its floors and peers, {res.meta['size'] // 1000000} MB inputs "
             "(seconds; bars: medians, whiskers: range of the rounds)")
    note = f"{res.meta['machine']}; {res.meta['rounds']} rounds, outputs on {res.meta['fs']}; {res.meta['date']}"
    return chart.svg(title, note, columns, rows, series)


class Runner:
    """Runs the rounds through scripts/bench --time and collects their figures."""

    def __init__(self, args):
        self.args = args
        self.work = Path(args.work)
        self.size = args.size
        self.settle = os.environ.get("BENCH_SETTLE", "2")
        self.warm_on = os.environ.get("BENCH_WARM", "1") != "0"
        self.warm = 28 * self.size
        self.runs = {}
        self.figures = {}
        self.restored = set()
        cpus = os.sched_getaffinity(0)
        self.meta = {"inputs": args.inputs, "size": self.size, "rounds": int(os.environ.get("BENCH_ROUNDS", "3")),
                     "cores": len(cpus), "core_sets": ["all", "2"] if len(cpus) > 2 and {0, 1} <= cpus else ["all"],
                     "baseline": args.baseline or None, "bytes": {}, "skipped": {}, "left_out": [],
                     "machine": machine(), "fs": file_system(self.work), "date": time.strftime("%Y-%m-%d %H:%M UTC",
                                                                                               time.gmtime())}
        if not args.baseline:
            self.meta["left_out"].append("baseline")
        elif "2" not in self.meta["core_sets"]:
            sys.exit("bench: the baseline runs on cores 0 and 1, which this process may not use")

    def timed(self, key, command, cache="-", settle=None, warm=True, env=None):
        (self.work / "back").unlink(missing_ok=True)
        argv = [self.args.script, "--time", str(self.work), self.settle if settle is None else settle,
                str(self.warm if warm and self.warm_on else 0), str(cache), *map(str, command)]
        done = subprocess.run(argv, stdout=subprocess.PIPE, text=True, env=env, check=False)
        if done.returncode:
            sys.exit("bench: stopped, a timed command failed")
        wall, user, system, rss = done.stdout.split()
        self.runs.setdefault(key, []).append([float(wall), float(user) + float(system), int(rss)])

    def output(self, name):
        return (self.work / name).read_text()

    def same_bytes(self, one, other, what):
        if subprocess.run(["cmp", "-s", str(one), str(other)], check=False).returncode:
            sys.exit(f"bench: {what} did not give {one.name} back")

    def free(self):
        stat = os.statvfs(self.work)
        return stat.f_bavail * stat.f_frsize

    def round(self, number):
        players = [("all", "tavrel"), ("2", "tavrel")] if "2" in self.meta["core_sets"] else [("all", "tavrel")]
        if self.args.baseline:
            players.append(("2", "baseline"))
        if number % 2 == 0:
            # Who goes first alternates, so that a drift of the machine weighs on all alike.
            players.reverse()
        out, back = self.work / "out", self.work / "back"
        for name in self.meta["inputs"]:
            source = self.work / name
            # Each step runs on every player in turn, so that a comparison of two players is of
            # runs next to each other. They all write the same token text, which the next step reads.
            for step in ("compress", "decompress", "decompress-nosync", "compress-nosync"):
                for cores, who in players:
                    cli = self.args.cli if who == "tavrel" else self.args.baseline
                    prefix = TASKSET if cores == "2" else []
                    key = f"{name}/{cores}/{who}/{step}"
                    if step.startswith("compress"):
                        out.unlink(missing_ok=True)
                        sync = [] if step == "compress" else ["--no-sync"]
                        self.timed(key, [*prefix, cli, "-q", *sync, "compress", source, out], source)
                        text = out.stat().st_size
                        if self.meta["bytes"].setdefault(name, text) != text:
                            sys.exit(f"bench: {cli} wrote a token text of {text} bytes for {name}, another "
                                     f"{self.meta['bytes'][name]}")
                    else:
                        sync = [] if step == "decompress" else ["--no-sync"]
                        self.timed(key, [*prefix, cli, "-q", *sync, "decompress", out, back], out)
                        if (name, who) not in self.restored:
                            self.same_bytes(source, back, f"{cli} decompress")
                            self.restored.add((name, who))
            if os.environ.get("BENCH_SHA") == "1" and number == 1:
                digest = subprocess.run(["sha256sum", str(out)], stdout=subprocess.PIPE, text=True, check=True)
                self.meta[f"{name}/sha256"] = digest.stdout.split()[0]
            text = self.meta["bytes"][name]
            self.timed(f"{name}/floor/read", ["sh", "-c", 'exec cat "$1" >/dev/null', "cat", out], out)
            bits = self.work / f"{name}.b2"
            self.timed(f"{name}/floor/basenc", ["sh", "-c", 'exec basenc -d --base2msbf <"$1" >"$2"', "basenc",
                                               bits, back], bits)
            if (name, "basenc") not in self.restored:
                self.same_bytes(source, back, "basenc -d")
                self.restored.add((name, "basenc"))
            out.unlink()
            self.timed(f"{name}/floor/cache", [self.args.floor, text, out], source)
            out.unlink()
            for mode in ("sync", "sync-behind"):
                self.timed(f"{name}/floor/durable-{mode}", [self.args.floor, f"--{mode}", text, out], source)
                out.unlink()
                self.timed(f"{name}/floor/output-durable-{mode}", [self.args.floor, f"--{mode}", self.size, out],
                           source)
                out.unlink()

    def skip(self, part, need):
        if os.environ.get(f"BENCH_{part.upper()}") == "0":
            self.meta["left_out"].append(part)
            return True
        if self.free() < need:
            self.meta["skipped"][part] = f"needs {need // MIB} MiB of free disk, {self.free() // MIB} MiB here"
            return True
        return False

    def big(self):
        size = 1024 * MIB
        if self.skip("big", size + 2 * 19 * size + size + 256 * MIB):
            return
        big, out, back = self.work / "big", self.work / "out", self.work / "back"
        subprocess.run([self.args.script, "--make", "random", str(size), str(big)], check=True)
        # The outputs here pass what the usual scratch file warms: warmed only that far, the first
        # command would meet most of its pages fresh from the host and take about twice as long.
        self.warm = 19 * size
        out.unlink(missing_ok=True)
        self.timed("big/all/tavrel/compress", [self.args.cli, "-q", "compress", big, out], big)
        text = out.stat().st_size
        self.figures["big/bytes"] = [text]
        self.timed("big/all/tavrel/decompress-nosync", [self.args.cli, "-q", "--no-sync", "decompress", out, back],
                   out)
        self.same_bytes(big, back, "decompress")
        self.timed("big/floor/read", ["sh", "-c", 'exec cat "$1" >/dev/null', "cat", out], out)
        out.unlink()
        mode = Results(self.data()).durable_mode()
        self.timed(f"big/floor/durable-{mode}", [self.args.floor, f"--{mode}", text, out], big)
        for path in (out, back, big):
            path.unlink(missing_ok=True)
        self.warm = 28 * self.size

    def dirty(self):
        size = 300 * 1000 * 1000
        if self.skip("dirty", size + 28 * size + size + 256 * MIB):
            return
        source, out, back = self.work / "dirty.bin", self.work / "out", self.work / "back"
        subprocess.run([self.args.script, "--make", "random", str(size), str(source)], check=True)
        for path in (out, back):
            path.unlink(missing_ok=True)
        for command, args in (("compress", [source, out]), ("decompress", [out, back])):
            done = subprocess.run([self.args.script, "--dirty", self.args.cli, "-q", command, *args],
                                  stdout=subprocess.PIPE, text=True, check=False)
            if done.returncode:
                sys.exit("bench: stopped, the dirty-memory run failed")
            self.figures[f"dirty/{command}"] = [int(done.stdout)]
            if command == "compress":
                self.figures["dirty/text"] = [out.stat().st_size]
        for path in (out, back, source):
            path.unlink(missing_ok=True)

    def measure(self):
        rounds = int(os.environ.get("BENCH_MEASURE_ROUNDS", "9"))
        files = [self.work / name for name in ("random", "0x55", "0x00")]
        subprocess.run(["sh", "-c", 'exec cat "$@" >/dev/null', "cat", *files], check=True)
        for _ in range(rounds):
            self.timed("measure/cat", ["sh", "-c", 'exec cat "$@" >/dev/null', "cat", *files], settle="0",
                       warm=False)
            self.timed("measure/all", [self.args.cli, "measure", *files], settle="0", warm=False)
            if self.output("stdout").count(", Compressed length: ") != 3:
                sys.exit("bench: tavrel-cli measure failed:\n" + self.output("stdout"))
            self.timed("measure/one", [self.args.cli, "measure", "-j1", *files], settle="0", warm=False)

    def window(self):
        if os.environ.get("BENCH_WINDOW") == "0":
            self.meta["left_out"].append("window")
            return
        if not os.access(self.args.window_bench, os.X_OK):
            self.meta["skipped"]["window"] = f"{self.args.window_bench} not built"
            self.meta["left_out"].append("window")
            return
        rounds = int(os.environ.get("BENCH_WINDOW_ROUNDS", "7"))
        source, out = self.work / "random", self.work / "out"
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        for number in range(1, rounds + 1):
            print(f"bench: window round {number} of {rounds}", flush=True)
            for who in ("cli", "window") if number % 2 else ("window", "cli"):
                out.unlink(missing_ok=True)
                if who == "cli":
                    # The command itself: open, measure and write, without process start and exit.
                    self.timed("window/cli-process", [self.args.cli, "--timings", "compress", source, out], source)
                    phases = [line.split() for line in self.output("stderr").splitlines()]
                    self.figures.setdefault("window/cli", []).append(
                        sum(float(p[1]) for p in phases if len(p) > 1 and p[0] in ("open:", "measure:", "write:")))
                else:
                    self.timed("window/window-process", [self.args.window_bench, source, out], source, env=env)
                    if self.output("stdout").splitlines()[-1:] != ["Done"]:
                        sys.exit("bench: tavrel-window-bench failed:\n" + self.output("stdout") +
                                 self.output("stderr"))
                    for line in self.output("stderr").splitlines():
                        words = line.split()
                        if words[:1] == ["compress:"]:
                            self.figures.setdefault("window/window", []).append(float(words[1]))
                        elif line.startswith("longest paint gap:"):
                            self.figures.setdefault("window/gap", []).append(float(words[3]))
        out.unlink(missing_ok=True)

    def micro(self):
        done = subprocess.run([self.args.micro, "--benchmark_min_time=0.05"], stdout=subprocess.PIPE, text=True,
                              check=True)
        return done.stdout

    def data(self, micro=""):
        return {"meta": self.meta, "runs": self.runs, "figures": self.figures, "micro": micro}

    def run(self):
        rounds = self.meta["rounds"]
        for number in range(1, rounds + 1):
            print(f"bench: round {number} of {rounds}", flush=True)
            self.round(number)
        # What follows needs neither the real binary nor the bit texts.
        for path in [self.work / "binary", *self.work.glob("*.b2")]:
            path.unlink()
        print("bench: 1 GiB random, dirty memory, measure", flush=True)
        self.big()
        self.dirty()
        self.measure()
        self.window()
        print("bench: micro benchmarks", flush=True)
        return self.data(self.micro())


def machine():
    model = "unknown CPU"
    with open("/proc/cpuinfo", encoding="utf-8") as cpuinfo:
        for line in cpuinfo:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return f"{os.cpu_count()} cores ({model}), Linux {os.uname().release}"


def file_system(path):
    done = subprocess.run(["findmnt", "-n", "-o", "FSTYPE", "-T", str(path)], stdout=subprocess.PIPE, text=True,
                          check=False)
    return done.stdout.strip() or "an unknown file system"


def write_outputs(res, out_dir):
    text, misses = report(res)
    print(text, end="")
    out_dir.mkdir(parents=True, exist_ok=True)
    (out_dir / "bench.txt").write_text(text)
    (out_dir / "bench.svg").write_text(chart_of(res))
    print(f"bench: tables in {out_dir / 'bench.txt'}, chart in {out_dir / 'bench.svg'}, runs in "
          f"{out_dir / 'bench.json'}")
    return misses


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="exit with status 1 when a target is missed")
    parser.add_argument("--report", type=Path, help="print and draw the run saved in this bench.json")
    parser.add_argument("--out", type=Path, help="folder of bench.txt, bench.svg and bench.json")
    for option in ("--script", "--work", "--cli", "--floor", "--micro", "--window-bench", "--baseline"):
        parser.add_argument(option)
    parser.add_argument("--size", type=int)
    parser.add_argument("inputs", nargs="*")
    args = parser.parse_args(argv)
    if args.report:
        res = Results(json.loads(args.report.read_text()))
        out_dir = args.out or args.report.parent
    else:
        data = Runner(args).run()
        out_dir = args.out
        out_dir.mkdir(parents=True, exist_ok=True)
        (out_dir / "bench.json").write_text(json.dumps(data, indent=1) + "\n")
        res = Results(data)
    misses = write_outputs(res, out_dir)
    return 1 if args.check and misses else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
