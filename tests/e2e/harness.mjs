// Shared harness for the browser suites: the page is staged exactly as the
// bundle ships it, served on 127.0.0.1 (an ephemeral port), and driven in
// Debian's Chromium through playwright-core. Nothing leaves the machine.
//
// Exports
//   stagePage()                -> dir   stage page/ + vendor/ once per process
//   serveDir(dir, {port, host}) -> { url, port, close() }   static server,
//                                 also what scripts/serve-page runs
//   CONTENT_TYPES              extension -> Content-Type table of serveDir
//   startBrowser({audible})    -> env  stages, serves and launches Chromium
//                                 (own user-data-dir); call env.close() in after().
//                                 audible: true lets the page's sound reach the
//                                 sound server (Playwright mutes it by default)
//   env.url                    base URL of the served page (ends in "/")
//   env.entryPoints()          -> the names page/main.js publishes on window
//   env.open(opts)             -> page in a fresh browser context (empty
//                                 storage). opts:
//       storage: { key: value }       localStorage set before any page script
//       initScripts: [fn | [fn, arg] | string]  run before any page script
//                                     (fake Web MIDI, fake quavrixHost, ...)
//       block: [substring | RegExp]   requests whose URL matches are aborted
//       ready: true (default)         wait until the first chord is drawn;
//                                     false returns as soon as 'load' fired
//       path: 'index.html'            page to open, relative to env.url
//     page.errors collects uncaught page errors and console errors.
//   readyChord(page)           wait until #output holds a drawing
//   webMidiPending             init script: Web MIDI access that never answers,
//                              so the MIDI status keeps what the page wrote
//   fakeWebMidi                init script taking [names]: Web MIDI with those
//                              inputs; window.__midiInputs[i].send([s, n, v])
//
// Command line: node tests/e2e/harness.mjs serve <dir> [port]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const CHROMIUM = process.env.QUAVRIX_CHROMIUM || '/usr/bin/chromium';
const CHROMIUM_ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

export const CONTENT_TYPES = Object.freeze({
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.woff2': 'font/woff2',
  '.txt': 'text/plain; charset=utf-8',
});

let staged = null;
export function stagePage() {
  if (staged) return staged;
  const dir = mkdtempSync(join(tmpdir(), 'quavrix-page-'));
  execFileSync(process.execPath, [join(ROOT, 'tools', 'stage-page.mjs'), dir], { stdio: 'inherit' });
  process.on('exit', () => rmSync(dir, { recursive: true, force: true }));
  staged = dir;
  return dir;
}

// A static file server for one folder. Only GET/HEAD, only files inside the
// folder (".." and encoded escapes are refused), loopback by default.
export function serveDir(dir, { port = 0, host = '127.0.0.1' } = {}) {
  const base = resolve(dir);
  const server = createServer((req, res) => {
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      res.writeHead(405, { Allow: 'GET, HEAD' }).end();
      return;
    }
    let path;
    try {
      path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (path.endsWith('/')) path += 'index.html';
    const file = normalize(join(base, path));
    let body;
    try {
      if (!file.startsWith(base + sep) || !statSync(file).isFile()) throw new Error('not a file');
      body = readFileSync(file);
    } catch {
      res.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' }).end('not found\n');
      return;
    }
    res.writeHead(200, {
      'Content-Type': CONTENT_TYPES[extname(file).toLowerCase()] ?? 'application/octet-stream',
      'Content-Length': body.length,
      'Cache-Control': 'no-store',
    });
    res.end(req.method === 'HEAD' ? undefined : body);
  });
  return new Promise((resolveServer, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      const actual = server.address().port;
      resolveServer({
        url: `http://${host}:${actual}/`,
        port: actual,
        close: () => new Promise((done) => server.close(() => done())),
      });
    });
  });
}

export async function readyChord(page) {
  await page.waitForSelector('#output svg', { state: 'attached', timeout: 15000 });
}

export function webMidiPending() {
  navigator.requestMIDIAccess = () => new Promise(() => {});
}

export function fakeWebMidi(names) {
  const inputs = names.map((name, i) => ({
    id: String(i), name, onmidimessage: null,
    send(data) { this.onmidimessage?.({ data: Uint8Array.from(data) }); },
  }));
  window.__midiInputs = inputs;
  navigator.requestMIDIAccess = async () => ({
    inputs: new Map(inputs.map((input) => [input.id, input])),
    outputs: new Map(),
    onstatechange: null,
  });
}

function asInitScript(item) {
  if (typeof item === 'string') return { content: item };
  if (typeof item === 'function') return { content: `(${item})();` };
  const [fn, arg] = item;
  return { content: `(${fn})(${JSON.stringify(arg)});` };
}

export async function startBrowser({ audible = false } = {}) {
  // Loaded lazily so that serving the page needs no test tooling.
  const { chromium } = await import('playwright-core');
  const server = await serveDir(stagePage());
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_ARGS,
    ignoreDefaultArgs: audible ? ['--mute-audio'] : [],
  });
  const contexts = new Set();

  async function open({ storage = null, initScripts = [], block = [], ready = true, path = 'index.html' } = {}) {
    const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
    contexts.add(context);
    if (storage) {
      await context.addInitScript((entries) => {
        // Only on the first document of this context, so reloads see what the
        // page itself stored.
        if (sessionStorage.getItem('qx-test-seeded')) return;
        sessionStorage.setItem('qx-test-seeded', '1');
        for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
      }, storage);
    }
    for (const item of initScripts) await context.addInitScript(asInitScript(item));
    if (block.length) {
      await context.route(
        (url) => block.some((b) => (typeof b === 'string' ? url.href.includes(b) : b.test(url.href))),
        (route) => route.abort(),
      );
    }
    const page = await context.newPage();
    page.errors = [];
    page.on('pageerror', (err) => page.errors.push(String(err)));
    page.on('console', (msg) => {
      if (msg.type() === 'error') page.errors.push(msg.text());
    });
    await page.goto(server.url + path, { waitUntil: 'load' });
    if (ready) await readyChord(page);
    return page;
  }

  // The names page/main.js publishes on window (its ENTRY_POINTS), read from
  // the module in a page that loads it without starting it.
  async function entryPoints() {
    const page = await open({ block: ['vexflow'], ready: false });
    const names = await page.evaluate(async () => Object.keys((await import('./main.js')).ENTRY_POINTS));
    await page.context().close();
    return names;
  }

  return {
    url: server.url,
    browser,
    open,
    entryPoints,
    async close() {
      for (const c of contexts) await c.close().catch(() => {});
      await browser.close().catch(() => {});
      await server.close();
    },
  };
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [cmd, dir, port] = process.argv.slice(2);
  if (cmd !== 'serve' || !dir) {
    console.error('usage: node tests/e2e/harness.mjs serve <dir> [port]');
    process.exit(2);
  }
  const wanted = Number(port ?? 8000);
  if (!Number.isInteger(wanted) || wanted < 0 || wanted > 65535) {
    console.error(`serve-page: "${port}" is not a port number (0 to 65535; 0 picks a free one)`);
    process.exit(2);
  }
  try {
    const { url } = await serveDir(dir, { port: wanted });
    console.log(`serving ${resolve(dir)} at ${url}`);
  } catch (err) {
    const why = {
      EADDRINUSE: `port ${wanted} on 127.0.0.1 is already in use by another program`,
      EACCES: `port ${wanted} on 127.0.0.1 needs privileges this user does not have`,
    }[err.code] ?? `cannot listen on 127.0.0.1:${wanted}: ${err.message}`;
    console.error(`serve-page: ${why}.\nChoose another port: scripts/serve-page <port> (0 picks a free one).`);
    process.exit(1);
  }
}
