// "Focus on weak chords": how much more often a chord comes back, pure.
// Every combination the filters allow keeps a non-zero chance. An answered
// chord weighs 1, plus its recent median time to "Correct!" in seconds, plus
// twice its misses per recent entry (a chord left unanswered is one more
// miss). A chord never answered weighs more than any answered candidate.
import { CHORD_INTERVALS } from './theory.js';
import { comboKey, recentFigures } from './journal-core.js';

const NEVER_ANSWERED_MIN = 4;
const MISS_FACTOR = 2;

// Every (root, quality, inversion) the chips allow, with an inversion too
// high for a quality dropped (root position if none is left), as the
// uniform draw does.
export function focusCandidates(roots, qualities, inversions) {
  const out = [];
  for (const root of roots) {
    for (const quality of qualities) {
      const top = CHORD_INTERVALS[quality].length - 1;
      const allowed = inversions.filter((inv) => inv <= top);
      for (const inversion of allowed.length ? [...new Set(allowed)] : [0]) out.push({ root, quality, inversion });
    }
  }
  return out;
}

function answeredWeight(summary) {
  const { median, misses, skipped, entries } = recentFigures(summary.recent);
  // Answered once, but not among the recent entries: only its misses count.
  // A skipped chord weighs as a miss here, though the journal shows it apart.
  return 1 + (median ?? 0) / 1000 + (MISS_FACTOR * (misses + skipped)) / Math.max(entries, 1);
}

// summaries: Map comboKey -> chord summary (journal-core).
export function focusWeights(candidates, summaries) {
  const known = candidates.map((c) => {
    const s = summaries.get(comboKey(c.root, c.quality, c.inversion));
    return s && s.answered > 0 ? answeredWeight(s) : null;
  });
  const fresh = Math.max(NEVER_ANSWERED_MIN, ...known.filter((w) => w !== null).map((w) => w + 1));
  return known.map((w) => w ?? fresh);
}

// Index i with probability weights[i] / sum, u uniform in [0, 1).
export function pickWeighted(weights, u) {
  const total = weights.reduce((a, b) => a + b, 0);
  let target = u * total;
  for (let i = 0; i < weights.length; i++) {
    target -= weights[i];
    if (target < 0) return i;
  }
  // Rounding at the very top end: the last candidate with any weight.
  for (let i = weights.length - 1; i >= 0; i--) if (weights[i] > 0) return i;
  return -1;
}
