// Decoding of raw MIDI 1.0 messages into the note events the page acts on.
// Pure: the caller keeps one running status per source and passes it back in.
//
// decodeMidiMessage(data, running) -> { event, running }
//   data     the message's bytes (a Uint8Array or an array of numbers)
//   running  the source's running status (a channel status byte) or 0
//   event    { type: 'on' | 'off', note } or null when the message is ignored
// Only the command (upper four bits) counts; the channel is ignored. A note
// on with velocity 0 is a note off. A note on without its velocity byte is
// ignored; a note off without it still releases its note.

const NOTE_OFF = 0x80;
const NOTE_ON = 0x90;
const FIRST_SYSTEM = 0xf0;
const FIRST_REAL_TIME = 0xf8;

const isDataByte = (b) => Number.isInteger(b) && b >= 0 && b <= 0x7f;

export function decodeMidiMessage(data, running = 0) {
  if (!data || data.length === 0) return { event: null, running };
  const first = data[0];
  // Real-time bytes may arrive anywhere and leave the running status alone;
  // other system messages cancel it (MIDI 1.0).
  if (first >= FIRST_REAL_TIME) return { event: null, running };
  if (first >= FIRST_SYSTEM) return { event: null, running: 0 };
  let status;
  let bytes;
  if (first >= 0x80) {
    status = first;
    bytes = Array.prototype.slice.call(data, 1);
  } else {
    // Data first: the source is using running status.
    if (!running) return { event: null, running };
    status = running;
    bytes = Array.prototype.slice.call(data, 0);
  }
  const [note, velocity] = bytes;
  if (!isDataByte(note)) return { event: null, running: status };
  const command = status & 0xf0;
  let event = null;
  if (command === NOTE_ON && velocity > 0) event = { type: 'on', note };
  else if (command === NOTE_OFF || (command === NOTE_ON && velocity === 0)) event = { type: 'off', note };
  return { event, running: status };
}
