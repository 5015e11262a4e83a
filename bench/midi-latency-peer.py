#!/usr/bin/python3
"""MIDI keyboard stand-in for the benchmarks: one JACK MIDI output port.

Usage: midi-latency-peer.py CLIENT PORT
Prints "ready" once the port exists, then takes commands on stdin:
  go PAIRS INTERVAL_S   sends PAIRS note-on/note-off pairs, one message every
                        INTERVAL_S seconds at fixed wall-clock times, then
                        note 127 on, off and on again as the end mark, then
                        prints one line per timed message "sent TIME_MS KIND
                        NOTE" (TIME_MS: time.time() just before the send)
                        and "end"
  send STATUS NOTE VEL  sends one message now: "sent TIME_MS"
Stays until killed.
"""
import os
import signal
import sys
import time

import rtmidi


def main():
    client, port = sys.argv[1], sys.argv[2]
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    out = rtmidi.MidiOut(rtapi=rtmidi.API_UNIX_JACK, name=client)
    out.open_virtual_port(port)
    print("ready", flush=True)
    for line in sys.stdin:
        words = line.split()
        if words[:1] == ["go"]:
            play(out, int(words[1]), float(words[2]))
        elif words[:1] == ["send"]:
            sent = time.time()
            out.send_message([int(w) for w in words[1:4]])
            print(f"sent {sent * 1000:.3f}", flush=True)
    while True:
        time.sleep(3600)


def play(out, pairs, interval):
    lines = []
    start = time.time() + 0.2
    for i in range(pairs * 2):
        note = 40 + (i // 2) % 40
        kind = "on" if i % 2 == 0 else "off"
        message = [0x90, note, 100] if kind == "on" else [0x80, note, 0]
        due = start + i * interval
        while True:
            left = due - time.time()
            if left <= 0:
                break
            time.sleep(left if left > 0.002 else 0)
        sent = time.time()
        out.send_message(message)
        lines.append(f"sent {sent * 1000:.3f} {kind} {note}")
    time.sleep(interval)
    out.send_message([0x90, 127, 100])
    time.sleep(interval)
    out.send_message([0x80, 127, 0])
    time.sleep(interval)
    out.send_message([0x90, 127, 100])
    print("\n".join(lines), flush=True)
    print("end", flush=True)


if __name__ == "__main__":
    main()
