import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  chooseHostInput, chooseWebInput, deviceName, findInput, offersChoice, planHostPoll,
} from '../../page/midi-inputs.js';

const KEYS = 'USB Keys:USB Keys MIDI 1 24:0';
const PIANO = 'Piano:Piano MIDI 1 28:0';
const THROUGH = 'Midi Through:Midi Through Port-0 14:0';

test('the chosen input is found by name, also at another ALSA address', () => {
  const rows = [
    // names, wanted, position
    [[KEYS, PIANO, THROUGH], PIANO, 1],
    [[KEYS, 'Piano:Piano MIDI 1 32:0', THROUGH], PIANO, 1],
    [['Keys A:out', 'Keys B:out'], 'Keys B:out', 1],
    [[KEYS, THROUGH], PIANO, -1],
    [[KEYS], null, -1],
    [[KEYS], '', -1],
    [['Piano 24:0 x'], 'Piano 24:0 x', 0],
    [['Piano', 'Piano 24:0'], 'Piano 24:0', 1], // the exact name wins
    [[], KEYS, -1],
  ];
  for (const [names, wanted, position] of rows) {
    assert.equal(findInput(names, wanted), position, `${names} / ${wanted}`);
  }
  assert.equal(deviceName(KEYS), 'USB Keys:USB Keys MIDI 1');
  assert.equal(deviceName('Keys A:out'), 'Keys A:out');
});

test('the host path takes the chosen input while it is there, else the first', () => {
  const rows = [
    // names, wanted, connected, plan
    [[KEYS, PIANO, THROUGH], null, null, { action: 'connect', index: 0 }],
    [[KEYS, PIANO, THROUGH], PIANO, null, { action: 'connect', index: 1 }],
    [[KEYS, PIANO, THROUGH], PIANO, KEYS, { action: 'connect', index: 1 }], // chosen while connected
    [[KEYS, PIANO, THROUGH], PIANO, PIANO, { action: 'stay', index: 1 }],
    [[KEYS, THROUGH], PIANO, PIANO, { action: 'connect', index: 0 }], // chosen one unplugged
    [[KEYS, PIANO, THROUGH], PIANO, KEYS, { action: 'connect', index: 1 }], // and back
    [[THROUGH], null, null, { action: 'connect', index: 0 }],
    [[KEYS, THROUGH], null, THROUGH, { action: 'connect', index: 0 }], // a keyboard plugged in
    [[KEYS, PIANO], null, KEYS, { action: 'stay', index: 0 }], // another one changes nothing
    [[], PIANO, PIANO, { action: 'disconnect', index: -1 }],
    [[], null, null, { action: 'stay', index: -1 }],
  ];
  for (const [names, wanted, connected, plan] of rows) {
    assert.deepEqual(planHostPoll(names, wanted, connected), plan, `${names} / ${wanted} / ${connected}`);
  }
  assert.equal(chooseHostInput([], KEYS), -1);
});

test('the browser path hears every input unless the chosen one is there', () => {
  assert.equal(chooseWebInput(['Keys A', 'Keys B'], 'Keys B'), 1);
  assert.equal(chooseWebInput(['Keys A', 'Keys B'], 'Keys C'), -1);
  assert.equal(chooseWebInput(['Keys A', 'Keys B'], null), -1);
  assert.deepEqual([[], ['A'], ['A', 'B']].map(offersChoice), [false, false, true]);
});
