#!/usr/bin/python3
"""Merges the JSON files of the benchmark programs into one and prints each goal as
"RATIO <name> <measured> <goal>", computed from the measurements of this run alone.

Usage: report.py OUT.json IN.json...

Where a benchmark was repeated, its median is used. Each RATIO line ends with "met" or "missed",
judged on the unrounded figure, and a last line counts the goals met; a missed goal is a
measurement, not a failure. A repetition that failed, a missing benchmark, or a time or counter
that is not a positive number fails the report. The memory figure has no goal and is printed as
"MEASURED <name> <value>", as is each size's figure of a goal over several sizes, whose RATIO line
gives the dearest size.
"""

import json
import math
import sys

NS_PER_UNIT = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
SIZES = (1000, 10000, 100000)
# 90 Hz.
FRAME_NS = 1e9 / 90.0


def merge(paths):
    merged = None
    for path in paths:
        with open(path, encoding="utf-8") as stream:
            data = json.load(stream)
        if merged is None:
            merged = {"context": data["context"], "benchmarks": []}
        merged["benchmarks"].extend(data["benchmarks"])
    return merged


class Results:
    def __init__(self, benchmarks):
        self.runs = {}
        repeated = {}
        for entry in benchmarks:
            if entry.get("error_occurred"):
                raise SystemExit("benchmark %s failed: %s"
                                 % (entry["name"], entry.get("error_message", "")))
            name = entry.get("run_name", entry["name"])
            if entry.get("run_type") == "aggregate":
                if entry.get("aggregate_name") == "median":
                    self.runs[name] = entry
            else:
                # A single run stands for itself unless a median comes too; runs registered
                # several times under one name (interleaved by hand) give their median.
                repeated.setdefault(name, []).append(entry)
        for name, entries in repeated.items():
            if name not in self.runs:
                entries.sort(key=lambda entry: entry_ns(name, entry))
                self.runs[name] = entries[len(entries) // 2]

    def entry(self, name):
        if name not in self.runs:
            raise SystemExit("benchmark %s missing from the results" % name)
        return self.runs[name]

    def ns(self, name):
        return entry_ns(name, self.entry(name))

    def counter(self, name, counter):
        return positive(name, counter, self.entry(name)[counter])


def positive(name, what, value):
    """The value, unless a time or counter that is no positive finite number makes every figure
    built on it meaningless."""
    if isinstance(value, bool) or not isinstance(value, (int, float)) or not math.isfinite(value) \
            or value <= 0:
        raise SystemExit("benchmark %s gave %s %r, not a positive number" % (name, what, value))
    return value


def entry_ns(name, entry):
    return positive(name, "time", entry["real_time"]) * NS_PER_UNIT[entry["time_unit"]]


def ratio_line(name, measured, goal):
    return "RATIO %s %.4g %g %s" % (name, measured, goal, "met" if measured <= goal else "missed")


def goals(results):
    """(name, measured, goal) for every goal; every goal is an upper limit."""
    out = []
    manual = "/manual_time"

    changed = {}
    unchanged = {}
    for size in SIZES:
        graph = "BM_SchedulerChanged/%d%s" % (size, manual)
        loop = "BM_ClampLoop/%d%s" % (size, manual)
        out.append(("scheduler_changed_%d" % size, results.ns(graph) / results.ns(loop), 3.0))
        changed[size] = results.ns(graph) / results.counter(graph, "changers")
        idle = "BM_SchedulerUnchanged/%d" % size
        unchanged[size] = results.ns(idle) / results.counter(idle, "nodes")
    for size in SIZES:
        out.append(("scheduler_unchanged_ns_per_node_%d" % size, unchanged[size], 5.0))
    # The same per-node cost at every size: the dearest size against the cheapest (per changer
    # with changed inputs, per skipped node without).
    out.append(("scheduler_changed_per_node_spread",
                max(changed.values()) / min(changed.values()), 1.5))
    out.append(("scheduler_unchanged_per_node_spread",
                max(unchanged.values()) / min(unchanged.values()), 1.5))

    out.append(("python_empty_callback",
                results.ns("BM_PythonEmptyCallbackNode") / results.ns("BM_PythonEmptyCallbackBare"),
                1.2))
    out.append(("python_port_callback",
                results.ns("BM_PythonPortCallbackNode") / results.ns("BM_PythonPortCallbackBare"),
                1.5))

    def build_per_node(size):
        name = "BM_GraphBuild/%d/min_time:2.000%s" % (size, manual)
        return results.ns(name) / results.counter(name, "nodes")

    out.append(("graph_build_per_node_100000_vs_1000", build_per_node(100000) / build_per_node(1000),
                1.5))
    def build_per_inport(size):
        name = "BM_WideNodeBuild/%d/min_time:1.000%s" % (size, manual)
        return results.ns(name) / results.counter(name, "inports")

    out.append(("graph_build_wide_node_per_inport_10000_vs_1000",
                build_per_inport(10000) / build_per_inport(1000), 1.5))
    def mixed_run_ns(size):
        name = "BM_MixedGraphRun/%d%s" % (size, manual)
        return results.counter(name, "run_seconds_median") * 1e9

    out.append(("mixed_graph_frame_fraction", mixed_run_ns(1000) / FRAME_NS, 0.10))
    out.append(("mixed_graph_10k_frame_fraction", mixed_run_ns(10000) / FRAME_NS, 0.25))

    # A frame over 10,000 changers with the inspector, against the same frame without it.
    def frame(setting):
        return results.ns("BM_InspectedFrame/changers:10000/setting:%d/min_time:2.000" % setting)

    out.append(("inspector_no_page_10000", frame(1) / frame(0), 1.02))
    out.append(("inspector_page_open_10000", frame(2) / frame(0), 1.10))
    cluster = "/1000/iterations:2000/manual_time"
    out.append(("cluster_frame_1000_vs_bcast",
                results.ns("BM_ClusterFrame" + cluster) / results.ns("BM_BcastSameBytes" + cluster),
                2.0))
    # --watch with nothing changed: one poll a frame, against the frame.
    out.append(("watch_idle_poll_frame_fraction", results.ns("BM_IdleFileWatchPoll") / FRAME_NS,
                0.001))
    return out


# Goals over several sizes: a graph run against its floor, per size.
SCALE_GOALS = (
    ("python_empty_callback_at_scale", "BM_PythonEmptyCallbackGraph", "BM_PythonEmptyCallbackFloor",
     (1000, 20000), 1.3),
    ("python_port_callback_at_scale", "BM_PythonPortCallbackGraph", "BM_PythonPortCallbackFloor",
     (1000, 10000), 1.5),
)


def scale_goals(results):
    """(name, dearest size's measure, goal, {size: measured}) for every goal over sizes."""
    out = []
    for name, graph, floor, sizes, goal in SCALE_GOALS:
        by_size = {size: results.ns("%s/%d" % (graph, size)) / results.ns("%s/%d" % (floor, size))
                   for size in sizes}
        out.append((name, max(by_size.values()), goal, by_size))
    return out


def main(argv):
    if len(argv) < 3:
        raise SystemExit(__doc__)
    merged = merge(argv[2:])
    with open(argv[1], "w", encoding="utf-8") as stream:
        json.dump(merged, stream, indent=2)
        stream.write("\n")

    results = Results(merged["benchmarks"])
    judged = []
    for name, measured, goal in goals(results):
        print(ratio_line(name, measured, goal))
        judged.append(measured <= goal)
    for name, measured, goal, by_size in scale_goals(results):
        print(ratio_line(name, measured, goal))
        judged.append(measured <= goal)
        for size, figure in sorted(by_size.items()):
            print("MEASURED %s_%d %.4g" % (name, size, figure))
    print("MEASURED memory_peak_bytes_per_node_100000 %.0f"
          % results.counter("BM_GraphMemory/100000/iterations:1/repeats:1", "peak_bytes_per_node"))
    # Timing every evaluation, as --stats does, has no limit: the figure says what it costs.
    print("MEASURED statistics_frame_10000_vs_plain %.3g"
          % (results.ns("BM_InspectedFrame/changers:10000/setting:3/min_time:2.000")
             / results.ns("BM_InspectedFrame/changers:10000/setting:0/min_time:2.000")))
    # A cluster frame against a broadcast of bytes written anew before each, as a frame's values
    # are: no limit, the figure shows what the goal's floor, whose bytes never change, leaves out.
    cluster = "/1000/iterations:2000/manual_time"
    print("MEASURED cluster_frame_1000_vs_new_bytes_bcast %.3g"
          % (results.ns("BM_ClusterFrame" + cluster) / results.ns("BM_BcastNewBytes" + cluster)))
    print("goals met: %d of %d" % (sum(judged), len(judged)))


if __name__ == "__main__":
    main(sys.argv)
