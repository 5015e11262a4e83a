import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  startSchedule, scheduleBeats, startBars, restartBars, barStep, barProgress, clickSound, visualDelayMs,
  TICK_MS,
} from '../../page/metronome-core.js';

// Drives the bar counter through a script of events: a number n is a change
// to n bars per chord, 'd' a downbeat. Each downbeat and each change writes
// the bar shown ("1/2"), with "*" when that downbeat brought the next chord.
function runBars(bars, script) {
  let counter = startBars();
  const shown = [];
  for (const event of script.split(' ')) {
    if (event === 'd') {
      const step = barStep(counter, bars);
      counter = step.counter;
      shown.push(`${counter.bar + 1}/${bars}${step.nextChord ? '*' : ''}`);
    } else {
      bars = Number(event);
      counter = restartBars(counter);
      shown.push(`${counter.bar + 1}/${bars}`);
    }
  }
  return shown.join(' ');
}

test('bars count towards the next chord; the first downbeat after a start counts nothing', () => {
  const cases = [
    [1, 'd d d', '1/1 1/1* 1/1*'],
    [2, 'd d d d d', '1/2 2/2 1/2* 2/2 1/2*'],
    [4, 'd d d d d d', '1/4 2/4 3/4 4/4 1/4* 2/4'],
    [8, 'd d d d d d d d d', '1/8 2/8 3/8 4/8 5/8 6/8 7/8 8/8 1/8*'],
    // a change mid-chord makes the bar in progress bar 1 of the new count
    [2, 'd d 4 d d d d', '1/2 2/2 1/4 2/4 3/4 4/4 1/4*'],
    [2, 'd d 1 d d', '1/2 2/2 1/1 1/1* 1/1*'],
    [4, 'd d d 2 d d', '1/4 2/4 3/4 1/2 2/2 1/2*'],
    // a change before the first downbeat keeps that downbeat uncounted
    [2, '1 d d', '1/1 1/1 1/1*'],
  ];
  for (const [bars, script, expected] of cases) {
    assert.equal(runBars(bars, script), expected, `${bars} bars: ${script}`);
  }
});

test('bar progress marks passed bars filled and the bar in progress current', () => {
  assert.deepEqual(barProgress(0, 2), { label: 'Bar 1/2', dots: ['current', ''] });
  assert.deepEqual(barProgress(5, 8), {
    label: 'Bar 6/8', dots: ['filled', 'filled', 'filled', 'filled', 'filled', 'current', '', ''],
  });
});

// A fake clock: the press at `press` seconds on the audio clock (10: a
// context that has run for a while), then a tick every 25 ms until `end`
// seconds after the press, except while stalled. Every beat scheduled is
// recorded with the tick that placed it, both in seconds after the press.
// The audio clock stands still for `still` seconds after the press (a
// context whose output has not started), and the press finds it running
// when `running` says so.
function runTicks({ end, tempo, stalls = [], tempoAt = () => tempo, press = 10, still = 0, running = true }) {
  let schedule = startSchedule(press, running);
  const placed = [];
  for (let i = 0; i * TICK_MS / 1000 <= end + 1e-9; i++) {
    const wall = i * TICK_MS / 1000;
    if (stalls.some(([from, to]) => wall > from && wall < to)) continue;
    const now = press + Math.max(0, wall - still);
    const out = scheduleBeats(schedule, now, tempoAt(wall));
    for (const b of out.beats) placed.push({ ...b, time: b.time - press, at: now - press });
    schedule = out.schedule;
  }
  return placed;
}

const round = (x) => Math.round(x * 1e6) / 1e6;
const times = (placed) => placed.map((b) => round(b.time));

test('beats land on the audio clock every 60/tempo s from 0.05 s after the start', () => {
  const cases = [
    [120, 2.1, [0.05, 0.55, 1.05, 1.55, 2.05], [0, 1, 2, 3, 0]],
    [200, 1.0, [0.05, 0.35, 0.65, 0.95], [0, 1, 2, 3]],
    [1, 59.9, [0.05], [0]],
    [1, 60.1, [0.05, 60.05], [0, 1]],
  ];
  for (const [tempo, end, expected, beats] of cases) {
    const placed = runTicks({ end, tempo });
    assert.deepEqual(times(placed), expected, `tempo ${tempo}`);
    assert.deepEqual(placed.map((b) => b.beat), beats, `tempo ${tempo}`);
    assert.deepEqual(placed.map((b) => b.downbeat), beats.map((b) => b === 0));
    // after the first, on-time ticks place each click 75 to 100 ms ahead
    for (const b of placed.slice(1)) {
      const lead = round(b.time - b.at);
      assert.ok(lead > 0.075 - 1e-9 && lead <= 0.1, `lead ${lead} at tempo ${tempo}`);
    }
  }
});

test('a new context: the first downbeat waits for the clock to move and for its output to warm up', () => {
  // [clock at the press, seconds it stands still, running at the press] ->
  // first three beats, on the audio clock from the press
  const cases = [
    // a fresh context whose clock starts 0.3 s after the press, or at once:
    // nothing before 0.25 s on its clock
    [0, 0.3, false, [0.25, 0.75, 1.25]],
    [0, 0, false, [0.25, 0.75, 1.25]],
    // one stopped later by the system waits for the first tick that sees it move
    [5, 0, false, [0.075, 0.575, 1.075]],
    [5, 0, true, [0.05, 0.55, 1.05]],
  ];
  for (const [press, still, running, expected] of cases) {
    const placed = runTicks({ end: 1.9, tempo: 120, press, still, running });
    assert.deepEqual(times(placed).slice(0, 3), expected, JSON.stringify({ press, still, running }));
    assert.ok(placed[0].at > 0 || running, 'placed only once the clock moved');
    assert.deepEqual(placed.slice(0, 3).map((b) => b.beat), [0, 1, 2], 'no beat is skipped');
  }
});

test('a first tick that comes late still starts the run with a whole downbeat', () => {
  // Ticks stall from the press to 1.2 s: the downbeat planned for 0.05 s is
  // placed 0.05 s after that tick instead of sounding cut at once.
  const placed = runTicks({ end: 2.0, tempo: 120, stalls: [[-1, 1.2]] });
  assert.deepEqual(placed.map((b) => [round(b.time), b.beat, round(b.at)]), [[1.25, 0, 1.2], [1.75, 1, 1.675]]);
});

test('a stalled tick catches up with every beat that fell due, in order', () => {
  const placed = runTicks({ end: 2.0, tempo: 120, stalls: [[0.1, 1.8]] });
  assert.deepEqual(placed.map((b) => [round(b.time), b.beat, round(b.at)]), [
    [0.05, 0, 0],
    [0.55, 1, 1.8], [1.05, 2, 1.8], [1.55, 3, 1.8],
    // after a stall the look-ahead reaches further (at most 0.5 s)
    [2.05, 0, 1.8],
  ]);
  // the late ones light their dot at once, the others when they sound
  assert.deepEqual(placed.map((b) => round(visualDelayMs(b.time, b.at))), [50, 0, 0, 0, 250]);
});

test('the look-ahead grows to twice the longest gap between ticks, up to 0.5 s', () => {
  // [stall from, to] -> how far ahead of its tick each later beat was placed:
  // the first tick within the look-ahead L, so L - 0.025 s
  const cases = [
    [[0.6, 0.7], [0.175, 0.175, 0.175]], // gap 0.1 s: L = 0.2 s
    [[0.6, 0.76], [0.325, 0.325, 0.325]], // gap 0.175 s: L = 0.35 s
    [[0.6, 1.0], [0.475, 0.475, 0.475]], // gap 0.4 s: L = 0.5 s at most
  ];
  for (const [stall, leads] of cases) {
    const placed = runTicks({ end: 3.0, tempo: 120, stalls: [stall] }).filter((b) => b.at > 1.2);
    assert.deepEqual(placed.slice(0, 3).map((b) => round(b.time - b.at)), leads, JSON.stringify(stall));
  }
});

// Beats on the audio clock keep their time; the next one follows the tempo
// read when it is scheduled, counted from the last beat on the clock.
test('a tempo change re-times the beat not yet on the clock from the last one that is', () => {
  const cases = [
    // 120 -> 200 at 0.6 s: 0.55 is on the clock, 1.05 was only computed
    ['speed up', (t) => (t < 0.6 ? 120 : 200), 1.3, [0.05, 0.55, 0.85, 1.15]],
    ['slow down', (t) => (t < 0.6 ? 120 : 60), 2.7, [0.05, 0.55, 1.55, 2.55]],
    // the beat on the clock at the change (0.55, placed at 0.45) keeps its time
    ['change with a beat ahead', (t) => (t < 0.5 ? 120 : 200), 1.0, [0.05, 0.55, 0.85]],
    // dragged to 1 and back up to 200 within a second: the next beat comes
    // 0.3 s after the last, not a minute later
    ['drag 120 -> 1 -> 200', (t) => (t < 0.6 ? 120 : t < 1.4 ? 1 : 200), 2.0, [0.05, 0.55, 1.4, 1.7, 2.0]],
    // at 1 BPM, a speed-up long after the last beat sounds at once, then on the new grid
    ['1 -> 200 after 10 s', (t) => (t < 10 ? 1 : 200), 10.7, [0.05, 10, 10.3, 10.6]],
  ];
  for (const [name, tempoAt, end, expected] of cases) {
    assert.deepEqual(times(runTicks({ end, tempo: 120, tempoAt })), expected, name);
  }
});

test('a tempo outside 1..200 cannot stall or reverse the schedule', () => {
  for (const tempo of [0, -60, 1000, NaN]) {
    const start = startSchedule(10, true);
    const first = scheduleBeats(start, 10, tempo);
    assert.equal(first.beats.length, 1, `tempo ${tempo}`);
    const later = scheduleBeats(first.schedule, 10.05, tempo);
    assert.ok(later.schedule.nextNoteTime >= 10.35, `tempo ${tempo}`);
  }
});

test('the beat dots wait for the output latency on top of the clock', () => {
  const cases = [
    [1.1, 1.0, 0.08, 180],
    [1.1, 1.0, undefined, 100],
    [1.1, 1.0, NaN, 100],
    [0.9, 1.0, 0.08, 0],
  ];
  for (const [time, now, latency, ms] of cases) assert.equal(round(visualDelayMs(time, now, latency)), ms);
});

test('clicks: downbeat 1000 Hz at 0.3 x volume, others 700 Hz at 0.15 x volume', () => {
  const cases = [
    [true, 50, 1000, 0.15],
    [false, 50, 700, 0.075],
    [true, 100, 1000, 0.3],
    [false, 0, 700, 0],
    [true, 250, 1000, 0.3],
  ];
  for (const [downbeat, volume, frequency, gain] of cases) {
    const click = clickSound(downbeat, volume);
    assert.deepEqual([click.frequency, round(click.gain), click.length, click.endGain], [frequency, gain, 0.06, 0.001]);
  }
});
