// The notes held on the MIDI keyboard: one set, written only through this
// module. MIDI input presses and releases notes; a chord drawn and the quiz's
// clearing after a right answer empty the set. Emptying it redraws what shows
// the held notes at once, through the view that main.js wires in; MIDI input
// draws its own presses and releases (it batches bursts of them).
const held = new Set();
let showCleared = () => {};

export function setHeldNotesView(show) {
  showCleared = show;
}

export function pressNote(note) {
  held.add(note);
}

export function releaseNote(note) {
  held.delete(note);
}

export function clearHeldNotes() {
  held.clear();
  showCleared();
}

export function heldCount() {
  return held.size;
}

export function heldAscending() {
  return [...held].sort((a, b) => a - b);
}

// The set itself, for the console's window._midi record only: nothing in the
// page writes through it.
export function heldNoteSet() {
  return held;
}
