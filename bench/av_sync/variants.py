#!/usr/bin/env python3
"""Other ways of writing the sound's part of a recording command line, tried against the
recorder's own in bench/av-sync (BENCH_LINES="before current:aligned-own-graph ..."). Reads the
argument list on standard input, one argument a line, and writes the changed list.

    variants.py NAME < args > changed-args

  no-wallclock        the devices' own time stamps instead of the wall clock
  mix-own-graph       the mix of two or more devices in a filter graph of its own (nothing
                      else changed; what the recorder's command line now does)
  aligned-own-graph   every device placed against the picture (-isync 0), each device's sound
                      padded back to the picture's start and taken sample after sample from
                      there (aresample=first_pts=0, no later correction), in a graph of its own
                      (one device too, then mapped as [a])
  aligned-one-graph   the same, the sound in the picture's graph
"""

import sys

CHAIN = "aresample=first_pts=0:min_hard_comp=100000"


def devices(args):
    return sum(1 for a in args if a == "dshow")


def without(args, option):
    """The argument list without `option` and its value."""
    out, i = [], 0
    while i < len(args):
        if args[i] == option:
            i += 2
            continue
        out.append(args[i])
        i += 1
    return out


def video_chain(args):
    for i, a in enumerate(args):
        if a == "-filter_complex":
            return args[i + 1].split(";")[0]
    raise SystemExit("no -filter_complex")


def replace_graphs(args, graphs, audio_map):
    """The argument list with its -filter_complex arguments replaced by `graphs` and the sound's
    -map by audio_map."""
    out, i, placed = [], 0, False
    while i < len(args):
        if args[i] == "-filter_complex":
            if not placed:
                for g in graphs:
                    out += ["-filter_complex", g]
                placed = True
            i += 2
            continue
        if args[i] == "-map" and args[i + 1] != "[v]":
            out += ["-map", audio_map]
            i += 2
            continue
        out.append(args[i])
        i += 1
    return out


def mix_own_graph(args):
    n = devices(args)
    if n < 2:
        return args
    graph = None
    for i, a in enumerate(args):
        if a == "-filter_complex":
            graph = args[i + 1]
    video, _, audio = graph.partition(";")
    return replace_graphs(args, [video, audio], "[a]")


def aligned(args, own_graph):
    args = without(args, "-isync")
    out = []
    for i, a in enumerate(args):
        out.append(a)
        if i > 0 and args[i - 1] == "-use_wallclock_as_timestamps":
            out += ["-isync", "0"]
    n = devices(args)
    chains = []
    for d in range(1, n + 1):
        chains.append("[%d:a]%s[%s]" % (d, CHAIN, "a" if n == 1 else "a%d" % d))
    if n > 1:
        chains.append("".join("[a%d]" % d for d in range(1, n + 1)) +
                      "amix=inputs=%d:duration=longest:dropout_transition=0:normalize=0[a]" % n)
    audio = ";".join(chains)
    video = video_chain(out)
    graphs = [video, audio] if own_graph else [video + ";" + audio]
    return replace_graphs(out, graphs, "[a]")


VARIANTS = {
    "no-wallclock": lambda a: without(a, "-use_wallclock_as_timestamps"),
    "mix-own-graph": mix_own_graph,
    "aligned-own-graph": lambda a: aligned(a, True),
    "aligned-one-graph": lambda a: aligned(a, False),
}


def main():
    if len(sys.argv) != 2 or sys.argv[1] not in VARIANTS:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    args = sys.stdin.read().split("\n")
    if args and args[-1] == "":
        args.pop()
    if devices(args) == 0:
        sys.stdout.write("\n".join(args) + "\n")
        return
    sys.stdout.write("\n".join(VARIANTS[sys.argv[1]](args)) + "\n")


if __name__ == "__main__":
    main()
