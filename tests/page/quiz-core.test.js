import { test } from 'node:test';
import assert from 'node:assert/strict';
import { judgeHeld, octaveShift } from '../../page/quiz-core.js';

// C Maj7 in root position: bass 36, voicing 48 52 55 59.
const C_MAJ7 = [36, 48, 52, 55, 59];

test('the voicing is judged, not the octave it is played in', () => {
  // held notes, verdict (null: none yet)
  const cases = [
    [C_MAJ7, true],
    [[59, 55, 52, 48, 36], true],
    // as the staff writes it: C3 in the left hand, middle C-E-G-B
    [[48, 60, 64, 67, 71], true],
    [[24, 36, 40, 43, 47], true],
    [[72, 84, 88, 91, 95], true],
    // fewer notes than expected: no verdict, wherever they are
    [[], null],
    [[48, 52, 55, 59], null],
    [[60, 64, 67, 71], null],
    // the voicing without its bass, plus a note above
    [[48, 52, 55, 59, 60], false],
    // every note right but one more held, also when shifted
    [[...C_MAJ7, 60], false],
    [[48, 60, 64, 67, 71, 36], false],
    // different octaves for different notes changes the voicing
    [[36, 60, 64, 67, 71], false],
    [[48, 52, 55, 59, 71], false],
    // a shift that is not whole octaves
    [[37, 49, 53, 56, 60], false],
    [[43, 55, 59, 62, 66], false],
    // the same pitch classes in another order (an inversion) are wrong
    [[36, 52, 55, 59, 60], false],
  ];
  for (const [held, verdict] of cases) {
    assert.equal(judgeHeld(new Set(C_MAJ7), new Set(held)), verdict, `held ${held}`);
  }
});

test('nothing expected means nothing to judge', () => {
  assert.equal(judgeHeld(new Set(), new Set([60])), null);
  assert.equal(judgeHeld(new Set(), new Set()), null);
});

test('the shift found is the whole-octave distance, or none', () => {
  const cases = [
    [C_MAJ7, C_MAJ7, 0],
    [C_MAJ7, [48, 60, 64, 67, 71], 12],
    [C_MAJ7, [12, 24, 28, 31, 35], -24],
    [C_MAJ7, [38, 50, 54, 57, 61], null],
    [C_MAJ7, [48, 60, 64, 67], null],
    [[], [], null],
  ];
  for (const [expected, held, shift] of cases) {
    assert.equal(octaveShift(expected, held), shift, `${expected} -> ${held}`);
  }
});
