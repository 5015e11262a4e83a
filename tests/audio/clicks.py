"""Finds metronome clicks in a recording and measures what a listener hears.

A click is a sine burst that starts at full level and decays exponentially to
0.001 of full scale within 60 ms, then stops; between clicks the recording is
digital silence (a null sink adds no noise). So a click begins at the first
sample above a small threshold after a silent gap, and ends at the last sample
above that threshold before the next gap.

    python3 tests/audio/clicks.py recording.wav   # prints the clicks as JSON

Each click: onset (s from the start of the file), length (s), peak (of full
scale 1.0) and frequency (Hz).
"""
import json
import sys
import wave

import numpy as np

# Samples below this (of full scale) count as silence: the click's tail ends
# at 0.001, i.e. about 33 of 32767, so 8 of 32767 still sees all of it.
SILENCE = 8 / 32768
# Clicks are at least 0.3 s apart (200 BPM); a gap this long splits them.
MIN_GAP_S = 0.1


def read_wav(path):
    """Mono float samples in -1..1 and the sample rate (first channel)."""
    with wave.open(path, 'rb') as w:
        rate, channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
        raw = w.readframes(w.getnframes())
    if width != 2:
        raise ValueError(f'{path}: {8 * width}-bit samples, expected 16-bit')
    samples = np.frombuffer(raw, dtype='<i2').reshape(-1, channels)[:, 0]
    return samples.astype(np.float64) / 32768, rate


def frequency(burst, rate):
    """Main frequency of a burst: Hann-windowed FFT peak, refined by a parabola."""
    n = len(burst)
    size = 1 << max(14, (n - 1).bit_length())
    spectrum = np.abs(np.fft.rfft(burst * np.hanning(n), size))
    k = int(np.argmax(spectrum[1:-1])) + 1
    a, b, c = np.log(spectrum[k - 1:k + 2] + 1e-30)
    shift = 0.5 * (a - c) / (a - 2 * b + c) if a - 2 * b + c != 0 else 0.0
    return (k + shift) * rate / size


def find_clicks(samples, rate):
    loud = np.flatnonzero(np.abs(samples) > SILENCE)
    if len(loud) == 0:
        return []
    gap = int(MIN_GAP_S * rate)
    breaks = np.flatnonzero(np.diff(loud) > gap)
    starts = np.concatenate(([loud[0]], loud[breaks + 1]))
    ends = np.concatenate((loud[breaks], [loud[-1]]))
    clicks = []
    for start, end in zip(starts, ends):
        burst = samples[start:end + 1]
        # The first 30 ms carry the tone at a level well above the tail.
        head = burst[: max(16, int(0.03 * rate))]
        clicks.append({
            'onset': start / rate,
            'length': (end + 1 - start) / rate,
            'peak': float(np.max(np.abs(burst))),
            'frequency': frequency(head, rate) if len(head) >= 16 else 0.0,
        })
    return clicks


def analyse(path):
    samples, rate = read_wav(path)
    return {'rate': rate, 'seconds': len(samples) / rate, 'clicks': find_clicks(samples, rate)}


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit('usage: clicks.py recording.wav')
    print(json.dumps(analyse(sys.argv[1]), indent=1))
