// The journal in the page's IndexedDB: entries keyed by time, beside them the
// chord and day summaries (journal-core.js) that every write updates in the
// same transaction, so the summaries always match the entries. Writes leave
// the caller at once and go out in a later task. The chord summaries and the
// chart's recent days are also kept in memory (loaded at start, updated with
// every write), so the weak-chord drill draws synchronously and the journal
// view opens without waiting for the database.
// A database that cannot be opened leaves practice working: recording stops
// and `journalProblem()` says why.
import {
  addToCell, addToCombo, addToDay, byDay, cellKey, cellsFromCombos, comboKey, lastDays,
} from './journal-core.js';

const DB_NAME = 'quavrix-journal';
const DB_VERSION = 1;
const ENTRIES = 'entries';
const COMBOS = 'combos';
const DAYS = 'days';
const ALL = [ENTRIES, COMBOS, DAYS];
const READ_CHUNK = 20000;

let db = null;
let problem = null;
let opening = null;
const combos = new Map();
// The heat map's cells (root and quality), kept beside the chord summaries.
let cells = new Map();
// Day summaries from the first day of the chart at start-up on; older days
// stay in the database only.
const recentDays = new Map();
let firstRecentDay = '';
let queue = [];
let flushTimer = null;
let lastWrite = Promise.resolve();

const done = (request) => new Promise((resolve, reject) => {
  request.onsuccess = () => resolve(request.result);
  request.onerror = () => reject(request.error);
});

const finished = (tx) => new Promise((resolve, reject) => {
  tx.oncomplete = () => resolve();
  tx.onabort = () => reject(tx.error ?? new Error('the journal write was aborted'));
  tx.onerror = () => {};
});

function describe(err) {
  const text = err?.message || err?.name || String(err);
  return text.replace(/\s+/g, ' ').trim() || 'unknown error';
}

function openDatabase() {
  return new Promise((resolve, reject) => {
    if (typeof indexedDB === 'undefined' || !indexedDB) {
      reject(new Error('this browser has no IndexedDB'));
      return;
    }
    let request;
    try {
      request = indexedDB.open(DB_NAME, DB_VERSION);
    } catch (err) {
      reject(err);
      return;
    }
    request.onupgradeneeded = () => {
      const upgrade = request.result;
      if (!upgrade.objectStoreNames.contains(ENTRIES)) upgrade.createObjectStore(ENTRIES, { keyPath: 'time' });
      if (!upgrade.objectStoreNames.contains(COMBOS)) upgrade.createObjectStore(COMBOS, { keyPath: 'key' });
      if (!upgrade.objectStoreNames.contains(DAYS)) upgrade.createObjectStore(DAYS, { keyPath: 'day' });
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
    request.onblocked = () => reject(new Error('the journal is held open by an older copy of the page'));
  });
}

function fail(err) {
  problem = describe(err);
  db?.close();
  db = null;
  console.error('Journal unavailable:', err);
}

// Started once at start-up; recording before it settles is queued.
export function openJournal() {
  opening ??= (async () => {
    try {
      const opened = await openDatabase();
      opened.onversionchange = () => opened.close();
      const stored = await done(opened.transaction(COMBOS).objectStore(COMBOS).getAll());
      for (const c of stored) combos.set(c.key, c);
      const chart = lastDays(Date.now());
      firstRecentDay = chart[0];
      const days = await done(opened.transaction(DAYS).objectStore(DAYS)
        .getAll(IDBKeyRange.lowerBound(firstRecentDay)));
      for (const d of days) recentDays.set(d.day, d);
      cells = cellsFromCombos(combos.values());
      // Recorded while the database was opening: counted now, on top.
      for (const e of queue) addToCombos(e);
      db = opened;
      scheduleFlush();
    } catch (err) {
      fail(err);
      queue = [];
    }
  })();
  return opening;
}

export function journalProblem() {
  return problem;
}

export function chordSummaries() {
  return combos;
}

// Reads each day's summary and writes it back with the entries added; the
// recent ones go to memory once the transaction has committed.
function addToDays(tx, entries) {
  const days = tx.objectStore(DAYS);
  const written = [];
  for (const [day, list] of byDay(entries)) {
    const read = days.get(day);
    read.onsuccess = () => {
      const summary = addToDay(read.result, list);
      days.put(summary);
      if (day >= firstRecentDay) written.push(summary);
    };
  }
  tx.addEventListener('complete', () => {
    for (const d of written) recentDays.set(d.day, d);
  });
}

function scheduleFlush() {
  if (flushTimer !== null || !queue.length || !db) return;
  flushTimer = setTimeout(flush, 0);
}

// One transaction for whatever was queued: the entries, their chord
// summaries as memory now holds them, and their days read and rewritten.
function flush() {
  flushTimer = null;
  if (!db || !queue.length) return lastWrite;
  const batch = queue;
  queue = [];
  const touched = new Set(batch.map((e) => comboKey(e.root, e.quality, e.inversion)));
  let tx;
  try {
    tx = db.transaction(ALL, 'readwrite');
  } catch (err) {
    fail(err);
    return lastWrite;
  }
  const entries = tx.objectStore(ENTRIES);
  for (const e of batch) entries.put(e);
  for (const key of touched) tx.objectStore(COMBOS).put(combos.get(key));
  addToDays(tx, batch);
  lastWrite = finished(tx).catch((err) => console.error('Journal write failed:', err));
  return lastWrite;
}

// Page-thread work here is the summary update and a queue push; the
// database sees the entry in a later task.
export function recordEntry(entry) {
  if (problem) return;
  if (db) addToCombos(entry);
  queue.push(entry);
  scheduleFlush();
}

function addToCombos(entry) {
  const key = comboKey(entry.root, entry.quality, entry.inversion);
  combos.set(key, addToCombo(combos.get(key), entry));
  const cell = cellKey(entry.root, entry.quality);
  cells.set(cell, addToCell(cells.get(cell), entry));
}

// Resolves once everything recorded so far is stored (or has failed).
export function journalSettled() {
  if (flushTimer !== null) {
    clearTimeout(flushTimer);
    flush();
  }
  return (opening ?? Promise.resolve()).then(() => (queue.length ? flush() : lastWrite));
}

async function ready() {
  await openJournal();
  await journalSettled();
  if (!db) throw new Error(problem ?? 'the journal is not open');
  return db;
}

// What the journal view draws: every chord summary and the recent days,
// from memory once what was recorded is stored.
export async function readSummary() {
  await ready();
  return { combos: [...combos.values()], cells: [...cells.values()], days: [...recentDays.values()] };
}

export async function countEntries() {
  const open = await ready();
  return done(open.transaction(ENTRIES).objectStore(ENTRIES).count());
}

// In time order, read in chunks so no single request holds the whole journal.
export async function readAllEntries() {
  const open = await ready();
  const out = [];
  let range = null;
  for (;;) {
    const chunk = await done(open.transaction(ENTRIES).objectStore(ENTRIES).getAll(range, READ_CHUNK));
    out.push(...chunk);
    if (chunk.length < READ_CHUNK) return out;
    range = IDBKeyRange.lowerBound(chunk.at(-1).time, true);
  }
}

// Merges by time: an entry whose time is already there is the same entry and
// is left as it is. All of it or nothing: one transaction.
export async function importEntries(list) {
  const open = await ready();
  if (!list.length) return { added: 0, skipped: 0 };
  const tx = open.transaction(ALL, 'readwrite');
  const entries = tx.objectStore(ENTRIES);
  const sorted = [...list].sort((a, b) => a.time - b.time);
  const existing = new Set(await done(entries.getAllKeys(
    IDBKeyRange.bound(sorted[0].time, sorted.at(-1).time),
  )));
  const fresh = sorted.filter((e) => !existing.has(e.time));
  const nextCombos = new Map();
  const nextCells = new Map();
  for (const e of fresh) {
    entries.put(e);
    const key = comboKey(e.root, e.quality, e.inversion);
    nextCombos.set(key, addToCombo(nextCombos.get(key) ?? combos.get(key), e));
    const cell = cellKey(e.root, e.quality);
    nextCells.set(cell, addToCell(nextCells.get(cell) ?? cells.get(cell), e));
  }
  for (const c of nextCombos.values()) tx.objectStore(COMBOS).put(c);
  addToDays(tx, fresh);
  await finished(tx);
  for (const [key, c] of nextCombos) combos.set(key, c);
  for (const [key, c] of nextCells) cells.set(key, c);
  return { added: fresh.length, skipped: list.length - fresh.length };
}

export async function eraseJournal() {
  const open = await ready();
  const tx = open.transaction(ALL, 'readwrite');
  for (const name of ALL) tx.objectStore(name).clear();
  await finished(tx);
  combos.clear();
  cells.clear();
  recentDays.clear();
}
