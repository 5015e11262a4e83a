"""Metronome click placement as heard, the app against Chromium, quiet and
with every core busy: bench/click-placement.py under a private sound server
(tests/sound-server), each run QUAVRIX_CLICK_SECONDS long (default 60); quiet
at 60, 120 and 200 BPM, loaded at 120."""
import json
import os
import subprocess
import sys
import tempfile

from harness import HERE, ROOT, log

ORDER = 50
RUNS = tuple(f"{engine}-{load}-{tempo}" for engine in ("app", "chromium")
             for load, tempo in (("quiet", 60), ("quiet", 120), ("quiet", 200), ("loaded", 120)))


def measure(ctx):
    seconds = float(os.environ.get("QUAVRIX_CLICK_SECONDS", 60))
    log(f"metronome click placement, {seconds:.0f} s a run")
    with tempfile.TemporaryDirectory(prefix="quavrix-bench-clicks-") as tmp:
        raw = os.path.join(tmp, "runs.json")
        proc = subprocess.run([os.path.join(ROOT, "tests", "sound-server"), sys.executable,
                               os.path.join(HERE, "click-placement.py"), "--app", ctx.app,
                               "--seconds", str(seconds), "--json", raw],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if proc.returncode != 0 or not os.path.exists(raw):
            log(f"bench/click-placement.py failed ({proc.returncode}):\n{proc.stderr[-1500:]}")
            note = f"bench/click-placement.py failed ({proc.returncode})"
            return {f"clicks_{r.replace('-', '_')}_{k}": {"value": None, "note": note}
                    for r in RUNS for k in ("median", "max")}
        with open(raw) as f:
            runs = json.load(f)
    figures = {}
    for name in RUNS:
        key = f"clicks_{name.replace('-', '_')}"
        if "figures" not in runs.get(name, {}):
            note = f"run failed: {runs.get(name, {}).get('failed', 'not run')[-100:]}"
            figures.update({f"{key}_{k}": {"value": None, "note": note} for k in ("median", "max", "lost")})
            continue
        f = runs[name]["figures"]
        cut = sum(1 for p in runs[name]["problems"] if "ms long" in p)
        note = (f"{seconds:.0f} s at {name.split('-')[2]} BPM, {f['audible']} clicks: {f['missing']} lost, {cut} cut, "
                f"{f['moved']} over 1.5 ms")
        figures[f"{key}_median"] = {"value": f["placement_ms"]["median"], "note": note}
        figures[f"{key}_max"] = {"value": f["placement_ms"]["max"], "note": ""}
        figures[f"{key}_lost"] = {"value": f["missing"] + cut, "note": "lost or cut"}
    return figures
