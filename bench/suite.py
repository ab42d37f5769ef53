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
import http.server
import json
import os
import platform
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build" / "release"
APP = BUILD / "native" / "bench" / "app" / "zt_bench_app"
BARE = BUILD / "native" / "bench" / "bare" / "zt_bench_bare"
WRK_SCRIPT = ROOT / "bench" / "bridge" / "post.lua"
RESULTS = ROOT / "bench" / "results" / "latest.json"
README = ROOT / "README.md"
BEGIN, END = "<!-- bench:begin -->", "<!-- bench:end -->"
WIDTH, HEIGHT = 1280, 760
BRIDGE_PORT = 14233

# ---------------------------------------------------------------- pages


def page(n):
    rows = "".join(f"<tr><td>Item {n}.{i}</td><td>{i * 17 % 100}</td><td>{'ok' if i % 3 else 'late'}</td></tr>"
                   for i in range(1, 13))
    items = "".join(f"<li>Entry {i} of page {n}: a short line of static text.</li>" for i in range(1, 11))
    return f"""<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Page {n}</title>
<style>
body {{ font: 15px/1.4 sans-serif; margin: 16px; color: #222; background: #fafafa; }}
h1 {{ font-size: 22px; color: hsl({n * 37 % 360}, 60%, 35%); }}
.card {{ border: 1px solid #ccc; border-radius: 8px; padding: 12px; background: #fff; box-shadow: 0 1px 3px #0002; }}
table {{ border-collapse: collapse; margin-top: 12px; }} td {{ border: 1px solid #ddd; padding: 2px 8px; }}
</style></head>
<body><h1>Static page {n}</h1>
<div class="card"><p>This page has no scripts, no timers and no external resources.</p>
<svg width="120" height="60" viewBox="0 0 120 60"><rect x="4" y="4" width="52" height="52" rx="8" fill="hsl({n * 37 % 360},60%,60%)"/>
<circle cx="90" cy="30" r="26" fill="#8ab"/></svg>
<ul>{items}</ul></div>
<table>{rows}</table>
</body></html>
"""


BOARD_PAGE = "<!doctype html><html><head><meta charset='utf-8'><title>Board</title></head>" \
             "<body style='margin:0;background:#eceff3'></body></html>"


class PageHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        path = self.path.split("?")[0]
        body, status = None, 200
        if path == "/board.html":
            body = BOARD_PAGE
        elif path.startswith("/p/") and path.endswith(".html"):
            try:
                body = page(int(path[3:-5]))
            except ValueError:
                body = None
        if body is None:
            body, status = "not found", 404
        data = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", "text/html; charset=utf-8" if status == 200 else "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


def start_page_server(host="127.0.0.1"):
    server = http.server.ThreadingHTTPServer((host, 0), PageHandler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://{host}:{server.server_address[1]}"

# ---------------------------------------------------------------- boards


def slot(i):
    """Panel i of a 4 x 4 grid that fits the 1280 x 760 window."""
    return {"x": 10 + (i % 4) * 306, "y": 50 + (i // 4) * 178, "width": 296, "height": 170}


def records(n, base):
    out = []
    for i in range(n):
        out.append({"id": str(1700000000001 + i), "url": f"{base}/p/{i + 1}.html", "isEmpty": False, **slot(i),
                    "panX": 0, "panY": 0, "zoom": 0.6, "modo": "adaptar", "interactuar": True, "zIndex": 2 + i})
    return out

# ---------------------------------------------------------------- runs


class Suite:
    def __init__(self, args):
        self.args = args
        self.tmp = Path(tempfile.mkdtemp(prefix="zt-bench-"))
        self.server, self.base = start_page_server()
        self.seeds = {}
        self.loads = []
        self.layout = None
        self.log = open(self.tmp / "runs.log", "w")

    def close(self):
        self.server.shutdown()
        self.log.close()
        if not self.args.keep:
            shutil.rmtree(self.tmp, ignore_errors=True)

    def note_load(self):
        self.loads.append(os.getloadavg()[0])

    def profile(self, n):
        """A fresh copy of the profile seeded with an n-panel board."""
        if n not in self.seeds:
            seed = self.tmp / f"seed-{n}"
            seed.mkdir()
            recs = self.tmp / f"records-{n}.json"
            recs.write_text(json.dumps(records(n, self.base)))
            r = self.run([str(APP), "seed", f"--records={recs}"], seed)
            if r.get("stored_records") != n:
                raise RuntimeError(f"seeding {n} panels failed: {r}")
            self.seeds[n] = seed
        run = Path(tempfile.mkdtemp(prefix="run-", dir=self.tmp))
        shutil.rmtree(run)
        shutil.copytree(self.seeds[n], run)
        return run

    def run(self, argv, profile, timeout=240, stdout=None):
        out = profile / "result.json"
        if out.exists():
            out.unlink()
        env = dict(os.environ, XDG_DATA_HOME=str(profile / "data"), XDG_CACHE_HOME=str(profile / "cache"),
                   XDG_CONFIG_HOME=str(profile / "config"))
        argv = argv + [f"--out={out}", f"--width={WIDTH}", f"--height={HEIGHT}"]
        self.note_load()
        self.log.write(f"$ {' '.join(argv)}\n")
        self.log.flush()
        try:
            subprocess.run(argv, env=env, timeout=timeout, stdout=stdout or self.log, stderr=self.log, check=False)
        except subprocess.TimeoutExpired:
            return {"error": f"timed out after {timeout} s"}
        try:
            return json.loads(out.read_text())
        except (OSError, ValueError) as e:
            return {"error": f"no result: {e}"}

    def app(self, phase, n, *extra, timeout=240, stdout=None):
        profile = self.profile(n)
        try:
            r = self.run([str(APP), phase, f"--expect={n}", *extra], profile, timeout, stdout)
        finally:
            shutil.rmtree(profile, ignore_errors=True)
        if r.get("error"):
            print(f"    app {phase} n={n}: {r['error']}", file=sys.stderr)
        return r

    def app_board(self, phase, recs, *extra, separate=False, timeout=240):
        """A phase on a board of these records, seeded in a profile of its own."""
        profile = Path(tempfile.mkdtemp(prefix="board-", dir=self.tmp))
        try:
            path = profile / "records.json"
            path.write_text(json.dumps(recs))
            seeded = self.run([str(APP), "seed", f"--records={path}", f"--separate={1 if separate else 0}"], profile)
            if seeded.get("stored_records") != len(recs):
                return {"error": f"seeding failed: {seeded}"}
            r = self.run([str(APP), phase, f"--expect={len(recs)}", *extra], profile, timeout)
        finally:
            shutil.rmtree(profile, ignore_errors=True)
        if r.get("error"):
            print(f"    app {phase} board of {len(recs)}: {r['error']}", file=sys.stderr)
        return r

    def bare(self, phase, n, *extra, timeout=240):
        profile = Path(tempfile.mkdtemp(prefix="bare-", dir=self.tmp))
        try:
            r = self.run([str(BARE), phase, f"--layout={self.layout}", f"--count={n}", *extra], profile, timeout)
        finally:
            shutil.rmtree(profile, ignore_errors=True)
        if r.get("error"):
            print(f"    bare {phase} n={n}: {r['error']}", file=sys.stderr)
        return r

    def make_layout(self, rects):
        """The bare reference's panels: the application's own view rectangles, same pages."""
        panels = []
        for i, rec in enumerate(records(16, self.base)):
            r = rects.get(f"wv-{rec['id']}")
            if r is None:  # the content area under a header, if the application gave none
                s = slot(i)
                r = [s["x"] + 1, s["y"] + 34, s["width"] - 2, s["height"] - 35]
            panels.append({"url": rec["url"], "x": r[0], "y": r[1], "w": r[2], "h": r[3]})
        self.layout = self.tmp / "layout.json"
        self.layout.write_text(json.dumps({"board": f"{self.base}/board.html", "panels": panels}))
        return panels

# ---------------------------------------------------------------- statistics


def med(values):
    values = [v for v in values if v is not None and v >= 0]
    return statistics.median(values) if values else None


def spread(values):
    values = [v for v in values if v is not None and v >= 0]
    return [min(values), max(values)] if values else None


def pct(values, p):
    values = sorted(values)
    if not values:
        return None
    k = (len(values) - 1) * p / 100
    lo, hi = int(k), min(int(k) + 1, len(values) - 1)
    return values[lo] + (values[hi] - values[lo]) * (k - lo)


def slope(points):
    """Least-squares slope and intercept of (n, y)."""
    xs, ys = zip(*points)
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    sxx = sum((x - mx) ** 2 for x in xs)
    b = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sxx
    return b, my - b * mx


def ratio(a, b):
    return a / b if a is not None and b else None

# ---------------------------------------------------------------- sections


def section_startup(s, runs, counts=(0, 12)):
    out = {}
    for n in counts:
        app, bare = [], []
        for i in range(runs):
            # Alternate, so background load falls on both alike.
            app.append(s.app("startup", n))
            bare.append(s.bare("startup", n))
            print(f"  start-up n={n} run {i + 1}: app {app[-1].get('shell_loaded_ms', -1):.0f}/"
                  f"{app[-1].get('all_created_ms', -1):.0f}/{app[-1].get('all_loaded_ms', -1):.0f} ms, bare "
                  f"{bare[-1].get('shell_loaded_ms', -1):.0f}/{bare[-1].get('all_loaded_ms', -1):.0f} ms", flush=True)
        entry = {}
        for who, rs in (("app", app), ("bare", bare)):
            entry[who] = {}
            for key in ("shell_loaded_ms", "first_created_ms", "all_created_ms", "all_loaded_ms"):
                vals = [r.get(key) for r in rs if not r.get("error")]
                entry[who][key] = {"median": med(vals), "min_max": spread(vals), "runs": vals}
            entry[who]["failed_runs"] = sum(1 for r in rs if r.get("error"))
        for key in ("shell_loaded_ms", "first_created_ms", "all_created_ms", "all_loaded_ms"):
            entry.setdefault("ratio", {})[key] = ratio(entry["app"][key]["median"], entry["bare"][key]["median"])
        if n:
            # One more run with the shell's trace: every message it sent from
            # document start until every page loaded and 6 s more passed (the
            # start-up reconciliations at 0.5, 2 and 5 s included).
            tr = s.app("startup", n, "--trace=1", "--settle=6000")
            kinds = {}
            for name, _ in tr.get("shell_trace_ms") or []:
                if name in ("document start", "DOMContentLoaded", "load"):
                    continue
                kinds[name] = kinds.get(name, 0) + 1
            entry["app"]["messages_to_host"] = {"total": sum(kinds.values()), "per_panel": sum(kinds.values()) / n,
                                                "by_kind": kinds}
            print(f"  start-up n={n}: {sum(kinds.values())} messages to the host ({kinds})", flush=True)
        out[str(n)] = entry
    return out


def section_memory(s, runs, counts=(0, 1, 4, 8, 16), settle=6000):
    out = {"per_count": {}}
    pts = {"app": [], "bare": []}
    upts = {"app": [], "bare": []}
    for n in counts:
        entry = {}
        for who, fn in (("app", s.app), ("bare", s.bare)):
            rs = [fn("memory", n, f"--settle={settle}") for _ in range(runs)]
            ok = [r for r in rs if not r.get("error") and "memory" in r]
            mib = [r["memory"]["pss_kib"] / 1024 for r in ok]
            uss = [r["memory"]["uss_kib"] / 1024 for r in ok]
            entry[who] = {"pss_mib": {"median": med(mib), "min_max": spread(mib), "runs": mib},
                          "uss_mib": {"median": med(uss), "runs": uss},
                          "processes": [r["memory"]["processes"] for r in ok],
                          "per_process_last_run": ok[-1]["memory"]["per_process"] if ok else None,
                          "failed_runs": len(rs) - len(ok)}
            if mib:
                pts[who].append((n, med(mib)))
                upts[who].append((n, med(uss)))
        print(f"  memory n={n}: app {entry['app']['pss_mib']['median']} MiB, "
              f"bare {entry['bare']['pss_mib']['median']} MiB", flush=True)
        out["per_count"][str(n)] = entry
    for who in pts:
        if len(pts[who]) >= 2:
            b, a = slope(pts[who])
            out[who] = {"slope_mib_per_panel": b, "intercept_mib": a, "uss_slope_mib_per_panel": slope(upts[who])[0]}
    if "app" in out and "bare" in out:
        out["slope_ratio"] = ratio(out["app"]["slope_mib_per_panel"], out["bare"]["slope_mib_per_panel"])
        out["uss_slope_ratio"] = ratio(out["app"]["uss_slope_mib_per_panel"], out["bare"]["uss_slope_mib_per_panel"])
        out["zero_panel_ratio"] = ratio(med([e["app"]["pss_mib"]["median"] for k, e in out["per_count"].items()
                                             if k == "0"]),
                                        med([e["bare"]["pss_mib"]["median"] for k, e in out["per_count"].items()
                                             if k == "0"]))
    return out


def section_sharing(s, runs, settle=6000):
    """8 panels of one site and 8 panels of 8 sites (127.0.0.1 to 127.0.0.8, each
    its own site), with process sharing on and off, against the bare engine's 8
    views in 8 processes."""
    servers = [start_page_server(f"127.0.0.{k}") for k in range(2, 9)]
    try:
        bases = [s.base] + [b for _, b in servers]
        one = records(8, s.base)
        eight = [dict(r, url=r["url"].replace(s.base, bases[i])) for i, r in enumerate(records(8, s.base))]
        out = {}
        for name, recs in (("one_site", one), ("eight_sites", eight)):
            for sharing in (True, False):
                rs = [s.app_board("memory", recs, f"--settle={settle}", separate=not sharing) for _ in range(runs)]
                ok = [r for r in rs if not r.get("error") and "memory" in r]
                mib = [r["memory"]["pss_kib"] / 1024 for r in ok]
                key = f"{name}_{'shared' if sharing else 'separate'}"
                out[key] = {"pss_mib": {"median": med(mib), "runs": mib},
                            "processes": [r["memory"]["processes"] for r in ok], "failed_runs": len(rs) - len(ok)}
                print(f"  sharing {key}: {out[key]['pss_mib']['median']} MiB, "
                      f"processes {out[key]['processes']}", flush=True)
        rs = [s.bare("memory", 8, f"--settle={settle}") for _ in range(runs)]
        mib = [r["memory"]["pss_kib"] / 1024 for r in rs if not r.get("error") and "memory" in r]
        out["bare_8"] = {"pss_mib": {"median": med(mib), "runs": mib}}
        for key in list(out):
            if key != "bare_8":
                out[key]["ratio_to_bare"] = ratio(out[key]["pss_mib"]["median"], out["bare_8"]["pss_mib"]["median"])
        print(f"  sharing bare 8 views: {out['bare_8']['pss_mib']['median']} MiB", flush=True)
        return out
    finally:
        for server, _ in servers:
            server.shutdown()


def section_drag(s, runs, n=8, drag_ms=3000):
    rs = [s.app("drag", n, f"--drag-ms={drag_ms}") for _ in range(runs)]
    ok = [r for r in rs if not r.get("error")]
    intervals = [v for r in ok for v in r["frame_intervals_ms"]]
    paints = [v for r in ok for v in r.get("window_paint_intervals_ms", [])]
    clip = [v for r in ok for v in r["clip_main_thread_us"]]
    frames = sum(r["frames"] for r in ok)
    msgs = {}
    for r in ok:
        for k, v in r["messages"].items():
            msgs[k] = msgs.get(k, 0) + v
    lags = [v for r in ok for v in view_lag_ms(r.get("panel_moves", []), r.get("view_allocations", []))]
    placed = [v for v in lags if v is not None]
    out = {
        "runs": len(rs), "failed_runs": len(rs) - len(ok), "frames": frames,
        "view_lag_ms": {"p50": pct(placed, 50), "p95": pct(placed, 95), "max": max(placed) if placed else None,
                        "moves": len(lags), "never_placed": len(lags) - len(placed)},
        "view_lag_frames": {k: (pct(placed, p) / FRAME_MS if placed else None) for k, p in (("p50", 50), ("p95", 95))},
        "drag_ms": [r["drag_ms"] for r in ok],
        "pointer_moves": [r["pointer_moves"] for r in ok],
        "panel_max_shift_px": [r["panel_max_shift_px"] for r in ok],
        "frame_interval_ms": {"p50": pct(intervals, 50), "p95": pct(intervals, 95), "p99": pct(intervals, 99),
                              "max": max(intervals) if intervals else None, "n": len(intervals)},
        "fps": 1000 / statistics.mean(intervals) if intervals else None,
        "window_paint_interval_ms": {"p50": pct(paints, 50), "p95": pct(paints, 95), "p99": pct(paints, 99),
                                     "max": max(paints) if paints else None, "n": len(paints)},
        "messages_total": msgs,
        "messages_per_frame": {k: v / frames for k, v in msgs.items()} if frames else {},
        "move_resize_per_frame": (msgs.get("webview:setPosition", 0) + msgs.get("webview:setSize", 0)
                                  + msgs.get("webview:moveLift", 0)) / frames
        if frames else None,
        "clip_per_frame": msgs.get("set_webview_clip", 0) / frames if frames else None,
        "clip_main_thread_us": {"p50": pct(clip, 50), "p95": pct(clip, 95), "p99": pct(clip, 99),
                                "mean": statistics.mean(clip) if clip else None, "n": len(clip)},
        "command_main_thread_us_last_run": ok[-1]["command_main_thread_us"] if ok else None,
        "ui_cpu_percent": [r["ui_cpu_percent"] for r in ok],
        "tree_cpu_percent": [r["tree_cpu_percent"] for r in ok],
    }
    print(f"  drag: frame p50/p95/p99 {out['frame_interval_ms']['p50']}/{out['frame_interval_ms']['p95']}/"
          f"{out['frame_interval_ms']['p99']} ms, clip p50 {out['clip_main_thread_us']['p50']} us", flush=True)
    return out


FRAME_MS = 1000 / 60


def view_lag_ms(moves, allocs):
    """For every move of the dragged panel ([wall ms, dx, dy] from the shell),
    the time until GTK allocated its web view at that place or at the place of
    a later move ([wall ms, dx, dy] from the host); None when that never came.
    Both clocks are the wall clock; the shell's has 1 ms steps."""
    lags = [None] * len(moves)
    first_open = 0
    for t, x, y in sorted(allocs):
        # The latest move this allocation shows.
        shown = None
        for j in range(len(moves) - 1, first_open - 1, -1):
            tj, dx, dy = moves[j]
            if tj <= t + 1 and abs(dx - x) <= 1 and abs(dy - y) <= 1:
                shown = j
                break
        if shown is None:
            continue
        for i in range(first_open, shown + 1):
            lags[i] = max(0.0, t - moves[i][0])
        first_open = shown + 1
    return lags


def section_asleep(s, runs, n=12, asleep=10, settle=6000):
    """A 12-panel board awake against the same board with 10 panels minimised
    and asleep (their views closed), with process sharing on (the default) and
    with a process per page."""
    out = {}
    for separate in (False, True):
        recs = records(n, s.base)
        for k in (0, asleep):
            extra = [f"--settle={settle}"] + ([f"--asleep={k}"] if k else [])
            rs = [s.app_board("memory", recs, *extra, separate=separate) for _ in range(runs)]
            ok = [r for r in rs if not r.get("error") and "memory" in r]
            mib = [r["memory"]["pss_kib"] / 1024 for r in ok]
            key = f"{'separate' if separate else 'shared'}_{'asleep' if k else 'awake'}"
            out[key] = {"pss_mib": {"median": med(mib), "runs": mib},
                        "processes": [r["memory"]["processes"] for r in ok],
                        "views": [r.get("views_after_sleep", n) for r in ok], "failed_runs": len(rs) - len(ok)}
            print(f"  {key}: {out[key]['pss_mib']['median']} MiB, processes {out[key]['processes']}", flush=True)
        a, b = out[f"{'separate' if separate else 'shared'}_asleep"], out[f"{'separate' if separate else 'shared'}_awake"]
        a["ratio_to_awake"] = ratio(a["pss_mib"]["median"], b["pss_mib"]["median"])
    return out


# Each lever alone against the application's own settings: 8 panels, one site,
# shared process (the default) and a process per page.
LEVERS = (
    ("default", []),
    ("cache model: document viewer", ["--cache-model=viewer"]),
    ("cache model: document browser", ["--cache-model=browser"]),
    ("web process memory limit 256 MiB", ["--web-memory-limit=256"]),
    ("web process memory limit 128 MiB", ["--web-memory-limit=128"]),
    ("web process limit 128 MiB, conservative 20 %, strict 40 %",
     ["--web-memory-limit=128", "--conservative-pct=20", "--strict-pct=40"]),
    ("network process memory limit 64 MiB", ["--network-memory-limit=64"]),
)


def section_levers(s, runs, n=8, settle=6000):
    out = {}
    recs = records(n, s.base)
    for separate in (False, True):
        base = None
        for name, flags in LEVERS:
            rs = [s.app_board("memory", recs, f"--settle={settle}", *flags, separate=separate) for _ in range(runs)]
            ok = [r for r in rs if not r.get("error") and "memory" in r]
            mib = [r["memory"]["pss_kib"] / 1024 for r in ok]
            uss = [r["memory"]["uss_kib"] / 1024 for r in ok]
            key = f"{'separate' if separate else 'shared'}: {name}"
            out[key] = {"flags": flags, "pss_mib": {"median": med(mib), "runs": mib},
                        "uss_mib": {"median": med(uss), "runs": uss},
                        "processes": [r["memory"]["processes"] for r in ok], "failed_runs": len(rs) - len(ok)}
            if name == "default":
                base = med(mib)
            out[key]["ratio_to_default"] = ratio(med(mib), base)
            print(f"  {key}: {out[key]['pss_mib']['median']} MiB ({out[key]['ratio_to_default']})", flush=True)
    return out


def section_memory_separate(s, runs, counts=(0, 4, 8, 16), settle=6000):
    """The per-panel slope with a process per page (sharing off), against the
    bare engine's slope: our own cost per page process."""
    pts = []
    per = {}
    for n in counts:
        rs = [s.app_board("memory", records(n, s.base), f"--settle={settle}", separate=True) for _ in range(runs)]
        mib = [r["memory"]["pss_kib"] / 1024 for r in rs if not r.get("error") and "memory" in r]
        per[str(n)] = {"median": med(mib), "runs": mib}
        if mib:
            pts.append((n, med(mib)))
        print(f"  separate n={n}: {per[str(n)]['median']} MiB", flush=True)
    out = {"per_count": per}
    if len(pts) >= 2:
        out["slope_mib_per_panel"] = slope(pts)[0]
    return out


def section_idle(s, seconds, n=8):
    app = s.app("idle", n, f"--seconds={seconds}", timeout=seconds + 120)
    bare = s.bare("idle", n, f"--seconds={seconds}", timeout=seconds + 120)
    out = {"app": app.get("idle", {"error": app.get("error")}), "bare": bare.get("idle", {"error": bare.get("error")}),
           "app_messages_to_host": app.get("messages")}
    out["ratio"] = ratio(out["app"].get("cpu_percent_of_core"), out["bare"].get("cpu_percent_of_core"))
    print(f"  idle: app {out['app'].get('cpu_percent_of_core')} %, bare {out['bare'].get('cpu_percent_of_core')} %",
          flush=True)
    return out


def section_rtt(s, count, flood_s, n=8):
    """Round trips, then round trips during a wrk flood of the bridge. The
    application's own standard output (one line per /log request) goes to
    /dev/null. The bridge port must be free: integration tests take it too."""
    r = {}
    for attempt in range(6):
        with socket.socket() as probe:
            taken = probe.connect_ex(("127.0.0.1", BRIDGE_PORT)) == 0
        if taken:
            print(f"  127.0.0.1:{BRIDGE_PORT} is taken by another process; waiting", flush=True)
            time.sleep(10)
            continue
        wrk_out = s.tmp / "wrk.txt"
        r = s.app("rtt", n, f"--count={count}", f"--flood-s={flood_s}", f"--wrk-script={WRK_SCRIPT}",
                  f"--wrk-out={wrk_out}", timeout=flood_s + 180, stdout=subprocess.DEVNULL)
        if "taken" not in str(r.get("flood_error", "")):
            break
    out = {"quiet": r.get("quiet"), "flood": r.get("flood"), "flood_error": r.get("flood_error"), "error": r.get("error")}
    if out["flood"]:
        text = out["flood"].pop("wrk_output", "")
        out["flood"]["wrk"] = parse_wrk(text)
    q = (out["quiet"] or {}).get("call_ms", {})
    f = ((out["flood"] or {}).get("call_ms", {}))
    print(f"  round trip: p50 {q.get('p50')} ms quiet, {f.get('p50')} ms during the flood "
          f"({(out['flood'] or {}).get('wrk')})", flush=True)
    return out


def parse_wrk(text):
    out = {}
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("Requests/sec:"):
            out["requests_per_s"] = float(line.split()[1])
        elif "requests in" in line:
            out["requests"] = int(line.split()[0])
        elif line.startswith("Non-2xx or 3xx responses:"):
            out["non_2xx"] = int(line.split()[-1])
        elif line.startswith("Socket errors:"):
            out["socket_errors"] = line
    return out

# ---------------------------------------------------------------- machine


def sh(cmd):
    try:
        return subprocess.run(cmd, shell=True, capture_output=True, text=True, timeout=20).stdout.strip()
    except subprocess.SubprocessError:
        return ""


def machine():
    cpu = ""
    for line in sh("lscpu").splitlines():
        if line.startswith("Model name:"):
            cpu = line.split(":", 1)[1].strip()
    mem = sh("free -h | awk '/^Mem:/ {print $2}'")
    return {
        "nproc": int(sh("nproc") or 0),
        "cpu": cpu,
        "memory": mem,
        "free_h": sh("free -h"),
        "kernel": platform.release(),
        "os": sh(". /etc/os-release && echo $PRETTY_NAME"),
        "webkitgtk": sh("pkg-config --modversion webkit2gtk-4.1"),
        "gtk": sh("pkg-config --modversion gtk+-3.0"),
        "display": f"Xvfb {os.environ.get('ZT_BENCH_SCREEN', '')}".strip(),
        "commit": sh(f"git -C {ROOT} rev-parse --short HEAD"),
        "worktree_changes": bool(sh(f"git -C {ROOT} status --porcelain --untracked-files=no")),
    }

# ---------------------------------------------------------------- README


def fmt(v, digits=0, unit=""):
    if v is None:
        return "–"
    return f"{v:,.{digits}f}{unit}"


def fx(v):
    return "–" if v is None else f"×{v:.2f}"


def readme_table(res):
    m, st, dr, idle, rtt = (res.get(k, {}) for k in ("memory", "startup", "drag", "idle", "rtt"))
    mach = res["machine"]
    cmd = res["command"]
    lines = [
        BEGIN,
        "",
        f"Suite baseline of {res['date']}: `{cmd}` ({res['duration_s'] / 60:.1f} min). Machine: {mach['nproc']} cores "
        f"({mach['cpu']}), {mach['memory']} RAM, {mach['os']}, Linux {mach['kernel']}, WebKitGTK {mach['webkitgtk']}, "
        f"GTK {mach['gtk']}, Xvfb {WIDTH}×{HEIGHT} window, no GPU. One-minute load average sampled before each run "
        f"(it counts the suite's own previous run too): {res['load_average']['min']:.2f}–"
        f"{res['load_average']['max']:.2f} (median {res['load_average']['median']:.2f}). "
        f"Commit {mach['commit']}{' with uncommitted changes' if mach['worktree_changes'] else ''}. "
        "Ratios are the application over the bare reference (one window, N child WebKitWebViews in a GtkOverlay "
        "with the same settings and pages, none of our code): ×1.00 means no overhead. "
        "Definitions and raw figures: [bench/README.md](bench/README.md), `bench/results/latest.json`.",
        "",
        "| Figure | What it measures | Zentile | Bare reference | Ratio |",
        "|---|---|---:|---:|---:|",
    ]

    def row(name, what, a, b, r):
        lines.append(f"| {name} | {what} | {a} | {b} | {r} |")

    for n in ("0", "12"):
        e = st.get(n)
        if not e:
            continue
        k = e["app"]["shell_loaded_ms"], e["bare"]["shell_loaded_ms"]
        row(f"Start-up, {n} stored panels: shell loaded",
            "process start → main document load-finished; median (min–max) of "
            f"{len(k[0]['runs'])} runs",
            f"{fmt(k[0]['median'])} ms ({fmt(k[0]['min_max'][0])}–{fmt(k[0]['min_max'][1])})" if k[0]["min_max"] else "–",
            f"{fmt(k[1]['median'])} ms ({fmt(k[1]['min_max'][0])}–{fmt(k[1]['min_max'][1])})" if k[1]["min_max"] else "–",
            fx(e["ratio"]["shell_loaded_ms"]))
        if n != "0":
            for key, label in (("all_created_ms", "every panel's web view created"),
                               ("all_loaded_ms", "every panel's page load-finished")):
                a, b = e["app"][key], e["bare"][key]
                row(f"Start-up, {n} stored panels: {label}", f"process start → {label}",
                    f"{fmt(a['median'])} ms ({fmt(a['min_max'][0])}–{fmt(a['min_max'][1])})" if a["min_max"] else "–",
                    f"{fmt(b['median'])} ms ({fmt(b['min_max'][0])}–{fmt(b['min_max'][1])})" if b["min_max"] else "–",
                    fx(e["ratio"][key]))
    e12 = st.get("12", {}).get("app", {}).get("messages_to_host")
    if e12:
        row("Start-up, 12 stored panels: messages from the shell to the host", "document start → every page loaded "
            "and 6 s more (the start-up reconciliations included); one traced run",
            f"{e12['total']} ({fmt(e12['per_panel'], 1)} per panel)", "–", "–")
    if m.get("per_count"):
        for n, e in m["per_count"].items():
            a, b = e["app"]["pss_mib"], e["bare"]["pss_mib"]
            row(f"Memory, {n} live panels", "PSS of the whole process tree, pages settled 6 s; median of "
                f"{len(a['runs'])} runs", fmt(a["median"], 0, " MiB"), fmt(b["median"], 0, " MiB"),
                fx(ratio(a["median"], b["median"])))
        if "app" in m and "bare" in m:
            counts = ", ".join(m["per_count"])
            row("Memory per extra panel", f"least-squares slope of the medians over {counts} panels",
                fmt(m["app"]["slope_mib_per_panel"], 1, " MiB"), fmt(m["bare"]["slope_mib_per_panel"], 1, " MiB"),
                fx(m.get("slope_ratio")))
            row("Private memory per extra panel", "the same slope of USS (Private_Clean + Private_Dirty), which "
                "other programs sharing the libraries cannot lower", fmt(m["app"]["uss_slope_mib_per_panel"], 1, " MiB"),
                fmt(m["bare"]["uss_slope_mib_per_panel"], 1, " MiB"), fx(m.get("uss_slope_ratio")))
    ms = res.get("memory_separate", {})
    if ms.get("slope_mib_per_panel") is not None and m.get("bare"):
        counts = ", ".join(ms["per_count"])
        row("Memory per extra panel, a process per page", "the same slope with sharing off (setting \"Separate "
            f"process for every page\"), over {counts} panels", fmt(ms["slope_mib_per_panel"], 1, " MiB"),
            fmt(m["bare"]["slope_mib_per_panel"], 1, " MiB"),
            fx(ratio(ms["slope_mib_per_panel"], m["bare"]["slope_mib_per_panel"])))
    sl = res.get("asleep", {})
    for mode, label in (("shared", "shared process"), ("separate", "a process per page")):
        a, w = sl.get(f"{mode}_asleep"), sl.get(f"{mode}_awake")
        if a and w:
            row(f"Memory, 12 panels with 10 asleep ({label})", "PSS of the whole tree with 10 panels minimised and "
                "their views asleep, against the same 12 panels awake", fmt(a["pss_mib"]["median"], 0, " MiB"),
                f"awake: {fmt(w['pss_mib']['median'], 0, ' MiB')}", fx(a.get("ratio_to_awake")))
    sh_ = res.get("sharing", {})
    if sh_.get("bare_8"):
        b = sh_["bare_8"]["pss_mib"]["median"]
        for key, label in (("one_site_shared", "8 panels of one site, shared process"),
                           ("one_site_separate", "8 panels of one site, a process per page"),
                           ("eight_sites_shared", "8 panels of 8 sites, sharing on"),
                           ("eight_sites_separate", "8 panels of 8 sites, a process per page")):
            e = sh_.get(key)
            if not e:
                continue
            procs = e["processes"][-1] if e["processes"] else "–"
            row(f"Memory, {label}", f"PSS of the whole tree ({procs} processes), against the bare engine's "
                "8 views in 8 processes", fmt(e["pss_mib"]["median"], 0, " MiB"), fmt(b, 0, " MiB"),
                fx(e.get("ratio_to_bare")))
    if dr.get("frame_interval_ms"):
        f = dr["frame_interval_ms"]
        row("Drag, 8 live panels: frame interval p50 / p95 / p99",
            f"shell requestAnimationFrame intervals while xdotool drags a panel header for 3 s ({dr['runs']} runs, "
            f"{f['n']} intervals)", f"{fmt(f['p50'], 1)} / {fmt(f['p95'], 1)} / {fmt(f['p99'], 1)} ms", "–", "–")
        w = dr.get("window_paint_interval_ms")
        if w and w.get("n"):
            row("Drag: window paints, interval p50 / p95 / p99", "the main window's frame clock (after-paint) from "
                f"the panel's first move to its last ({w['n']} intervals): what the user sees move",
                f"{fmt(w['p50'], 1)} / {fmt(w['p95'], 1)} / {fmt(w['p99'], 1)} ms", "–", "–")
        row("Drag: window-layer commands per frame", "setPosition + setSize + moveLift / set_webview_clip sent by the shell",
            f"{fmt(dr['move_resize_per_frame'], 2)} / {fmt(dr['clip_per_frame'], 2)}", "–", "–")
        lag = dr.get("view_lag_ms")
        if lag and lag.get("p50") is not None:
            row("Drag: how far the page lags behind its panel", "time from a move of the panel to GTK placing its "
                f"web view there, p50 / p95 / max over {lag['moves']} moves ({lag['never_placed']} never placed); "
                "in frames of 16.7 ms", f"{fmt(lag['p50'], 1)} / {fmt(lag['p95'], 1)} / {fmt(lag['max'], 1)} ms "
                f"({fmt(dr['view_lag_frames']['p50'], 2)} / {fmt(dr['view_lag_frames']['p95'], 2)} frames)", "–", "–")
        c = dr["clip_main_thread_us"]
        row("Drag: main-thread time per set_webview_clip", "command handler on the UI thread, p50 / p95",
            f"{fmt(c['p50'], 0)} / {fmt(c['p95'], 0)} µs", "–", "–")
        row("Drag: CPU", "UI process / whole tree, % of one core", f"{fmt(med(dr['ui_cpu_percent']), 0)} / "
            f"{fmt(med(dr['tree_cpu_percent']), 0)} %", "–", "–")
    if idle.get("app"):
        row("Idle, 8 live static panels", "CPU time of the whole tree over "
            f"{fmt(idle['app'].get('wall_s'), 0)} s without input, % of one core",
            fmt(idle["app"].get("cpu_percent_of_core"), 2, " %"), fmt(idle["bare"].get("cpu_percent_of_core"), 2, " %"),
            fx(idle.get("ratio")))
        msgs = idle.get("app_messages_to_host")
        if msgs is not None:
            total = sum(msgs.values())
            kinds = ", ".join(f"{k} {v}" for k, v in sorted(msgs.items())) or "none"
            row("Idle: messages from the shell to the host", f"over the same {fmt(idle['app'].get('wall_s'), 0)} s "
                "(an unchanged board)", f"{total} ({kinds})", "–", "–")
    if rtt.get("quiet"):
        q = rtt["quiet"]
        row("Command round trip", f"{q['calls']} sequential `invoke('get_bridge_token')` from the shell, 8 live "
            "panels: p50 / p95, total", f"{fmt(q['call_ms']['p50'], 2)} / {fmt(q['call_ms']['p95'], 2)} ms, "
            f"{fmt(q['total_ms'], 0)} ms", "–", "–")
    if rtt.get("flood"):
        f = rtt["flood"]
        w = f.get("wrk", {})
        row("Round trip during a bridge flood", "the same calls while wrk -t2 -c16 posts /log?t=<token> to the "
            "running app: p50 / p95 / max", f"{fmt(f['call_ms']['p50'], 2)} / {fmt(f['call_ms']['p95'], 2)} / "
            f"{fmt(f['call_ms']['max'], 1)} ms over {f['calls']} calls", "–", "–")
        row("Bridge flood", "wrk requests per second answered meanwhile (non-2xx)",
            f"{fmt(w.get('requests_per_s'), 0)} req/s ({w.get('non_2xx', 0)})", "–", "–")
    elif rtt.get("flood_error"):
        row("Round trip during a bridge flood", "not measured", rtt["flood_error"], "–", "–")
    lines += ["", END]
    return "\n".join(lines)


def write_readme(table):
    text = README.read_text()
    if BEGIN in text and END in text:
        a, b = text.index(BEGIN), text.index(END) + len(END)
        text = text[:a] + table + text[b:]
    else:
        # First run: the markers go at the end of the Benchmarks section.
        head = text.index("## Benchmarks")
        nxt = text.find("\n## ", head + 1)
        end = len(text) if nxt < 0 else nxt + 1
        section = text[head:end].rstrip("\n")
        text = text[:head] + section + "\n\n" + table + "\n" + ("\n" + text[end:] if nxt >= 0 else "")
    README.write_text(text)

# ---------------------------------------------------------------- main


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
        if "memory" in only:
            print("memory", flush=True)
            res["memory"] = section_memory(s, plan["memory_runs"], plan["memory_counts"])
        if "sharing" in only:
            print("process sharing", flush=True)
            res["sharing"] = section_sharing(s, plan["memory_runs"])
        if "startup" in only:
            print("start-up", flush=True)
            res["startup"] = section_startup(s, plan["startup_runs"])
        if "separate" in only:
            print("memory, a process per page", flush=True)
            res["memory_separate"] = section_memory_separate(s, plan["memory_runs"])
        if "asleep" in only:
            print("hidden panels asleep", flush=True)
            res["asleep"] = section_asleep(s, plan["memory_runs"])
        if "levers" in only:
            print("the engine's memory levers", flush=True)
            res["levers"] = section_levers(s, plan["memory_runs"])
        if "drag" in only:
            print("drag", flush=True)
            res["drag"] = section_drag(s, plan["drag_runs"])
        if "idle" in only:
            print("idle", flush=True)
            res["idle"] = section_idle(s, plan["idle_s"])
        if "rtt" in only:
            print("round trip", flush=True)
            res["rtt"] = section_rtt(s, plan["rtt_count"], plan["flood_s"])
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
