import { test } from 'node:test';
import assert from 'node:assert/strict';
import { csvToJournal, journalToCsv, CsvError } from '../../page/journal-csv.js';

const HEADER = 'time,root,quality,inversion,progression,step,ms,misses,unanswered';
const ENTRIES = [
  { time: Date.UTC(2026, 11, 14, 20, 1, 2, 345), root: 'Bb', quality: 'min7b5', inversion: 2, progression: 'minor251', step: 0, ms: 2350, misses: 2, unanswered: false },
  { time: Date.UTC(2026, 11, 14, 20, 1, 9, 0), root: 'C', quality: 'maj7', inversion: 0, progression: '', step: null, ms: null, misses: 1, unanswered: true },
  { time: Date.UTC(2026, 11, 15, 7, 0, 0, 1), root: 'F', quality: '69', inversion: 0, progression: '251', step: 2, ms: 0, misses: 0, unanswered: false },
];

test('round trip: header, ISO times, empty fields for absent values, time order', () => {
  const csv = journalToCsv([ENTRIES[2], ENTRIES[0], ENTRIES[1]]);
  assert.equal(csv, [
    HEADER,
    '2026-12-14T20:01:02.345Z,Bb,min7b5,2,minor251,0,2350,2,false',
    '2026-12-14T20:01:09.000Z,C,maj7,0,,,,1,true',
    '2026-12-15T07:00:00.001Z,F,69,0,251,2,0,0,false',
    '',
  ].join('\n'));
  assert.deepEqual(csvToJournal(csv), ENTRIES);
  // What a spreadsheet may write back: CRLF, a BOM, quotes, an offset, no trailing newline.
  const edited = `\uFEFF${HEADER}\r\n"2026-12-14T21:01:02.345+01:00","Bb",min7b5,2,minor251,0,2350,2,false\r\n`
    + '2026-12-14T20:01:09Z,C,maj7,0,,,,1,true';
  assert.deepEqual(csvToJournal(edited), ENTRIES.slice(0, 2));
  assert.deepEqual(csvToJournal(`${HEADER}\n`), []);
});

test('a malformed file is refused with its first wrong line', () => {
  const good = '2026-12-14T20:01:02.345Z,C,maj7,0,,,900,0,false';
  const rows = [
    // file text, line, reason (start)
    ['', 1, 'the first line must be the header'],
    ['time,root\n' + good, 1, 'the first line must be the header'],
    [`${HEADER}\n${good}\n2026-12-14,C,maj7,0,,,900,0,false`, 3, 'time is not an ISO date'],
    [`${HEADER}\n2026-02-30T10:00:00Z,C,maj7,0,,,900,0,false`, 2, 'time is not an ISO date'],
    [`${HEADER}\n${good}\n2026-12-14T20:01:04Z,C,maj7,0,,,900,0,false\n2026-12-14T20:01:03Z,H,maj7,0,,,900,0,false`, 4, 'unknown root "H"'],
    [`${HEADER}\n2026-12-14T20:01:03Z,C,maj13,0,,,900,0,false`, 2, 'unknown quality'],
    [`${HEADER}\n2026-12-14T20:01:03Z,C,dim,3,,,900,0,false`, 2, 'inversion 3 does not exist'],
    [`${HEADER}\n2026-12-14T20:01:03Z,C,maj7,-1,,,900,0,false`, 2, 'inversion must be a whole number'],
    [`${HEADER}\n2026-12-14T20:01:03Z,C,maj7,0,,,9.5,0,false`, 2, 'ms must be a whole number'],
    [`${HEADER}\n2026-12-14T20:01:03Z,C,maj7,0,,,900,,false`, 2, 'misses must be a whole number'],
    [`${HEADER}\n2026-12-14T20:01:03Z,C,maj7,0,,,900,0,yes`, 2, 'unanswered must be true or false'],
    [`${HEADER}\n2026-12-14T20:01:03Z,C,maj7,0,,,900,0,true`, 2, 'an unanswered chord has no time'],
    [`${HEADER}\n2026-12-14T20:01:03Z,C,maj7,0,,,,0,false`, 2, 'an answered chord needs its time'],
    [`${HEADER}\n2026-12-14T20:01:03Z,C,maj7,0,,,900,0`, 2, 'expected 9 fields, found 8'],
    [`${HEADER}\n2026-12-14T20:01:03Z,C,maj7,0,a b,,900,0,false`, 2, 'progression must be a template name'],
    [`${HEADER}\n"2026-12-14T20:01:03Z,C,maj7,0,,,900,0,false`, 2, 'a quoted field is not closed'],
    [`${HEADER}\n${good}\n\n2026-12-14T20:01:04Z,C,maj7,0,,,900,0,false`, 3, 'empty line'],
    [`${HEADER}\n${good}\n2026-12-14T21:01:02.345+01:00,D,maj7,0,,,900,0,false`, 3, 'the same time as line 2'],
  ];
  for (const [text, line, reason] of rows) {
    assert.throws(() => csvToJournal(text), (err) => {
      assert.ok(err instanceof CsvError, String(err));
      assert.equal(err.line, line, err.message);
      assert.ok(err.reason.startsWith(reason), err.message);
      return true;
    });
  }
});
