"""Input → pixels, measured on the X screen as a player waits: an XTest
Space press → the first changed pixels of the window (the new chord drawn),
the application and Chromium --app in alternating rounds; a MIDI note-on and
note-off from a JACK peer → the first changed pixels (the live staff
redrawn), in the application. bench/screen_change watches with XDamage and
compares with XGetImage; the peer and the watcher stamp times on the same
wall clock."""
import json
import os
import subprocess
import time

from harness import HERE, JackPeer, Running, ScreenWatch, State, WEBKIT_NAMES, CHROMIUM_NAMES, log, median, \
    no_jack, quantile, start_chromium, window_of

ORDER = 20
SETTLE_S = 0.25  # between events, so that a late frame of one is never taken for the next
READY_S = 3.0    # after the window shows, for the first chord and the fonts


def _keys(watch, count):
    """count + 1 presses (the first also warms what it touches, and is not
    counted): latencies, presses without a change, every (sent, changed)."""
    pairs = [watch.key("space")]
    for _ in range(count):
        time.sleep(SETTLE_S)
        pairs.append(watch.key("space"))
    lat = [changed - sent for sent, changed in pairs[1:] if changed is not None]
    return lat, sum(1 for _, changed in pairs[1:] if changed is None), pairs


def _app(ctx, extra_env, presses=0):
    """The application; with presses, bench/pixels-app.js notes that many
    Space keydowns in the page and reports them to <state>/report.json."""
    state = State()
    env = dict(extra_env)
    if presses:
        script = os.path.join(state.dir, "pixels-app.js")
        with open(os.path.join(HERE, "pixels-app.js")) as src, open(script, "w") as out:
            out.write(f"window.__benchPresses = {presses};\n" + src.read())
        env.update(QUAVRIX_TEST_SCRIPT=script, QUAVRIX_TEST_REPORT=os.path.join(state.dir, "report.json"))
    run = Running([ctx.app], state.env(env), WEBKIT_NAMES, sample=False)
    return state, run


def _split(sent_changed, state):
    """Each press's (key → keydown, keydown → DOM, DOM → rendering update,
    rendering update → pixels) from the page's report, paired in order."""
    try:
        with open(os.path.join(state.dir, "report.json")) as f:
            presses = json.load(f)["presses"]
    except (OSError, ValueError, KeyError):
        return []
    return [(p["keydown"] - sent, p["dom"] - p["keydown"], (p["frame"] or p["dom"]) - p["dom"],
             changed - (p["frame"] or p["dom"]))
            for (sent, changed), p in zip(sent_changed, presses) if changed is not None]


def space(ctx, count, rounds=3):
    per_round = max(1, -(-count // rounds))
    results = {"app": ([], 0), "chromium": ([], 0)}
    split, failed = [], {"app": 0, "chromium": 0}
    for r in range(rounds):
        log(f"Space → pixels, round {r + 1}/{rounds}")
        for who in ("app", "chromium"):
            try:
                lat, lost, more = _round(ctx, who, per_round)
            except RuntimeError as e:
                # A start that fails on a loaded machine costs its round only.
                log(f"{who}: {e}")
                failed[who] += 1
                continue
            split += more
            results[who] = (results[who][0] + lat, results[who][1] + lost)
    return _figures(results, split, rounds, failed)


def _round(ctx, who, per_round):
    """One window's presses: (latencies, presses without a change, splits)."""
    if who == "app":
        state, run = _app(ctx, no_jack(), presses=per_round + 1)
    else:
        state = State()
        run = None
    try:
        if run is None:
            run, _ = start_chromium(ctx.chromium, ctx.server, state)
        window = window_of(run.proc.pid, timeout=60)
        time.sleep(READY_S if who == "app" else 1.0)
        watch = ScreenWatch(ctx.screen_change, window)
        try:
            lat, lost, pairs = _keys(watch, per_round)
        finally:
            watch.close()
        split = []
        if who == "app":
            try:
                run.proc.wait(timeout=5)  # the page reports and quits
            except subprocess.TimeoutExpired:
                pass
            split = _split(pairs, state)[1:]
        return lat, lost, split
    finally:
        if run is not None:
            run.stop()
        state.remove()


def _figures(results, split, rounds, failed):
    figures = {}
    if split:
        parts = [median([s[i] for s in split]) for i in range(4)]
        figures["space_split_app"] = {
            "value": None, "note": f"app, medians of {len(split)}: key → page keydown {parts[0]:.1f} ms, "
            f"keydown → chord in the DOM {parts[1]:.1f} ms, DOM → rendering update {parts[2]:.1f} ms, "
            f"rendering update → pixels {parts[3]:.1f} ms", "runs": split}
    for who, (lat, lost) in results.items():
        note = f"{len(lat)} presses in {rounds} rounds" + (f", {lost} without a change" if lost else "") + (
            f", {failed[who]} rounds failed to start" if failed[who] else "")
        figures[f"space_pixels_{who}"] = {"value": median(lat), "note": note, "runs": lat}
        figures[f"space_pixels_{who}_p95"] = {"value": quantile(lat, 0.95),
                                              "note": f"max {max(lat):.1f} ms" if lat else ""}
    return figures


def midi(ctx, count):
    log("MIDI → pixels")
    peer = JackPeer()
    state, run = _app(ctx, {})
    try:
        peer.wait_connected(run.proc)
        window = window_of(run.proc.pid, timeout=60)
        time.sleep(1.5)  # the live staff appears once connected
        watch = ScreenWatch(ctx.screen_change, window)
        on, off, lost = [], [], 0
        try:
            for i in range(count + 1):
                note = 48 + i % 24
                for status, velocity, into in ((0x90, 100, on), (0x80, 0, off)):
                    time.sleep(SETTLE_S)
                    watch.arm()
                    sent = peer.send(status, note, velocity)
                    changed = watch.wait()
                    if i == 0:
                        continue  # warm-up
                    if changed is None:
                        lost += 1
                    else:
                        into.append(changed - sent)
        finally:
            watch.close()
    finally:
        run.stop()
        state.remove()
        peer.close()
    period_ms = ctx.jack_period / 48
    figures = {"frame_period_allowance": {"value": 1000 / 60 + period_ms + 5,
                                          "note": f"JACK period {ctx.jack_period}/48 kHz = {period_ms:.2f} ms"}}
    for kind, lat in (("note_on", on), ("note_off", off)):
        figures[f"{kind}_pixels_app"] = {"value": median(lat), "runs": lat,
                                         "note": f"{len(lat)} messages" + (f", {lost} lost overall" if lost else "")}
        figures[f"{kind}_pixels_app_p95"] = {"value": quantile(lat, 0.95),
                                             "note": f"max {max(lat):.1f} ms" if lat else ""}
    return figures


def measure(ctx):
    return {**space(ctx, ctx.events), **midi(ctx, ctx.events)}
