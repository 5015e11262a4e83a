// The quiz's judgement, kept pure so it can be tested without a page.
//
// A chord is judged by its voicing, not by where the keyboard sits: the held
// notes are right when they are the expected notes moved by one whole number
// of octaves, every note by the same amount. The staff writes MIDI 48 at the
// middle-C position, so a player reading the staff plays an octave above the
// expected numbers; small controllers and their octave buttons shift too.
// Moving notes by different octaves changes the voicing and stays wrong.

const OCTAVE = 12;

const ascending = (notes) => [...notes].sort((a, b) => a - b);

// The whole-octave shift that turns `expected` into `held` (0 when they are
// equal), or null when there is none. Both are iterables of note numbers
// without repeats (sets).
export function octaveShift(expected, held) {
  const want = ascending(expected);
  const got = ascending(held);
  if (want.length === 0 || want.length !== got.length) return null;
  const shift = got[0] - want[0];
  if (shift % OCTAVE !== 0) return null;
  return want.every((n, i) => got[i] - n === shift) ? shift : null;
}

// The verdict for the notes held now: null while there is nothing to judge
// (no expected chord, or fewer notes held than it has), else true for right
// and false for wrong. More notes than expected are wrong, however placed.
export function judgeHeld(expected, held) {
  const wanted = [...expected].length;
  const count = [...held].length;
  if (wanted === 0 || count < wanted) return null;
  return octaveShift(expected, held) !== null;
}
