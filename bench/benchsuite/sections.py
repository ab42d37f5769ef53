"""The suite's sections: each runs its phases on the application and the bare
reference through a Suite and answers its figures."""
import socket
import statistics
import subprocess
import time

from .pages import real_records, records, slot_wide, start_page_server
from .paths import BRIDGE_PORT, WRK_SCRIPT
from .stats import med, pct, ratio, slope, spread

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
    out["painted_12"] = startup_painted(s, runs)
    return out


PAINT_KEYS = ("first_painted_ms", "all_but_late_painted_ms", "all_painted_ms", "all_loaded_ms")


def painted_entry(app, bare, late=0, keys=PAINT_KEYS):
    """Medians and spreads of the paint times of runs of both drivers, and their
    ratios; `late` pages served late are left out of all_but_late_painted_ms."""
    entry = {}
    for r in app + bare:
        times = r.get("painted_ms") or []
        if not r.get("error") and len(times) > late:
            r["all_but_late_painted_ms"] = times[len(times) - 1 - late]
    for who, rs in (("app", app), ("bare", bare)):
        entry[who] = {"failed_runs": sum(1 for r in rs if r.get("error"))}
        for key in keys:
            vals = [r.get(key) for r in rs if not r.get("error")]
            entry[who][key] = {"median": med(vals), "min_max": spread(vals), "runs": vals}
    entry["ratio"] = {key: ratio(entry["app"][key]["median"], entry["bare"][key]["median"]) for key in keys}
    return entry


def startup_painted(s, runs, n=12, slow=(5,)):
    """Process start to the first and to every panel's page on screen (the
    window's pixels, see PaintWatch in native/bench/common/bench_util.h): 12
    stored panels of the real-sized pages, panel 6 served 2 s late."""
    recs = real_records(n, s.base, slow=slow)
    layout = s.make_layout(s.rects, recs, f"layout-real-{n}")
    app, bare, shared = [], [], []
    for i in range(runs):
        app.append(s.app("startup", n, "--painted=1", board=(f"real-{n}", recs)))
        bare.append(s.bare("startup", n, "--painted=1", layout=layout))
        # The engine's floor for the application's default, where a site's
        # pages share one web process: the bare views related to the first.
        shared.append(s.bare("startup", n, "--painted=1", "--related=1", layout=layout))
        print(f"  painted n={n} run {i + 1}: app {app[-1].get('first_painted_ms', -1):.0f}/"
              f"{app[-1].get('all_painted_ms', -1):.0f} ms, bare {bare[-1].get('first_painted_ms', -1):.0f}/"
              f"{bare[-1].get('all_painted_ms', -1):.0f} ms, bare in one process "
              f"{shared[-1].get('first_painted_ms', -1):.0f}/{shared[-1].get('all_painted_ms', -1):.0f} ms", flush=True)
    entry = painted_entry(app, bare, late=len(slow))
    entry["bare_one_process"] = painted_entry(app, shared, late=len(slow))["bare"]
    entry["slow_panels"] = [i + 1 for i in slow]
    return entry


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
                            "processes": [r["memory"]["processes"] for r in ok], "failed_runs": len(rs) - len(ok),
                            "per_process": [r["memory"].get("per_process") for r in ok]}
                print(f"  sharing {key}: {out[key]['pss_mib']['median']} MiB, "
                      f"processes {out[key]['processes']}", flush=True)
        rs = [s.bare("memory", 8, f"--settle={settle}") for _ in range(runs)]
        ok = [r for r in rs if not r.get("error") and "memory" in r]
        mib = [r["memory"]["pss_kib"] / 1024 for r in ok]
        out["bare_8"] = {"pss_mib": {"median": med(mib), "runs": mib},
                         "per_process": [r["memory"].get("per_process") for r in ok]}
        for key in list(out):
            if key not in ("bare_8", "bare_8_one_process"):
                out[key]["ratio_to_bare"] = ratio(out[key]["pss_mib"]["median"], out["bare_8"]["pss_mib"]["median"])
        # The engine's floor for a shared process: the bare reference with its
        # 8 views related to the first, in one web process (not the reference
        # of the ratios: the bare engine gives each view its own process).
        rs = [s.bare("memory", 8, f"--settle={settle}", "--related=1") for _ in range(runs)]
        ok = [r for r in rs if not r.get("error") and "memory" in r]
        mib = [r["memory"]["pss_kib"] / 1024 for r in ok]
        out["bare_8_one_process"] = {"pss_mib": {"median": med(mib), "runs": mib},
                                     "processes": [r["memory"]["processes"] for r in ok],
                                     "per_process": [r["memory"].get("per_process") for r in ok]}
        print(f"  sharing bare 8 views: {out['bare_8']['pss_mib']['median']} MiB; in one web process "
              f"{out['bare_8_one_process']['pss_mib']['median']} MiB", flush=True)
        return out
    finally:
        for server, _ in servers:
            server.shutdown()


def section_drag(s, runs, n=8, drag_ms=3000, board=None, size=None):
    rs = [s.app("drag", n, f"--drag-ms={drag_ms}", board=board, size=size) for _ in range(runs)]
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
        "drag_start": drag_start_figures([r.get("drag_start") for r in ok]),
        "shell_pass": shell_pass_figures([r.get("shell_pass") for r in ok]),
    }
    print(f"  drag: frame p50/p95/p99 {out['frame_interval_ms']['p50']}/{out['frame_interval_ms']['p95']}/"
          f"{out['frame_interval_ms']['p99']} ms, clip p50 {out['clip_main_thread_us']['p50']} us", flush=True)
    st = out["drag_start"]
    print(f"  drag start: press -> first moved frame {st['press_to_first_moved_frame_ms']['runs']} ms, first move away "
          f"-> first moved frame {st['first_move_away_to_first_moved_frame_ms']['runs']} ms (move away "
          f"{st['first_move_away_after_press_ms']['runs']} ms, the shell heard the press "
          f"{st['shell_press_after_press_ms']['runs']} ms and the first move {st['shell_first_move_after_press_ms']['runs']} ms, "
          f"lift asked {st['lift_asked_after_press_ms']['runs']} ms after the press); window paints p50/p95/p99 {out['window_paint_interval_ms'].get('p50')}/"
          f"{out['window_paint_interval_ms'].get('p95')}/{out['window_paint_interval_ms'].get('p99')} ms", flush=True)
    return out


FRAME_MS = 1000 / 60
START_KEYS = ("press_to_first_moved_frame_ms", "first_move_to_first_moved_frame_ms", "first_pointer_move_after_press_ms",
              "first_panel_move_after_press_ms", "lift_asked_after_press_ms",
              "first_view_move_after_press_ms", "first_move_away_after_press_ms",
              "first_move_away_to_first_moved_frame_ms", "shell_press_after_press_ms", "shell_first_move_after_press_ms")


def shell_pass_figures(passes):
    """The view owner's passes over the drags (one entry per run): how many,
    their mean and longest time, and the mean of a pass at rest with the
    board's style made dirty before each (the shell's clock has 1 ms steps, so
    the means come from totals)."""
    ok = [p for p in passes if p and p.get("n")]
    n = sum(p["n"] for p in ok)
    def rest(key):
        return med([p[key] for p in passes if p and p.get(key) is not None])
    return {"passes": n, "mean_ms": sum(p["ms"] for p in ok) / n if n else None,
            "max_ms": max((p["max"] for p in ok), default=None),
            "per_frame": [p["n"] / p["frames"] for p in ok if p.get("frames")],
            "rest_clean_mean_ms": rest("rest_clean_mean_ms"), "rest_mean_ms": rest("rest_mean_ms"),
            "restyle_mean_ms": rest("restyle_mean_ms")}


def drag_start_figures(starts):
    """p50 / p95 / max over the drags' starts (one per run) of the press, and of
    the first pointer move, to the first window paint with the panel moved."""
    out = {}
    for key in START_KEYS:
        vals = [st[key] for st in starts if st and st.get(key) is not None and st[key] >= 0]
        out[key] = {"p50": pct(vals, 50), "p95": pct(vals, 95), "max": max(vals) if vals else None, "runs": vals}
    for key in ("first_shell_frame_intervals_ms", "first_paints_after_press_ms", "first_panel_moves_after_press_ms"):
        out[key] = [st.get(key) for st in starts if st]
    return out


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


def section_idle(s, seconds, n=8, board=None, size=None, layout=None):
    app = s.app("idle", n, f"--seconds={seconds}", timeout=seconds + 120, board=board, size=size)
    bare = s.bare("idle", n, f"--seconds={seconds}", timeout=seconds + 120, layout=layout, size=size)
    out = {"app": app.get("idle", {"error": app.get("error")}), "bare": bare.get("idle", {"error": bare.get("error")}),
           "app_messages_to_host": app.get("messages")}
    out["ratio"] = ratio(out["app"].get("cpu_percent_of_core"), out["bare"].get("cpu_percent_of_core"))
    print(f"  idle: app {out['app'].get('cpu_percent_of_core')} %, bare {out['bare'].get('cpu_percent_of_core')} %",
          flush=True)
    for who in ("app", "bare"):
        r = out[who]
        print(f"    {who}: main view's web process {r.get('main_web_process_cpu_s')} s of CPU "
              f"(by thread {r.get('main_web_process_cpu_s_by_thread')}), "
              f"by process {r.get('cpu_s_by_process')}, UI wake-ups/s by thread {r.get('ui_wakeups_per_s_by_thread')}",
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


# The scale section's window and boards: panels of the smallest size, 7 x 5.
SCALE_SIZE = (1480, 950)
SCALE_COUNTS = (8, 16, 32)
SITES = 8


def scale_board(s, n, bases):
    """n panels of the real-sized pages, panel i on site i mod 8."""
    recs = real_records(n, s.base, grid=slot_wide)
    for i, r in enumerate(recs):
        r["url"] = r["url"].replace(s.base, bases[i % SITES])
    return recs


def section_scale(s, runs, memory_runs, drag_runs, idle_s, counts=SCALE_COUNTS, settle=6000):
    """8, 16 and 32 live panels of the real-sized pages on 8 sites (127.0.0.1 to
    127.0.0.8; 4 pages each at 32), sharing on, against the bare engine's views
    at the same places: start-up (every view created, first and every page
    painted), PSS, drag and idle, and how each grows from 8 panels."""
    servers = [start_page_server(f"127.0.0.{k}") for k in range(2, SITES + 1)]
    try:
        bases = [s.base] + [b for _, b in servers]
        out = {"window": list(SCALE_SIZE), "sites": SITES, "per_count": {}}
        for n in counts:
            recs = scale_board(s, n, bases)
            board, size = (f"scale-{n}", recs), SCALE_SIZE
            # The bare reference's views go where this first (uncounted) run put the panels' views.
            first = s.app("startup", n, board=board, size=size)
            layout = s.make_layout(first.get("child_rects", {}), recs, f"layout-scale-{n}")
            app, bare = [], []
            for _ in range(runs):
                app.append(s.app("startup", n, "--painted=1", board=board, size=size))
                bare.append(s.bare("startup", n, "--painted=1", layout=layout, size=size))
            e = {"startup": painted_entry(app, bare, keys=("all_created_ms",) + PAINT_KEYS)}
            mem = {}
            for who, fn in (("app", lambda: s.app("memory", n, f"--settle={settle}", board=board, size=size)),
                            ("bare", lambda: s.bare("memory", n, f"--settle={settle}", layout=layout, size=size))):
                rs = [fn() for _ in range(memory_runs)]
                ok = [r for r in rs if not r.get("error") and "memory" in r]
                mib = [r["memory"]["pss_kib"] / 1024 for r in ok]
                mem[who] = {"pss_mib": {"median": med(mib), "runs": mib},
                            "processes": [r["memory"]["processes"] for r in ok], "failed_runs": len(rs) - len(ok)}
            mem["ratio"] = ratio(mem["app"]["pss_mib"]["median"], mem["bare"]["pss_mib"]["median"])
            e["memory"] = mem
            e["drag"] = section_drag(s, drag_runs, n, board=board, size=size)
            e["idle"] = section_idle(s, idle_s, n, board=board, size=size, layout=layout)
            st = e["startup"]
            print(f"  scale n={n}: created {fmt_ms(st['app']['all_created_ms'])}/{fmt_ms(st['bare']['all_created_ms'])}, "
                  f"painted {fmt_ms(st['app']['all_painted_ms'])}/{fmt_ms(st['bare']['all_painted_ms'])} ms, "
                  f"PSS {mem['app']['pss_mib']['median']}/{mem['bare']['pss_mib']['median']} MiB", flush=True)
            out["per_count"][str(n)] = e
        out["growth"] = scale_growth(out["per_count"])
        return out
    finally:
        for server, _ in servers:
            server.shutdown()


def fmt_ms(v):
    return "–" if v.get("median") is None else f"{v['median']:.0f}"


def scale_growth(per):
    """Each figure at every board size and as a multiple of the smallest board's."""
    def figures(e):
        st, mem, dr, idle = e["startup"], e["memory"], e["drag"], e["idle"]
        return {
            "app_all_created_ms": st["app"]["all_created_ms"]["median"],
            "bare_all_created_ms": st["bare"]["all_created_ms"]["median"],
            "app_all_painted_ms": st["app"]["all_painted_ms"]["median"],
            "bare_all_painted_ms": st["bare"]["all_painted_ms"]["median"],
            "app_pss_mib": mem["app"]["pss_mib"]["median"], "bare_pss_mib": mem["bare"]["pss_mib"]["median"],
            "drag_p95_ms": dr["frame_interval_ms"]["p95"], "drag_p99_ms": dr["frame_interval_ms"]["p99"],
            "shell_pass_mean_ms": dr["shell_pass"]["mean_ms"],
            "app_idle_percent": idle["app"].get("cpu_percent_of_core"),
            "bare_idle_percent": idle["bare"].get("cpu_percent_of_core"),
        }
    sizes = sorted(per, key=int)
    table = {n: figures(per[n]) for n in sizes}
    out = {}
    for key in table[sizes[0]]:
        vals = {n: table[n][key] for n in sizes}
        out[key] = {"values": vals, "times_smallest": {n: ratio(v, vals[sizes[0]]) for n, v in vals.items()}}
    return out
