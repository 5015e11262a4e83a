// The page's shared module state. Every module reads and writes it on the one
// script thread; nothing is stored here that the page's settings keep.
export const state = {
  // practice controller
  currentMode: 'random',
  // last chord drawn (staff); null before the first chord
  lastChordRoot: null,
  lastChordQuality: null,
  lastChordInversion: null,
  // MIDI input
  midiConnected: false,
  currentPressedNotes: new Set(),
  // quiz
  checkMode: 'free',
  currentExpectedNotes: new Set(),
  // metronome
  isPlaying: false,
};
