#!/usr/bin/env python3
"""Finds the flashes and beeps of av-sync-beacon in recordings and works out the figures of
bench/av-sync. Plain Python 3; Debian's ffmpeg decodes and filters.

    analyse.py run DIR      reads DIR/beacon.txt, DIR/recording.mp4, DIR/reference-*.nut
                            and DIR/run.txt; writes DIR/result.json
    analyse.py report OUT DIR...
                            the tables of all runs (grouped by the "case" and "line" of run.txt)
                            as Markdown into OUT

Times in a recording are presentation times as FFmpeg reads them (-copyts): the picture's
first frame, the sound's first sample, every flash at the time stamp of the first frame that
shows it, every beep twice: by its sample's place counted from the sound's first sample ("by
samples", what a player that plays the samples one after the other hears) and by the time
stamp of the frame that holds it ("by time stamps", what a player that follows the time stamps
of the file does).
"""

import array
import json
import os
import re
import statistics
import subprocess
import sys

BLOCK_MS = 1.0
MATCH_TOLERANCE = 0.15  # s; beeps are 0.7 to 1.3 s apart


def ffmpeg(args, want_stdout=True):
    command = ["ffmpeg", "-hide_banner", "-nostdin", "-nostats", "-loglevel", "info"] + args
    result = subprocess.run(command, stdout=subprocess.PIPE if want_stdout else subprocess.DEVNULL,
                            stderr=subprocess.PIPE, check=False)
    if result.returncode != 0:
        raise RuntimeError("ffmpeg failed: %s\n%s" % (" ".join(command),
                                                       result.stderr.decode(errors="replace")[-2000:]))
    return result.stdout, result.stderr.decode(errors="replace")


def probe_streams(path):
    result = subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-of", "json", path],
                            stdout=subprocess.PIPE, check=True)
    return json.loads(result.stdout)["streams"]


def video_frames(path, crop):
    """(pts_time, mean luma) of every frame, the luma of the given crop (w:h:x:y or None)."""
    chain = ("crop=%s," % crop if crop else "") + "signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=-"
    out, _ = ffmpeg(["-copyts", "-i", path, "-map", "0:v:0", "-vf", chain, "-f", "null", "-"])
    frames, pts = [], None
    for line in out.decode(errors="replace").splitlines():
        m = re.match(r"frame:\s*\d+\s+pts:\s*-?\d+\s+pts_time:(\S+)", line)
        if m:
            pts = float(m.group(1))
            continue
        m = re.match(r"lavfi\.signalstats\.YAVG=(\S+)", line)
        if m and pts is not None:
            frames.append((pts, float(m.group(1))))
            pts = None
    return frames


def audio_band(path, stream, hz):
    """The sound of one audio stream, mono, band-passed around hz: (rate, samples, frames), frames
    being (pts_time, nb_samples) of every decoded frame in order."""
    chain = "aformat=channel_layouts=mono,bandpass=f=%d:width_type=q:w=8,ashowinfo" % hz
    out, err = ffmpeg(["-copyts", "-i", path, "-map", "0:a:%d" % stream, "-af", chain,
                       "-f", "f32le", "-"])
    samples = array.array("f")
    samples.frombytes(out[: len(out) // 4 * 4])
    frames, rate = [], None
    for line in err.splitlines():
        m = re.search(r"pts_time:(\S+).*?rate:(\d+)\s+nb_samples:(\d+)", line)
        if m and "ashowinfo" in line:
            frames.append((float(m.group(1)), int(m.group(3))))
            rate = int(m.group(2))
    return rate, samples, frames


def runs(levels, threshold, min_len, max_gap):
    """(first, last) index pairs of the stretches above threshold, short gaps bridged."""
    found, start, last = [], None, None
    for i, v in enumerate(levels):
        if v > threshold:
            if start is None:
                start = i
            elif i - last - 1 > max_gap:
                if last - start + 1 >= min_len:
                    found.append((start, last))
                start = i
            last = i
    if start is not None and last - start + 1 >= min_len:
        found.append((start, last))
    return found


def beep_onsets(rate, samples, frames, stamp_at_end=False):
    """Every beep: (by samples, by time stamps) in s, and its length in ms by samples. With
    stamp_at_end, a frame's time stamp is the moment its last sample arrived."""
    if not frames or not samples:
        return []
    block = max(1, int(rate * BLOCK_MS / 1000))
    levels = [max(abs(x) for x in samples[i:i + block]) for i in range(0, len(samples), block)]
    loud = sorted(levels)[-max(1, len(levels) // 50):]
    peak = statistics.median(loud)
    if peak < 0.02:
        return []
    threshold = 0.3 * peak
    # Where each decoded frame begins, in samples and in time.
    starts, total = [], 0
    for pts, n in frames:
        starts.append((total, pts - (n / rate if stamp_at_end else 0)))
        total += n
    first_pts = frames[0][0]
    found = []
    for a, b in runs(levels, threshold, min_len=int(30 / BLOCK_MS), max_gap=int(20 / BLOCK_MS)):
        n = a * block
        while n < len(samples) and abs(samples[n]) <= threshold:
            n += 1
        lo, hi = 0, len(starts) - 1
        while lo < hi:
            mid = (lo + hi + 1) // 2
            if starts[mid][0] <= n:
                lo = mid
            else:
                hi = mid - 1
        by_stamps = starts[lo][1] + (n - starts[lo][0]) / rate
        found.append((first_pts + n / rate, by_stamps, (b - a + 1) * BLOCK_MS))
    return found


def flash_onsets(frames):
    if len(frames) < 2:
        return []
    values = sorted(v for _, v in frames)
    lo, hi = values[len(values) // 10], values[-1]
    if hi - lo < 50:
        return []
    threshold = (lo + hi) / 2
    found = []
    for a, _ in runs([v for _, v in frames], threshold, min_len=1, max_gap=0):
        found.append(frames[a][0])
    return found


def match(times, reference):
    """Pairs each time with an index of reference (the beacon's flash times, in s) under the one
    shift that pairs the most; returns {index: time} and the shift."""
    best = (0, 0.0, 0.0)
    for t in times:
        for r in reference:
            shift = t - r
            pairs = [min(abs(u - shift - q) for q in reference) for u in times]
            hits = [p for p in pairs if p < MATCH_TOLERANCE]
            score = (len(hits), -sum(hits))
            if score > best[:2]:
                best = (len(hits), -sum(hits), shift)
    shift = best[2]
    out = {}
    for t in times:
        k = min(range(len(reference)), key=lambda i: abs(t - shift - reference[i]))
        if abs(t - shift - reference[k]) < MATCH_TOLERANCE and k not in out:
            out[k] = t
    return out, shift


def read_beacon(path):
    flashes, inputs, info = {}, {}, {}
    for line in open(path, encoding="utf-8", errors="replace"):
        parts = line.split()
        if not parts:
            continue
        if parts[0] == "flash":
            flashes[int(parts[1])] = float(parts[2]) / 1000
        elif parts[0] == "ff" and len(parts) > 2:
            text = " ".join(parts[2:])
            m = re.match(r"Input #(\d+),", text)
            if m:
                inputs[int(m.group(1))] = float(parts[1]) / 1000
            elif text.startswith("Press [q]"):
                info["transcoding"] = float(parts[1]) / 1000
        elif parts[0] in ("ffmpeg-started", "ffmpeg-q", "sound-started"):
            info[parts[0]] = float(parts[1]) / 1000
        elif parts[0] == "ffmpeg-exit":
            info["exit_code"] = int(parts[2])
        if parts[0] == "ff":
            m = re.search(r"frame=\s*(\d+).*dup=(\d+)\s+drop=(\d+)", line)
            if m:
                info["frames"], info["dup"], info["drop"] = (int(g) for g in m.groups())
    return flashes, inputs, info


def read_run(path):
    meta = {}
    for line in open(path, encoding="utf-8"):
        if "=" in line:
            key, value = line.rstrip("\n").split("=", 1)
            meta[key] = value
    return meta


def analyse_file(path, crop, tones, fps, stamp_at_end=False):
    """tones: list of (name, file, audio stream index, hz); path: the file of the picture."""
    frames = video_frames(path, crop)
    flashes = flash_onsets(frames)
    out = {"video_start": frames[0][0] if frames else None,
           "video_frames": len(frames),
           "video_end": frames[-1][0] + 1.0 / fps if frames else None,
           "flashes": flashes, "tones": {}}
    for name, audio_path, stream, hz in tones:
        rate, samples, aframes = audio_band(audio_path, stream, hz)
        beeps = beep_onsets(rate, samples, aframes, stamp_at_end)
        last_pts, last_n = aframes[-1] if aframes else (None, 0)
        out["tones"][name] = {
            "hz": hz, "rate": rate,
            "start": aframes[0][0] if aframes else None,
            "samples_seconds": len(samples) / rate if rate else 0,
            "stamps_end": last_pts + last_n / rate if aframes else None,
            "beeps": beeps,
        }
    return out


def run(directory):
    meta = read_run(os.path.join(directory, "run.txt"))
    fps = int(meta["fps"])
    names = meta["tones"].split(",")  # e.g. a:1000,b:2500
    tones = [(t.split(":")[0], int(t.split(":")[1])) for t in names]
    flashes, inputs, info = read_beacon(os.path.join(directory, "beacon.txt"))
    reference = [flashes[k] for k in sorted(flashes)]
    keys = sorted(flashes)
    two = len(tones) > 1
    recording = os.path.join(directory, "recording.mp4")
    rec = analyse_file(recording, meta["crop"], [(name, recording, 0, hz) for name, hz in tones],
                       fps)
    # The reference: the picture and each sink's sound recorded by processes of their own, the
    # sound in 10 ms packets stamped as they arrived.
    cal = analyse_file(os.path.join(directory, "reference-video.nut"), None,
                       [(name, os.path.join(directory, "reference-%s.nut" % name), 0, hz)
                        for name, hz in tones], 60, stamp_at_end=True)
    result = {"meta": meta, "inputs": inputs, "info": info, "recording": rec, "reference": cal,
              "per_tone": {}}
    # Flashes: the first frame showing one lies on average half a frame after it came on.
    rec_flash, _ = match([t - 0.5 / fps for t in rec["flashes"]], reference)
    cal_flash, _ = match([t - 0.5 / 60 for t in cal["flashes"]], reference)
    rec_flash = {keys[i]: t for i, t in rec_flash.items()}
    cal_flash = {keys[i]: t for i, t in cal_flash.items()}
    result["flashes_in_recording"] = len(rec_flash)
    result["flashes_shown"] = len(flashes)
    for name, _ in tones:
        per = {}
        for kind, index in (("samples", 0), ("stamps", 1)):
            rec_beeps, _ = match([b[index] for b in rec["tones"][name]["beeps"]], reference)
            rec_beeps = {keys[i]: t for i, t in rec_beeps.items()}
            cal_beeps, _ = match([b[1] for b in cal["tones"][name]["beeps"]], reference)
            cal_beeps = {keys[i]: t for i, t in cal_beeps.items()}
            offsets = []
            for k in sorted(rec_flash):
                if k in rec_beeps and k in cal_beeps and k in cal_flash:
                    offsets.append((k, (rec_beeps[k] - rec_flash[k]) - (cal_beeps[k] - cal_flash[k])))
            per[kind] = {"beeps_matched": len(rec_beeps), "offsets": offsets,
                         "reference": [cal_beeps[k] - cal_flash[k] for k in sorted(cal_beeps) if k in cal_flash]}
        # Beeps heard while the picture ran (a flash in the recording) but missing from the sound.
        rec_all, _ = match([b[0] for b in rec["tones"][name]["beeps"]], reference)
        per["beeps_found"] = len(rec["tones"][name]["beeps"])
        per["flashes_without_beep"] = sorted(k for k in rec_flash if k not in {keys[i] for i in rec_all})
        result["per_tone"][name] = per
    with open(os.path.join(directory, "result.json"), "w") as out:
        json.dump(result, out, indent=1)
    return result


# ---- the tables ----

def med(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def fmt(v, digits=2):
    return "–" if v is None else ("%.*f" % (digits, v))


def spread(values, digits=2):
    values = [v for v in values if v is not None]
    if not values:
        return "–"
    return "%s (%s … %s)" % (fmt(statistics.median(values), digits), fmt(min(values), digits),
                             fmt(max(values), digits))


def run_figures(r):
    """The figures of one run, or None when its recording could not be read."""
    rec = r["recording"]
    names = sorted(rec["tones"])
    first = rec["tones"][names[0]]
    if rec["video_end"] is None or first["start"] is None:
        return None
    info = r["info"]
    f = {
        "picture": rec["video_end"] - rec["video_start"],
        "sound": first["samples_seconds"],
        "start": first["start"] - rec["video_start"],
        "end_gap": rec["video_end"] - (first["start"] + first["samples_seconds"]),
        "jitter": (first["stamps_end"] - first["start"]) - first["samples_seconds"],
        "repeated": 100.0 * info.get("dup", 0) / info["frames"] if info.get("frames") else None,
        "missing": sum(len(p["flashes_without_beep"]) for p in r["per_tone"].values()),
        "load": float(r["meta"].get("load", "nan")),
    }
    inputs = r["inputs"]
    f["opening"] = max(inputs.values()) - min(inputs.values()) if len(inputs) >= 2 else None
    for i, name in enumerate(names):
        offsets = [v * 1000 for _, v in r["per_tone"][name]["samples"]["offsets"]]
        f["offset%d" % (i + 1)] = statistics.median(offsets) if offsets else None
        f["beeps%d" % (i + 1)] = len(offsets)
    if f.get("offset1") is not None and f.get("offset2") is not None:
        f["between"] = f["offset2"] - f["offset1"]
    return f


COLUMNS = [
    ("picture", "Picture (s)", 2),
    ("sound", "Sound (s)", 2),
    ("start", "Sound starts after the picture (s)", 2),
    ("end_gap", "Sound ends before the picture (s)", 2),
    ("jitter", "Time stamps − samples (s)", 2),
    ("offset1", "Offset, device 1 (ms)", 0),
    ("offset2", "Offset, device 2 (ms)", 0),
    ("between", "Device 2 − device 1 (ms)", 0),
    ("missing", "Beeps missing", 0),
    ("repeated", "Frames repeated (%)", 0),
    ("opening", "Inputs opened, first → last (s)", 2),
    ("load", "Load", 1),
]


def report(out_path, directories):
    groups = {}
    for d in directories:
        path = os.path.join(d, "result.json")
        if not os.path.exists(path):
            continue
        r = json.load(open(path))
        f = run_figures(r)
        key = (r["meta"].get("line", "?"), r["meta"].get("case", "?"))
        groups.setdefault(key, {"runs": 0, "figures": []})
        groups[key]["runs"] += 1
        if f:
            groups[key]["figures"].append(f)
    head = ["Command line", "Devices", "Runs"] + [c[1] for c in COLUMNS]
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for (line, case), g in sorted(groups.items(), key=lambda kv: (kv[0][1], kv[0][0])):
        cells = [line, case, "%d" % len(g["figures"]) + ("" if len(g["figures"]) == g["runs"]
                                                        else " of %d" % g["runs"])]
        for key, _, digits in COLUMNS:
            cells.append(spread([f.get(key) for f in g["figures"]], digits))
        lines.append("| " + " | ".join(cells) + " |")
    with open(out_path, "w") as out:
        out.write("\n".join(lines) + "\n")
    print("\n".join(lines))


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "run":
        r = run(sys.argv[2])
        summary = {name: {"samples": [round(v * 1000) for _, v in p["samples"]["offsets"]],
                          "stamps": [round(v * 1000) for _, v in p["stamps"]["offsets"]],
                          "missing": p["flashes_without_beep"]}
                   for name, p in r["per_tone"].items()}
        print(json.dumps({"inputs": r["inputs"], "info": r["info"], "offsets_ms": summary}))
    elif len(sys.argv) >= 4 and sys.argv[1] == "report":
        report(sys.argv[2], sys.argv[3:])
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)


if __name__ == "__main__":
    main()
