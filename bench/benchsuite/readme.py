"""The README's benchmark table, between its bench markers."""
from .paths import HEIGHT, ROOT, WIDTH
from .stats import med, ratio

README = ROOT / "README.md"
BEGIN, END = "<!-- bench:begin -->", "<!-- bench:end -->"


def fmt(v, digits=0, unit=""):
    if v is None:
        return "–"
    return f"{v:,.{digits}f}{unit}"


def fx(v):
    return "–" if v is None else f"×{v:.2f}"


def readme_table(res):
    """The table of a results file (bench/results/latest.json), markers included."""
    lines = _heading(res)

    def row(name, what, a, b, r):
        lines.append(f"| {name} | {what} | {a} | {b} | {r} |")

    _startup_rows(row, res.get("startup", {}))
    _memory_rows(row, res)
    _drag_rows(row, res.get("drag", {}))
    _idle_rows(row, res.get("idle", {}))
    _rtt_rows(row, res.get("rtt", {}))
    _scale_rows(row, res.get("scale", {}))
    lines += ["", END]
    return "\n".join(lines)


def _heading(res):
    """The markdown before the rows: when, where and how, and the header row."""
    mach = res["machine"]
    cmd = res["command"]
    return [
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


def _startup_rows(row, st):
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
    _painted_rows(row, st.get("painted_12"), "Start-up, 12 stored panels of real-sized pages")
    e12 = st.get("12", {}).get("app", {}).get("messages_to_host")
    if e12:
        row("Start-up, 12 stored panels: messages from the shell to the host", "document start → every page loaded "
            "and 6 s more (the start-up reconciliations included); one traced run",
            f"{e12['total']} ({fmt(e12['per_panel'], 1)} per panel)", "–", "–")


def _ms(v):
    """A median and its spread of runs, in ms."""
    if not v or not v.get("min_max"):
        return "–"
    return f"{fmt(v['median'])} ms ({fmt(v['min_max'][0])}–{fmt(v['min_max'][1])})"


def _painted_rows(row, e, title):
    if not e:
        return
    late = ", ".join(str(i) for i in e.get("slow_panels", [])) or "none"
    for key, label, what in (
            ("first_painted_ms", "first page painted", "process start → the first panel's page on screen"),
            ("all_but_late_painted_ms", "every page but the late one painted",
             f"process start → every page on screen but panel {late}'s (served 2 s late)"),
            ("all_painted_ms", "every page painted", "process start → every panel's page on screen (the window's "
             "pixels read back after each paint)")):
        if key in e["app"]:
            row(f"{title}: {label}", f"{what}; median (min–max) of {len(e['app'][key]['runs'])} runs",
                _ms(e["app"][key]), _ms(e["bare"][key]), fx(e["ratio"].get(key)))
    floor = e.get("bare_one_process")
    if floor:
        for key, label in (("first_painted_ms", "first page"), ("all_but_late_painted_ms", "every page but the late one")):
            f = floor.get(key, {})
            if key in e["app"] and f.get("median"):
                row(f"{title}: {label} painted, against the engine's floor for one shared process",
                    "the bare engine's same views made related to the first, so that the pages share one web process "
                    "as the application's do (one site): the same figure", _ms(e["app"][key]), _ms(f),
                    fx(ratio(e["app"][key]["median"], f["median"])))


def _memory_rows(row, res):
    m = res.get("memory", {})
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
        one, floor = sh_.get("one_site_shared"), sh_.get("bare_8_one_process")
        if one and floor and floor["pss_mib"]["median"]:
            f = floor["pss_mib"]["median"]
            row("Memory, 8 panels of one site: the engine's floor for one shared process",
                "the bare engine's same 8 views made related to the first, so that they share its web process "
                f"(not the reference of the ratios above): {fx(ratio(f, b))} of the bare engine's 8 processes",
                fmt(one["pss_mib"]["median"], 0, " MiB"), fmt(f, 0, " MiB"), fx(ratio(one["pss_mib"]["median"], f)))


def _drag_rows(row, dr):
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
        st = dr.get("drag_start", {})
        press, move = st.get("press_to_first_moved_frame_ms"), st.get("first_move_to_first_moved_frame_ms")
        away, away_at = st.get("first_move_away_to_first_moved_frame_ms"), st.get("first_move_away_after_press_ms")
        if press and press.get("runs"):
            row("Drag start: from the press to the first moved frame, p50 / p95",
                f"button press on the header (GTK's event) → the first window paint after GTK first placed the "
                f"panel's page away from its place, one start per run ({len(press['runs'])}). In brackets: from the "
                "first pointer move after the press (xdotool sends it right after the press)",
                f"{fmt(press['p50'], 1)} / {fmt(press['p95'], 1)} ms ({fmt(move['p50'], 1)} / {fmt(move['p95'], 1)} ms)",
                "–", "–")
        if away and away.get("runs"):
            row("Drag start: from the first move away from the press to the first moved frame, p50 / p95",
                "the first pointer move that leaves the press's place (GTK's event; the drag's script makes it "
                f"{fmt(away_at['p50'], 1)} ms after the press, p50) → the same paint: how long the panel lags "
                "behind the pointer as the drag starts",
                f"{fmt(away['p50'], 1)} / {fmt(away['p95'], 1)} ms", "–", "–")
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


def _idle_rows(row, idle):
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


def _rtt_rows(row, rtt):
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


def _scale_rows(row, sc):
    per = sc.get("per_count")
    if not per:
        return
    big = max(per, key=int)
    e = per[big]
    title = f"Scale, {big} panels on {sc['sites']} sites"
    st, mem, dr, idle = e["startup"], e["memory"], e["drag"], e["idle"]
    for key, label in (("all_created_ms", "every panel's web view created"), ("first_painted_ms", "first page painted"),
                       ("all_painted_ms", "every page painted")):
        row(f"{title}: {label}", f"process start → {label}, real-sized pages, sharing on; median (min–max) of "
            f"{len(st['app'][key]['runs'])} runs", _ms(st["app"][key]), _ms(st["bare"][key]), fx(st["ratio"].get(key)))
    row(f"{title}: memory", "PSS of the whole tree, pages settled 6 s", fmt(mem["app"]["pss_mib"]["median"], 0, " MiB"),
        fmt(mem["bare"]["pss_mib"]["median"], 0, " MiB"), fx(mem.get("ratio")))
    f = dr.get("frame_interval_ms")
    if f:
        row(f"{title}: drag frame interval p50 / p95 / p99", f"as the drag above ({dr['runs']} runs); window-layer "
            "commands per frame (moves / clips) in brackets",
            f"{fmt(f['p50'], 1)} / {fmt(f['p95'], 1)} / {fmt(f['p99'], 1)} ms ({fmt(dr['move_resize_per_frame'], 2)} / "
            f"{fmt(dr['clip_per_frame'], 2)})", "–", "–")
        p = dr.get("shell_pass", {})
        if p.get("mean_ms") is not None:
            row(f"{title}: the view owner's pass", "one pass reads every panel: mean / longest during the drag "
                "(passes per shell frame); at rest: a pass alone / a pass after the board's style was made dirty / that "
                "restyle alone",
                f"{fmt(p['mean_ms'], 2)} / {fmt(p['max_ms'], 0)} ms ({fmt(med(p['per_frame']), 2)}); "
                f"{fmt(p.get('rest_clean_mean_ms'), 2)} / {fmt(p.get('rest_mean_ms'), 2)} / "
                f"{fmt(p.get('restyle_mean_ms'), 2)} ms", "–", "–")
    if idle.get("app"):
        row(f"{title}: idle", f"CPU of the whole tree over {fmt(idle['app'].get('wall_s'), 0)} s without input, % of "
            "one core", fmt(idle["app"].get("cpu_percent_of_core"), 2, " %"),
            fmt(idle["bare"].get("cpu_percent_of_core"), 2, " %"), fx(idle.get("ratio")))
    g = sc.get("growth", {})
    sizes = sorted(per, key=int)
    for key, label, unit, digits in (("app_all_created_ms", "every view created", " ms", 0),
                                     ("app_all_painted_ms", "every page painted", " ms", 0),
                                     ("app_pss_mib", "PSS", " MiB", 0), ("drag_p95_ms", "drag p95", " ms", 1),
                                     ("drag_p99_ms", "drag p99", " ms", 1), ("app_idle_percent", "idle", " %", 2)):
        if key not in g:
            continue
        vals = g[key]["values"]
        b = g.get("bare_" + key[4:], {}).get("values") if key.startswith("app_") else None
        row(f"Scale growth, {' → '.join(sizes)} panels: {label}", "the same figure at each board size (× the "
            "smallest board's)", " → ".join(f"{fmt(vals[n], digits, unit)} (×{fmt(g[key]['times_smallest'][n], 2)})"
                                            for n in sizes),
            " → ".join(fmt(b[n], digits, unit) for n in sizes) if b else "–", "–")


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
