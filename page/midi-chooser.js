// The MIDI input menu in the MIDI section and the remembered choice. Shown
// only when there is more than one input; the choice is kept by name in
// local storage, so it survives restarts and is found again when the device
// comes back.
import { t } from './i18n.js';
import { offersChoice } from './midi-inputs.js';

const INPUT_KEY = 'qx-midi-input';
// The value of the browser path's "every input" entry.
export const ALL_INPUTS = '';

const byId = (id) => document.getElementById(id);

export function readChoice() {
  try {
    return localStorage.getItem(INPUT_KEY);
  } catch {
    return null; // storage off: no choice survives, the default stands
  }
}

function storeChoice(name) {
  try {
    if (name === ALL_INPUTS) localStorage.removeItem(INPUT_KEY);
    else localStorage.setItem(INPUT_KEY, name);
  } catch { /* the choice still holds for this session through the menu */ }
}

let onChoose = null;
let shownNames = null;

function option(value, text, i18nKey) {
  const el = document.createElement('option');
  el.value = value;
  el.textContent = text;
  if (i18nKey) el.dataset.i18nOpt = i18nKey;
  return el;
}

// `choose(name)` runs when the user picks an entry; the choice is stored
// first.
export function installChooser(choose) {
  onChoose = choose;
  byId('midiInputSelect')?.addEventListener('change', (event) => {
    const name = event.target.value;
    storeChoice(name);
    onChoose?.(name);
  });
}

// Shows `names` with `selected` picked (ALL_INPUTS for the browser path's
// "every input" entry, which `withAll` adds first). The entries are rebuilt
// only when the names change, so a poll never closes a menu the user has open.
export function showChooser(names, selected, { withAll = false } = {}) {
  const wrapper = byId('midiInputChooser');
  const menu = byId('midiInputSelect');
  if (!wrapper || !menu) return;
  const offered = offersChoice(names);
  wrapper.style.display = offered ? '' : 'none';
  if (!offered) {
    shownNames = null;
    menu.replaceChildren();
    return;
  }
  const key = JSON.stringify([withAll, names]);
  if (key !== shownNames) {
    shownNames = key;
    const entries = names.map((name) => option(name, name));
    if (withAll) entries.unshift(option(ALL_INPUTS, t('midiAllInputs'), 'midiAllInputs'));
    menu.replaceChildren(...entries);
  }
  menu.value = selected;
}
