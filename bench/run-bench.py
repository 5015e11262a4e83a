#!/usr/bin/python3
"""The benchmark report: runs every bench/measure_*.py module (in their
ORDER) and prints one table of the budgets in bench/budgets.json beside the
figures measured now. Called by scripts/bench, which builds what this needs
and sets up the display, the network namespace and the JACK server around
it (see bench/harness.py).

  bench/run-bench.py --app APP --floor FLOOR --screen-change HELPER --stage DIR
                     [--runs N] [--events N] [--only NAME,...] [--json FILE]

A new measurement: a module bench/measure_<name>.py with ORDER and
measure(ctx) returning {id: {"value": v, "note": text}}, and a row per id in
bench/budgets.json. Only prints: no figure here ever fails a test.
"""
import argparse
import glob
import importlib
import json
import os
import sys
import time
import types

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report  # noqa: E402
from harness import HERE, ROOT, PageServer, log  # noqa: E402


def modules(only):
    found = []
    for path in glob.glob(os.path.join(HERE, "measure_*.py")):
        name = os.path.basename(path)[:-3]
        if only and name.removeprefix("measure_") not in only:
            continue
        found.append(importlib.import_module(name))
    return sorted(found, key=lambda m: getattr(m, "ORDER", 100))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--floor", required=True, help="bench/floor.c built")
    parser.add_argument("--screen-change", required=True, help="bench/screen_change.c built")
    parser.add_argument("--stage", required=True, help="the staged page (tools/stage-page.mjs)")
    parser.add_argument("--runs", type=int, default=int(os.environ.get("BENCH_RUNS", 7)))
    parser.add_argument("--events", type=int, default=40, help="presses and MIDI messages per pixel row")
    parser.add_argument("--chromium", default=os.environ.get("QUAVRIX_CHROMIUM", "/usr/bin/chromium"))
    parser.add_argument("--midi-pairs", type=int, default=250)
    parser.add_argument("--midi-interval", type=float, default=0.02)
    parser.add_argument("--jack-period", type=int, default=int(os.environ.get("QUAVRIX_JACK_PERIOD", 64)))
    parser.add_argument("--renderer", default=os.environ.get("QUAVRIX_RENDERER", ""),
                        help="gpu or software: forces the app's and the floor's renderer")
    parser.add_argument("--only", default="", help="comma-separated module names (startup,pixels,midi,tools,journal)")
    parser.add_argument("--json", help="also write every raw figure here")
    args = parser.parse_args()
    if "DISPLAY" not in os.environ or "JACK_DEFAULT_SERVER" not in os.environ:
        sys.exit("run-bench.py runs under scripts/bench (tests/xvfb and tests/jack-dummy set DISPLAY and "
                 "JACK_DEFAULT_SERVER)")
    if args.renderer:
        os.environ["QUAVRIX_RENDERER"] = args.renderer
    ctx = types.SimpleNamespace(
        app=os.path.abspath(args.app), floor=os.path.abspath(args.floor),
        screen_change=os.path.abspath(args.screen_change), chromium=args.chromium, runs=args.runs,
        events=args.events, midi_pairs=args.midi_pairs, midi_interval=args.midi_interval,
        jack_period=args.jack_period, server=PageServer(os.path.abspath(args.stage)))
    load_before = os.getloadavg()
    figures = {}
    try:
        for module in modules(set(filter(None, args.only.split(",")))):
            log(f"{module.__name__}")
            figures.update(module.measure(ctx))
    finally:
        ctx.server.close()
    load_after = os.getloadavg()
    renderer = os.environ.get("QUAVRIX_RENDERER") or "chosen for the machine"
    title = (f"Quavrix benchmark — {time.strftime('%Y-%m-%d %H:%M')}, {os.cpu_count()} CPUs, load average "
             f"{load_before[0]:.2f} before, {load_after[0]:.2f} after; app {os.path.relpath(ctx.app, ROOT)}; "
             f"renderer {renderer}")
    print(report.render(title, report.load_rows(), figures))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"load": [load_before, load_after], "figures": figures}, f, indent=1)


if __name__ == "__main__":
    main()
