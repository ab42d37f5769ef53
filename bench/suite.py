#!/usr/bin/env python3
"""The benchmark suite: the real application (native/bench/app) against the bare
engine reference (native/bench/bare), under the X display this runs on
(bench/run-all.sh provides Xvfb). Each run gets its own temporary profile; the
stored boards are seeded once per size by the application itself and copied
for every run; the panels show small static pages served here on 127.0.0.1.

Writes bench/results/latest.json and the table between the bench markers of
README.md. Run through bench/run-all.sh; see bench/README.md.
"""
import argparse
import datetime
import json
import os
import statistics
import sys
import time
from pathlib import Path

from benchsuite.machine import machine
from benchsuite.paths import APP, BARE, RESULTS
from benchsuite.readme import readme_table, write_readme
from benchsuite.runner import Suite
from benchsuite.sections import (section_asleep, section_drag, section_idle, section_levers, section_memory,
                                 section_memory_separate, section_rtt, section_sharing, section_startup)


# The sections in the order they run: the name --only takes, the key of the
# results, the line printed as it starts, and its run under the plan.
SECTIONS = (
    ("memory", "memory", "memory", lambda s, plan: section_memory(s, plan["memory_runs"], plan["memory_counts"])),
    ("sharing", "sharing", "process sharing", lambda s, plan: section_sharing(s, plan["memory_runs"])),
    ("startup", "startup", "start-up", lambda s, plan: section_startup(s, plan["startup_runs"])),
    ("separate", "memory_separate", "memory, a process per page",
     lambda s, plan: section_memory_separate(s, plan["memory_runs"])),
    ("asleep", "asleep", "hidden panels asleep", lambda s, plan: section_asleep(s, plan["memory_runs"])),
    ("levers", "levers", "the engine's memory levers", lambda s, plan: section_levers(s, plan["memory_runs"])),
    ("drag", "drag", "drag", lambda s, plan: section_drag(s, plan["drag_runs"])),
    ("idle", "idle", "idle", lambda s, plan: section_idle(s, plan["idle_s"])),
    ("rtt", "rtt", "round trip", lambda s, plan: section_rtt(s, plan["rtt_count"], plan["flood_s"])),
)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--quick", action="store_true", help="a short smoke run (few runs, short idle and flood)")
    p.add_argument("--only", default="startup,memory,separate,sharing,asleep,drag,idle,rtt", help="sections to run, comma-separated")
    p.add_argument("--no-readme", action="store_true", help="do not touch README.md")
    p.add_argument("--out", default=str(RESULTS))
    p.add_argument("--keep", action="store_true", help="keep the temporary profiles and logs")
    p.add_argument("--readme-from", metavar="JSON", help="only rewrite the README table from a results file")
    a = p.parse_args()
    if a.readme_from:
        write_readme(readme_table(json.loads(Path(a.readme_from).read_text())))
        return
    q = a.quick
    plan = {
        "startup_runs": 2 if q else 5,
        "memory_runs": 1 if q else 2,
        "memory_counts": (0, 1, 4) if q else (0, 1, 4, 8, 16),
        "drag_runs": 1 if q else 3,
        "idle_s": 10 if q else 60,
        "rtt_count": 200 if q else 1000,
        "flood_s": 6 if q else 20,
    }
    for exe in (APP, BARE):
        if not exe.exists():
            sys.exit(f"{exe} is missing: build it first (bench/run-all.sh does)")
    only = set(a.only.split(","))
    s = Suite(a)
    started = time.time()
    res = {"date": datetime.datetime.now().strftime("%Y-%m-%d %H:%M"), "plan": plan, "machine": machine(),
           "command": "bench/run-all.sh" + (" --quick" if q else "")}
    print(f"zentile bench: temporary files in {s.tmp}; load average {os.getloadavg()}", flush=True)
    try:
        # Warm-up run (libraries into the page cache) that also tells where the
        # application lays 16 panels' views: the bare reference uses the same places.
        warm = s.app("startup", 16)
        s.make_layout(warm.get("child_rects", {}))
        for name, key, title, run in SECTIONS:
            if name in only:
                print(title, flush=True)
                res[key] = run(s, plan)
    finally:
        s.note_load()
        res["duration_s"] = time.time() - started
        res["load_average"] = {"min": min(s.loads), "max": max(s.loads), "median": statistics.median(s.loads),
                               "samples": s.loads}
        s.close()
    Path(a.out).parent.mkdir(parents=True, exist_ok=True)
    Path(a.out).write_text(json.dumps(res, indent=1) + "\n")
    table = readme_table(res)
    if not a.no_readme:
        write_readme(table)
    print(table)
    print(f"results: {a.out}")


if __name__ == "__main__":
    main()
