// The "Focus on weak chords" switch in the Filters section: off by default,
// remembered under qx-focus-weak. While it is on, random chords are drawn
// with the journal's weights (focus-core.js); while off, the practice
// controller keeps its uniform draw untouched.
import { focusCandidates, focusWeights, pickWeighted } from './focus-core.js';
import { chordSummaries } from './journal-store.js';

const KEY = 'qx-focus-weak';
let on = false;

function readStored() {
  try { return localStorage.getItem(KEY) === 'on'; } catch { return false; }
}

export function initFocusWeak() {
  on = readStored();
  const box = document.getElementById('focusWeak');
  if (!box) return;
  box.checked = on;
  box.addEventListener('change', () => setFocusWeak(box.checked));
}

function setFocusWeak(value) {
  on = Boolean(value);
  try { localStorage.setItem(KEY, on ? 'on' : 'off'); } catch { /* still on for this session */ }
  const box = document.getElementById('focusWeak');
  if (box) box.checked = on;
}

// The practice controller's weak-chord picker: null while the switch is off.
export function pickWeakChord(roots, qualities, inversions, random = Math.random) {
  if (!on) return null;
  const candidates = focusCandidates(roots, qualities, inversions);
  const index = pickWeighted(focusWeights(candidates, chordSummaries()), random());
  return candidates[index] ?? null;
}
