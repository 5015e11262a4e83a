// Theme restore and switch, the collapsible sidebar, the dark theme's
// inverted staves, and the page without its notation library.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { startBrowser } from './harness.mjs';

let env;
before(async () => { env = await startBrowser(); });
after(async () => { await env?.close(); });

const look = (page) => page.evaluate(() => ({
  theme: document.documentElement.dataset.theme,
  glyph: document.getElementById('themeToggle').textContent,
  stored: localStorage.getItem('qx-theme'),
  bg: getComputedStyle(document.documentElement).getPropertyValue('--bg').trim(),
}));

test('stored theme is restored at start', async () => {
  const cases = [
    // stored, data-theme, glyph, --bg
    [null, 'light', '◑', '#fafafa'],
    ['light', 'light', '◑', '#fafafa'],
    ['dark', 'dark', '◐', '#0f0f0f'],
    ['purple', 'purple', '◑', '#fafafa'],
  ];
  for (const [stored, theme, glyph, bg] of cases) {
    const page = await env.open(stored ? { storage: { 'qx-theme': stored } } : {});
    assert.deepEqual(await look(page), { theme, glyph, stored, bg }, `stored ${stored}`);
    await page.click('#themeToggle');
    assert.equal((await look(page)).theme, theme === 'dark' ? 'light' : 'dark', `toggle from ${stored}`);
    await page.context().close();
  }
});

test('toggling twice returns to light, and the choice survives a reload', async () => {
  const page = await env.open();
  const seen = [];
  for (let i = 0; i < 2; i++) {
    await page.click('#themeToggle');
    seen.push(await look(page));
  }
  assert.deepEqual(seen.map((l) => [l.theme, l.glyph, l.stored]), [['dark', '◐', 'dark'], ['light', '◑', 'light']]);

  await page.click('#themeToggle');
  await page.reload();
  await page.waitForSelector('#output svg');
  assert.deepEqual(await look(page), { theme: 'dark', glyph: '◐', stored: 'dark', bg: '#0f0f0f' });
  await page.context().close();
});

test('dark theme inverts both staff drawings and nothing else', async () => {
  const page = await env.open({ storage: { 'qx-theme': 'dark' } });
  await page.evaluate(async () => {
    document.getElementById('liveStaffWrapper').style.display = '';
    (await import('./staff.js')).renderLiveStaff();
  });
  const filters = () => page.evaluate(() => ['#output svg', '#liveOutput svg', '.footer img', '.sidebar']
    .map((s) => getComputedStyle(document.querySelector(s)).filter));
  assert.deepEqual(await filters(), ['invert(1)', 'invert(1)', 'none', 'none']);
  await page.click('#themeToggle');
  assert.deepEqual(await filters(), ['none', 'none', 'none', 'none']);
  await page.context().close();
});

test('sidebar collapses and opens again; the score area takes the room', async () => {
  const page = await env.open();
  const layout = () => page.evaluate(() => {
    const box = (s) => document.querySelector(s).getBoundingClientRect();
    return {
      collapsed: document.getElementById('sidebar').classList.contains('collapsed'),
      glyph: document.getElementById('sidebarToggle').textContent,
      sidebar: box('#sidebar').width,
      score: box('.score-area').width,
      topBarRight: box('.top-bar').right,
      footerMid: (box('.footer').left + box('.footer').right) / 2,
    };
  });
  // Width fades over 0.3 s: wait for the end the class asks for.
  const settle = () => page.waitForFunction(() => {
    const sidebar = document.getElementById('sidebar');
    const w = sidebar.getBoundingClientRect().width;
    return w === (sidebar.classList.contains('collapsed') ? 0 : 280);
  });
  const rows = [];
  rows.push(await layout());
  for (let i = 0; i < 2; i++) {
    await page.click('#sidebarToggle');
    await settle();
    rows.push(await layout());
  }
  const open = { collapsed: false, glyph: '✕', sidebar: 280, score: 920, topBarRight: 904, footerMid: 600 };
  assert.deepEqual(rows, [
    open,
    { collapsed: true, glyph: '☰', sidebar: 0, score: 1200, topBarRight: 1184, footerMid: 600 },
    open,
  ]);
  await page.context().close();
});

// Missing scripts leave the page inert, yet shown whole (it is laid out as
// the loading line alone until the deferred scripts have run or failed).
for (const [label, missing] of [['the notation library', 'vexflow'], ['the main module', /\/main\.js$/]]) {
  test(`without ${label}: placeholder keeps pulsing, only the theme works`, async () => {
    const names = await env.entryPoints();
    const page = await env.open({ block: [missing], ready: false });
    await page.waitForTimeout(300);
    const got = await page.evaluate((names) => ({
      booting: document.documentElement.classList.contains('booting'),
      sidebarShown: getComputedStyle(document.getElementById('sidebar')).display !== 'none',
      loading: document.getElementById('loading')?.textContent,
      pulsing: document.getElementById('loading')?.classList.contains('loading-pulse'),
      drawn: document.querySelectorAll('svg:not(.journal-icon)').length,
      globals: names.filter((g) => g in window),
      toggleTheme: typeof window.toggleTheme,
    }), names);
    assert.deepEqual(got, {
      booting: false, sidebarShown: true, loading: 'loading...', pulsing: true, drawn: 0, globals: [],
      toggleTheme: 'function',
    }, label);

    await page.click('#themeToggle');
    assert.deepEqual((await look(page)).theme, 'dark');
    // Every other control calls an entry point that does not exist: nothing
    // changes but an error in the console.
    await page.click('#sidebarToggle');
    assert.equal(await page.evaluate(() => document.getElementById('sidebar').className), 'sidebar');
    await page.context().close();
  });
}
