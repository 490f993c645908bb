#!/usr/bin/python3
"""The benchmark report refuses figures it cannot stand behind and judges each goal."""

import importlib.util
import math
import os
import unittest

REPORT = os.path.join(os.path.dirname(__file__), "..", "..", "bench", "report.py")
module_source = importlib.util.spec_from_file_location("report", REPORT)
report = importlib.util.module_from_spec(module_source)
module_source.loader.exec_module(report)


def iteration(name, real_time, **fields):
    return dict(name=name, run_name=name, run_type="iteration", real_time=real_time,
                time_unit="ns", **fields)


def median(name, real_time, **fields):
    return dict(name=name + "_median", run_name=name, run_type="aggregate",
                aggregate_name="median", real_time=real_time, time_unit="us", **fields)


class ResultsTest(unittest.TestCase):
    def test_median_aggregate_stands_for_its_repetitions(self):
        results = report.Results([iteration("BM_A", 900.0), iteration("BM_A", 1100.0),
                                  median("BM_A", 1.0)])
        self.assertEqual(results.ns("BM_A"), 1000.0)

    def test_runs_registered_in_turn_give_their_median(self):
        results = report.Results([iteration("BM_A", t) for t in (5.0, 1.0, 3.0)])
        self.assertEqual(results.ns("BM_A"), 3.0)

    def test_one_failed_repetition_fails_the_report(self):
        failed = iteration("BM_A", 0.0, error_occurred=True, error_message="a callback raised")
        with self.assertRaisesRegex(SystemExit, "benchmark BM_A failed: a callback raised"):
            report.Results([iteration("BM_A", 1.0), failed, median("BM_A", 1.0)])

    def test_missing_benchmark_fails_the_report(self):
        with self.assertRaisesRegex(SystemExit, "benchmark BM_B missing from the results"):
            report.Results([iteration("BM_A", 1.0)]).ns("BM_B")

    def test_figures_that_are_no_positive_number_fail_the_report(self):
        for value in (0.0, -1.0, math.nan, math.inf, None, "12"):
            with self.subTest(value=value):
                with self.assertRaisesRegex(SystemExit, "benchmark BM_A gave time"):
                    report.Results([iteration("BM_A", value)]).ns("BM_A")
                with self.assertRaisesRegex(SystemExit, "benchmark BM_A gave time"):
                    report.Results([median("BM_A", value)]).ns("BM_A")
                with self.assertRaisesRegex(SystemExit, "benchmark BM_A gave nodes"):
                    report.Results([iteration("BM_A", 1.0, nodes=value)]).counter("BM_A", "nodes")


class RatioLineTest(unittest.TestCase):
    def test_verdict_is_judged_on_the_unrounded_figure(self):
        cases = [(1.0249, 1.02, "RATIO x 1.025 1.02 missed"),
                 (1.30004, 1.3, "RATIO x 1.3 1.3 missed"),
                 (1.3, 1.3, "RATIO x 1.3 1.3 met"),
                 (0.0127, 0.1, "RATIO x 0.0127 0.1 met")]
        for measured, goal, line in cases:
            with self.subTest(measured=measured):
                self.assertEqual(report.ratio_line("x", measured, goal), line)


if __name__ == "__main__":
    unittest.main()
