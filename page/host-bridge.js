// The host's script bridge, looked for once when the main script starts: a
// page loaded in an ordinary browser has none and stays on Web MIDI.
const host = globalThis.quavrixHost ?? null;

export function getHost() {
  return host;
}
