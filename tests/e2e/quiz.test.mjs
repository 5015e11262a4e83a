// The chord quiz in the real page: a fake Web MIDI keyboard plays, a fake
// audio clock runs the metronome, Playwright's clock drives the timers.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startBrowser } from './harness.mjs';
import { C_MAJ7, fakeAudio, fakeWebMidi, openWithClock } from './practice-fakes.mjs';

let env;
before(async () => { env = await startBrowser(); });
after(async () => { await env?.close(); });

async function openQuiz() {
  const page = await openWithClock(env, {
    initScripts: [[fakeWebMidi, { support: 'yes', inputs: ['Keys'] }], [fakeAudio, { audio: 'fake' }]],
  });
  await page.click('.mode-tab[data-check="check"]');
  return page;
}

const result = (page) => page.evaluate(() => {
  const el = document.getElementById('checkResult');
  return {
    text: el.textContent,
    className: el.className,
    held: [...window._midi.currentPressedNotes].sort((a, b) => a - b),
    played: document.getElementById('playedNotes').textContent,
    chord: document.getElementById('chordName').textContent,
    liveNotes: document.querySelectorAll('#liveOutput .vf-stavenote').length,
  };
});

const on = (page, note) => page.evaluate((n) => window.__midi.send('Keys', [0x90, n, 80]), note);
const off = (page, note) => page.evaluate((n) => window.__midi.send('Keys', [0x80, n, 0]), note);

// The verdict after each note on; '' is none. C Maj7 expects 36 48 52 55 59.
test('verdicts come once enough notes are held, by the voicing in any whole-octave shift', async () => {
  const page = await openQuiz();
  const cases = [
    ['check', C_MAJ7, ['', '', '', '', '✓Correct!']],
    ['check', [48, 52, 55, 59], ['', '', '', '']],
    ['check', [48, 52, 55, 59, 60], ['', '', '', '', '✗Try again']],
    ['check', [...C_MAJ7, 60], ['', '', '', '', '✓Correct!', '✗Try again']],
    ['check', [59, 55, 52, 48, 36], ['', '', '', '', '✓Correct!']],
    // as the staff writes it (48 at middle C), or on a keyboard an octave off
    ['check', [48, 60, 64, 67, 71], ['', '', '', '', '✓Correct!']],
    ['check', [24, 36, 40, 43, 47], ['', '', '', '', '✓Correct!']],
    // one hand an octave off the other is another voicing
    ['check', [36, 60, 64, 67, 71], ['', '', '', '', '✗Try again']],
    ['free', C_MAJ7, ['', '', '', '', '']],
  ];
  for (const [mode, notes, verdicts] of cases) {
    await page.evaluate((m) => { window.setCheckMode(m); window.renderChord('C', 'maj7', 0); }, mode);
    const seen = [];
    for (const n of notes) {
      await on(page, n);
      seen.push((await result(page)).text);
    }
    assert.deepEqual(seen, verdicts, `${mode} ${notes}`);
  }

  await page.evaluate(() => { window.setCheckMode('check'); window.renderChord('C', 'maj7', 0); });
  for (const n of C_MAJ7) await on(page, n);
  assert.equal((await result(page)).className, 'check-result correct animate');
  await off(page, 36);
  assert.equal((await result(page)).text, '✓Correct!', 'a release is never judged');

  await page.evaluate(() => window.setLang('ko'));
  await on(page, 36);
  assert.equal((await result(page)).text, '✓정답!', 'texts are taken when the verdict is shown');

  await page.click('.mode-tab[data-check="free"]');
  const r = await result(page);
  assert.deepEqual([r.text, r.className, r.played, r.held], ['', 'check-result', '', C_MAJ7],
    'practice mode empties the result and the line, not the held notes');
});

test('a right answer clears itself after 0.8 s, but only while the metronome is stopped', async () => {
  const page = await openQuiz();
  for (const n of C_MAJ7) await on(page, n);
  await page.clock.runFor(300);
  assert.equal((await result(page)).className, 'check-result correct');
  await page.clock.runFor(499);
  assert.equal((await result(page)).text, '✓Correct!');
  await page.clock.runFor(1);
  assert.deepEqual(await result(page), {
    text: '', className: 'check-result', held: [], played: '', chord: 'CMaj7', liveNotes: 0,
  });
  for (const n of C_MAJ7) await on(page, n);
  assert.equal((await result(page)).text, '✓Correct!', 'the same chord can be played again');

  // The clearing is not cancelled: it empties whatever stands 0.8 s later.
  await page.clock.runFor(400);
  await page.evaluate(() => window.renderChord('D', 'min7', 0));
  for (const n of [38, 50, 53, 57, 61]) await on(page, n);
  assert.equal((await result(page)).text, '✗Try again');
  await page.clock.runFor(400);
  assert.deepEqual(await result(page).then((r) => [r.text, r.held]), ['', []]);

  // Running: one bar per chord, the next chord comes at the second downbeat
  // (heard 2.33 s after the press: a new audio clock's first beat at 0.25 s,
  // a bar of 2 s, the output latency of 0.08 s).
  await page.evaluate(() => window.setBarsPerChord(1));
  await page.click('#playBtn');
  for (const n of [38, 50, 53, 57, 60]) await on(page, n);
  await page.clock.runFor(2200);
  assert.deepEqual(await result(page).then((r) => [r.text, r.held.length]), ['✓Correct!', 5]);
  await page.clock.runFor(200);
  assert.deepEqual(await result(page).then((r) => [r.text, r.className, r.held]), ['', 'check-result', []]);
});

test('a new chord forgets the keys still held', async () => {
  const page = await openQuiz();
  await on(page, 48);
  await on(page, 52);
  await page.keyboard.press('Space');
  await page.evaluate(() => window.renderChord('D', 'min7', 0));
  assert.deepEqual(await result(page).then((r) => [r.held, r.played, r.liveNotes]), [[], '', 0]);
  await off(page, 48);
  for (const n of [38, 50, 53, 57]) await on(page, n);
  await off(page, 52);
  assert.equal((await result(page)).text, '');
  await on(page, 60);
  assert.equal((await result(page)).text, '✓Correct!');
});
