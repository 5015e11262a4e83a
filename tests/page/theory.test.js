import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  NOTE_MAP, ROOTS_ARRAY, ROOT_DISPLAY, CHORD_INTERVALS, QUALITY_LABELS,
  QUALITY_KEYS, KEY_SIG_MAP, MINOR_KEY_SIG_MAP, KEY_SIG_NOTES, CHROMATIC_SHARP,
  CHROMATIC_FLAT, DEGREE_DEFS, PROGRESSIONS, PROGRESSION_KEYS, NOTE_NAMES_DISPLAY,
  getKeySig, spellNoteInKey, buildChord, getRootNote, getProgressionChords,
  midiNoteToName, getExpectedMidiNotes, chordDisplayName,
} from '../../page/theory.js';

// A spelled note in one token: vexKey, then "*" when the signature supplies
// its accidental, "!" when it needs a natural sign.
const fmt = (n) => n.vexKey + (n.inKeySig ? '*' : '') + (n.needsNatural ? '!' : '');
const spell = (midi, sig) => fmt(spellNoteInKey(midi, sig));
const SIGS = Object.keys(KEY_SIG_NOTES);

test('spellNoteInKey: accidentals follow the signature, octave is floor(n/12)', () => {
  const rows = [
    // midi, signature, spelled
    [60, 'C', 'c/5'], [48, 'C', 'c/4'], [0, 'C', 'c/0'], [-1, 'C', 'b/-1'],
    [70, 'C', 'a#/5'], [70, 'B', 'a#/5*'], [70, 'F', 'bb/5*'], [63, 'F', 'eb/5'],
    [66, 'D', 'f#/5*'], [60, 'D', 'c/5!'], [59, 'Gb', 'b/4!'], [64, 'Gb', 'e/5!'],
    [59, 'F', 'b/4!'], [65, 'G', 'f/5!'], [61, 'Db', 'db/5*'], [61, 'Eb', 'db/5'],
    [61, 'nonsense', 'c#/5'], [61, '__proto__', 'c#/5'],
  ];
  for (const [midi, sig, want] of rows) assert.equal(spell(midi, sig), want, `${midi} in ${sig}`);
  for (const sig of SIGS) {
    assert.equal(spellNoteInKey(60, sig).vexKey, 'c/5', sig);
    assert.equal(spellNoteInKey(59, sig).vexKey, 'b/4', sig);
  }
});

test('spellNoteInKey: every note under every signature stays on the seventeen names', () => {
  const names = new Set([...CHROMATIC_SHARP, ...CHROMATIC_FLAT]);
  for (const sig of SIGS) {
    for (let midi = 0; midi < 128; midi++) {
      const n = spellNoteInKey(midi, sig);
      assert.ok(names.has(n.name), `${midi} in ${sig}: ${n.name}`);
      assert.equal(n.vexKey, `${n.name}/${Math.floor(midi / 12)}`);
      assert.ok(!(n.inKeySig && n.needsNatural));
      if (n.name.length === 1) assert.equal(n.inKeySig, false);
      else assert.equal(n.needsNatural, false);
    }
  }
});

test('getKeySig: none, relative major, or the root itself', () => {
  const rows = [
    ['C', 'maj7', 'C'], ['G', 'dom7', 'G'], ['Bb', 'alt', 'Bb'], ['C', 'm69', 'C'],
    ['C', 'dim7', 'C'], ['Eb', 'dim', 'C'], ['Ab', 'aug', 'C'], ['B', 'aug7', 'C'],
    ['C', 'min7', 'Eb'], ['A', 'min6', 'C'], ['B', 'min7b5', 'D'], ['Bb', 'minmaj7', 'Db'],
    ['Eb', 'min13', 'Gb'], ['Db', 'min7', 'C'], ['Gb', 'min9', 'C'], ['Ab', 'min11', 'C'],
  ];
  for (const [root, quality, want] of rows) assert.equal(getKeySig(root, quality), want, `${root} ${quality}`);
});

test('buildChord and getRootNote: voicing, inversion capping and spelling', () => {
  const rows = [
    // root, quality, inversion, treble (lowest first), bass
    ['C', 'maj7', 0, 'c/4 e/4 g/4 b/4', 'c/3'],
    ['C', 'dom7', 0, 'c/4 e/4 g/4 a#/4', 'c/3'],
    ['F', 'dom7', 0, 'f/4 a/4 c/5 eb/5', 'f/3'],
    ['D', 'dom7', 0, 'd/4 f#/4* a/4 c/5!', 'd/3'],
    ['Db', 'min7', 0, 'c#/4 e/4 g#/4 b/4', 'c#/3'],
    ['C', 'minmaj7', 0, 'c/4 eb/4* g/4 b/4!', 'c/3'],
    ['C', 'm69', 0, 'c/4 d#/4 g/4 a/4 d/5', 'c/3'],
    ['C', 'dim7', 0, 'c/4 d#/4 f#/4 a/4', 'c/3'],
    ['Gb', 'dom7', 0, 'gb/4* bb/4* db/5* e/5!', 'gb/3*'],
    ['B', 'maj7', 0, 'b/4 d#/5* f#/5* a#/5*', 'b/3'],
    ['A', 'min6', 0, 'a/4 c/5 e/5 f#/5', 'a/3'],
    ['Ab', 'min9', 2, 'd#/5 f#/5 g#/5 a#/5 b/5', 'g#/3'],
    ['C', 'maj7', 3, 'b/4 c/5 e/5 g/5', 'c/3'],
    ['C', 'dim', 3, 'f#/4 c/5 d#/5', 'c/3'],
    ['C', 'dim', 9, 'f#/4 c/5 d#/5', 'c/3'],
    ['C', 'add9', 3, 'c/5 d/5 e/5 g/5', 'c/3'],
    ['C', 'alt', 1, 'e/4 g#/4 a#/4 c/5 c#/5', 'c/3'],
    ['C', 'dom11', 3, 'a#/4 c/5 d/5 e/5 f/5 g/5', 'c/3'],
  ];
  for (const [root, quality, inv, treble, bass] of rows) {
    const label = `${root} ${quality} inv ${inv}`;
    assert.equal(buildChord(root, quality, inv).map(fmt).join(' '), treble, label);
    assert.equal(fmt(getRootNote(root, quality)), bass, label);
  }
});

test('getExpectedMidiNotes: the bass root plus the voiced chord tones', () => {
  const rows = [
    ['C', 'maj7', 0, [36, 48, 52, 55, 59]],
    ['C', 'maj7', 3, [36, 59, 60, 64, 67]],
    ['C', 'dim', 3, [36, 54, 60, 63]],
    ['C', 'add9', 3, [36, 60, 62, 64, 67]],
    ['B', 'dom13', 1, [47, 63, 66, 69, 71, 73, 80]],
  ];
  for (const [root, quality, inv, want] of rows) {
    const got = getExpectedMidiNotes(root, quality, inv);
    assert.ok(got instanceof Set);
    assert.deepEqual([...got].sort((a, b) => a - b), want, `${root} ${quality} ${inv}`);
  }
});

test('every chord in every inversion: drawn notes and expected notes agree', () => {
  for (const root of ROOTS_ARRAY) {
    for (const quality of QUALITY_KEYS) {
      const size = CHORD_INTERVALS[quality].length;
      for (let inv = 0; inv <= 3; inv++) {
        const label = `${root} ${quality} ${inv}`;
        const expected = [...getExpectedMidiNotes(root, quality, inv)].sort((a, b) => a - b);
        assert.equal(expected.length, size + 1, `distinct tones: ${label}`);
        assert.ok(expected[0] >= 36 && expected[0] <= 47 && expected[1] >= 48, label);
        const sig = getKeySig(root, quality);
        assert.deepEqual(buildChord(root, quality, inv), expected.slice(1).map((n) => spellNoteInKey(n, sig)), label);
        assert.equal(getRootNote(root, quality).vexKey.endsWith('/3'), true, label);
      }
    }
  }
});

test('getProgressionChords: degrees from the key, wrapping at the octave', () => {
  const show = (chords) => chords.map((c) => `${c.root}:${c.quality}:${c.label}`).join(' ');
  const rows = [
    ['A', '251', 'B:min7:ii E:dom7:V A:maj7:I'],
    ['Bb', 'blues', 'Bb:maj7:I Eb:dom7:IV7 Bb:maj7:I F:dom7:V Eb:dom7:IV7 Bb:maj7:I'],
    ['C', 'backdoor', 'F:min7:iv Bb:dom7:♭VII C:maj7:I'],
    ['B', 'tritone', 'Db:min7:ii C:maj7:♭II B:maj7:I'],
    ['C', 'citypop', 'F:maj7:IVmaj7 E:dom7:III7 A:min7:vi D:min7:ii G:dom7:V'],
    ['E', 'autumn', 'Gb:min7:ii B:dom7:V E:maj7:I A:maj7:IV Eb:min7b5:vii Ab:dom7:III7 Db:min7:vi'],
  ];
  for (const [key, template, want] of rows) assert.equal(show(getProgressionChords(key, template)), want, template);
  for (const unknown of ['', 'nope', 'toString', '__proto__']) {
    assert.deepEqual(getProgressionChords('C', unknown), [], unknown);
  }
});

test('every template in C reads as its display names', () => {
  const rows = {
    251: 'Dmin7 G7 CMaj7', 2516: 'Dmin7 G7 CMaj7 Amin7', 1625: 'CMaj7 Amin7 Dmin7 G7',
    36251: 'Emin7 Amin7 Dmin7 G7 CMaj7', blues: 'CMaj7 F7 CMaj7 G7 F7 CMaj7',
    rhythm: 'CMaj7 Amin7 Dmin7 G7', backdoor: 'Fmin7 B♭7 CMaj7', tritone: 'Dmin7 D♭Maj7 CMaj7',
    minor251: 'Dmin7 G7 Cmin7', citypop: 'FMaj7 E7 Amin7 Dmin7 G7', neosoul1: 'CMaj7 B♭7 FMaj7 Fmin7',
    neosoul2: 'Dmin7 G7 Emin7 Amin7', lofi: 'Dmin7 G7 CMaj7 Amin7',
    gospel: 'FMaj7 Fmin7 CMaj7 Amin7 Dmin7 G7', giantsteps: 'CMaj7 E♭Maj7 G7 CMaj7',
    autumn: 'Dmin7 G7 CMaj7 FMaj7 Bm7♭5 E7 Amin7',
    bossa: 'CMaj7 Amin7 Dmin7 G7 CMaj7 Amin7 Dmin7 D♭Maj7',
    chromatic: 'CMaj7 B♭7 Amin7 A♭Maj7', 236: 'Dmin7 Emin7 Amin7',
  };
  for (const [template, want] of Object.entries(rows)) {
    const got = getProgressionChords('C', template).map((c) => chordDisplayName(c.root, c.quality));
    assert.equal(got.join(' '), want, template);
  }
});

test('text names and display names', () => {
  const names = [[60, 'C4'], [61, 'C#4'], [70, 'A#4'], [48, 'C3'], [0, 'C-1'], [11, 'B-1'], [127, 'G9']];
  for (const [midi, want] of names) assert.equal(midiNoteToName(midi), want);
  const chords = [['C', 'maj7', 'CMaj7'], ['G', 'dom7', 'G7'], ['Bb', 'min7b5', 'B♭m7♭5'],
    ['Db', 'min7', 'D♭min7'], ['F', 'maj7s11', 'FMaj7♯11'], ['Eb', '69', 'E♭6/9']];
  for (const [root, quality, want] of chords) assert.equal(chordDisplayName(root, quality), want);
});

test('tables: roots, signatures and spelling', () => {
  assert.deepEqual(ROOTS_ARRAY, ['C', 'Db', 'D', 'Eb', 'E', 'F', 'Gb', 'G', 'Ab', 'A', 'Bb', 'B']);
  ROOTS_ARRAY.forEach((root, i) => {
    assert.equal(NOTE_MAP[root], i);
    assert.equal(KEY_SIG_MAP[root], root);
    assert.equal(ROOT_DISPLAY[root], root.replace('b', '♭'));
    assert.ok(Object.hasOwn(KEY_SIG_NOTES, root));
  });
  for (const [root, sig] of Object.entries(MINOR_KEY_SIG_MAP)) {
    assert.equal(NOTE_MAP[sig], (NOTE_MAP[root] + 3) % 12, `relative major of ${root}`);
  }
  assert.deepEqual(Object.keys(MINOR_KEY_SIG_MAP).sort(), ROOTS_ARRAY.filter((r) => !['Db', 'Gb', 'Ab'].includes(r)).sort());
  const counts = Object.fromEntries(SIGS.map((k) => [k, KEY_SIG_NOTES[k].sharps.length - KEY_SIG_NOTES[k].flats.length]));
  assert.deepEqual(counts, { C: 0, G: 1, D: 2, A: 3, E: 4, B: 5, F: -1, Bb: -2, Eb: -3, Ab: -4, Db: -5, Gb: -6 });
  assert.deepEqual(KEY_SIG_NOTES.B.sharps, ['f', 'c', 'g', 'd', 'a']);
  assert.deepEqual(KEY_SIG_NOTES.Gb.flats, ['b', 'e', 'a', 'd', 'g', 'c']);
  CHROMATIC_SHARP.forEach((sharp, pc) => {
    assert.equal(sharp[0].toUpperCase() + sharp.slice(1), NOTE_NAMES_DISPLAY[pc]);
    assert.equal(sharp.length === 1, CHROMATIC_FLAT[pc] === sharp, `pc ${pc}`);
  });
});

test('tables: qualities, degrees and templates', () => {
  assert.equal(QUALITY_KEYS.length, 28);
  assert.deepEqual([...QUALITY_KEYS].sort(), Object.keys(CHORD_INTERVALS).sort());
  assert.deepEqual(Object.keys(QUALITY_LABELS).sort(), Object.keys(CHORD_INTERVALS).sort());
  assert.equal(new Set(Object.values(QUALITY_LABELS)).size, 28, 'labels are distinct');
  assert.deepEqual(QUALITY_KEYS.slice(0, 5), ['maj7', 'min7', 'dom7', 'dim7', 'min7b5']);
  assert.deepEqual(QUALITY_KEYS.slice(-4), ['69', 'm69', 'sus2', 'add9']);
  for (const [quality, intervals] of Object.entries(CHORD_INTERVALS)) {
    assert.equal(intervals[0], 0, quality);
    assert.ok(intervals.length >= 3 && intervals.length <= 6, quality);
    assert.ok(intervals.every((iv, i) => i === 0 || iv > intervals[i - 1]), `${quality} ascending`);
  }
  assert.equal(Object.keys(DEGREE_DEFS).length, 20);
  for (const [degree, def] of Object.entries(DEGREE_DEFS)) {
    assert.ok(Object.hasOwn(CHORD_INTERVALS, def.quality), degree);
    assert.ok(def.semitones >= 0 && def.semitones < 12, degree);
  }
  assert.equal(PROGRESSION_KEYS.length, 19);
  assert.deepEqual([...PROGRESSION_KEYS].sort(), Object.keys(PROGRESSIONS).sort());
  assert.deepEqual([PROGRESSION_KEYS[0], PROGRESSION_KEYS[18]], ['251', '236']);
  for (const [template, degrees] of Object.entries(PROGRESSIONS)) {
    assert.ok(degrees.length > 0, template);
    for (const degree of degrees) assert.ok(Object.hasOwn(DEGREE_DEFS, degree), `${template}: ${degree}`);
  }
});

test('tables are deeply frozen', () => {
  const tables = [NOTE_MAP, ROOTS_ARRAY, ROOT_DISPLAY, CHORD_INTERVALS, QUALITY_LABELS, QUALITY_KEYS,
    KEY_SIG_MAP, MINOR_KEY_SIG_MAP, KEY_SIG_NOTES, CHROMATIC_SHARP, CHROMATIC_FLAT, DEGREE_DEFS,
    PROGRESSIONS, PROGRESSION_KEYS, NOTE_NAMES_DISPLAY];
  const frozen = (v) => typeof v !== 'object' || (Object.isFrozen(v) && Object.values(v).every(frozen));
  for (const table of tables) assert.ok(frozen(table));
  assert.throws(() => { CHORD_INTERVALS.maj7.push(14); }, TypeError);
});
