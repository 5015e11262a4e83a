// The practice journal in the real page: quiz answers played on a fake Web
// MIDI keyboard become entries in IndexedDB; the journal view draws them;
// CSV goes out as a download and back in through the file input; a database
// that cannot be opened leaves practice working; the weak-chord switch.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startBrowser } from './harness.mjs';
import { C_MAJ7, fakeWebMidi, openWithClock } from './practice-fakes.mjs';

let env;
before(async () => { env = await startBrowser(); });
after(async () => { await env?.close(); });

const KEYS = [[fakeWebMidi, { support: 'yes', inputs: ['Keys'] }]];

const play = (page, notes) => page.evaluate((list) => {
  for (const n of list) window.__midi.send('Keys', [0x90, n, 80]);
  for (const n of list) window.__midi.send('Keys', [0x80, n, 0]);
  return document.getElementById('checkResult').textContent;
}, notes);

// The notes of the chord on screen, and its inversion.
const onScreen = (page) => page.evaluate(async () => {
  const { getExpectedMidiNotes } = await import('./theory.js');
  const { state } = await import('./state.js');
  const s = [state.lastChordRoot, state.lastChordQuality, state.lastChordInversion];
  return { notes: [...getExpectedMidiNotes(...s)], inversion: s[2] };
});

const entries = (page) => page.evaluate(async () => {
  const store = await import('./journal-store.js');
  await store.journalSettled();
  return store.readAllEntries();
});

const seed = (page, list) => page.evaluate(async (rows) => {
  const store = await import('./journal-store.js');
  return store.importEntries(rows);
}, list);

test('recording: one entry per chord shown in quiz mode, misses and time to the first "Correct!"', async () => {
  const page = await openWithClock(env, { initScripts: KEYS });
  await page.evaluate(() => window.renderChord('E', 'dom7', 0)); // practice mode: not yet recorded
  await page.click('.mode-tab[data-check="check"]'); // the chord on screen becomes the question
  await page.evaluate(() => window.renderChord('C', 'maj7', 0));
  await page.clock.runFor(1000);
  assert.equal(await play(page, [36, 48, 52, 55, 60]), '✗Try again');
  await page.clock.runFor(700);
  assert.equal(await play(page, [36, 48, 52, 55, 58]), '✗Try again');
  await page.clock.runFor(800);
  assert.equal(await play(page, C_MAJ7), '✓Correct!');
  await page.clock.runFor(100);
  assert.equal(await play(page, C_MAJ7.slice(0, 4).concat(60)), '✗Try again'); // after the first "Correct!": no count

  // Written at the first "Correct!", before the chord changes.
  const base = { progression: '', step: null, unanswered: false };
  const skipped = { root: 'E', quality: 'dom7', inversion: 0, ...base, ms: null, misses: 0, unanswered: true };
  const first = await entries(page);
  assert.deepEqual(first.map(({ time, ...e }) => e), [
    skipped,
    { root: 'C', quality: 'maj7', inversion: 0, ...base, ms: 2500, misses: 2 },
  ]);

  // Left unanswered: written when the next chord comes, with its misses.
  await page.evaluate(() => window.renderChord('D', 'min7', 1));
  await play(page, [38, 50, 53, 57, 61]);
  await page.evaluate(() => {
    document.getElementById('iiViKey').value = 'F';
    window.setMode('251');
  });
  await page.clock.runFor(1234);
  const g = await onScreen(page); // the inversion is drawn from the chips
  assert.equal(await play(page, g.notes), '✓Correct!');
  await page.evaluate(() => window.renderNext());
  const c = await onScreen(page);
  await page.click('.mode-tab[data-check="free"]'); // quiz mode ends over an open chord
  const all = await entries(page);
  assert.deepEqual(all.map(({ time, ...e }) => e), [
    skipped,
    { root: 'C', quality: 'maj7', inversion: 0, ...base, ms: 2500, misses: 2 },
    { root: 'D', quality: 'min7', inversion: 1, ...base, ms: null, misses: 1, unanswered: true },
    { root: 'G', quality: 'min7', inversion: g.inversion, ...base, progression: '251', step: 0, ms: 1234, misses: 0 },
    { root: 'C', quality: 'dom7', inversion: c.inversion, ...base, progression: '251', step: 1, ms: null, misses: 0, unanswered: true },
  ]);
  assert.ok(all.every((e, i) => i === 0 || e.time > all[i - 1].time), 'times rise');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

const DAY = 864e5;
function sampleJournal(now) {
  // Three days of answers: C Maj7 fast, D min7 slow, B 7 never answered.
  const rows = [];
  let time = now - 2 * DAY;
  const add = (root, quality, inversion, ms, misses) => {
    time += 60000;
    rows.push({ time, root, quality, inversion, progression: '', step: null, ms, misses, unanswered: ms === null });
  };
  for (let d = 0; d < 3; d++) {
    add('C', 'maj7', 0, 900 + d * 100, 0);
    add('D', 'min7', 2, 5000 + d * 1000, 1);
    add('B', 'dom7', 0, null, 2);
    time += DAY - 3 * 60000;
  }
  return rows;
}

const viewState = (page) => page.evaluate(() => ({
  open: !document.getElementById('journalView').hidden,
  cells: [...document.querySelectorAll('#journalHeat .jc-cell[data-count]')]
    .map((g) => `${g.dataset.root}${g.dataset.quality} ${g.dataset.count} ${g.dataset.median ?? '-'}`),
  rows: [...document.querySelectorAll('#journalHeat text.jc-axis[text-anchor="end"]')].map((t) => t.textContent),
  bars: [...document.querySelectorAll('#journalDays .jc-bar')].map((b) => Number(b.dataset.answered)),
  slowest: [...document.querySelectorAll('#journalSlowest .journal-chord')].map((b) => b.textContent),
  empty: !document.getElementById('journalEmpty').hidden,
  problem: document.getElementById('journalProblem').textContent,
  message: document.getElementById('journalMessage').textContent,
}));

test('journal view: heat map, 30 days, slowest chords that draw themselves; Escape closes', async () => {
  const page = await env.open({ initScripts: KEYS });
  await seed(page, sampleJournal(Date.now()));
  await page.click('#journalToggle');
  await page.waitForSelector('#journalHeat svg');
  const v = await viewState(page);
  assert.deepEqual(v.cells, ['Cmaj7 3 1000', 'Dmin7 3 6000', 'Bdom7 3 -']);
  assert.deepEqual(v.rows, ['Maj7', 'min7', '7', '1.0 s'], 'qualities practised, in table order; the scale');
  assert.deepEqual(v.bars.slice(-3), [2, 2, 2]);
  // B7's three chords were left unanswered: skipped, shown apart from its six wrong answers.
  assert.deepEqual(v.slowest, ['B7Root Positionnot answered yet✗ 63 skipped', 'Dmin72nd Inversion6.0 s✗ 3',
    'CMaj7Root Position1.0 s']);
  assert.equal(v.empty, false);

  await page.keyboard.press('Escape');
  assert.equal((await viewState(page)).open, false);
  await page.click('#journalToggle');
  await page.click('#journalSlowest .journal-chord >> nth=1');
  assert.deepEqual(await page.evaluate(() => [
    document.getElementById('chordName').textContent, document.getElementById('chordInversion').textContent,
    document.getElementById('journalView').hidden,
  ]), ['Dmin7', '2nd Inversion', true]);

  // The texts follow the language.
  await page.evaluate(() => window.setLang('ja'));
  await page.click('#journalToggle');
  await page.waitForSelector('#journalHeat svg');
  assert.equal(await page.textContent('#journalTitle'), '練習記録');
  assert.equal((await viewState(page)).slowest[0], 'B7基本形未正解✗ 63回スキップ');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('CSV: export, erase with confirmation, import back the same; a bad file changes nothing', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'quavrix-journal-'));
  const page = await env.open({ initScripts: KEYS });
  const journal = sampleJournal(Date.UTC(2026, 5, 1));
  await seed(page, journal);
  await page.click('#journalToggle');

  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#journalExport')]);
  assert.equal(download.suggestedFilename(), 'quavrix-journal.csv');
  const file = join(dir, 'out.csv');
  await download.saveAs(file);
  const csv = readFileSync(file, 'utf8');
  assert.equal(csv.split('\n')[0], 'time,root,quality,inversion,progression,step,ms,misses,unanswered');
  assert.equal(csv.split('\n')[1], `${new Date(journal[0].time).toISOString()},C,maj7,0,,,900,0,false`);
  assert.match((await viewState(page)).message, /^Saved 9 entries/);

  await page.click('#journalErase');
  // The question is asked once the entries are counted (IndexedDB answers later).
  await page.waitForSelector('#journalConfirm:not([hidden])');
  assert.match(await page.textContent('#journalConfirmText'), /Erase all 9 entries/);
  await page.click('#journalEraseNo');
  assert.equal((await entries(page)).length, 9, 'cancel keeps everything');
  await page.click('#journalErase');
  await page.click('#journalEraseYes');
  await page.waitForFunction(() => !document.getElementById('journalEmpty').hidden);
  assert.deepEqual(await entries(page), []);

  // The line left by the step before is cleared first, so the wait sees this import's answer.
  const importFile = async (path) => {
    await page.evaluate(() => { document.getElementById('journalMessage').textContent = ''; });
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#journalImport')]);
    await chooser.setFiles(path);
    await page.waitForFunction(() => !document.getElementById('journalView').hasAttribute('aria-busy'));
    return (await viewState(page)).message;
  };
  assert.equal(await importFile(file), 'Imported 9 entries (0 were already there).');
  assert.deepEqual(await entries(page), journal);
  assert.equal(await importFile(file), 'Imported 0 entries (9 were already there).');

  const bad = join(dir, 'bad.csv');
  const lines = csv.split('\n');
  lines.splice(3, 0, '2026-06-03T10:00:00Z,C,maj7,0,,,fast,0,false');
  writeFileSync(bad, [lines[0], '2026-06-04T10:00:00Z,E,min7,0,,,700,0,false', ...lines.slice(1)].join('\n'));
  assert.equal(await importFile(bad),
    'File refused, nothing imported: line 5: ms must be a whole number, not "fast"');
  assert.deepEqual(await entries(page), journal, 'not even the good line before it');
  const v = await viewState(page);
  assert.deepEqual(v.cells, ['Cmaj7 3 1000', 'Dmin7 3 6000', 'Bdom7 3 -']);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

// IndexedDB refusing to open, as in a private window or on a full disk.
function brokenDatabase() {
  indexedDB.open = () => {
    const request = { result: null, error: null };
    setTimeout(() => {
      request.error = new DOMException('Encountered full disk while opening backing store for indexedDB.open.',
        'UnknownError');
      request.onerror?.({ target: request });
    }, 0);
    return request;
  };
}

test('a database that cannot be opened: practice goes on, the journal says why in one line', async () => {
  const page = await openWithClock(env, { initScripts: [...KEYS, brokenDatabase] });
  await page.clock.runFor(10);
  await page.click('.mode-tab[data-check="check"]');
  await page.evaluate(() => window.renderChord('C', 'maj7', 0));
  assert.equal(await play(page, C_MAJ7), '✓Correct!');
  await page.evaluate(() => window.renderChord('D', 'min7', 0));
  await page.click('#journalToggle');
  await page.waitForFunction(() => document.getElementById('journalProblem').textContent !== '');
  const v = await viewState(page);
  assert.equal(v.problem, 'The journal cannot be used here: Encountered full disk while opening backing store for indexedDB.open.');
  assert.deepEqual(await page.evaluate(() => ['journalExport', 'journalImport', 'journalErase']
    .map((id) => document.getElementById(id).disabled)), [true, true, true]);
  assert.deepEqual(page.errors.filter((e) => !e.startsWith('Journal unavailable:')), []);
  await page.context().close();
});

test('focus on weak chords: off by default and remembered; on, the slow and the new chords come back', async () => {
  const page = await env.open({ initScripts: KEYS });
  assert.equal(await page.isChecked('#focusWeak'), false);
  const now = Date.now();
  const rows = [];
  for (let i = 0; i < 10; i++) {
    rows.push({ time: now - 1e6 + i, root: 'C', quality: 'maj7', inversion: 0, progression: '', step: null, ms: 500, misses: 0, unanswered: false });
  }
  await seed(page, rows);
  // Only C and D Maj7 in root position: C answered fast (weight 1.5), D never (4).
  await page.click('.chip-action[onclick="clearAllChips(\'keys\')"]');
  await page.click('.chip[data-group="keys"][data-value="C"]');
  await page.click('.chip[data-group="keys"][data-value="D"]');
  await page.click('.chip-action[onclick="clearAllChips(\'quality\')"]');
  await page.click('.chip[data-group="quality"][data-value="maj7"]');
  await page.click('.chip-action[onclick="clearAllChips(\'inv\')"]');
  await page.click('.chip[data-group="inv"][data-value="0"]');
  const draw = () => page.evaluate(() => {
    let d = 0;
    for (let i = 0; i < 400; i++) {
      window.renderRandom();
      if (document.getElementById('chordName').textContent === 'DMaj7') d++;
    }
    return d;
  });
  const uniform = await draw();
  assert.ok(uniform > 150 && uniform < 250, `off: uniform, D ${uniform} of 400`);
  await page.click('#focusWeakRow');
  assert.equal(await page.evaluate(() => localStorage.getItem('qx-focus-weak')), 'on');
  const focused = await draw();
  assert.ok(focused > 250, `on: D ${focused} of 400 (expected about 291)`);

  await page.evaluate(() => window.setMode('251'));
  assert.equal(await page.isVisible('#focusWeakRow'), false, 'random mode only');
  await page.reload();
  await page.waitForSelector('#output svg');
  assert.equal(await page.isChecked('#focusWeak'), true);
  await page.context().close();
});
