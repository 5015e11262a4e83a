// placeholder: filled in by the MIDI input work
export function initMidi() {}
export const midiApi = {};
