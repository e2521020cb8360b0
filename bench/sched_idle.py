#!/usr/bin/env python3
"""Where a run left a core idle, from a `perf sched record` of it.

    sched_idle.py PERF_DATA COMM

Reads `perf sched timehist --state` of PERF_DATA and prints, for the
threads of the program named COMM (the first 15 characters perf keeps):
  - the span from its first to its last event;
  - each core's idle time in three phases: the start (until two of its
    threads first run at once: loading the program, reading the settings,
    the first file), the middle, and the end (from the moment two of its
    threads last ran at once: the last picture, the end of the PDF);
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


def union(spans):
    merged = []
    for x, y in sorted(spans):
        if merged and x <= merged[-1][1]:
            merged[-1][1] = max(merged[-1][1], y)
        else:
            merged.append([x, y])
    return merged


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
    # The start ends when two of its threads first run at once; the end
    # begins when two last ran at once.
    edges = sorted([(b, 1) for r in runs.values() for b, _, _, _ in r] +
                   [(e, -1) for r in runs.values() for _, e, _, _ in r])
    started, ending, running = last, first, 0
    for t, step in edges:
        if step < 0 and running >= 2:
            ending = t
        running += step
        if running >= 2 and started == last:
            started = t
    ending = max(ending, started)  # never two at once: all of it is the start

    # While a thread was switched out still ready to run ("R"), the time
    # some other core was idle.
    idle_elsewhere = {c: union([s for o in cpus if o != c for s in idle[o]]) for c in cpus}
    waited = 0.0
    for spans in runs.values():
        for (_, out, cpu, state), (back, _, _, _) in zip(spans, spans[1:]):
            if state == "R":
                waited += overlap(out, back, idle_elsewhere.get(cpu, []))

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
