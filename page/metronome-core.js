// The metronome's decisions, free of audio, timers and DOM: which beats a
// tick must hand to the audio clock, what each click sounds like, and how
// downbeats count bars towards the next chord. metronome.js only carries
// these decisions out, so they can be driven here with a fake clock.

export const TICK_MS = 25;
const LOOKAHEAD_S = 0.1;
// How far the look-ahead may grow on a machine whose page thread stalls.
const MAX_LOOKAHEAD_S = 0.5;
const START_DELAY_S = 0.05;
const BEATS_PER_BAR = 4;
const CLICK_LENGTH_S = 0.06;
const CLICK_END_GAIN = 0.001;
// The output buffer asked of the audio engine, in seconds. Enough for the
// clicks to come through whole while every core is busy; the beat dots wait
// for it, so light and sound still coincide.
export const OUTPUT_LATENCY_S = 0.08;
// The output latency of an engine that reports none, as measured from a
// recording (WebKitGTK through GStreamer's pulse sink: see bench/README.md).
export const UNREPORTED_OUTPUT_LATENCY_S = 0.08;
// The first moments of a new audio context's clock may never be heard:
// WebKitGTK renders its first ~0.1 s into a sink that is not playing yet
// (measured: the first click, due at 0.07 s, lost its first 30-50 ms). A
// run's first beat therefore never lies earlier on the clock than this.
const OUTPUT_WARMUP_S = 0.25;
const MIN_TEMPO = 1;
const MAX_TEMPO = 200;
const DEFAULT_TEMPO = 120;

const DOWNBEAT = Object.freeze({ frequency: 1000, gain: 0.3 });
const OFFBEAT = Object.freeze({ frequency: 700, gain: 0.15 });

// The slider keeps the tempo in range; a value outside it would make the
// scheduling loop below stand still or run backwards, so it is clamped here.
function secondsPerBeat(tempo) {
  const bpm = Number.isFinite(tempo) ? Math.min(MAX_TEMPO, Math.max(MIN_TEMPO, tempo)) : DEFAULT_TEMPO;
  return 60 / bpm;
}

// volume is the slider's 0..100.
export function clickSound(isDownbeat, volume) {
  const { frequency, gain } = isDownbeat ? DOWNBEAT : OFFBEAT;
  const level = Number.isFinite(volume) ? Math.min(100, Math.max(0, volume)) / 100 : 0;
  return { frequency, gain: gain * level, length: CLICK_LENGTH_S, endGain: CLICK_END_GAIN };
}

// A run's schedule: where its beats go on the audio clock. `lastTime` is the
// beat last handed to the audio clock (null before the first), `nextNoteTime`
// the one after it as timed so far (null while the first waits for the clock
// to run), `clockAt` the audio time at the press.
//
// A context born (or resumed) by the press may stand still, or run before its
// output does, for a while; a first beat timed from the press would then fall
// into that silence. So unless the clock was known to run at the press, the
// first beat is placed once a tick sees the clock move, START_DELAY_S later.
export function startSchedule(now, clockRunning) {
  return {
    lastTime: null,
    lastTick: null,
    lookahead: LOOKAHEAD_S,
    nextNoteTime: clockRunning ? firstBeatTime(now) : null,
    currentBeat: 0,
    clockAt: now,
  };
}

function firstBeatTime(now) {
  return Math.max(now + START_DELAY_S, OUTPUT_WARMUP_S);
}

// When the beat after `lastTime` sounds under `tempo`. Beats on the audio
// clock keep their time, but the one not handed over yet follows the tempo
// in force now: after a drag from 1 to 200 BPM the next click comes 0.3 s
// after the last one, not a minute later. A speed-up can put that moment in
// the past; the beat then sounds at once instead of bringing a burst of
// beats that never were due. Beats that fell due at an unchanged tempo while
// ticks stalled keep their time (they sound at once and count).
function retime({ lastTime, nextNoteTime }, now, step) {
  return Math.max(lastTime + step, Math.min(nextNoteTime, now));
}

// A beat must be on the audio clock before the engine renders its moment.
// Ticks 25 ms apart and 0.1 s ahead suffice while the page's thread runs on
// time; when it stalls (a busy machine), or the engine's clock leaps, the gap
// between two ticks on the audio clock shows how far ahead the next must
// reach: the look-ahead grows to twice the longest gap seen in the run, up to
// MAX_LOOKAHEAD_S, and the clicks keep their place instead of coming late.
function lookaheadAfter({ lastTick, lookahead }, now) {
  if (lastTick === null || !(now > lastTick)) return lookahead;
  return Math.min(MAX_LOOKAHEAD_S, Math.max(lookahead, 2 * (now - lastTick)));
}

// Every beat that falls due before now + look-ahead, oldest first, and the
// schedule after them. After a stalled tick this includes beats already in
// the past: they still sound (at once) and still count, so the bar counter
// never skips a downbeat.
export function scheduleBeats(schedule, now, tempo) {
  const step = secondsPerBeat(tempo);
  let { lastTime, currentBeat: beat } = schedule;
  let time;
  if (lastTime === null) {
    if (schedule.nextNoteTime === null && !(now > schedule.clockAt)) return { beats: [], schedule };
    // A first tick that comes late (the page's thread was busy) still gives
    // the run a whole first downbeat: timed from now, not in the past.
    const planned = schedule.nextNoteTime;
    time = planned === null || planned < now ? firstBeatTime(now) : planned;
  } else {
    time = retime(schedule, now, step);
  }
  const lookahead = lookaheadAfter(schedule, now);
  const beats = [];
  while (time < now + lookahead) {
    beats.push({ time, beat, downbeat: beat === 0 });
    lastTime = time;
    time += step;
    beat = (beat + 1) % BEATS_PER_BAR;
  }
  return {
    beats,
    schedule: { ...schedule, lastTime, nextNoteTime: time, currentBeat: beat, lastTick: now, lookahead },
  };
}

// How long the page waits before lighting a beat's dot: until the click is
// heard, that is its time on the audio clock plus the output's latency (the
// clock runs ahead of the speaker by that much). Late beats light at once.
export function visualDelayMs(time, now, outputLatency = 0) {
  const latency = Number.isFinite(outputLatency) && outputLatency > 0 ? outputLatency : 0;
  return Math.max(0, (time + latency - now) * 1000);
}

// The bar counter. `primed` is false from a start until the first downbeat:
// that downbeat opens bar 1, which the counter already shows.
export function startBars() {
  return { bar: 0, primed: false };
}

// A change of bars per chord restarts the chord's count at the bar in
// progress, without forgetting whether the first downbeat has come.
export function restartBars(counter) {
  return { bar: 0, primed: counter.primed };
}

export function barStep(counter, barsPerChord) {
  if (!counter.primed) return { counter: { bar: counter.bar, primed: true }, nextChord: false };
  const bar = counter.bar + 1;
  if (bar >= barsPerChord) return { counter: { bar: 0, primed: true }, nextChord: true };
  return { counter: { bar, primed: true }, nextChord: false };
}

// What the bar progress shows: its label and one state per dot.
export function barProgress(bar, barsPerChord) {
  const dots = [];
  for (let i = 0; i < barsPerChord; i++) dots.push(i < bar ? 'filled' : i === bar ? 'current' : '');
  return { label: `Bar ${bar + 1}/${barsPerChord}`, dots };
}
