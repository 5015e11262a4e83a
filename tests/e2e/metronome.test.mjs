// The metronome in the real page: clicks observed on a fake audio clock that
// follows Playwright's clock, dots and bar progress, chord changes, stop.
// One test runs the real Web Audio and the real tick worker.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startBrowser } from './harness.mjs';
import { fakeAudio, openWithClock } from './practice-fakes.mjs';

let env;
before(async () => { env = await startBrowser(); });
after(async () => { await env?.close(); });

const round = (x) => Math.round(x * 1e6) / 1e6;

// Progression 36251 in C: a known chord at every change.
async function openMetronome(audio = 'fake') {
  const page = await openWithClock(env, { initScripts: [[fakeAudio, { audio }]] });
  await page.selectOption('#modeSelect', '36251').catch(() => {});
  await page.evaluate(() => {
    document.getElementById('iiViKey').value = 'C';
    window.setMode('36251');
  });
  return page;
}

const view = (page) => page.evaluate(() => ({
  chord: document.getElementById('chordName').textContent,
  label: document.getElementById('barLabel').textContent,
  dots: [...document.querySelectorAll('#barDots .bar-dot')].map((d) => d.className.replace('bar-dot', '').trim()),
  beat: [0, 1, 2, 3].find((i) => document.getElementById(`beat${i}`).classList.contains('active')) ?? -1,
  visible: ['.beat-bar', '#barProgress'].map((s) => document.querySelector(s).classList.contains('visible')),
  button: [document.getElementById('playBtn').textContent, document.getElementById('playBtn').classList.contains('playing')],
  clicks: window.__clicks?.length ?? 0,
}));

// Moves the paused clock on to `t` seconds after the play button's press.
function timeline(page) {
  let now = 0;
  return async (t) => {
    await page.clock.runFor(Math.round((t - now) * 1000));
    now = t;
  };
}

const setSlider = (page, id, value) => page.evaluate(([id, value]) => {
  const slider = document.getElementById(id);
  slider.value = String(value);
  slider.dispatchEvent(new Event('input', { bubbles: true }));
}, [id, value]);

test('default run: clicks on the audio clock, dots, two bars per chord, then stop', async () => {
  const page = await openMetronome();
  const at = timeline(page);
  await page.click('#playBtn');
  assert.deepEqual(await view(page), {
    chord: 'Emin7', label: 'Bar 1/2', dots: ['current', ''], beat: -1,
    visible: [true, true], button: ['⏸', true], clicks: 0,
  });

  // A new context's first 0.25 s on its clock are never heard (see
  // metronome-core.js), so the first downbeat sounds at 0.25 s; each dot
  // lights 0.08 s (the output latency) after its click's time.
  await at(2.4);
  const clicks = await page.evaluate(() => window.__clicks);
  assert.deepEqual(clicks.map((c) => [round(c.time), c.frequency, round(c.gain)]), [
    [0.25, 1000, 0.15], [0.75, 700, 0.075], [1.25, 700, 0.075], [1.75, 700, 0.075], [2.25, 1000, 0.15],
  ]);
  // Each click starts at its gain when it sounds and decays over its 60 ms.
  for (const c of clicks) {
    assert.deepEqual([round(c.gainAt), c.rampTo, round(c.rampEnd), round(c.stop)],
      [round(c.time), 0.001, round(c.time + 0.06), round(c.time + 0.06)]);
  }
  assert.deepEqual(await view(page).then((v) => [v.label, v.dots, v.beat, v.chord]), ['Bar 2/2', ['filled', 'current'], 0, 'Emin7']);

  await at(3.4);
  assert.deepEqual(await view(page).then((v) => [v.label, v.beat, v.chord]), ['Bar 2/2', 2, 'Emin7']);
  await at(4.4);
  assert.deepEqual(await view(page).then((v) => [v.label, v.dots, v.beat, v.chord]), ['Bar 1/2', ['current', ''], 0, 'Amin7']);

  await page.click('#playBtn');
  const stopped = await view(page);
  assert.deepEqual([stopped.beat, stopped.visible, stopped.button], [-1, [false, false], ['▶', false]]);
  assert.deepEqual(await page.evaluate(() => window.__workers[0].messages), ['start', 'stop']);
  await at(9.3);
  const later = await view(page);
  assert.equal(later.clicks, stopped.clicks, 'no click after the stop');
  assert.deepEqual([later.chord, later.label], ['Amin7', 'Bar 1/2']);
});

// Events: [t, 'bars', n] sets bars per chord at t; [t, label, chord] expects.
test('bars per chord, also changed mid-chord', async () => {
  const cases = [
    [1, [[0.4, 'Bar 1/1', 'Emin7'], [2.4, 'Bar 1/1', 'Amin7'], [4.4, 'Bar 1/1', 'Dmin7']]],
    [4, [[6.4, 'Bar 4/4', 'Emin7'], [8.4, 'Bar 1/4', 'Amin7']]],
    [2, [[3.3, 'bars', 4], [3.3, 'Bar 1/4', 'Emin7'], [4.4, 'Bar 2/4', 'Emin7'],
      [8.4, 'Bar 4/4', 'Emin7'], [10.4, 'Bar 1/4', 'Amin7']]],
    [2, [[2.8, 'bars', 1], [2.8, 'Bar 1/1', 'Emin7'], [4.4, 'Bar 1/1', 'Amin7']]],
  ];
  for (const [bars, events] of cases) {
    const page = await openMetronome();
    const at = timeline(page);
    await page.evaluate((n) => window.setBarsPerChord(n), bars);
    await page.click('#playBtn');
    for (const [t, what, arg] of events) {
      await at(t);
      if (what === 'bars') {
        await page.evaluate((n) => window.setBarsPerChord(n), arg);
        continue;
      }
      const v = await view(page);
      assert.deepEqual([v.label, v.chord], [what, arg], `${bars} bars, at ${t} s`);
    }
    await page.context().close();
  }
});

test('a quick restart counts no bars for beats queued before the stop', async () => {
  const page = await openMetronome();
  const at = timeline(page);
  await page.click('#playBtn');
  // At 2.2 s the downbeat due at 2.25 s is already on the audio clock.
  await at(2.2);
  await page.click('#playBtn');
  await page.click('#playBtn');
  await at(2.4);
  const v = await view(page);
  assert.deepEqual([v.label, v.beat, v.chord], ['Bar 1/2', 0, 'Emin7']);
  await at(4.4);
  assert.deepEqual(await view(page).then((x) => [x.label, x.chord]), ['Bar 2/2', 'Emin7']);
});

test('eight bars show eight dots, the passed ones filled', async () => {
  const page = await openMetronome();
  const at = timeline(page);
  await page.click('.bar-btn[data-bars="8"]');
  assert.deepEqual(await page.$$eval('.bar-btn.active', (b) => b.map((x) => x.dataset.bars)), ['8']);
  await page.click('#playBtn');
  await at(10.4);
  assert.deepEqual((await view(page)).dots, ['filled', 'filled', 'filled', 'filled', 'filled', 'current', '', '']);
});

test('tempo and volume are read at every tick; the beat not yet on the clock follows the new tempo', async () => {
  const page = await openMetronome();
  const at = timeline(page);
  await setSlider(page, 'volSlider', 0);
  await page.click('#playBtn');
  // At 0.9 s the beat at 0.75 s is on the clock; the next, 0.5 s later at
  // 120 BPM, is not yet and comes 0.3 s after it instead.
  await at(0.9);
  await setSlider(page, 'bpmSlider', 200);
  assert.equal(await page.textContent('#bpmDisplay'), '200');
  await at(2.5);
  const clicks = await page.evaluate(() => window.__clicks);
  assert.deepEqual(clicks.map((c) => round(c.time)), [0.25, 0.75, 1.05, 1.35, 1.65, 1.95, 2.25, 2.55]);
  assert.ok(clicks.every((c) => c.gain === 0), 'volume 0 is silent');
  const v = await view(page);
  assert.deepEqual([v.beat, v.label], [2, 'Bar 2/2'], 'dots and bars go on while silent');
});

test('without an audio context the play button changes nothing', async () => {
  const page = await openMetronome('broken');
  await page.click('#playBtn');
  const v = await view(page);
  assert.deepEqual([v.button, v.visible, v.label], [['▶', false], [false, false], 'Bar 1/2']);
});

test('real Web Audio and the real tick worker: first click once the new clock runs, then every 0.5 s', async () => {
  const page = await env.open({
    initScripts: [() => {
      window.__real = [];
      const create = AudioContext.prototype.createOscillator;
      AudioContext.prototype.createOscillator = function createOscillator() {
        const osc = create.call(this);
        const start = osc.start.bind(osc);
        osc.start = (time) => {
          window.__real.push({ time, frequency: osc.frequency.value });
          start(time);
        };
        return osc;
      };
      const Real = AudioContext;
      window.AudioContext = class extends Real {
        constructor(...args) { super(...args); window.__ctxAtCreate = this.currentTime; }
      };
    }],
  });
  await page.click('#playBtn');
  await page.waitForFunction(() => window.__real.length >= 3, null, { timeout: 10000 });
  const [first, second, third] = await page.evaluate(() => window.__real);
  assert.deepEqual([first.frequency, second.frequency, third.frequency], [1000, 700, 700]);
  assert.equal(round(second.time - first.time), 0.5);
  assert.equal(round(third.time - second.time), 0.5);
  const created = await page.evaluate(() => window.__ctxAtCreate);
  assert.ok(first.time >= created + 0.25 - 1e-9 && first.time < created + 0.4, `first click at ${first.time}`);
  await page.click('#playBtn');
});
