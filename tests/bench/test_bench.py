"""Tests of the bench program's statistics, its targets and its --check, on made-up runs."""

import json
import math
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
from pathlib import Path

import bench

BENCH = Path(bench.__file__)
# The machine's speed in each of three rounds: every ratio must come out the same whatever it is.
DRIFT = (1.0, 1.3, 0.8)
FLOORS = {"durable-sync": 2.0, "durable-sync-behind": 1.0, "output-durable-sync": 0.8,
          "output-durable-sync-behind": 0.4, "cache": 0.5, "read": 0.6, "basenc": 4.0}
# Each command's floor in FLOORS: the faster durable floor (sync-behind), the page-cache floor,
# cat + the faster durable floor for the output, cat.
COMMAND_FLOOR = {"compress": 1.0, "compress-nosync": 0.5, "decompress": 1.0, "decompress-nosync": 0.6}


def runs_of(seconds, rss_kib=8 * 1024):
    """Three rounds of a command taking SECONDS on the first, half of it in CPU time."""
    return [[seconds * d, seconds * d / 2, rss_kib] for d in DRIFT]


def made_up(ratios=None, baseline=None, left_out=("baseline", "big", "dirty", "window"), skipped=None,
            figures=None):
    """A run on one input where each command takes RATIOS[command] times its floor (1 unless
    given) on both core sets, and the baseline, when given, BASELINE times ours."""
    ratios = ratios or {}
    runs = {f"random/floor/{name}": runs_of(value) for name, value in FLOORS.items()}
    for cores in ("all", "2"):
        for command, floor in COMMAND_FLOOR.items():
            runs[f"random/{cores}/tavrel/{command}"] = runs_of(floor * ratios.get(command, 1.0))
    if baseline:
        for command, floor in COMMAND_FLOOR.items():
            runs[f"random/2/baseline/{command}"] = runs_of(floor * ratios.get(command, 1.0) / baseline)
    runs["measure/cat"] = runs_of(0.3)
    runs["measure/all"] = runs_of(0.33)
    runs["measure/one"] = runs_of(0.9)
    meta = {"inputs": ["random"], "size": 100000000, "rounds": len(DRIFT), "cores": 15, "core_sets": ["all", "2"],
            "baseline": "old/tavrel-cli" if baseline else None, "bytes": {"random": 1850000000},
            "skipped": skipped or {}, "left_out": list(left_out), "machine": "15 cores (a CPU)", "fs": "ext4",
            "date": "today"}
    return {"meta": meta, "runs": runs, "figures": figures or {}, "micro": ""}


def missed(data):
    res = bench.Results(data)
    left_out = set(data["meta"]["left_out"])
    return {(c.target.key, c.subject) for c in bench.checks(res) if c.missed(left_out)}


class Statistics(unittest.TestCase):
    def test_median_of_odd_and_even_counts(self):
        for values, expected in (([3.0], 3.0), ([5.0, 1.0, 3.0], 3.0), ([4.0, 1.0, 3.0, 2.0], 2.5),
                                 ([2.0, 2.0, 9.0, 1.0, 7.0], 2.0)):
            with self.subTest(values=values):
                self.assertEqual(bench.median(values), expected)
        with self.assertRaises(ValueError):
            bench.median([])

    def test_figure_keeps_the_range_and_its_spread(self):
        figure = bench.Figure.of([2.0, 4.0, 1.0])
        self.assertEqual((figure.median, figure.low, figure.high), (2.0, 1.0, 4.0))
        self.assertAlmostEqual(figure.spread(), 0.75)
        self.assertEqual(bench.Figure.of([0.0, 0.0]).spread(), 0.0)

    def test_ratios_are_taken_round_by_round(self):
        # The median of the rounds' ratios is 1 where the ratio of the medians would be 1.5.
        ratios = bench.paired_ratios([1.0, 10.0, 3.0], [1.0, 10.0, 2.0])
        self.assertEqual(ratios, [1.0, 1.0, 1.5])
        self.assertEqual(bench.median(ratios), 1.0)
        self.assertEqual(bench.paired_ratios([0.0, 0.5], [0.0, 0.0]), [1.0, math.inf])
        with self.assertRaises(ValueError):
            bench.paired_ratios([1.0, 2.0], [1.0])

    def test_a_figure_on_its_limit_meets_it(self):
        at_most = bench.Target("t", "t", "all", "<=", 1.1)
        at_least = bench.Target("t", "t", "all", ">=", 8.0)
        for target, value, expected in ((at_most, 1.1, True), (at_most, 1.1001, False), (at_most, 0.2, True),
                                        (at_least, 8.0, True), (at_least, 7.99, False), (at_least, 20.0, True)):
            with self.subTest(way=target.way, value=value):
                self.assertEqual(bench.meets(target, value), expected)

    def test_every_target_has_a_known_way_and_core_set(self):
        keys = [t.key for t in bench.TARGETS]
        self.assertEqual(len(keys), len(set(keys)))
        for target in bench.TARGETS:
            self.assertIn(target.way, ("<=", ">="))
            self.assertIn(target.cores, ("all", "2", "both", ""))


class Targets(unittest.TestCase):
    def test_commands_at_their_floors_meet_every_target(self):
        self.assertEqual(missed(made_up()), set())

    def test_each_ratio_is_held_against_its_own_floor(self):
        # Each command just inside and just outside its limit; a ratio against the wrong floor
        # (the slower durable floor, cat alone, or the output's floor alone) lands on the other side.
        rows = (("compress", 1.09, 1.11, {"compress"}),
                ("compress-nosync", 1.24, 1.26, {"compress-nosync"}),
                ("decompress", 1.19, 1.21, {"decompress"}),
                ("decompress-nosync", 1.49, 1.51, {"decompress-nosync"}))
        for command, inside, outside, keys in rows:
            with self.subTest(command=command):
                self.assertEqual(missed(made_up({command: inside})), set())
                self.assertEqual({key for key, _ in missed(made_up({command: outside}))}, keys)

    def test_cpu_time_is_held_against_the_floors_cpu_time(self):
        for command, floor_cpu in (("compress", FLOORS["durable-sync-behind"] / 2), ("compress-nosync", 0.25)):
            for share, expected in ((1.29, set()), (1.31, {(command + "-cpu", "random, 2 cores")})):
                with self.subTest(command=command, share=share):
                    data = made_up()
                    for run, d in zip(data["runs"][f"random/2/tavrel/{command}"], DRIFT):
                        run[1] = floor_cpu * share * d
                    self.assertEqual(missed(data), expected)

    def test_one_slow_round_does_not_sway_a_ratio(self):
        # Round by round compress is 1.05, 1.05 and 3 times its floor while the machine's speed
        # swings: the ratio is 1.05, where the ratio of the medians would be 1.5.
        data = made_up()
        floor = data["runs"]["random/floor/durable-sync-behind"] = [[1.0, 0.5, 1024], [2.0, 1.0, 1024],
                                                                    [0.5, 0.25, 1024]]
        data["runs"]["random/all/tavrel/compress"] = [[f[0] * r, f[1] * r, 1024] for f, r in zip(floor, (1.05, 1.05, 3))]
        self.assertEqual(missed(data), set())
        self.assertAlmostEqual(bench.Results(data).ratio("random/all/tavrel/compress", bench.Results(data).floor_walls(
            "random", "compress")).median, 1.05)

    def test_a_miss_names_its_input_and_cores(self):
        self.assertEqual(missed(made_up({"compress-nosync": 1.3})),
                         {("compress-nosync", "random, all 15 cores"), ("compress-nosync", "random, 2 cores")})

    def test_decompress_against_cat_counts_on_all_cores_only(self):
        data = made_up()
        data["runs"]["random/2/tavrel/decompress-nosync"] = runs_of(0.6 * 3)
        self.assertEqual(missed(data), set())

    def test_the_baseline_is_held_on_2_cores(self):
        self.assertEqual(missed(made_up(baseline=1.04, left_out=("big", "dirty", "window"))), set())
        self.assertEqual({key for key, _ in missed(made_up(baseline=1.06, left_out=("big", "dirty", "window")))},
                         {"baseline"})

    def test_peak_memory_is_the_largest_round(self):
        data = made_up()
        data["runs"]["random/2/tavrel/compress"][1][2] = 17 * 1024
        self.assertEqual(missed(data), {("compress-rss", "random compress, 2 cores")})

    def test_a_part_left_out_misses_nothing_but_one_skipped_for_want_of_disk_does(self):
        self.assertEqual(missed(made_up(left_out=("baseline", "dirty", "window"), skipped={"big": "disk"})),
                         {("big-rate", "1 GiB random")})

    def test_the_figures_of_the_other_parts(self):
        figures = {"dirty/compress": [257 * 1024], "dirty/decompress": [100 * 1024], "dirty/text": [5 << 30],
                   "window/cli": [1.0, 1.1, 0.9], "window/window": [1.04, 1.2, 0.93],
                   "window/gap": [20.0, 120.0, 30.0], "big/bytes": [19 * 10 ** 9]}
        data = made_up(left_out=("baseline",), figures=figures)
        data["runs"]["window/cli-process"] = runs_of(1.1)
        data["runs"]["window/window-process"] = runs_of(1.3)
        # 19 GB of text in 2.5 s is 7.6 GB a second.
        data["runs"]["big/all/tavrel/compress"] = runs_of(10.0)
        data["runs"]["big/all/tavrel/decompress-nosync"] = [[2.5, 20.0, 30 * 1024]]
        data["runs"]["big/floor/read"] = [[2.0, 1.0, 1024]]
        data["runs"]["big/floor/durable-sync-behind"] = [[9.0, 4.0, 1024]]
        self.assertEqual(missed(data), {("dirty", "compress"), ("paint-gap", "100 MB random"),
                                        ("big-rate", "1 GiB random")})


class Report(unittest.TestCase):
    def run_report(self, data):
        with tempfile.TemporaryDirectory() as folder:
            saved = Path(folder) / "bench.json"
            saved.write_text(json.dumps(data))
            done = subprocess.run([sys.executable, str(BENCH), "--report", str(saved), "--check"],
                                  stdout=subprocess.PIPE, text=True, timeout=30, check=False)
            chart = ET.parse(Path(folder) / "bench.svg").getroot()
            return done, chart

    def test_check_fails_on_a_miss_only(self):
        done, _ = self.run_report(made_up())
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertIn("targets: all met", done.stdout)
        done, _ = self.run_report(made_up({"decompress": 1.3}))
        self.assertEqual(done.returncode, 1, done.stdout)
        self.assertIn("MISSED decompress / (cat of its text + the durable floor for its output)", done.stdout)

    def test_the_chart_draws_each_median_with_its_range(self):
        _, chart = self.run_report(made_up(baseline=1.0, left_out=("big", "dirty", "window")))
        ns = "{http://www.w3.org/2000/svg}"
        bars = [rect for rect in chart.iter(ns + "rect") if rect.find(ns + "title") is not None]
        # Four commands, each with ours on two core sets, the baseline and a floor; basenc for decompress.
        self.assertEqual(len(bars), 4 * 4 + 1)
        compress = next(b for b in bars if b.find(ns + "title").text.startswith("ours, all 15 cores"))
        self.assertEqual(compress.find(ns + "title").text, "ours, all 15 cores: 1.000 s (0.800-1.300)")
        # The whisker after the bar runs from the lowest round to the highest, on the bar's scale.
        shapes = list(chart.iter())
        whisker = next(s for s in shapes[shapes.index(compress):] if s.tag == ns + "path").get("d")
        low, high = (float(n) for n in re.match(r"M([\d.]+),[\d.]+H([\d.]+)", whisker).groups())
        x0, width = float(compress.get("x")), float(compress.get("width"))
        self.assertAlmostEqual((low - x0) / width, 0.8, delta=0.01)
        self.assertAlmostEqual((high - x0) / width, 1.3, delta=0.01)


if __name__ == "__main__":
    unittest.main()
