// The metronome's decisions, free of audio, timers and DOM: which beats a
// tick must hand to the audio clock, what each click sounds like, and how
// downbeats count bars towards the next chord. metronome.js only carries
// these decisions out, so they can be driven here with a fake clock.

export const TICK_MS = 25;
export const LOOKAHEAD_S = 0.1;
export const START_DELAY_S = 0.05;
export const BEATS_PER_BAR = 4;
export const CLICK_LENGTH_S = 0.06;
export const CLICK_END_GAIN = 0.001;
export const MIN_TEMPO = 1;
export const MAX_TEMPO = 200;
const DEFAULT_TEMPO = 120;

const DOWNBEAT = Object.freeze({ frequency: 1000, gain: 0.3 });
const OFFBEAT = Object.freeze({ frequency: 700, gain: 0.15 });

// The slider keeps the tempo in range; a value outside it would make the
// scheduling loop below stand still or run backwards, so it is clamped here.
export function secondsPerBeat(tempo) {
  const bpm = Number.isFinite(tempo) ? Math.min(MAX_TEMPO, Math.max(MIN_TEMPO, tempo)) : DEFAULT_TEMPO;
  return 60 / bpm;
}

// volume is the slider's 0..100.
export function clickSound(isDownbeat, volume) {
  const { frequency, gain } = isDownbeat ? DOWNBEAT : OFFBEAT;
  const level = Number.isFinite(volume) ? Math.min(100, Math.max(0, volume)) / 100 : 0;
  return { frequency, gain: gain * level, length: CLICK_LENGTH_S, endGain: CLICK_END_GAIN };
}

// Every beat that falls due before now + look-ahead, oldest first. After a
// stalled tick this includes beats already in the past: they still sound
// (at once) and still count, so the bar counter never skips a downbeat.
// The tempo applies from the beat after nextNoteTime: that one was timed
// by the tempo in force when it was computed.
export function scheduleBeats({ now, nextNoteTime, currentBeat, tempo }) {
  const step = secondsPerBeat(tempo);
  const beats = [];
  let time = nextNoteTime;
  let beat = currentBeat;
  while (time < now + LOOKAHEAD_S) {
    beats.push({ time, beat, downbeat: beat === 0 });
    time += step;
    beat = (beat + 1) % BEATS_PER_BAR;
  }
  return { beats, nextNoteTime: time, currentBeat: beat };
}

// How long the page waits before lighting a beat's dot; late beats at once.
export function visualDelayMs(time, now) {
  return Math.max(0, (time - now) * 1000);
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
