"""In the page: the grand-staff redraw (WebKitGTK in the application,
Chromium headless as the reference), JACK peer → live staff redrawn in the
DOM, and list_midi_ports through the bridge with and without a JACK server."""
import os
import re
import subprocess
import time

from harness import HERE, JackPeer, log, median, no_jack, quantile, run_app

ORDER = 30


def _redraw(ctx):
    log("redraw and list_midi_ports (no JACK server) in the application")
    _, report, _ = run_app(ctx.app, "webkit-redraw.js", sample=False, extra_env=no_jack())
    if "error" in report:
        raise RuntimeError("webkit-redraw.js: " + report["error"])
    log("redraw in Chromium (bench/staff-redraw.mjs)")
    out = subprocess.run(["node", os.path.join(HERE, "staff-redraw.mjs"), "2000"], capture_output=True, text=True)
    m = re.search(r"median ([0-9.]+) ms", out.stdout)
    times = report["redraw"]["times"]
    lp = report["listPorts"]
    return {
        "redraw_app": {"value": median(times), "note": f"median of {len(times)} batches of "
                       f"{report['redraw']['batch']}; timer tick {report['timerTickMs']:.3g} ms"},
        "redraw_chromium": {"value": float(m.group(1)) if m else None,
                            "note": "bench/staff-redraw.mjs, 100 batches of 20 (headless)"},
        "list_ports_none": {"value": median(lp["times"]), "note": f"median of {len(lp['times'])} batches of "
                            f"{lp['batch']}; first calls " + ", ".join(f"{t:.1f}" for t in lp["first"]) + " ms"},
    }


def latencies(sent, report):
    """Pairs the i-th sent message with the first redraw after the host had
    delivered more than i messages to the page (its listener counts them):
    the drawing that shows it, alone or with the messages that arrived in
    the same delivery. (latencies, messages no redraw showed, messages drawn
    together with a later one)."""
    # Date.now() floors to whole milliseconds: its midpoint (+ 0.5) is the
    # unbiased estimate.
    entries = [(d + 0.5, count) for _, d, _, count, _ in report.get("log", [])]
    lat, lost, shared, j = [], 0, 0, 0
    for i, (t, _, _) in enumerate(sent):
        while j < len(entries) and entries[j][1] <= i:
            j += 1
        if j == len(entries):
            lost += len(sent) - i
            break
        lat.append(entries[j][0] - t)
        if i + 1 < len(sent) and entries[j][1] > i + 1:
            shared += 1
    return lat, lost, shared


def _jack(ctx):
    log(f"JACK peer → live staff in the DOM (period {ctx.jack_period} frames at 48 kHz)")
    peer = JackPeer()
    sent = []
    try:
        def drive(proc):
            peer.wait_connected(proc)
            time.sleep(0.5)
            peer.command(f"go {ctx.midi_pairs} {ctx.midi_interval}")
            for line in peer.proc.stdout:
                words = line.split()
                if words == ["end"]:
                    break
                sent.append((float(words[1]), words[2], int(words[3])))

        _, report, _ = run_app(ctx.app, "midi-latency.js", extra_env={"JACK_DEFAULT_SERVER": os.environ.get(
            "JACK_DEFAULT_SERVER", "")}, timeout=90 + ctx.midi_pairs * 2 * ctx.midi_interval, sample=False,
                               during=drive)
    finally:
        peer.close()
    lat, lost, shared = latencies(sent, report)
    # Delivery to the page → the staff redrawn, per redraw of a note.
    drawing = [d - at for _, d, held, _, at in report.get("log", []) if held and at]
    lp = report.get("listPorts") or {}
    return {
        "jack_dom_median": {"value": median(lat), "runs": lat, "note": f"{len(lat)} messages, {lost} never drawn, "
                            f"{shared} drawn together with the next; page clock Date.now() (1 ms tick); of it, delivery to the page → "
                            f"drawn {median(drawing) or 0:.0f} ms (median)"},
        "jack_dom_p99": {"value": quantile(lat, 0.99), "note": f"max {max(lat):.2f} ms" if lat else ""},
        "list_ports_jack": {"value": median(lp.get("times", [])), "note": f"median of {len(lp.get('times', []))} "
                            f"batches of {lp.get('batch')}; {len(lp.get('ports') or [])} port(s)"},
    }


def measure(ctx):
    return {**_redraw(ctx), **_jack(ctx)}
