#!/usr/bin/env python3
"""Memory of tabs against panels: PSS of the whole process tree with one panel
holding three tabs (each shown once, so each has its web view) against three
panels showing the same three pages, and one panel with one page for scale. Run on an X display, by hand:

    xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" \
        python3 bench/tabs/memoria.py [--app build/ci/native/bench/app/zt_bench_app] [--runs 3]

Uses the suite's page server, profiles and application driver (bench/benchsuite/).
"""
import argparse
import json
import shutil
import statistics
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from benchsuite import pages, paths, runner  # noqa: E402



def boards(base):
    pages = [f"{base}/p/{i}.html" for i in (1, 2, 3)]
    panels = pages.records(3, base)
    tabs = dict(pages.records(1, base)[0], width=600, height=400,
                tabs=[{"url": u, "titulo": None, "wid": f"t{i}"} for i, u in enumerate(pages)], tabActiva=0)
    return {"1 panel": (panels[:1], 1, []), "1 panel x 3 tabs": ([tabs], 1, ["--show-tabs=1"]), "3 panels": (panels, 3, [])}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--app", default=str(paths.APP))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--settle", type=int, default=6000)
    args = ap.parse_args()
    paths.APP = Path(args.app)
    tmp = Path(tempfile.mkdtemp(prefix="zt-tabs-"))
    s = runner.Suite(argparse.Namespace(keep=False))
    base = s.base
    out = {}
    try:
        for name, (recs, expect, extra) in boards(base).items():
            seed = tmp / name.replace(" ", "_")
            seed.mkdir()
            f = tmp / (seed.name + ".json")
            f.write_text(json.dumps(recs))
            r = s.run([str(paths.APP), "seed", f"--records={f}"], seed)
            if r.get("stored_records") != len(recs):
                raise RuntimeError(f"seeding {name} failed: {r}")
            pss, views = [], []
            for _ in range(args.runs):
                run = Path(tempfile.mkdtemp(prefix="run-", dir=tmp))
                shutil.rmtree(run)
                runner.copy_profile(seed, run)
                r = s.run([str(paths.APP), "memory", f"--expect={expect}", f"--settle={args.settle}", *extra], run)
                shutil.rmtree(run, ignore_errors=True)
                if r.get("error") or "memory" not in r:
                    print(f"  {name}: {r.get('error')}", file=sys.stderr)
                    continue
                pss.append(r["memory"]["pss_kib"] / 1024)
                views.append(r.get("tab_views", r.get("child_views")))
            out[name] = {"pss_mib_runs": pss, "pss_mib_median": statistics.median(pss) if pss else None,
                         "child_views": views}
            print(f"{name}: PSS median {out[name]['pss_mib_median']} MiB over {len(pss)} runs "
                  f"({', '.join(f'{p:.1f}' for p in pss)}), views {views}", flush=True)
    finally:
        s.close()
        shutil.rmtree(tmp, ignore_errors=True)
    print(json.dumps(out, indent=1))


if __name__ == "__main__":
    main()
