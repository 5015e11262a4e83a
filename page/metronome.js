// The metronome's edge: a worker that only ticks, Web Audio clicks placed
// ahead on the audio clock, and the beat dots and bar progress that follow.
// Every timing and counting decision comes from metronome-core.js.
import { state } from './state.js';
import {
  TICK_MS, startSchedule, scheduleBeats, visualDelayMs,
  startBars, restartBars, barStep, barProgress,
} from './metronome-core.js';
import { initAudio, audioTime, clockRunning, outputLatency, playClick } from './metronome-audio.js';
import { doRenderNext } from './practice.js';

// Workers keep their timer rate while the page is in the background, where
// page timers are throttled; the source is inline so the page needs no
// second script file.
const WORKER_SOURCE = `let timer = null;
onmessage = (e) => {
  if (e.data === 'start') {
    clearInterval(timer);
    timer = setInterval(() => postMessage('tick'), ${TICK_MS});
  } else if (e.data === 'stop') {
    clearInterval(timer);
    timer = null;
  }
};`;

let timerWorker = null;
let schedule = null;
let barsPerChord = 2;
let bars = startBars();
// Beats already on the audio clock when the metronome stops may still light
// a dot after a quick restart; only the beats of the current run count bars.
let run = 0;

const byId = (id) => document.getElementById(id);

function intValue(id, fallback) {
  const n = parseInt(byId(id)?.value, 10);
  return Number.isFinite(n) ? n : fallback;
}

function onTick() {
  if (state.isPlaying) scheduler();
}

// Where a worker cannot be made (a blob: policy, no Worker at all) the same
// two messages drive a page timer: clicks stay on the audio clock, only the
// background throttling comes back.
function pageTimer() {
  let timer = null;
  return {
    postMessage(msg) {
      clearInterval(timer);
      timer = msg === 'start' ? setInterval(onTick, TICK_MS) : null;
    },
  };
}

function createTimerWorker() {
  try {
    const url = URL.createObjectURL(new Blob([WORKER_SOURCE], { type: 'text/javascript' }));
    const worker = new Worker(url);
    worker.onmessage = onTick;
    return worker;
  } catch (err) {
    console.error('Metronome: timer worker unavailable, using a page timer:', err);
    return pageTimer();
  }
}

export function initMetronome() {
  timerWorker = createTimerWorker();
  const slider = byId('bpmSlider');
  slider?.addEventListener('input', () => {
    byId('bpmDisplay').textContent = slider.value;
  });
}

function updateBeatDots(beat) {
  for (let i = 0; i < 4; i++) byId(`beat${i}`)?.classList.toggle('active', i === beat);
}

function updateBarProgress() {
  const { label, dots } = barProgress(bars.bar, barsPerChord);
  byId('barLabel').textContent = label;
  const row = byId('barDots');
  row.replaceChildren(...dots.map((mark) => {
    const dot = document.createElement('div');
    dot.className = mark ? `bar-dot ${mark}` : 'bar-dot';
    return dot;
  }));
}

function onBeatShown(beat, beatRun) {
  updateBeatDots(beat);
  if (beat !== 0 || !state.isPlaying || beatRun !== run) return;
  const step = barStep(bars, barsPerChord);
  if (!bars.primed) {
    // The downbeat that opens the first bar after a start: bar 1 is shown already.
    bars = step.counter;
    return;
  }
  bars = { ...bars, bar: bars.bar + 1 };
  updateBarProgress();
  if (step.nextChord) {
    bars = step.counter;
    doRenderNext();
    updateBarProgress();
  }
}

function scheduler() {
  const now = audioTime();
  const out = scheduleBeats(schedule, now, intValue('bpmSlider', 120));
  schedule = out.schedule;
  if (!out.beats.length) return;
  const beatRun = run;
  const latency = outputLatency();
  for (const { time, beat, downbeat } of out.beats) {
    // A beat that fell due while the page was stalled sounds whole, now.
    playClick(Math.max(time, now), downbeat, intValue('volSlider', 50));
    setTimeout(() => onBeatShown(beat, beatRun), visualDelayMs(time, now, latency));
  }
}

function setVisible(on) {
  for (const el of document.querySelectorAll('.beat-bar, #barProgress')) el.classList.toggle('visible', on);
}

export function doToggleMetronome() {
  if (!initAudio()) return;
  const button = byId('playBtn');
  if (state.isPlaying) {
    state.isPlaying = false;
    timerWorker.postMessage('stop');
    button.textContent = '▶';
    button.classList.remove('playing');
    updateBeatDots(-1);
    setVisible(false);
    return;
  }
  state.isPlaying = true;
  run += 1;
  bars = startBars();
  schedule = startSchedule(audioTime(), clockRunning());
  timerWorker.postMessage('start');
  button.textContent = '⏸';
  button.classList.add('playing');
  setVisible(true);
  updateBarProgress();
}

export function doSetBarsPerChord(n) {
  const count = Number(n);
  if (![1, 2, 4, 8].includes(count)) return;
  barsPerChord = count;
  bars = restartBars(bars);
  for (const btn of document.querySelectorAll('.bar-btn')) {
    btn.classList.toggle('active', Number(btn.dataset.bars) === count);
  }
  updateBarProgress();
}
