#!/usr/bin/python3
"""A MIDI keyboard stand-in on a JACK server: one MIDI output port that sends
raw bytes on request, for tests and benchmarks of the MIDI input.

Usage: jack_peer.py [--client NAME] [--port NAME] [--send HEX ...]

Prints "ready CLIENT:PORT" once the port exists. Then sends each --send
message, then reads stdin line by line:
  "90 3c 64"     sends these bytes as one JACK MIDI event (it may hold
                 several messages), then prints "sent"
  "sleep 0.25"   pauses that many seconds
At the end of stdin the port stays open until the process is killed.
The server is the one named by JACK_DEFAULT_SERVER, as for every JACK client.
"""
import argparse
import os
import signal
import sys
import time

import rtmidi


def send(out, text):
    data = [int(part, 16) for part in text.split()]
    if data:
        out.send_message(data)
        print("sent", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", default="QuavrixPeer")
    parser.add_argument("--port", default="keys")
    parser.add_argument("--send", action="append", default=[], metavar="HEX")
    args = parser.parse_args()
    # Leave at once: closing the JACK client politely can hang for good when
    # the server is already gone; the server drops a vanished client's ports.
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))

    out = rtmidi.MidiOut(rtapi=rtmidi.API_UNIX_JACK, name=args.client)
    out.open_virtual_port(args.port)
    print(f"ready {args.client}:{args.port}", flush=True)

    for text in args.send:
        send(out, text)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "sleep":
            time.sleep(float(words[1]))
        else:
            send(out, line)
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    main()
