#!/usr/bin/env python3
"""Turns the bench's raw measurements (one "key<TAB>value" line per run and figure) into the one
table that bench/run prints and writes into bench/results.md: median, min and max of each figure,
its target and whether the median meets it. Whatever follows the line "<!-- history -->" in the
existing results file (the before/after notes) is kept."""

import argparse
import datetime
import os
import platform
import statistics
import subprocess
import sys
from collections import defaultdict

HISTORY_MARK = "<!-- history -->"


def load(path):
    values = defaultdict(list)
    with open(path, encoding="utf-8") as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("\t")
            try:
                values[key].append(float(value))
            except ValueError:
                pass
    return values


def med(values, key):
    v = values.get(key)
    return statistics.median(v) if v else None


def sh(cmd):
    try:
        return subprocess.run(cmd, shell=True, capture_output=True, text=True, timeout=20).stdout.strip()
    except Exception:  # the header is informative only
        return ""


def machine():
    cpu = ""
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    mem_kb = 0
    try:
        with open("/proc/meminfo", encoding="utf-8") as f:
            for line in f:
                if line.startswith("MemTotal:"):
                    mem_kb = int(line.split()[1])
    except OSError:
        pass
    return cpu, os.cpu_count(), mem_kb / 1024 / 1024


def fmt(x, unit):
    if x is None:
        return "–"
    if unit == "M1":
        return f"{x:.1f}"
    if unit == "MB":
        return f"{x / 1024:.1f}"
    if unit in ("%",):
        return f"{x:.2f}"
    if unit == "×":
        return f"{x:.2f}"
    if unit in ("ms",):
        return f"{x:.0f}"
    if unit == "load":
        return f"{x:.2f}"
    return f"{x:.0f}"


# Which part of the bench (BENCH_ONLY) takes the figures of each group.
PART_OF_GROUP = {"1 Start-up": "startup", "2 Idle memory": "startup", "7 Peers": "startup",
                 "5 Output flood": "flood", "8 Start-up under Wine": "wine"}


def load_failures(path):
    failures = defaultdict(list)
    if path and os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                key, _, reason = line.rstrip("\n").partition("\t")
                if key:
                    failures[key].append(reason)
    return failures


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("raw")
    ap.add_argument("out")
    ap.add_argument("--failures", default="", help="key<TAB>reason lines of figures not taken")
    ap.add_argument("--only", default="startup,instr,record,stop10,pipe60,flood,wine")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--rec-seconds", type=int, default=60)
    ap.add_argument("--short-seconds", type=int, default=10)
    ap.add_argument("--pipe60-seconds", type=int, default=20)
    ap.add_argument("--idle-seconds", type=float, default=5)
    ap.add_argument("--flood-mb", type=int, default=50)
    ap.add_argument("--took", type=int, default=0)
    ap.add_argument("--commit", default="?")
    ap.add_argument("--date", default="", help="when the measurements were taken (default: now)")
    ap.add_argument("--uptime-start", default="", help="uptime's line when the measurements began")
    ap.add_argument("--uptime-end", default="", help="uptime's line when they ended (default: now)")
    ap.add_argument("--static-ffmpeg", default="", help="the static FFmpeg, for its version")
    a = ap.parse_args()
    v = load(a.raw)
    failures = load_failures(a.failures)
    parts = set(p for p in a.only.split(",") if p)

    rows = []  # (group, label, median, min, max, runs, target, verdict)
    not_taken = []  # (label, reasons)

    used_keys = set()  # failure keys already reported beside their row

    def asked(part):
        return part in parts

    def missing(group, label, part, keys):
        if not asked(part):
            used_keys.update(keys)  # a reason for a figure nobody asked for is no failure
            rows.append((group, label, "not run", "", "", 0, "", ""))
            return
        reasons = [r for k in keys for r in failures.get(k, [])]
        used_keys.update(keys)
        if not reasons:
            reasons = ["no measurement (see the run's log)"]
        not_taken.append((f"{group}: {label}", reasons))
        rows.append((group, label, "not taken", "", "", 0, "", "**not taken**"))

    def row(group, label, key, unit, target="", ok=None, part=None):
        part = part or PART_OF_GROUP.get(group, "")
        vals = v.get(key, [])
        if not vals:
            missing(group, label, part, [key])
            return
        if failures.get(key):
            used_keys.add(key)
            not_taken.append((f"{group}: {label} (some runs)", failures[key]))
        m = statistics.median(vals)
        verdict = ""
        if ok is not None:
            verdict = "yes" if ok(m) else "**no**"
        rows.append((group, label, fmt(m, unit), fmt(min(vals), unit), fmt(max(vals), unit), len(vals),
                     target, verdict))

    def ratio(group, label, num, den, limit=None, unit="×", part=None):
        part = part or PART_OF_GROUP.get(group, "")
        n, d = med(v, num), med(v, den)
        if n is None or not d:
            missing(group, label, part, [num, den])
            return
        r = n / d
        target = "" if limit is None else f"≤ {limit:g}"
        verdict = "" if limit is None else ("yes" if r <= limit else "**no**")
        rows.append((group, label, fmt(r, unit), "", "", "", target, verdict))

    def difference(group, label, a_key, b_key, limit=None, part=None):
        part = part or PART_OF_GROUP.get(group, "")
        x, y = med(v, a_key), med(v, b_key)
        if x is None or y is None:
            missing(group, label, part, [a_key, b_key])
            return
        target = "" if limit is None else f"≤ {limit:g}"
        verdict = "" if limit is None else ("yes" if x - y <= limit else "**no**")
        rows.append((group, label, fmt(x - y, "ms"), "", "", "", target, verdict))

    rs, ss, p60 = a.rec_seconds, a.short_seconds, a.pipe60_seconds
    g = "1 Start-up"
    row(g, "Orvimet, Debian's FFmpeg on PATH (ms, start → window mapped)", "startup_ours_ms", "ms",
        "≤ SimpleScreenRecorder")
    row(g, "Orvimet, static FFmpeg with the Windows-like encoder list on PATH (ms)", "startup_ours_static_ms",
        "ms", "≤ SimpleScreenRecorder")
    row(g, "Orvimet, no FFmpeg anywhere (ms)", "startup_ours_noffmpeg_ms", "ms")
    row(g, "Orvimet through the timing shim, Debian's FFmpeg (ms)", "startup_ours_timed_ms", "ms")
    row(g, "… of it inside FFmpeg runs (ms, union of the runs)", "startup_ffmpeg_part_ms", "ms")
    row(g, "… FFmpeg runs before the window maps (count)", "startup_ffmpeg_runs", "")
    row(g, "… own share: total − FFmpeg runs (ms)", "startup_own_ms", "ms")
    row(g, "Orvimet through the timing shim, static FFmpeg (ms)", "startup_ours_static_timed_ms", "ms")
    row(g, "… of it inside FFmpeg runs (ms, union of the runs)", "startup_static_ffmpeg_part_ms", "ms")
    row(g, "… FFmpeg runs before the window maps (count)", "startup_static_ffmpeg_runs", "")
    row(g, "… own share: total − FFmpeg runs (ms)", "startup_static_own_ms", "ms")
    row(g, "Bare Qt window (ms, no text)", "startup_bare_ms", "ms")
    row(g, "Qt window with one label (ms, the fair floor)", "startup_text_ms", "ms")
    row(g, "One run of Debian's `ffmpeg -hide_banner -encoders` alone (ms, hyperfine)", "ffmpeg_run_ms", "ms")
    row(g, "One run of the static `ffmpeg -hide_banner -encoders` alone (ms, hyperfine)", "static_ffmpeg_run_ms",
        "ms")
    row(g, "… the same through the Windows-like wrapper (ms, hyperfine)", "wrapped_ffmpeg_run_ms", "ms")
    ratio(g, "Own share (Debian's FFmpeg) ÷ window with one label", "startup_own_ms", "startup_text_ms", 1.3)
    ratio(g, "Own share (static FFmpeg) ÷ window with one label", "startup_static_own_ms", "startup_text_ms", 1.3)
    ratio(g, "No FFmpeg ÷ window with one label", "startup_ours_noffmpeg_ms", "startup_text_ms")
    ratio(g, "Own share (Debian's FFmpeg) ÷ bare Qt window", "startup_own_ms", "startup_bare_ms")
    ratio(g, "Debian's FFmpeg ÷ SimpleScreenRecorder", "startup_ours_ms", "startup_ssr_ms", 1.0)
    ratio(g, "Static FFmpeg ÷ SimpleScreenRecorder", "startup_ours_static_ms", "startup_ssr_ms", 1.0)
    g = "1b Instructions"
    for kind, label in (("bare", "Bare Qt window"), ("text", "Qt window with one label (the fair floor)"),
                        ("ours_noffmpeg", "Orvimet, no FFmpeg"), ("ours_static", "Orvimet, static FFmpeg"),
                        ("ours", "Orvimet, Debian's FFmpeg")):
        row(g, f"{label} (millions, start → window mapped, callgrind)", f"instr_{kind}_m", "M1", part="instr")
    row(g, "One static FFmpeg run through the wrapper: `-encoders` (millions)", "instr_static_encoders_m", "M1",
        part="instr")
    row(g, "One static FFmpeg run through the wrapper: failing h264_nvenc test encode (millions)",
        "instr_static_test_m", "M1", part="instr")
    ratio(g, "Orvimet, no FFmpeg ÷ window with one label", "instr_ours_noffmpeg_m", "instr_text_m", part="instr")
    ratio(g, "Orvimet, static FFmpeg ÷ window with one label", "instr_ours_static_m", "instr_text_m", part="instr")
    g = "2 Idle memory"
    row(g, f"Orvimet resident (MB, {a.idle_seconds:g} s after the window maps)", "idle_rss_ours_kb", "MB")
    row(g, "Orvimet proportional (PSS, MB)", "idle_pss_ours_kb", "MB")
    row(g, "Orvimet with the static FFmpeg, resident (MB)", "idle_rss_ours_static_kb", "MB")
    row(g, "Orvimet without FFmpeg, resident (MB)", "idle_rss_ours_noffmpeg_kb", "MB")
    row(g, "Bare Qt window resident (MB)", "idle_rss_bare_kb", "MB")
    row(g, "Bare Qt window PSS (MB)", "idle_pss_bare_kb", "MB")
    row(g, "Qt window with one label, resident (MB)", "idle_rss_text_kb", "MB")
    g = "3 Recording"
    row(g, f"Own CPU over a {rs} s full-screen recording (% of one core)", "rec_cpu_pct", "%", "< 0.5",
        lambda m: m < 0.5, part="record")
    row(g, f"Resident memory growth over those {rs} s (MB)", "rec_rss_growth_kb", "MB", "< 2",
        lambda m: m < 2048, part="record")
    g = "4 Stop latency"
    row(g, f"Stop click → saved status, {ss} s recording (ms)", "stop_latency_short_ms", "ms", "≤ 1500",
        lambda m: m <= 1500, part="stop10")
    row(g, f"Stop click → saved status, {rs} s recording (ms)", "stop_latency_long_ms", "ms", "≤ 1500",
        lambda m: m <= 1500, part="record")
    row(g, f"… of it until FFmpeg exited, {ss} s recording (ms)", "stop_ffmpeg_exit_short_ms", "ms", part="stop10")
    row(g, f"… of it until FFmpeg exited, {rs} s recording (ms)", "stop_ffmpeg_exit_long_ms", "ms", part="record")
    g = "5 Output flood"
    row(g, f"Largest gap between two status updates ({a.flood_mb} MB of log, ms)", "flood_max_tick_gap_ms", "ms")
    row(g, "Stall: largest gap − usual gap (ms)", "flood_stall_ms", "ms", "< 100", lambda m: m < 100)
    row(g, "Longest _NET_WM_PING round trip (event loop, ms)", "flood_ping_max_ms", "ms", "< 100",
        lambda m: m < 100)
    row(g, "Peak resident memory (VmHWM, MB)", "flood_hwm_kb", "MB", "< 150", lambda m: m < 150 * 1024)
    g = "6 Pipeline"
    for fps, secs, target, part in ((30, rs, True, "record"), (30, ss, False, "stop10"), (60, p60, False, "pipe60")):
        key = f"frames_{fps}_{secs}s"
        row(g, f"{fps} fps, {secs} s: frames in the MP4", f"{key}_in_mp4", "", part=part)
        row(g, f"{fps} fps, {secs} s: frame rate × capture time", f"{key}_expected", "", part=part)
        row(g, f"{fps} fps, {secs} s: frames FFmpeg repeated (capture late)", f"{key}_dup", "", part=part)
        if target:
            row(g, f"{fps} fps, {secs} s: dropped (missing + repeated, %)", f"{key}_dropped_pct", "%",
                "< 1", lambda m: m < 1, part=part)
        else:
            row(g, f"{fps} fps, {secs} s: dropped (missing + repeated, %)", f"{key}_dropped_pct", "%", part=part)
    g = "7 Peers"
    row(g, "SimpleScreenRecorder start-up (ms)", "startup_ssr_ms", "ms")
    row(g, "SimpleScreenRecorder idle resident (MB)", "idle_rss_ssr_kb", "MB")
    row(g, "SimpleScreenRecorder idle PSS (MB)", "idle_pss_ssr_kb", "MB")
    row(g, "vokoscreenNG start-up (ms)", "startup_voko_ms", "ms")
    row(g, "vokoscreenNG idle resident (MB)", "idle_rss_voko_kb", "MB")
    row(g, "vokoscreenNG idle PSS (MB)", "idle_pss_voko_kb", "MB")
    ratio(g, "Orvimet (Debian's FFmpeg) ÷ SimpleScreenRecorder start-up", "startup_ours_ms", "startup_ssr_ms", 1.0)
    ratio(g, "Orvimet (static FFmpeg) ÷ SimpleScreenRecorder start-up", "startup_ours_static_ms", "startup_ssr_ms",
          1.0)
    ratio(g, "Orvimet (Debian's FFmpeg) ÷ vokoscreenNG start-up", "startup_ours_ms", "startup_voko_ms", 1.0)
    ratio(g, "Orvimet ÷ SimpleScreenRecorder idle resident", "idle_rss_ours_kb", "idle_rss_ssr_kb", 0.5)
    ratio(g, "Orvimet ÷ vokoscreenNG idle resident", "idle_rss_ours_kb", "idle_rss_voko_kb", 0.5)
    g = "8 Start-up under Wine"
    row(g, "Orvimet for Windows, the shipped FFmpeg 7 (ms, start → window shown)", "wine_startup_ffmpeg7_ms",
        "ms")
    row(g, "Orvimet for Windows, no FFmpeg found (ms)", "wine_startup_none_ms", "ms")
    difference(g, "… FFmpeg 7 − none: what the probes add (ms)", "wine_startup_ffmpeg7_ms", "wine_startup_none_ms",
               1000)
    row(g, "Orvimet for Windows, FFmpeg 7 behind the timing stand-in (ms)", "wine_startup_timed_ms", "ms")
    row(g, "… FFmpeg runs before the window shows (count)", "wine_start_probe_runs", "")
    row(g, "… first run's start → last run's end (ms)", "wine_start_probe_span_ms", "ms")
    for kind, name in (("encoders", "the encoder list"), ("devices", "the device listing"),
                       ("dda", "the Desktop Duplication probe"), ("nvenc", "the NVENC test encode"),
                       ("qsv", "the Quick Sync test encode"), ("amf", "the AMF test encode"),
                       ("other", "other runs")):
        if v.get(f"wine_start_probe_{kind}_ms") or v.get(f"wine_alone_probe_{kind}_ms"):
            row(g, f"… {name}, during the start (ms)", f"wine_start_probe_{kind}_ms", "ms")
            row(g, f"… {name}, on its own (ms)", f"wine_alone_probe_{kind}_ms", "ms")
    row(g, "Load average over 1 min at each start (uptime)", "wine_load", "load")
    if v.get("unreadable_mp4"):
        rows.append(("6 Pipeline", "Recordings whose MP4 could not be read", str(len(v["unreadable_mp4"])), "", "", "",
                     "0", "**no**"))
    # Reasons noted under a key whose row had its values anyway (or that no row shows).
    for key, reasons in failures.items():
        if key not in used_keys:
            not_taken.append((f"runs that failed ({key})", reasons))

    header = ["Figure", "", "Median", "Min", "Max", "Runs", "Target", "Met"]
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    last_group = None
    for group, label, m, lo, hi, n, target, verdict in rows:
        shown_group = group if group != last_group else ""
        last_group = group
        lines.append(f"| {shown_group} | {label} | {m} | {lo} | {hi} | {n} | {target} | {verdict} |")
    table = "\n".join(lines)
    if not_taken:
        missing_lines = ["", "### Not taken", ""]
        for label, reasons in not_taken:
            missing_lines.append(f"- {label}: " + "; ".join(dict.fromkeys(reasons)))
        table += "\n" + "\n".join(missing_lines)

    cpu, cores, mem_gb = machine()
    now = a.date or datetime.datetime.now().strftime("%Y-%m-%d %H:%M")
    qt = sh("dpkg-query -W -f='${Version}' qt6-base-dev")
    ffmpeg = sh("/usr/bin/ffmpeg -version | head -1").replace("ffmpeg version ", "").split(" Copyright")[0]
    static = ""
    if a.static_ffmpeg:
        static = sh(f"'{a.static_ffmpeg}' -version | head -1").replace("ffmpeg version ", "").split(" Copyright")[0]
    ssr = sh("dpkg-query -W -f='${Version}' simplescreenrecorder")
    voko = sh("dpkg-query -W -f='${Version}' vokoscreen-ng")
    uptime_end = a.uptime_end or sh("uptime")
    head = [
        "# Benchmark results",
        "",
        f"- Date: {now} (commit {a.commit}); the whole run took {a.took // 60} min {a.took % 60} s",
        f"- Machine: {cpu}, {cores} cores, {mem_gb:.1f} GiB memory, {platform.system()} {platform.release()}",
        f"- Load (`uptime`) at the start: {a.uptime_start.strip() or '?'}",
        f"- Load (`uptime`) at the end: {uptime_end.strip()}",
        f"- Software: Qt {qt} (Debian), FFmpeg {ffmpeg} (Debian), static FFmpeg {static or '?'} "
        "(npm @ffmpeg-installer/linux-x64 4.1.0), "
        f"SimpleScreenRecorder {ssr}, vokoscreenNG {voko}",
        f"- Screen: Xvfb 1920 × 1080 × 24; each figure is the median of {a.runs} runs (min and max beside it); "
        "a ratio is the ratio of the two medians",
        f"- Recordings: full screen, libx264, quality medium, no sound; {rs} s and {ss} s at 30 fps, {p60} s at 60 fps",
        "- How each figure is taken: bench/README.md. Re-run: `bench/run`",
        "",
        table,
        "",
    ]
    history = ""
    if os.path.exists(a.out):
        with open(a.out, encoding="utf-8") as f:
            old = f.read()
        if HISTORY_MARK in old:
            history = old[old.index(HISTORY_MARK):]
    if not history:
        history = HISTORY_MARK + "\n## Before and after\n\n(nothing changed yet)\n"
    text = "\n".join(head) + "\n" + history
    with open(a.out, "w", encoding="utf-8") as f:
        f.write(text)
    print(table)
    return 1 if not_taken else 0


if __name__ == "__main__":
    sys.exit(main())
