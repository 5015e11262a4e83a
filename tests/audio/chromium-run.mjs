// Plays the audio scenario (scenario.js) in Debian's Chromium with its sound
// going to the sound server (PULSE_SERVER), and prints the page's report.
//   node tests/audio/chromium-run.mjs <config.json>
// config: the scenario's { steps, end }. The press is Playwright's click on
// the play button: a trusted input event, as the user's.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startBrowser } from '../e2e/harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const config = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const env = await startBrowser({ audible: true });
try {
  const page = await env.open();
  let reported;
  const report = new Promise((resolve) => { reported = resolve; });
  await page.exposeFunction('__audioReport', (value) => reported(value));
  await page.evaluate((cfg) => {
    window.__audioScenario = { ...cfg, report: (value) => window.__audioReport(value) };
  }, config);
  await page.addScriptTag({ content: readFileSync(join(here, 'scenario.js'), 'utf8') });
  await page.click('#playBtn');
  let timer;
  const value = await Promise.race([
    report,
    new Promise((_, reject) => { timer = setTimeout(() => reject(new Error('no report within 150 s')), 150000); }),
  ]);
  clearTimeout(timer);
  console.log(JSON.stringify(value));
} finally {
  await env.close();
}
