import { test } from 'node:test';
import assert from 'node:assert/strict';
import { focusCandidates, focusWeights, pickWeighted } from '../../page/focus-core.js';
import { addToCombo, comboKey } from '../../page/journal-core.js';
import { seeded } from './seeded.js';

// Summaries from rows of [root, quality, inversion, [ms|null, misses]...].
function journal(rows) {
  const map = new Map();
  let time = 1;
  for (const [root, quality, inversion, ...answers] of rows) {
    for (const [ms, misses] of answers) {
      const key = comboKey(root, quality, inversion);
      map.set(key, addToCombo(map.get(key), { time: time++, root, quality, inversion, ms, misses }));
    }
  }
  return map;
}

test('candidates: every allowed combination, inversions capped by the chord', () => {
  const rows = [
    [['C'], ['maj7'], [0, 3], ['C maj7 0', 'C maj7 3']],
    [['C', 'D'], ['dim'], [3], ['C dim 0', 'D dim 0']], // a triad has no third inversion
    [['C'], ['dim', 'maj7'], [1, 3], ['C dim 1', 'C maj7 1', 'C maj7 3']],
    [['C'], ['maj7'], [], ['C maj7 0']],
    [[], ['maj7'], [0], []],
  ];
  for (const [roots, qualities, inversions, expected] of rows) {
    const got = focusCandidates(roots, qualities, inversions).map((c) => `${c.root} ${c.quality} ${c.inversion}`);
    assert.deepEqual(got, expected);
  }
});

test('weights grow with time and misses; never answered weighs most; none is zero', () => {
  const cands = focusCandidates(['C', 'D', 'E', 'F', 'G', 'A'], ['maj7'], [0]);
  const cases = [
    // journal rows, expected weights for C D E F G A
    [[], [4, 4, 4, 4, 4, 4]],
    [[['C', 'maj7', 0, [1000, 0]]], [2, 4, 4, 4, 4, 4]],
    [[
      ['C', 'maj7', 0, [1000, 0]],
      ['D', 'maj7', 0, [3000, 0]],
      ['E', 'maj7', 0, [1000, 1]], // one miss in one entry: +2
      ['F', 'maj7', 0, [null, 2]], // never answered, though tried
      ['G', 'maj7', 0, [9000, 0], [1000, 0], [2000, 0]], // median 2 s
    ], [2, 4, 4, 5, 3, 5]],
    [[['C', 'maj7', 0, [12000, 3]]], [1 + 12 + 6, 20, 20, 20, 20, 20]],
    [[['C', 'maj7', 0, [0, 0]], ['D', 'maj7', 0, [null, 0], [500, 0]]], [1, 1 + 0.5 + 1, 4, 4, 4, 4]],
  ];
  for (const [rows, expected] of cases) {
    assert.deepEqual(focusWeights(cands, journal(rows)), expected, JSON.stringify(rows));
  }
});

test('pickWeighted follows the weights to the edges of u', () => {
  const rows = [
    [[1, 1, 1, 1], 0, 0], [[1, 1, 1, 1], 0.25, 1], [[1, 1, 1, 1], 0.999999, 3],
    [[1, 3], 0.24, 0], [[1, 3], 0.26, 1], [[0, 2, 0], 0, 1], [[0, 2, 0], 0.9999999999, 1],
    [[5], 0.5, 0], [[], 0.5, -1],
  ];
  for (const [weights, u, index] of rows) assert.equal(pickWeighted(weights, u), index, `${weights} ${u}`);
});

test('seeded drill: the slow chord comes back far more often, the others still come', () => {
  const cands = focusCandidates(['C', 'D', 'E', 'F'], ['maj7', 'min7'], [0]);
  const rows = cands.map((c) => [c.root, c.quality, 0, [c.root === 'E' && c.quality === 'min7' ? 6000 : 1000, 0]]);
  const weights = focusWeights(cands, journal(rows));
  const random = seeded(42);
  const counts = new Map(cands.map((c) => [`${c.root}${c.quality}`, 0]));
  const draws = 8000;
  for (let i = 0; i < draws; i++) {
    const c = cands[pickWeighted(weights, random())];
    counts.set(`${c.root}${c.quality}`, counts.get(`${c.root}${c.quality}`) + 1);
  }
  // Weights 7 for E min7 and 2 for each of the other seven: 7/21 of the draws.
  const slow = counts.get('Emin7') / draws;
  assert.ok(Math.abs(slow - 1 / 3) < 0.02, `E min7 share ${slow}`);
  for (const [name, n] of counts) if (name !== 'Emin7') assert.ok(n > draws / 21 * 0.8, `${name} ${n}`);
});
