"""Input → pixels, measured on the X screen as a player waits: an XTest
Space press → the first changed pixels of the window (the new chord drawn),
the application and Chromium --app in alternating rounds; a MIDI note-on and
note-off from a JACK peer → the first changed pixels (the live staff
redrawn), in the application. bench/screen_change watches with XDamage and
compares with XGetImage; the peer and the watcher stamp times on the same
wall clock."""
import os
import time

from harness import JackPeer, Running, ScreenWatch, State, WEBKIT_NAMES, CHROMIUM_NAMES, log, median, \
    no_jack, quantile, start_chromium, window_of

ORDER = 20
SETTLE_S = 0.25  # between events, so that a late frame of one is never taken for the next
READY_S = 3.0    # after the window shows, for the first chord and the fonts


def _keys(watch, count):
    watch.key("space")  # the first press also warms what it touches
    lat, lost = [], 0
    for _ in range(count):
        time.sleep(SETTLE_S)
        sent, changed = watch.key("space")
        if changed is None:
            lost += 1
        else:
            lat.append(changed - sent)
    return lat, lost


def _app(ctx, extra_env):
    state = State()
    run = Running([ctx.app], state.env(extra_env), WEBKIT_NAMES, sample=False)
    return state, run


def space(ctx, count, rounds=3):
    per_round = max(1, -(-count // rounds))
    results = {"app": ([], 0), "chromium": ([], 0)}
    for r in range(rounds):
        log(f"Space → pixels, round {r + 1}/{rounds}")
        for who in ("app", "chromium"):
            if who == "app":
                state, run = _app(ctx, no_jack())
                window = window_of(run.proc.pid)
                time.sleep(READY_S)
            else:
                state = State()
                run, _ = start_chromium(ctx.chromium, ctx.server, state)
                window = window_of(run.proc.pid)
                time.sleep(1.0)
            try:
                watch = ScreenWatch(ctx.screen_change, window)
                try:
                    lat, lost = _keys(watch, per_round)
                finally:
                    watch.close()
            finally:
                run.stop()
                state.remove()
            results[who] = (results[who][0] + lat, results[who][1] + lost)
    figures = {}
    for who, (lat, lost) in results.items():
        note = f"{len(lat)} presses in {rounds} rounds" + (f", {lost} without a change" if lost else "")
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
        window = window_of(run.proc.pid)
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
