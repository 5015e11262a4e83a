// The metronome's sound: one audio context for the page's lifetime, clicks
// placed on its clock, and how far that clock runs ahead of the speaker.
import { clickSound, OUTPUT_LATENCY_S, UNREPORTED_OUTPUT_LATENCY_S } from './metronome-core.js';

let audioCtx = null;

// True when an audio context exists afterwards. Called from the play
// button, so the context is born (or resumed) inside a user gesture.
//
// A metronome can afford latency but never a dropout: the larger output
// buffer asked for here lets the clicks through while every core is busy,
// and the beat dots are shifted by the same latency (outputLatency()).
export function initAudio() {
  if (!audioCtx) {
    const AudioContextClass = globalThis.AudioContext ?? globalThis.webkitAudioContext;
    if (!AudioContextClass) return false;
    try {
      audioCtx = createContext(AudioContextClass);
    } catch (err) {
      console.error('Metronome: no audio context:', err);
      return false;
    }
  }
  // Some engines create it suspended even inside a gesture, and a system
  // may suspend it later; the schedule waits until the clock runs again.
  if (audioCtx.state !== 'running') audioCtx.resume?.().catch(() => {});
  return true;
}

function createContext(AudioContextClass) {
  let ctx;
  try {
    ctx = new AudioContextClass({ latencyHint: OUTPUT_LATENCY_S });
  } catch (err) {
    // Older engines take no options (or no numeric hint).
    ctx = new AudioContextClass();
  }
  keepStreamAlive(ctx);
  return ctx;
}

// WebKitGTK hands silent stretches to GStreamer as gap buffers, and its
// audio sink drops those without counting their samples; the first buffer
// of each click is then placed by its timestamp, which carries the render
// thread's wake-up jitter (clicks ±3 ms off the grid on a quiet machine,
// tens of ms under load). A constant far below the last bit of any output
// format (-120 dBFS) keeps every buffer audible to the engine, so the sink
// plays one continuous stream and the clicks keep the clock's spacing.
// Harmless elsewhere; drop it once WebKit counts gap samples.
function keepStreamAlive(ctx) {
  if (typeof ctx.createConstantSource !== 'function') return;
  const source = ctx.createConstantSource();
  source.offset.value = 1e-6;
  source.connect(ctx.destination);
  source.start();
}

export function audioTime() {
  return audioCtx.currentTime;
}

// Running now, with a clock that has moved: a beat timed from now will sound.
export function clockRunning() {
  return audioCtx.state === 'running' && audioCtx.currentTime > 0;
}

// Seconds from a moment on the audio clock to its sound leaving the speaker:
// what the engine reports where it reports it (outputLatency, with the
// render quantum's baseLatency on top), otherwise what was measured for the
// engines that report none (WebKitGTK says 0).
export function outputLatency() {
  const output = audioCtx.outputLatency;
  if (Number.isFinite(output) && output > 0) return output + (audioCtx.baseLatency ?? 0);
  return UNREPORTED_OUTPUT_LATENCY_S;
}

// The click starts at its full gain exactly at `time` and decays to the end
// gain over its length: set at `time`, not when scheduled, so a click placed
// ahead sounds at the level and with the accent its gain asks for.
export function playClick(time, isDownbeat, volume) {
  const { frequency, gain, length, endGain } = clickSound(isDownbeat, volume);
  const osc = audioCtx.createOscillator();
  const amp = audioCtx.createGain();
  osc.connect(amp);
  amp.connect(audioCtx.destination);
  osc.frequency.value = frequency;
  amp.gain.setValueAtTime(gain, time);
  // An exponential ramp cannot start from 0 (volume 0): the click stays silent.
  if (gain > 0) amp.gain.exponentialRampToValueAtTime(endGain, time + length);
  osc.start(time);
  osc.stop(time + length);
}
