import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  scheduleBeats, startBars, restartBars, barStep, barProgress, clickSound, visualDelayMs,
  START_DELAY_S, TICK_MS,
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

// A fake clock: a tick every 25 ms from `start` to `end` (seconds), except
// while stalled; every beat scheduled is recorded with the tick that placed it.
function runTicks({ start, end, tempo, stalls = [], tempoAt = () => tempo }) {
  let sched = { nextNoteTime: start + START_DELAY_S, currentBeat: 0 };
  const placed = [];
  for (let i = 0; start + i * TICK_MS / 1000 <= end + 1e-9; i++) {
    const now = start + i * TICK_MS / 1000;
    if (stalls.some(([from, to]) => now > from && now < to)) continue;
    const out = scheduleBeats({ now, ...sched, tempo: tempoAt(now) });
    for (const b of out.beats) placed.push({ ...b, at: now });
    sched = { nextNoteTime: out.nextNoteTime, currentBeat: out.currentBeat };
  }
  return placed;
}

const round = (x) => Math.round(x * 1e6) / 1e6;

test('beats land on the audio clock every 60/tempo s from 0.05 s after the start', () => {
  const cases = [
    [120, 2.1, [0.05, 0.55, 1.05, 1.55, 2.05], [0, 1, 2, 3, 0]],
    [200, 1.0, [0.05, 0.35, 0.65, 0.95], [0, 1, 2, 3]],
    [1, 59.9, [0.05], [0]],
    [1, 60.1, [0.05, 60.05], [0, 1]],
  ];
  for (const [tempo, end, times, beats] of cases) {
    const placed = runTicks({ start: 0, end, tempo });
    assert.deepEqual(placed.map((b) => round(b.time)), times, `tempo ${tempo}`);
    assert.deepEqual(placed.map((b) => b.beat), beats, `tempo ${tempo}`);
    assert.deepEqual(placed.map((b) => b.downbeat), beats.map((b) => b === 0));
    // after the first, on-time ticks place each click 75 to 100 ms ahead
    for (const b of placed.slice(1)) {
      const lead = round(b.time - b.at);
      assert.ok(lead > 0.075 - 1e-9 && lead <= 0.1, `lead ${lead} at tempo ${tempo}`);
    }
  }
});

test('a stalled tick catches up with every beat that fell due, in order', () => {
  const placed = runTicks({ start: 0, end: 2.2, tempo: 120, stalls: [[0.1, 1.8]] });
  assert.deepEqual(placed.map((b) => [round(b.time), b.beat, round(b.at)]), [
    [0.05, 0, 0],
    [0.55, 1, 1.8], [1.05, 2, 1.8], [1.55, 3, 1.8],
    [2.05, 0, 1.975],
  ]);
  // the late ones light their dot at once, the others when they sound
  assert.deepEqual(placed.map((b) => round(visualDelayMs(b.time, b.at))), [50, 0, 0, 0, 75]);
});

test('a tempo change keeps the beat already computed and spaces the ones after it', () => {
  const placed = runTicks({ start: 0, end: 1.2, tempo: 120, tempoAt: (now) => (now < 0.3 ? 120 : 200) });
  assert.deepEqual(placed.map((b) => round(b.time)), [0.05, 0.55, 0.85, 1.15]);
});

test('a tempo outside 1..200 cannot stall or reverse the schedule', () => {
  for (const tempo of [0, -60, 1000, NaN]) {
    const { beats, nextNoteTime } = scheduleBeats({ now: 0, nextNoteTime: 0, currentBeat: 0, tempo });
    assert.equal(beats.length, 1, `tempo ${tempo}`);
    assert.ok(nextNoteTime >= 0.3, `tempo ${tempo}`);
  }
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
