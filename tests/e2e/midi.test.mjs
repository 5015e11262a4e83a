// MIDI input in the real page, through a fake Web MIDI and a fake host
// bridge: status line, live staff, held notes and the played-notes line.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startBrowser } from './harness.mjs';
import { LANGS } from '../../page/i18n-data.js';
import { C_MAJ7, fakeHost, fakeWebMidi, openWithClock } from './practice-fakes.mjs';

let env;
before(async () => { env = await startBrowser(); });
after(async () => { await env?.close(); });

const view = (page) => page.evaluate(() => {
  const wrapper = document.getElementById('liveStaffWrapper');
  const score = getComputedStyle(document.querySelector('.score-area'));
  return {
    status: document.getElementById('midiStatusText').textContent,
    dot: document.getElementById('midiDot').classList.contains('connected'),
    live: getComputedStyle(wrapper).display !== 'none',
    score: [score.justifyContent, score.paddingTop],
    played: document.getElementById('playedNotes').textContent,
    playedHidden: getComputedStyle(document.getElementById('playedNotes')).display === 'none',
    held: [...window._midi.currentPressedNotes].sort((a, b) => a - b),
    liveNotes: document.querySelectorAll('#liveOutput .vf-stavenote').length,
  };
});

const SHOWN = { live: true, score: ['flex-start', '60px'] };
const HIDDEN = { live: false, score: ['safe center', '20px'] };

async function openWeb(config, extra = {}) {
  const page = await env.open({ initScripts: [[fakeWebMidi, config]], ...extra });
  // The MIDI start-up settles after the first chord, within a task.
  await page.evaluate(() => new Promise((r) => setTimeout(r, 0)));
  return page;
}

test('browser path: status line and live staff for each kind of start', async () => {
  const cases = [
    [{ support: 'absent' }, { status: 'MIDI not supported', dot: false, ...HIDDEN }],
    [{ support: 'refused' }, { status: 'MIDI not supported', dot: false, ...HIDDEN }],
    [{ support: 'yes', inputs: [] }, { status: 'No MIDI device', dot: false, ...HIDDEN }],
    [{ support: 'yes', inputs: ['Keys A', 'Keys B'] }, { status: 'Keys A', dot: true, ...SHOWN }],
  ];
  for (const [config, expected] of cases) {
    const page = await openWeb(config);
    const v = await view(page);
    assert.deepEqual({ status: v.status, dot: v.dot, live: v.live, score: v.score }, expected, config.support);
    if (config.support === 'yes') {
      assert.deepEqual(await page.evaluate(() => window.__midi.requests), [{ sysex: false }]);
    }
    await page.context().close();
  }
});

test('status texts follow the language only while nothing is connected', async () => {
  const page = await openWeb({ support: 'yes', inputs: ['Keys A'] }, { storage: { 'qx-lang': 'ja' } });
  assert.equal((await view(page)).status, 'Keys A');
  await page.evaluate(() => window.setLang('ko'));
  assert.equal((await view(page)).status, 'Keys A', 'a device name is not translated');
  await page.evaluate(() => window.__midi.unplug('Keys A'));
  assert.deepEqual(await view(page).then((v) => [v.status, v.dot]), ['No MIDI device', false]);
  for (const lang of ['ja', 'ko', 'zh', 'en']) {
    await page.evaluate((l) => window.setLang(l), lang);
    assert.equal((await view(page)).status, LANGS[lang].noMidi, lang);
  }
});

test('hot-plug, two inputs feeding one set of held notes, and the message table', async () => {
  const page = await openWeb({ support: 'yes', inputs: [] });
  await page.evaluate(() => { window.__midi.plug('Keys A'); window.__midi.plug('Keys B'); });
  assert.deepEqual(await view(page).then((v) => [v.status, v.dot, v.live, v.score]), ['Keys A', true, ...Object.values(SHOWN)]);

  // [input, message, played line afterwards]
  const steps = [
    ['Keys A', [0x90, 60, 100], 'C4'],
    ['Keys B', [0x90, 60, 90], 'C4'], // the same note on the other input counts once
    ['Keys B', [0x9f, 64, 1], 'C4 · E4'], // channel 16
    ['Keys A', [0x80, 60, 0], 'E4'], // the first note off releases it
    ['Keys B', [0x80, 60, 0], 'E4'],
    ['Keys A', [0x90, 64, 0], ''], // velocity 0 is a release
    ['Keys A', [0x90, 62], ''], // a note on without velocity is nothing
    ['Keys A', [0x90, 62, 80], 'D4'],
    ['Keys A', [0x8c, 62], ''], // a note off without velocity still releases
    ['Keys A', [0xb0, 64, 127], ''], // control change
    ['Keys A', [0xa0, 61, 50], ''], // aftertouch
    ['Keys A', [0xf8], ''], // clock
  ];
  for (const [input, data, played] of steps) {
    await page.evaluate(([input, data]) => window.__midi.send(input, data), [input, data]);
    assert.equal((await view(page)).played, played, `${input} ${data}`);
  }

  for (const note of C_MAJ7) await page.evaluate((n) => window.__midi.send('Keys B', [0x90, n, 70]), note);
  const v = await view(page);
  assert.deepEqual([v.played, v.playedHidden, v.held], ['C2 · C3 · E3 · G3 · B3', true, C_MAJ7]);
  assert.equal(v.liveNotes, 2, 'a chord on each staff of the live staff');

  await page.evaluate(() => window.__midi.unplug('Keys A'));
  assert.deepEqual(await view(page).then((x) => [x.status, x.live]), ['Keys B', true]);
  await page.evaluate(() => window.__midi.unplug('Keys B'));
  assert.deepEqual(await view(page).then((x) => [x.status, x.dot, x.live, x.score]), ['No MIDI device', false, ...Object.values(HIDDEN)]);
  assert.deepEqual(page.errors, []);
});

async function openHost(config) {
  const page = await openWithClock(env, { initScripts: [[fakeHost, config]] });
  // The fake host answers in microtasks: a poll has settled by the next call.
  const poll = () => page.clock.runFor(3000);
  return { page, poll, calls: () => page.evaluate(() => window.__host.calls.map((c) => c[0])) };
}

test('host path: connect to port 0, stay while any port remains, disconnect when none', async () => {
  const { page, poll, calls } = await openHost({ ports: ['Alpha', 'Beta'] });
  await page.waitForFunction(() => window._midi && document.getElementById('midiDot').classList.contains('connected'));
  assert.deepEqual(await view(page).then((v) => [v.status, v.live, v.score]), ['Alpha', ...Object.values(SHOWN)]);
  assert.deepEqual(await page.evaluate(() => window.__host.calls), [['list_midi_ports', {}], ['connect_midi', { portIndex: 0 }]]);

  await page.evaluate(() => window.__host.emit([0x90, 67, 100]));
  await page.evaluate(() => window.__host.emit([0x91, 71, 100]));
  assert.equal((await view(page)).played, 'G4 · B4');

  await page.evaluate(() => window.__host.setPorts(['Beta']));
  await poll();
  assert.equal((await view(page)).status, 'Alpha', 'the other device going changes nothing');
  assert.deepEqual(await calls(), ['list_midi_ports', 'connect_midi', 'list_midi_ports']);

  await page.evaluate(() => window.__host.setPorts([]));
  await poll();
  assert.deepEqual(await view(page).then((v) => [v.status, v.dot, v.live, v.score]), ['No MIDI device', false, ...Object.values(HIDDEN)]);
  assert.deepEqual((await calls()).slice(-2), ['list_midi_ports', 'disconnect_midi']);

  await page.evaluate(() => window.setLang('zh'));
  assert.equal((await view(page)).status, LANGS.zh.noMidi);
});

test('host path: a failed call goes to the console and the next poll retries', async () => {
  const { page, poll } = await openHost({ ports: [] });
  await page.evaluate(() => {
    window.__host.setPorts(['Gamma']);
    window.__host.failNext('connect_midi');
  });
  await poll();
  assert.deepEqual(await view(page).then((v) => [v.status, v.dot, v.live]), [LANGS.en.noMidi, false, false]);
  assert.ok(page.errors.some((e) => e.startsWith('MIDI poll error:') && e.includes('connect_midi: device busy')), page.errors.join('\n'));
  await poll();
  assert.deepEqual(await view(page).then((v) => [v.status, v.dot, v.live]), ['Gamma', true, true]);
});

test('host path: a refused listener ends the MIDI start-up before any poll', async () => {
  const { page, poll, calls } = await openHost({ ports: ['Alpha'], listenFails: true });
  await poll();
  assert.deepEqual(await calls(), []);
  assert.deepEqual(await view(page).then((v) => [v.status, v.dot]), [LANGS.en.noMidi, false]);
});
