#!/usr/bin/env python3
"""Where a run left a core idle, from a `perf sched record` of it.

    sched_idle.py PERF_DATA COMM

Reads `perf sched timehist --state` of PERF_DATA and prints, for the
threads of the program named COMM (the first 15 characters perf keeps):
  - the span from its first to its last event;
  - each core's idle time in three phases: the start (until a thread other
    than the main one first runs: loading the program, reading the
    settings), the middle, and the end (from the moment the first of the
    two longest-running threads, the workers, has run for the last time);
  - the time its threads were ready to run but waited for a core while
    another core was idle (a scheduler that keeps two threads on one core).
"""
import re
import subprocess
import sys
from collections import defaultdict

LINE = re.compile(
    r"\s*(?P<t>\d+\.\d+)\s+\[(?P<cpu>\d+)\]\s+(?P<task>.+?)\s+"
    r"(?P<wait>\d+\.\d+)\s+(?P<delay>\d+\.\d+)\s+(?P<run>\d+\.\d+)\s+(?P<state>\S+)\s*$")
TASK = re.compile(r"(?P<comm>.*)\[(?P<tid>\d+)(?:/(?P<pid>\d+))?\]$")


def overlap(a, b, spans):
    return sum(max(0.0, min(b, y) - max(a, x)) for x, y in spans)


def main():
    data, comm = sys.argv[1], sys.argv[2][:15]
    text = subprocess.run(["perf", "sched", "timehist", "-i", data, "--state"],
                          capture_output=True, text=True, check=True).stdout
    idle = defaultdict(list)   # cpu -> [(from, to)]
    runs = defaultdict(list)   # tid -> [(from, to, cpu, state at the switch out)]
    main_tid = None
    for line in text.splitlines():
        m = LINE.match(line)
        if not m:
            continue
        end, cpu = float(m["t"]), int(m["cpu"])
        begin = end - float(m["run"]) / 1e3
        task = m["task"]
        if task == "<idle>":
            idle[cpu].append((begin, end))
            continue
        tm = TASK.match(task)
        if not tm or tm["comm"] != comm:
            continue
        tid = int(tm["tid"])
        if tm["pid"] is None:
            main_tid = tid
        runs[tid].append((begin, end, cpu, m["state"]))
    if not runs or main_tid is None:
        sys.exit(f"sched_idle: no thread of {comm} in {data}")

    cpus = sorted(idle)
    first = min(r[0][0] for r in runs.values())
    last = max(r[-1][1] for r in runs.values())
    others = [tid for tid in runs if tid != main_tid]
    started = min((runs[tid][0][0] for tid in others), default=last)
    busiest = sorted(others, key=lambda tid: -sum(e - b for b, e, _, _ in runs[tid]))[:2]
    ending = min((runs[tid][-1][1] for tid in busiest), default=last)

    waited = 0.0
    for spans in runs.values():
        for (b1, e1, c1, state), (b2, _, _, _) in zip(spans, spans[1:]):
            if state != "R":  # switched out while still ready to run
                continue
            waited += sum(overlap(e1, b2, idle[c]) for c in cpus if c != c1) / max(1, len(cpus) - 1)

    ms = lambda s: f"{s * 1e3:6.1f}"
    print(f"  span {ms(last - first)} ms: start {ms(started - first)}, "
          f"middle {ms(ending - started)}, end {ms(last - ending)}")
    for c in cpus:
        print(f"  core {c} idle (ms): start {ms(overlap(first, started, idle[c]))}, "
              f"middle {ms(overlap(started, ending, idle[c]))}, "
              f"end {ms(overlap(ending, last, idle[c]))}")
    print(f"  ready to run but waiting while another core idled: {ms(waited)} ms")


if __name__ == "__main__":
    main()
