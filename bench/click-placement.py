#!/usr/bin/python3
"""Metronome click placement as heard: the application and Chromium each play
the metronome for --seconds while a private sound server's null sink is
recorded (tests/sound-server, tests/audio/audio-test): on the machine as it is
at 60, 120 and 200 BPM, and at 120 BPM with a busy loop on every core. For every beat the
page placed on its audio clock, the heard click's distance from that place
(the tempo grid; the recording's offset is the one that fits most clicks);
lost and cut clicks are counted.

    tests/sound-server bench/click-placement.py --app build/bench/Quavrix/quavrix \
        [--seconds 60] [--rows FILE] [--json FILE]

Prints a table; --json writes every raw figure (bench/measure_clicks.py
reads it for scripts/bench), --rows the table's rows as JSON. Prints only;
never fails on a figure.
"""
import argparse
import importlib.machinery
import importlib.util
import json
import os
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
_loader = importlib.machinery.SourceFileLoader('audio_test', os.path.join(ROOT, 'tests', 'audio', 'audio-test'))
_spec = importlib.util.spec_from_loader('audio_test', _loader)
audio_test = importlib.util.module_from_spec(_spec)
_loader.exec_module(audio_test)

BUDGET_MS = 0.5


# Quiet: the slowest, the default and the fastest tempo a player uses;
# loaded: the default.
RUNS = [(False, 60), (False, 120), (False, 200), (True, 120)]


def measure(app, seconds, out):
    runs = {}
    for engine in ('app', 'chromium'):
        for loaded, tempo in RUNS:
            name = f"{engine}-{'loaded' if loaded else 'quiet'}-{tempo}"
            print(f'click-placement: {name}, {seconds:.0f} s', file=sys.stderr, flush=True)
            try:
                problems, figures, _ = audio_test.run_case(
                    f'{engine}-load', os.path.join(out, name), app, seconds, loaded=loaded, tempo=tempo)
            except (RuntimeError, OSError, ValueError, KeyError) as e:
                print(f'click-placement: {name} failed: {e}', file=sys.stderr, flush=True)
                runs[name] = {'failed': str(e)[-300:]}
                continue
            runs[name] = {'figures': figures, 'problems': problems}
    return runs


def rows_of(runs, seconds):
    rows = []
    for name, run in runs.items():
        engine, load, tempo = name.split('-')
        who = 'app' if engine == 'app' else 'Chromium'
        what = f'click placement, {who} ({load}, {tempo} BPM)'
        if 'failed' in run:
            rows.append([what, 'n/a', '', '—', run['failed'][-120:]])
            continue
        f = run['figures']
        cut = sum(1 for p in run['problems'] if 'ms long' in p)
        placement = f['placement_ms']
        figure = f"{placement['median']:.3f} / {placement['max']:.3f} ms"
        lost = f"{f['missing']} lost, {cut} cut, {f['moved']} over 1.5 ms of {f['audible']}"
        if engine == 'app':
            budget = f'≤ {BUDGET_MS} ms, none lost' if load == 'quiet' else 'none lost or cut'
            ok = f['missing'] == 0 and cut == 0 and (load == 'loaded' or placement['max'] <= BUDGET_MS)
            result = 'pass' if ok else 'MISS'
        else:
            budget, result = 'reference', '—'
        how = f"median / max from the grid, {seconds:.0f} s; {lost}"
        if load == 'loaded':
            how += f'; a busy loop on each of {os.cpu_count()} cores'
        rows.append([what, figure, budget, result, how])
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--app', required=True)
    parser.add_argument('--seconds', type=float, default=60)
    parser.add_argument('--rows')
    parser.add_argument('--json')
    args = parser.parse_args()
    if 'PULSE_SERVER' not in os.environ:
        sys.exit('click-placement: run it under tests/sound-server')
    with tempfile.TemporaryDirectory(prefix='quavrix-clicks-') as out:
        runs = measure(os.path.abspath(args.app), args.seconds, out)
    rows = rows_of(runs, args.seconds)
    if args.rows:
        with open(args.rows, 'w') as f:
            json.dump(rows, f)
    if args.json:
        with open(args.json, 'w') as f:
            json.dump(runs, f, indent=1)
    head = ('what', 'figure', 'budget', 'result', 'how')
    widths = [max(len(r[i]) for r in rows + [head]) for i in range(5)]
    for r in [head] + rows:
        print('  '.join(r[i].ljust(widths[i]) for i in range(5)).rstrip())


if __name__ == '__main__':
    main()
