// Music-theory tables of the practice page. Data only; page/theory.js holds
// the functions over them. Every table is deep-frozen: no module may change
// them at run time, and the quiz relies on them meaning the same thing as the
// staff drawing.
//
// Root names are the twelve pitch classes with black keys always flat:
// C Db D Eb E F Gb G Ab A Bb B. Flat and sharp signs shown to the player are
// U+266D (♭) and U+266F (♯).

function deepFreeze(value) {
  if (value && typeof value === 'object' && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const child of Object.values(value)) deepFreeze(child);
  }
  return value;
}

// Index i = the root at i semitones above C.
export const ROOTS_ARRAY = deepFreeze(
  ['C', 'Db', 'D', 'Eb', 'E', 'F', 'Gb', 'G', 'Ab', 'A', 'Bb', 'B']);

// root name -> semitones above C (0..11)
export const NOTE_MAP = deepFreeze(
  Object.fromEntries(ROOTS_ARRAY.map((root, i) => [root, i])));

// root name -> text shown to the player
export const ROOT_DISPLAY = deepFreeze({
  C: 'C', Db: 'D♭', D: 'D', Eb: 'E♭', E: 'E', F: 'F',
  Gb: 'G♭', G: 'G', Ab: 'A♭', A: 'A', Bb: 'B♭', B: 'B',
});

// quality key -> semitones above the root, root first, ascending.
// Iterate QUALITY_KEYS, not Object.keys: the key 69 is integer-like, and
// JavaScript enumerates such keys first, which would move it to the front.
export const CHORD_INTERVALS = deepFreeze({
  maj7:    [0, 4, 7, 11],
  min7:    [0, 3, 7, 10],
  dom7:    [0, 4, 7, 10],
  dim7:    [0, 3, 6, 9],
  min7b5:  [0, 3, 6, 10],
  maj9:    [0, 4, 7, 11, 14],
  min9:    [0, 3, 7, 10, 14],
  dom9:    [0, 4, 7, 10, 14],
  dom11:   [0, 4, 7, 10, 14, 17],
  min11:   [0, 3, 7, 10, 14, 17],
  dom13:   [0, 4, 7, 10, 14, 21],
  min13:   [0, 3, 7, 10, 14, 21],
  alt:     [0, 4, 8, 10, 13],
  sus4:    [0, 5, 7, 10],
  aug7:    [0, 4, 8, 10],
  dim:     [0, 3, 6],
  aug:     [0, 4, 8],
  maj6:    [0, 4, 7, 9],
  min6:    [0, 3, 7, 9],
  minmaj7: [0, 3, 7, 11],
  dom7b9:  [0, 4, 7, 10, 13],
  dom7s9:  [0, 4, 7, 10, 15],
  dom7s11: [0, 4, 7, 10, 14, 18],
  maj7s11: [0, 4, 7, 11, 14, 18],
  69:      [0, 4, 7, 9, 14],
  m69:     [0, 3, 7, 9, 14],
  sus2:    [0, 2, 7, 10],
  add9:    [0, 4, 7, 14],
});

export const QUALITY_KEYS = deepFreeze([
  'maj7', 'min7', 'dom7', 'dim7', 'min7b5', 'maj9', 'min9', 'dom9', 'dom11',
  'min11', 'dom13', 'min13', 'alt', 'sus4', 'aug7', 'dim', 'aug', 'maj6',
  'min6', 'minmaj7', 'dom7b9', 'dom7s9', 'dom7s11', 'maj7s11', '69', 'm69',
  'sus2', 'add9',
]);

// quality key -> label written after the root's display text
export const QUALITY_LABELS = deepFreeze({
  maj7: 'Maj7', min7: 'min7', dom7: '7', dim7: 'dim7', min7b5: 'm7♭5',
  maj9: 'Maj9', min9: 'min9', dom9: '9', dom11: '11', min11: 'm11',
  dom13: '13', min13: 'm13', alt: '7alt', sus4: '7sus4', aug7: '7♯5',
  dim: 'dim', aug: 'aug', maj6: '6', min6: 'm6', minmaj7: 'mMaj7',
  dom7b9: '7♭9', dom7s9: '7♯9', dom7s11: '7♯11', maj7s11: 'Maj7♯11',
  69: '6/9', m69: 'm6/9', sus2: '7sus2', add9: 'add9',
});

// The quality chips of the page, in QUALITY_KEYS order: every quality but
// the bare triads dim and aug. The page starts with the seventh and ninth
// chords (the first eight) selected.
export const CHIP_QUALITIES = deepFreeze(
  QUALITY_KEYS.filter((quality) => quality !== 'dim' && quality !== 'aug'));
export const FIRST_SELECTED_QUALITIES = deepFreeze(CHIP_QUALITIES.slice(0, 8));

// Qualities written without a key signature (every accidental explicit).
export const NO_KEY_SIG_QUALITIES = deepFreeze(['dim7', 'dim', 'aug', 'aug7']);

// Qualities written under the relative major's signature. m69 is deliberately
// absent: it is written under its root's own (major) signature.
export const MINOR_QUALITIES = deepFreeze(
  ['min7', 'min9', 'min11', 'min13', 'min7b5', 'min6', 'minmaj7']);

// Minor roots whose relative major would need a signature we do not write
// (Fb, Bbb/A, Cb); these chords go without a signature and spell in sharps.
export const SHARP_MINOR_ROOTS = deepFreeze(['Db', 'Gb', 'Ab']);

// major-class chord root -> key-signature name (identity)
export const KEY_SIG_MAP = deepFreeze(
  Object.fromEntries(ROOTS_ARRAY.map((root) => [root, root])));

// minor-class chord root -> key-signature name of its relative major
// (three semitones up). Db, Gb and Ab are absent: see SHARP_MINOR_ROOTS.
export const MINOR_KEY_SIG_MAP = deepFreeze({
  C: 'Eb', D: 'F', Eb: 'Gb', E: 'G', F: 'Ab', G: 'Bb',
  A: 'C', Bb: 'Db', B: 'D',
});

// key-signature name -> { sharps: letters it sharpens, flats: letters it
// flattens }, each in the order the signature writes them. At most one of the
// two lists is non-empty.
export const KEY_SIG_NOTES = deepFreeze({
  C:  { sharps: [], flats: [] },
  G:  { sharps: ['f'], flats: [] },
  D:  { sharps: ['f', 'c'], flats: [] },
  A:  { sharps: ['f', 'c', 'g'], flats: [] },
  E:  { sharps: ['f', 'c', 'g', 'd'], flats: [] },
  B:  { sharps: ['f', 'c', 'g', 'd', 'a'], flats: [] },
  F:  { sharps: [], flats: ['b'] },
  Bb: { sharps: [], flats: ['b', 'e'] },
  Eb: { sharps: [], flats: ['b', 'e', 'a'] },
  Ab: { sharps: [], flats: ['b', 'e', 'a', 'd'] },
  Db: { sharps: [], flats: ['b', 'e', 'a', 'd', 'g'] },
  Gb: { sharps: [], flats: ['b', 'e', 'a', 'd', 'g', 'c'] },
});

// pitch class -> written name (lower case, as the notation library takes it)
export const CHROMATIC_SHARP = deepFreeze(
  ['c', 'c#', 'd', 'd#', 'e', 'f', 'f#', 'g', 'g#', 'a', 'a#', 'b']);
export const CHROMATIC_FLAT = deepFreeze(
  ['c', 'db', 'd', 'eb', 'e', 'f', 'gb', 'g', 'ab', 'a', 'bb', 'b']);

// pitch class -> name used in text (always sharps)
export const NOTE_NAMES_DISPLAY = deepFreeze(
  ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B']);

// degree -> { semitones above the progression's key, quality, label }.
// VI and vi are the same chord under two labels; I6, bVIImaj and Vm are kept
// for templates to come.
export const DEGREE_DEFS = deepFreeze({
  I:       { semitones: 0,  quality: 'maj7',   label: 'I' },
  ii:      { semitones: 2,  quality: 'min7',   label: 'ii' },
  iii:     { semitones: 4,  quality: 'min7',   label: 'iii' },
  IV:      { semitones: 5,  quality: 'maj7',   label: 'IV' },
  V:       { semitones: 7,  quality: 'dom7',   label: 'V' },
  VI:      { semitones: 9,  quality: 'min7',   label: 'VI' },
  vi:      { semitones: 9,  quality: 'min7',   label: 'vi' },
  vii:     { semitones: 11, quality: 'min7b5', label: 'vii' },
  bII:     { semitones: 1,  quality: 'maj7',   label: '♭II' },
  bIII:    { semitones: 3,  quality: 'maj7',   label: '♭III' },
  bVI:     { semitones: 8,  quality: 'maj7',   label: '♭VI' },
  bVII:    { semitones: 10, quality: 'dom7',   label: '♭VII' },
  IV7:     { semitones: 5,  quality: 'dom7',   label: 'IV7' },
  I6:      { semitones: 0,  quality: 'maj6',   label: 'I6' },
  IVm:     { semitones: 5,  quality: 'min7',   label: 'iv' },
  III7:    { semitones: 4,  quality: 'dom7',   label: 'III7' },
  bVIImaj: { semitones: 10, quality: 'maj7',   label: '♭VIImaj7' },
  Vm:      { semitones: 7,  quality: 'min7',   label: 'v' },
  Im:      { semitones: 0,  quality: 'min7',   label: 'i' },
  IVmaj:   { semitones: 5,  quality: 'maj7',   label: 'IVmaj7' },
});

// template key -> degrees in playing order (a degree may recur).
// neosoul2 is reachable only through the page's setMode entry point.
// Iterate PROGRESSION_KEYS for table order: integer-like keys (251, 236, ...)
// would otherwise enumerate first, in numeric order.
export const PROGRESSIONS = deepFreeze({
  251:        ['ii', 'V', 'I'],
  2516:       ['ii', 'V', 'I', 'VI'],
  1625:       ['I', 'VI', 'ii', 'V'],
  36251:      ['iii', 'VI', 'ii', 'V', 'I'],
  blues:      ['I', 'IV7', 'I', 'V', 'IV7', 'I'],
  rhythm:     ['I', 'VI', 'ii', 'V'],
  backdoor:   ['IVm', 'bVII', 'I'],
  tritone:    ['ii', 'bII', 'I'],
  minor251:   ['ii', 'V', 'Im'],
  citypop:    ['IVmaj', 'III7', 'vi', 'ii', 'V'],
  neosoul1:   ['I', 'bVII', 'IV', 'IVm'],
  neosoul2:   ['ii', 'V', 'iii', 'VI'],
  lofi:       ['ii', 'V', 'I', 'vi'],
  gospel:     ['IV', 'IVm', 'I', 'vi', 'ii', 'V'],
  giantsteps: ['I', 'bIII', 'V', 'I'],
  autumn:     ['ii', 'V', 'I', 'IV', 'vii', 'III7', 'vi'],
  bossa:      ['I', 'vi', 'ii', 'V', 'I', 'vi', 'ii', 'bII'],
  chromatic:  ['I', 'bVII', 'vi', 'bVI'],
  236:        ['ii', 'iii', 'vi'],
});

export const PROGRESSION_KEYS = deepFreeze([
  '251', '2516', '1625', '36251', 'blues', 'rhythm', 'backdoor', 'tritone',
  'minor251', 'citypop', 'neosoul1', 'neosoul2', 'lofi', 'gospel',
  'giantsteps', 'autumn', 'bossa', 'chromatic', '236',
]);

// The mode menu after its "random chords" entry: groups of templates, each
// with the name the menu shows. neosoul2 is left out (see PROGRESSIONS).
export const PROGRESSION_MENU = deepFreeze([
  {
    group: 'Classic Jazz',
    items: [
      ['251', 'ii → V → I'], ['2516', 'ii → V → I → VI'], ['1625', 'I → VI → ii → V'],
      ['36251', 'iii → VI → ii → V → I'], ['blues', 'Jazz Blues'], ['rhythm', 'Rhythm Changes'],
      ['backdoor', 'Backdoor ii-V'], ['tritone', 'Tritone Sub'], ['minor251', 'Minor ii-V-i'],
    ],
  },
  {
    group: 'Popular / Neo-soul',
    items: [
      ['citypop', 'IVmaj7 → III7 → vi (City Pop)'], ['neosoul1', 'I → ♭VII → IV → iv'],
      ['lofi', 'ii → V → I → vi (Lo-fi)'], ['gospel', 'Gospel Turnaround'], ['236', 'ii → iii → vi'],
    ],
  },
  {
    group: 'Advanced',
    items: [
      ['autumn', 'Autumn Leaves'], ['bossa', 'Bossa Nova'], ['giantsteps', 'Giant Steps'],
      ['chromatic', 'Chromatic Descent'],
    ],
  },
]);
