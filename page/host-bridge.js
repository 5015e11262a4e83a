// placeholder: filled in by the MIDI input work
export function getHost() { return globalThis.quavrixHost ?? null; }
