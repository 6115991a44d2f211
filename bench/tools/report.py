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
    if unit == "MB":
        return f"{x / 1024:.1f}"
    if unit in ("%",):
        return f"{x:.2f}"
    if unit == "×":
        return f"{x:.2f}"
    if unit in ("ms",):
        return f"{x:.0f}"
    return f"{x:.0f}"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("raw")
    ap.add_argument("out")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--rec-seconds", type=int, default=60)
    ap.add_argument("--short-seconds", type=int, default=10)
    ap.add_argument("--pipe60-seconds", type=int, default=20)
    ap.add_argument("--idle-seconds", type=float, default=5)
    ap.add_argument("--flood-mb", type=int, default=50)
    ap.add_argument("--took", type=int, default=0)
    ap.add_argument("--commit", default="?")
    ap.add_argument("--date", default="", help="when the measurements were taken (default: now)")
    ap.add_argument("--loadavg", default="", help="load average at their end (default: now)")
    a = ap.parse_args()
    v = load(a.raw)

    rows = []  # (group, label, key or None, unit, target text, predicate on the median, ratio value)

    def row(group, label, key, unit, target="", ok=None):
        vals = v.get(key, [])
        m = statistics.median(vals) if vals else None
        verdict = ""
        if ok is not None and m is not None:
            verdict = "yes" if ok(m) else "**no**"
        rows.append((group, label, fmt(m, unit), fmt(min(vals), unit) if vals else "–",
                     fmt(max(vals), unit) if vals else "–", len(vals), target, verdict))

    def ratio(group, label, num, den, limit, unit="×"):
        n, d = med(v, num), med(v, den)
        r = n / d if n is not None and d else None
        verdict = "" if r is None else ("yes" if r <= limit else "**no**")
        rows.append((group, label, fmt(r, unit), "", "", "", f"≤ {limit:g}", verdict))

    rs, ss, p60 = a.rec_seconds, a.short_seconds, a.pipe60_seconds
    row("1 Start-up", "Orvimet, Debian's FFmpeg on PATH (ms, start → window mapped)", "startup_ours_ms", "ms",
        "≤ SimpleScreenRecorder")
    row("1 Start-up", "Orvimet, no FFmpeg anywhere (ms)", "startup_ours_noffmpeg_ms", "ms")
    row("1 Start-up", "Orvimet through the timing shim (ms)", "startup_ours_timed_ms", "ms")
    row("1 Start-up", "… of it inside FFmpeg runs (ms, union of the runs)", "startup_ffmpeg_part_ms", "ms")
    row("1 Start-up", "… FFmpeg runs before the window maps (count)", "startup_ffmpeg_runs", "")
    row("1 Start-up", "… own share: total − FFmpeg runs (ms)", "startup_own_ms", "ms")
    row("1 Start-up", "Bare Qt window (ms, the floor)", "startup_bare_ms", "ms")
    row("1 Start-up", "One run of Debian's `ffmpeg -hide_banner -encoders` alone (ms, hyperfine)", "ffmpeg_run_ms", "ms")
    ratio("1 Start-up", "Own share ÷ bare Qt window (ratio of medians)", "startup_own_ms", "startup_bare_ms", 1.3)
    ratio("1 Start-up", "With FFmpeg ÷ SimpleScreenRecorder (ratio of medians)", "startup_ours_ms", "startup_ssr_ms", 1.0)
    row("2 Idle memory", f"Orvimet resident (MB, {a.idle_seconds:g} s after the window maps)", "idle_rss_ours_kb", "MB")
    row("2 Idle memory", "Orvimet proportional (PSS, MB)", "idle_pss_ours_kb", "MB")
    row("2 Idle memory", "Orvimet without FFmpeg, resident (MB)", "idle_rss_ours_noffmpeg_kb", "MB")
    row("2 Idle memory", "Bare Qt window resident (MB)", "idle_rss_bare_kb", "MB")
    row("2 Idle memory", "Bare Qt window PSS (MB)", "idle_pss_bare_kb", "MB")
    row("3 Recording", f"Own CPU over a {rs} s full-screen recording (% of one core)", "rec_cpu_pct", "%", "< 0.5",
        lambda m: m < 0.5)
    row("3 Recording", f"Resident memory growth over those {rs} s (MB)", "rec_rss_growth_kb", "MB", "< 2",
        lambda m: m < 2048)
    row("4 Stop latency", f"Stop click → saved status, {ss} s recording (ms)", "stop_latency_short_ms", "ms", "≤ 1500",
        lambda m: m <= 1500)
    row("4 Stop latency", f"Stop click → saved status, {rs} s recording (ms)", "stop_latency_long_ms", "ms", "≤ 1500",
        lambda m: m <= 1500)
    row("4 Stop latency", f"… of it until FFmpeg exited, {ss} s recording (ms)", "stop_ffmpeg_exit_short_ms", "ms")
    row("4 Stop latency", f"… of it until FFmpeg exited, {rs} s recording (ms)", "stop_ffmpeg_exit_long_ms", "ms")
    row("5 Output flood", f"Largest gap between two status updates ({a.flood_mb} MB of log, ms)",
        "flood_max_tick_gap_ms", "ms")
    row("5 Output flood", "Stall: largest gap − usual gap (ms)", "flood_stall_ms", "ms", "< 100", lambda m: m < 100)
    row("5 Output flood", "Longest _NET_WM_PING round trip (event loop, ms)", "flood_ping_max_ms", "ms", "< 100",
        lambda m: m < 100)
    row("5 Output flood", "Peak resident memory (VmHWM, MB)", "flood_hwm_kb", "MB", "< 150", lambda m: m < 150 * 1024)
    for fps, secs, target in ((30, rs, True), (30, ss, False), (60, p60, False)):
        key = f"frames_{fps}_{secs}s"
        row("6 Pipeline", f"{fps} fps, {secs} s: frames in the MP4", f"{key}_in_mp4", "")
        row("6 Pipeline", f"{fps} fps, {secs} s: frame rate × capture time", f"{key}_expected", "")
        row("6 Pipeline", f"{fps} fps, {secs} s: frames FFmpeg repeated (capture late)", f"{key}_dup", "")
        if target:
            row("6 Pipeline", f"{fps} fps, {secs} s: dropped (missing + repeated, %)", f"{key}_dropped_pct", "%",
                "< 1", lambda m: m < 1)
        else:
            row("6 Pipeline", f"{fps} fps, {secs} s: dropped (missing + repeated, %)", f"{key}_dropped_pct", "%")
    row("7 Peers", "SimpleScreenRecorder start-up (ms)", "startup_ssr_ms", "ms")
    row("7 Peers", "SimpleScreenRecorder idle resident (MB)", "idle_rss_ssr_kb", "MB")
    row("7 Peers", "SimpleScreenRecorder idle PSS (MB)", "idle_pss_ssr_kb", "MB")
    row("7 Peers", "vokoscreenNG start-up (ms)", "startup_voko_ms", "ms")
    row("7 Peers", "vokoscreenNG idle resident (MB)", "idle_rss_voko_kb", "MB")
    row("7 Peers", "vokoscreenNG idle PSS (MB)", "idle_pss_voko_kb", "MB")
    ratio("7 Peers", "Orvimet ÷ SimpleScreenRecorder start-up", "startup_ours_ms", "startup_ssr_ms", 1.0)
    ratio("7 Peers", "Orvimet ÷ vokoscreenNG start-up", "startup_ours_ms", "startup_voko_ms", 1.0)
    ratio("7 Peers", "Orvimet ÷ SimpleScreenRecorder idle resident", "idle_rss_ours_kb", "idle_rss_ssr_kb", 0.5)
    ratio("7 Peers", "Orvimet ÷ vokoscreenNG idle resident", "idle_rss_ours_kb", "idle_rss_voko_kb", 0.5)
    if v.get("unreadable_mp4"):
        rows.append(("6 Pipeline", "Recordings whose MP4 could not be read", str(len(v["unreadable_mp4"])), "", "", "",
                     "0", "**no**"))

    header = ["Figure", "", "Median", "Min", "Max", "Runs", "Target", "Met"]
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    last_group = None
    for group, label, m, lo, hi, n, target, verdict in rows:
        shown = group if group != last_group else ""
        last_group = group
        lines.append(f"| {shown} | {label} | {m} | {lo} | {hi} | {n} | {target} | {verdict} |")
    table = "\n".join(lines)

    cpu, cores, mem_gb = machine()
    now = a.date or datetime.datetime.now().strftime("%Y-%m-%d %H:%M")
    qt = sh("dpkg-query -W -f='${Version}' qt6-base-dev")
    ffmpeg = sh("ffmpeg -version | head -1").replace("ffmpeg version ", "").split(" Copyright")[0]
    ssr = sh("dpkg-query -W -f='${Version}' simplescreenrecorder")
    voko = sh("dpkg-query -W -f='${Version}' vokoscreen-ng")
    loadavg = a.loadavg or sh("cat /proc/loadavg")
    head = [
        "# Benchmark results",
        "",
        f"- Date: {now} (commit {a.commit}); the whole run took {a.took // 60} min {a.took % 60} s",
        f"- Machine: {cpu}, {cores} cores, {mem_gb:.1f} GiB memory, {platform.system()} {platform.release()}",
        f"- Load average at the end: {loadavg}",
        f"- Software: Qt {qt} (Debian), FFmpeg {ffmpeg}, SimpleScreenRecorder {ssr}, vokoscreenNG {voko}",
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
    return 0


if __name__ == "__main__":
    sys.exit(main())
