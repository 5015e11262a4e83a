// The journal as CSV, both ways, pure. One header row, then one row per
// entry in time order; times in ISO 8601 (UTC, milliseconds). Reading checks
// every row before anything is returned, so a bad file is refused whole with
// the number of its first wrong line (the header is line 1).
import { ROOTS_ARRAY, CHORD_INTERVALS } from './theory.js';

export const CSV_COLUMNS = Object.freeze([
  'time', 'root', 'quality', 'inversion', 'progression', 'step', 'ms', 'misses', 'unanswered',
]);
const HEADER = CSV_COLUMNS.join(',');

export function journalToCsv(entries) {
  const rows = [...entries].sort((a, b) => a.time - b.time).map((e) => [
    new Date(e.time).toISOString(), e.root, e.quality, e.inversion, e.progression,
    e.step ?? '', e.ms ?? '', e.misses, e.unanswered ? 'true' : 'false',
  ].join(','));
  return `${HEADER}\n${rows.map((r) => `${r}\n`).join('')}`;
}

export class CsvError extends Error {
  constructor(line, message) {
    super(`line ${line}: ${message}`);
    this.line = line;
    this.reason = message;
  }
}

// Plain fields, or fields in double quotes (as spreadsheets write them) with
// "" for a quote; a field never spans lines.
function splitRow(text, line) {
  const fields = [];
  let i = 0;
  for (;;) {
    if (text[i] === '"') {
      let value = '';
      i++;
      for (;;) {
        if (i >= text.length) throw new CsvError(line, 'a quoted field is not closed');
        if (text[i] === '"') {
          if (text[i + 1] === '"') { value += '"'; i += 2; continue; }
          i++;
          break;
        }
        value += text[i++];
      }
      fields.push(value);
      if (i < text.length && text[i] !== ',') throw new CsvError(line, 'text after a quoted field');
    } else {
      const end = text.indexOf(',', i);
      fields.push(text.slice(i, end < 0 ? text.length : end).trim());
      i = end < 0 ? text.length : end;
    }
    if (i >= text.length) return fields;
    i++; // the comma
  }
}

const ISO_TIME = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d{1,9})?)?(Z|[+-]\d{2}:\d{2})$/;
const COUNT = /^\d{1,9}$/;
const TEMPLATE = /^[A-Za-z0-9]{1,32}$/;

// Date.parse rolls 30 February over into March; a journal line must not.
function realDate(text) {
  const [y, m, d] = text.slice(0, 10).split('-').map(Number);
  const date = new Date(Date.UTC(y, m - 1, d));
  return date.getUTCFullYear() === y && date.getUTCMonth() === m - 1 && date.getUTCDate() === d;
}

function parseCount(value, line, column, { optional = false } = {}) {
  if (optional && value === '') return null;
  if (!COUNT.test(value)) throw new CsvError(line, `${column} must be a whole number, not "${value}"`);
  return Number(value);
}

function parseRow(fields, line) {
  if (fields.length !== CSV_COLUMNS.length) {
    throw new CsvError(line, `expected ${CSV_COLUMNS.length} fields, found ${fields.length}`);
  }
  const [time, root, quality, inversion, progression, step, ms, misses, unanswered] = fields;
  const when = ISO_TIME.test(time) && realDate(time) ? Date.parse(time) : NaN;
  if (!Number.isFinite(when)) throw new CsvError(line, `time is not an ISO date and time: "${time}"`);
  if (!ROOTS_ARRAY.includes(root)) throw new CsvError(line, `unknown root "${root}"`);
  if (!Object.hasOwn(CHORD_INTERVALS, quality)) throw new CsvError(line, `unknown quality "${quality}"`);
  const inv = parseCount(inversion, line, 'inversion');
  if (inv > CHORD_INTERVALS[quality].length - 1 || inv > 3) {
    throw new CsvError(line, `inversion ${inv} does not exist for ${quality}`);
  }
  if (progression !== '' && !TEMPLATE.test(progression)) {
    throw new CsvError(line, `progression must be a template name, not "${progression}"`);
  }
  if (unanswered !== 'true' && unanswered !== 'false') {
    throw new CsvError(line, `unanswered must be true or false, not "${unanswered}"`);
  }
  const entry = {
    time: when,
    root,
    quality,
    inversion: inv,
    progression,
    step: parseCount(step, line, 'step', { optional: true }),
    ms: parseCount(ms, line, 'ms', { optional: true }),
    misses: parseCount(misses, line, 'misses'),
    unanswered: unanswered === 'true',
  };
  if (entry.unanswered === (entry.ms !== null)) {
    throw new CsvError(line, entry.unanswered ? 'an unanswered chord has no time' : 'an answered chord needs its time');
  }
  return entry;
}

// -> entries in file order; throws CsvError naming the first wrong line.
export function csvToJournal(text) {
  const lines = String(text).replace(/^\uFEFF/, '').split(/\r?\n/);
  while (lines.length && lines.at(-1).trim() === '') lines.pop();
  if (!lines.length || lines[0].trim().toLowerCase() !== HEADER) {
    throw new CsvError(1, `the first line must be the header ${HEADER}`);
  }
  const entries = [];
  const seen = new Map();
  for (let i = 1; i < lines.length; i++) {
    const line = i + 1;
    if (lines[i].trim() === '') throw new CsvError(line, 'empty line');
    const entry = parseRow(splitRow(lines[i], line), line);
    if (seen.has(entry.time)) throw new CsvError(line, `the same time as line ${seen.get(entry.time)}`);
    seen.set(entry.time, line);
    entries.push(entry);
  }
  return entries;
}
