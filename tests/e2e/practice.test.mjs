// The practice controller in the real page: chips, random chords, modes,
// progressions and their display, the Next button, the Space key.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startBrowser } from './harness.mjs';

let env;
before(async () => { env = await startBrowser(); });
after(async () => { await env?.close(); });

const view = (page) => page.evaluate(() => {
  const display = document.getElementById('progressionDisplay');
  const shown = (el) => getComputedStyle(el).display !== 'none';
  return {
    chord: document.getElementById('chordName').textContent,
    inversion: document.getElementById('chordInversion').textContent,
    label: document.getElementById('nextBtnLabel').textContent,
    panel: shown(document.getElementById('iiViOptions')),
    chipGroups: [...document.querySelectorAll('.filter-group')]
      .filter((g) => !g.closest('#iiViOptions')).map(shown),
    keyLine: display.firstElementChild?.textContent ?? null,
    steps: [...display.querySelectorAll('.prog-step')].map((s) => s.textContent),
    current: [...display.querySelectorAll('.prog-step')].findIndex((s) => s.classList.contains('current')),
    arrows: display.querySelectorAll('.prog-arrow').length,
    menu: document.getElementById('modeSelect').value,
  };
});

const activeChips = (page) => page.$$eval('.chip.active', (chips) => {
  const out = { keys: [], quality: [], inv: [] };
  for (const c of chips) out[c.dataset.group].push(c.dataset.value);
  return out;
});

// Selects exactly the given chips of every group, by clicking them.
async function selectChips(page, selection) {
  for (const [group, values] of Object.entries(selection)) {
    await page.click(`.chip-action[onclick="clearAllChips('${group}')"]`);
    for (const v of values) await page.click(`.chip[data-group="${group}"][data-value="${v}"]`);
  }
}

async function chooseMode(page, mode, key) {
  await page.evaluate(([mode, key]) => {
    document.getElementById('iiViKey').value = key;
    window.setMode(mode);
  }, [mode, key]);
}

test('start-up: C Maj7 in root position, random mode, default chips', async () => {
  const page = await env.open();
  const v = await view(page);
  assert.deepEqual([v.chord, v.inversion, v.label, v.panel, v.chipGroups], ['CMaj7', 'Root Position', 'Random', false, [true, true, true]]);
  const active = await activeChips(page);
  assert.deepEqual([active.keys.length, active.quality, active.inv], [
    12, ['maj7', 'min7', 'dom7', 'dim7', 'min7b5', 'maj9', 'min9', 'dom9'], ['0', '1', '2', '3'],
  ]);
  await page.click('.chip-action[onclick="selectAllChips(\'quality\')"]');
  assert.equal((await activeChips(page)).quality.length, 26);
});

test('random chords come only from the selected chips, read afresh at every pick', async () => {
  const page = await env.open();
  const cases = [
    [{ keys: ['Eb', 'A'], quality: ['dim7'], inv: ['3'] }, /^(E♭|A)dim7$/, ['3rd Inversion']],
    [{ keys: ['Gb'], quality: ['dom7', 'maj9'], inv: ['0', '2'] }, /^G♭(7|Maj9)$/, ['Root Position', '2nd Inversion']],
  ];
  const advances = ['Space', 'button', 'renderNext', 'renderRandom'];
  for (const [selection, name, inversions] of cases) {
    await selectChips(page, selection);
    for (let i = 0; i < 12; i++) {
      const how = advances[i % advances.length];
      if (how === 'Space') await page.keyboard.press('Space');
      else if (how === 'button') await page.click('.btn-random');
      else await page.evaluate((fn) => window[fn](), how);
      const v = await view(page);
      assert.match(v.chord, name, how);
      assert.ok(inversions.includes(v.inversion), `${v.inversion} after ${how}`);
    }
  }
});

test('an empty chip group makes every advance do nothing', async () => {
  const page = await env.open();
  for (const group of ['keys', 'quality', 'inv']) {
    await page.evaluate(() => window.renderChord('D', 'min7', 1));
    await page.click('.chip-action[onclick="selectAllChips(\'keys\')"]');
    await page.click('.chip-action[onclick="selectAllChips(\'quality\')"]');
    await page.click('.chip-action[onclick="selectAllChips(\'inv\')"]');
    await page.click(`.chip-action[onclick="clearAllChips('${group}')"]`);
    await page.keyboard.press('Space');
    await page.click('.btn-random');
    await page.evaluate(() => window.renderRandom());
    const v = await view(page);
    assert.deepEqual([v.chord, v.inversion], ['Dmin7', '1st Inversion'], `no ${group}`);
  }
  assert.deepEqual(page.errors, []);
});

test('251 in F steps through its chords and wraps in the same key', async () => {
  const page = await env.open();
  await chooseMode(page, '251', 'F');
  const steps = ['ii: Gmin7', 'V: C7', 'I: FMaj7'];
  const seen = [];
  for (let i = 0; i < 4; i++) {
    if (i > 0) await page.keyboard.press('Space');
    const v = await view(page);
    seen.push([v.chord, v.current]);
    assert.deepEqual([v.keyLine, v.steps, v.arrows, v.label, v.panel, v.chipGroups],
      ['Key: F Major', steps, 2, 'Next', true, [false, false, false]]);
  }
  assert.deepEqual(seen, [['Gmin7', 0], ['C7', 1], ['FMaj7', 2], ['Gmin7', 0]]);
  const style = await page.$eval('#progressionDisplay > :first-child', (el) => [el.style.color, el.style.fontSize, el.style.width, el.style.marginBottom]);
  assert.deepEqual(style, ['var(--text-tertiary)', '11px', '100%', '2px']);

  // A fixed key chosen mid-progression waits for the next start.
  await page.selectOption('#iiViKey', 'D');
  for (let i = 0; i < 3; i++) await page.keyboard.press('Space');
  assert.equal((await view(page)).keyLine, 'Key: F Major');
  await page.evaluate(() => window.setMode('251'));
  assert.deepEqual(await view(page).then((v) => [v.keyLine, v.chord]), ['Key: D Major', 'Emin7']);
});

test('blues with a random key: six chords in one key, then a newly drawn key', async () => {
  const page = await env.open();
  // u = 0 draws C; u = 0.99 draws the twelfth root, B.
  await page.evaluate(() => { Math.random = () => 0; });
  await chooseMode(page, 'blues', 'random');
  const names = [];
  for (let i = 0; i < 6; i++) {
    if (i > 0) await page.keyboard.press('Space');
    const v = await view(page);
    assert.deepEqual([v.keyLine, v.current], ['Key: C Major', i]);
    names.push(v.chord);
  }
  assert.deepEqual(names, ['CMaj7', 'F7', 'CMaj7', 'G7', 'F7', 'CMaj7']);
  await page.evaluate(() => { Math.random = () => 0.99; });
  await page.keyboard.press('Space');
  const v = await view(page);
  assert.deepEqual([v.keyLine, v.current, v.chord, v.steps[0]], ['Key: B Major', 0, 'BMaj7', 'I: BMaj7']);
});

test('modes: neosoul2 through setMode, inversion chips in a progression, back to random', async () => {
  const page = await env.open();
  await selectChips(page, { inv: ['2'] });
  await page.evaluate(() => { document.getElementById('iiViKey').value = 'C'; });
  await page.evaluate(() => window.setMode('neosoul2'));
  let v = await view(page);
  assert.deepEqual([v.menu, v.steps, v.chord, v.inversion],
    ['random', ['ii: Dmin7', 'V: G7', 'iii: Emin7', 'VI: Amin7'], 'Dmin7', '2nd Inversion']);

  await page.evaluate(() => window.clearAllChips('inv'));
  await page.keyboard.press('Space');
  v = await view(page);
  assert.deepEqual([v.chord, v.inversion], ['G7', 'Root Position']);

  await page.evaluate(() => window.setMode('random'));
  v = await view(page);
  assert.deepEqual([v.chord, v.panel, v.chipGroups, v.steps, v.keyLine, v.label],
    ['G7', false, [true, true, true], [], null, 'Random']);

  // A mode without a template shows only its key line and draws nothing.
  await page.evaluate(() => window.setMode('nonesuch'));
  v = await view(page);
  assert.deepEqual([v.chord, v.steps, v.keyLine.startsWith('Key: ')], ['G7', [], true]);
});

test('the Next label follows mode and language', async () => {
  const page = await env.open();
  const cases = [
    ['ja', '251', '次へ'], ['ja', 'random', 'ランダム'], ['ko', '251', '다음'], ['zh', 'random', '随机'], ['en', 'blues', 'Next'],
  ];
  for (const [lang, mode, label] of cases) {
    await page.evaluate(([lang, mode]) => { window.setMode(mode); window.setLang(lang); }, [lang, mode]);
    assert.equal((await view(page)).label, label, `${lang} ${mode}`);
    await page.evaluate(([lang, mode]) => { window.setLang(lang); window.setMode(mode); }, [lang, mode]);
    assert.equal((await view(page)).label, label, `${mode} then ${lang}`);
  }
});

test('Space advances once per key-down, auto-repeat included, and presses nothing else', async () => {
  const page = await env.open();
  await page.focus('.chip[data-value="maj7"]');
  await page.keyboard.press('Space');
  assert.ok(await page.$eval('.chip[data-value="maj7"]', (c) => c.classList.contains('active')), 'focused chip not toggled by Space');

  await chooseMode(page, '36251', 'C');
  await page.focus('#modeSelect');
  await page.keyboard.down('Space');
  await page.keyboard.down('Space');
  await page.keyboard.down('Space');
  await page.keyboard.up('Space');
  await page.keyboard.press('Enter');
  await page.keyboard.press('KeyN');
  const v = await view(page);
  assert.deepEqual([v.current, v.chord, v.menu], [3, 'G7', 'random']);
  assert.equal(await page.evaluate(() => document.querySelector('.sidebar').scrollTop), 0);
});
