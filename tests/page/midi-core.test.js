import { test } from 'node:test';
import assert from 'node:assert/strict';
import { decodeMidiMessage } from '../../page/midi-core.js';

const ON = (note) => ({ type: 'on', note });
const OFF = (note) => ({ type: 'off', note });

test('single messages: commands, channels, short and malformed messages', () => {
  const cases = [
    // bytes, running status before, event, running status after
    [[0x90, 60, 100], 0, ON(60), 0x90],
    [[0x9f, 60, 1], 0, ON(60), 0x9f], // channel 16
    [[0x95, 0, 127], 0, ON(0), 0x95],
    [[0x90, 127, 64], 0, ON(127), 0x90],
    [[0x90, 60, 0], 0, OFF(60), 0x90], // velocity 0 releases
    [[0x80, 60, 64], 0, OFF(60), 0x80],
    [[0x8c, 61, 0], 0, OFF(61), 0x8c],
    [[0x80, 60], 0, OFF(60), 0x80], // note off without velocity still releases
    [[0x90, 60], 0, null, 0x90], // note on without velocity: nothing
    [[0x90], 0, null, 0x90],
    [[0x90, 128, 100], 0, null, 0x90], // note 128 is no data byte
    [[0x90, 200, 100], 0, null, 0x90],
    [[0x90, -1, 100], 0, null, 0x90],
    [[0xb0, 64, 127], 0, null, 0xb0], // sustain pedal: ignored
    [[0xe0, 0, 64], 0, null, 0xe0],
    [[0xc0, 5], 0, null, 0xc0],
    [[0xf8], 0x90, null, 0x90], // clock: running status survives real-time bytes
    [[0xfe], 0x90, null, 0x90],
    [[0xf0, 1, 2], 0x90, null, 0], // system messages cancel it
    [[0xf2, 1, 2], 0x90, null, 0],
    [[], 0x90, null, 0x90],
    [undefined, 0, null, 0],
    [Uint8Array.from([0x93, 64, 90]), 0, ON(64), 0x93],
  ];
  for (const [bytes, before, event, after] of cases) {
    assert.deepEqual(decodeMidiMessage(bytes, before), { event, running: after }, JSON.stringify(bytes));
  }
});

test('running status: data bytes first reuse the last channel status', () => {
  // A stream cut into messages by the sender: the status byte comes once.
  const stream = [
    [[62, 80], null],
    [[0x91, 60, 100], ON(60)],
    [[64, 100], ON(64)],
    [[60, 0], OFF(60)],
    [[0xf8], null],
    [[67, 90], ON(67)],
    [[0x81, 64, 0], OFF(64)],
    [[67, 30], OFF(67)],
    [[0xb1, 64, 127], null],
    [[64, 0], null], // now a controller change, not a note
    [[0xf7], null],
    [[62, 80], null], // cancelled by the system byte
  ];
  let running = 0;
  const events = [];
  for (const [bytes] of stream) {
    const out = decodeMidiMessage(bytes, running);
    running = out.running;
    events.push(out.event);
  }
  assert.deepEqual(events, stream.map(([, e]) => e));
});
