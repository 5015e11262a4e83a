#!/usr/bin/env node
// The practice journal's benchmark rows: opening the journal view with a
// ten-year journal (500,000 entries) and the page-thread time of recording
// one quiz answer, in the application and in Chromium on the same page.
// Prints a small table of its own (figure, budget, pass/MISS); never fails on
// a figure. scripts/bench runs it through bench/measure_journal.py, which
// puts its figures into the main table.
//
//   node bench/journal-bench.mjs [--app build/bench/Quavrix/quavrix] [--entries N]
//                                [--opens N] [--records N] [--json FILE]
//
// Each side first fills its own fresh journal (seeding 500,000 entries takes
// a minute or two and is not measured), then starts again and measures: in
// the app a second process on the same data folder, in Chromium a reload.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startBrowser } from '../tests/e2e/harness.mjs';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const PAGE_SCRIPT = readFileSync(join(ROOT, 'bench', 'journal-page.js'), 'utf8');
const OPEN_BUDGET_MS = 100;
const RECORD_BUDGET_MS = 1;

function options(argv) {
  const opts = { app: null, entries: 500000, opens: 9, records: 300, json: null };
  for (let i = 0; i < argv.length; i += 2) {
    const [key, value] = [argv[i].replace(/^--/, ''), argv[i + 1]];
    if (!(key in opts) || value === undefined) {
      console.error(`usage: journal-bench.mjs [--app PATH] [--entries N] [--opens N] [--records N] [--json FILE]`);
      process.exit(2);
    }
    opts[key] = ['app', 'json'].includes(key) ? value : Number(value);
  }
  return opts;
}

const log = (text) => process.stderr.write(`journal-bench: ${text}\n`);
const median = (xs) => {
  const s = xs.filter((x) => x !== null).sort((a, b) => a - b);
  return s.length ? s[Math.floor((s.length - 1) / 2)] : null;
};
const max = (xs) => Math.max(...xs.filter((x) => x !== null));

async function chromiumSide(config) {
  const env = await startBrowser();
  try {
    const page = await env.open();
    const run = async () => {
      await page.evaluate(`globalThis.__journalBench = ${JSON.stringify(config)}; globalThis.__journalBenchResult = undefined;`);
      await page.evaluate(PAGE_SCRIPT);
      await page.waitForFunction(() => globalThis.__journalBenchResult !== undefined, null, { timeout: 900000, polling: 500 });
      return page.evaluate(() => globalThis.__journalBenchResult);
    };
    const seeded = await run();
    log(`Chromium: seeded ${seeded.seeded} entries in ${seeded.seconds?.toFixed(1)} s`);
    await page.reload();
    await page.waitForSelector('#output svg');
    return await run();
  } finally {
    await env.close();
  }
}

function appSide(app, config) {
  const state = mkdtempSync(join(tmpdir(), 'quavrix-journal-bench-'));
  const script = join(state, 'journal-bench.js');
  writeFileSync(script, `globalThis.__journalBench = ${JSON.stringify(config)};\n${PAGE_SCRIPT}`);
  const runApp = () => JSON.parse(execFileSync(join(ROOT, 'tests', 'app', 'run-app'),
    ['-t', '1200', '-s', join(state, 'xdg'), app, script], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'] }));
  try {
    const seeded = runApp();
    log(`app: seeded ${seeded.seeded} entries in ${seeded.seconds?.toFixed(1)} s`);
    return runApp();
  } finally {
    rmSync(state, { recursive: true, force: true });
  }
}

function rows(side, result) {
  const drawn = result.opens.map((o) => o.drawn);
  const perEntry = result.perEntry;
  const open = median(drawn);
  const record = median(perEntry);
  return [
    [`journal view open, ${result.entries} entries (${side})`, `${open?.toFixed(1)} ms median, ${max(drawn).toFixed(1)} max`,
      `≤ ${OPEN_BUDGET_MS} ms`, open !== null && open <= OPEN_BUDGET_MS ? 'pass' : 'MISS'],
    [`journal recording, page thread per entry (${side})`, `${record?.toFixed(3)} ms median, ${max(perEntry).toFixed(3)} max`,
      `≤ ${RECORD_BUDGET_MS} ms`, record !== null && record <= RECORD_BUDGET_MS ? 'pass' : 'MISS'],
  ];
}

const opts = options(process.argv.slice(2));
const config = { entries: opts.entries, opens: opts.opens, records: opts.records };
const results = {};
const table = [];
if (opts.app) {
  log(`app ${opts.app}`);
  results.app = appSide(resolve(opts.app), config);
  table.push(...rows('app', results.app));
}
log('Chromium');
results.chromium = await chromiumSide(config);
table.push(...rows('Chromium', results.chromium));

const widths = [0, 1, 2, 3].map((i) => Math.max(...table.map((r) => r[i].length)));
for (const row of table) console.log(row.map((c, i) => c.padEnd(widths[i])).join('  ').trimEnd());
if (opts.json) writeFileSync(opts.json, JSON.stringify(results, null, 2));
