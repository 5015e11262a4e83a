// The update dialog in the real page, opened by the page's own start-up check
// against a fake host injected before any page script runs.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startBrowser } from './harness.mjs';

// The fake host: `check` answers config.check ('record' | 'null' | 'reject');
// downloadAndInstall and relaunch settle in the order given by config.results
// ('ok' | 'fail'), each only when the test calls window.__release(), so that
// the "Downloading..." state can be looked at without timing.
function fakeHost(config) {
  const calls = [];
  const gates = [];
  const results = [...(config.results ?? [])];
  const gated = (name, arg) => {
    calls.push(arg === undefined ? [name] : [name, arg]);
    return new Promise((resolve, reject) => {
      gates.push(() => (results.shift() === 'ok' ? resolve(null) : reject(`${name} failed`)));
    });
  };
  window.__calls = calls;
  window.__release = () => gates.shift()();
  window.__pending = () => gates.length;
  window.quavrixHost = {
    invoke: async () => [],
    listen: async () => () => {},
    updater: {
      check: async () => {
        calls.push(['check']);
        if (config.check === 'reject') throw 'network unreachable';
        return config.check === 'null' ? null : config.record;
      },
      downloadAndInstall: (...args) => gated('downloadAndInstall', args.length === 1 ? args[0] : args),
    },
    process: { relaunch: (...args) => gated('relaunch', args.length ? args : undefined) },
  };
}

const RECORD = { rid: 7, currentVersion: '0.1.1', version: '0.2.0', date: null, body: 'Faster start', rawJson: {} };

let env;
before(async () => { env = await startBrowser(); });
after(async () => { await env?.close(); });

async function openWithUpdate(config) {
  const page = await env.open({ initScripts: [[fakeHost, { check: 'record', record: RECORD, ...config }]] });
  await page.waitForSelector('#updateNow');
  return page;
}

const dialogState = (page) => page.evaluate(() => {
  const now = document.getElementById('updateNow');
  const later = document.getElementById('updateLater');
  return {
    open: Boolean(now),
    now: now && [now.textContent, now.disabled],
    later: later && later.disabled,
    focusInDialog: Boolean(now?.parentElement.contains(document.activeElement)),
    calls: window.__calls,
  };
});

test('a found release opens the dialog: version, notes as plain text, fallback notes', async () => {
  const rows = [
    // version, body, version line, notes text, lines shown
    ['0.2.0', 'Faster start\n<b>Bold</b> &amp;\n<img src=x onerror=__pwned=1>\n\nMore', 'v0.2.0', null, 5],
    ['v1.0.0', null, 'v1.0.0', 'Bug fixes and improvements.', 1],
    ['V1.0.1', '', 'v1.0.1', 'Bug fixes and improvements.', 1],
  ];
  for (const [version, body, versionLine, notesText, lines] of rows) {
    const page = await openWithUpdate({ record: { ...RECORD, version, body } });
    const seen = await page.evaluate(() => {
      const card = document.getElementById('updateNow').closest('[role="dialog"]');
      const texts = [...card.querySelectorAll('div')].filter((d) => d.children.length === 0);
      const notes = texts.at(-1);
      const box = card.parentElement.getBoundingClientRect();
      return {
        texts: texts.map((d) => d.textContent),
        notesElements: notes.querySelectorAll('*').length,
        notesLines: Math.round(notes.getBoundingClientRect().height / parseFloat(getComputedStyle(notes).lineHeight)),
        buttons: [...card.querySelectorAll('button')].map((b) => [b.id, b.textContent, b.getBoundingClientRect().width]),
        overlay: [box.x, box.y, box.width, box.height, getComputedStyle(card.parentElement).zIndex],
        pwned: window.__pwned ?? null,
      };
    });
    const label = `version ${version}, body ${JSON.stringify(body)}`;
    assert.deepEqual(seen.texts, ['\u{1F3B9}', 'Update Available', versionLine, "What's new", notesText ?? body], label);
    assert.equal(seen.notesElements, 0, `${label}: markup stays text`);
    assert.equal(seen.pwned, null, label);
    assert.equal(seen.notesLines, lines, label);
    assert.deepEqual(seen.buttons.map(([id, text]) => [id, text]), [['updateLater', 'Later'], ['updateNow', 'Update Now']]);
    assert.equal(seen.buttons[0][2], seen.buttons[1][2], 'buttons of equal width');
    assert.deepEqual(seen.overlay, [0, 0, 1200, 800, '9999'], label);
    await page.context().close();
  }
});

test('the dialog leaves the keyboard to the page; Escape and outside clicks keep it open; Later closes it', async () => {
  const page = await openWithUpdate({});
  await page.keyboard.press('Escape');
  await page.mouse.click(5, 5);
  await page.mouse.click(1195, 795);
  // A press on a button that slides off it clicks nothing; it must not leave
  // the button focused either, or Space would activate it later.
  const now = await page.locator('#updateNow').boundingBox();
  await page.mouse.move(now.x + 5, now.y + 5);
  await page.mouse.down();
  await page.mouse.move(5, 5);
  await page.mouse.up();
  const state0 = await dialogState(page);
  assert.deepEqual([state0.open, state0.focusInDialog, state0.now[0]], [true, false, 'Update Now']);
  // Space still steps the chord behind the dialog (a progression never
  // repeats a chord from one step to the next).
  await page.evaluate(() => window.setMode('251'));
  const chordBefore = await page.textContent('#chordName');
  await page.keyboard.press('Space');
  assert.notEqual(await page.textContent('#chordName'), chordBefore);
  assert.deepEqual((await dialogState(page)).now, ['Update Now', false]);
  await page.click('#updateLater');
  const state = await dialogState(page);
  assert.equal(state.open, false);
  assert.deepEqual(state.calls, [['check']], 'Later installs nothing');
  await page.context().close();
});

test('a failed update offers a retry with Later disabled; a successful retry relaunches', async () => {
  const rows = [
    // what settles, in order, across the first attempt and the retry
    ['install fails', ['fail', 'ok', 'ok'],
      [['downloadAndInstall', 7], ['downloadAndInstall', 7], ['relaunch']]],
    ['relaunch fails', ['ok', 'fail', 'ok', 'ok'],
      [['downloadAndInstall', 7], ['relaunch'], ['downloadAndInstall', 7], ['relaunch']]],
  ];
  for (const [label, results, calls] of rows) {
    const page = await openWithUpdate({ results });
    const attempt = async () => {
      await page.click('#updateNow');
      assert.deepEqual((await dialogState(page)).now, ['Downloading...', true], label);
      assert.equal((await dialogState(page)).later, true, label);
    };
    const settleUntil = async (text) => {
      while ((await dialogState(page)).now[0] !== text) {
        await page.waitForFunction(() => window.__pending() > 0);
        await page.evaluate(() => window.__release());
      }
    };

    await attempt();
    await settleUntil('Failed \u2014 retry');
    let state = await dialogState(page);
    assert.deepEqual(state.now, ['Failed \u2014 retry', false], label);
    assert.equal(state.later, true, `${label}: Later stays disabled`);
    assert.equal(state.focusInDialog, false, `${label}: clicks leave the focus where it was`);

    // Space belongs to the chord behind the dialog, never to its buttons.
    await page.keyboard.press('Space');
    await page.keyboard.press('Escape');
    state = await dialogState(page);
    assert.deepEqual([state.open, state.now[0]], [true, 'Failed \u2014 retry'], label);

    await attempt();
    while (await page.evaluate(() => window.__pending())) await page.evaluate(() => window.__release());
    state = await dialogState(page);
    assert.deepEqual(state.calls, [['check'], ...calls], label);
    assert.deepEqual([state.now, state.later], [['Downloading...', true], true], `${label}: relaunched`);
    await page.context().close();
  }
});

test('no host, no release or a failed check: no dialog', async () => {
  const rows = [
    // label, init scripts, console errors expected
    ['browser without host', [], []],
    ['no newer release', [[fakeHost, { check: 'null' }]], []],
    ['check failed', [[fakeHost, { check: 'reject' }]], ['Update check skipped: network unreachable']],
  ];
  for (const [label, initScripts, errors] of rows) {
    const page = await env.open({ initScripts });
    await page.waitForFunction(() => !window.quavrixHost || window.__calls.length > 0);
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
    assert.equal((await dialogState(page)).open, false, label);
    assert.deepEqual(page.errors, errors, label);
    await page.context().close();
  }
});
