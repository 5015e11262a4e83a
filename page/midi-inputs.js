// Which MIDI input to take, by the name the user chose. Pure: names in,
// positions out. The host offers real devices first (loopbacks such as
// "Midi Through" last), so position 0 is the keyboard whenever one is there.

// ALSA port names end in the sequencer address ("USB Keys:USB Keys MIDI 1
// 24:0"), which can change when a device is plugged in again.
const ALSA_ADDRESS = / \d+:\d+$/;

export function deviceName(name) {
  return String(name).replace(ALSA_ADDRESS, '');
}

// The position of the wanted input in `names`: the same name, else the same
// device at another address; -1 when absent or nothing is wanted.
export function findInput(names, wanted) {
  if (typeof wanted !== 'string' || wanted === '') return -1;
  const exact = names.indexOf(wanted);
  if (exact >= 0) return exact;
  const device = deviceName(wanted);
  return names.findIndex((name) => deviceName(name) === device);
}

// Host path: the chosen input while it is there, else the first one; -1
// when there is none.
export function chooseHostInput(names, wanted) {
  const found = findInput(names, wanted);
  if (found >= 0) return found;
  return names.length > 0 ? 0 : -1;
}

// What one poll of the host must do, given the port names, the remembered
// choice and the name of the connected port (null when none): 'connect' to
// `index`, 'disconnect' or 'stay'; `index` is the input to show as chosen
// (-1 when there is none).
export function planHostPoll(names, wanted, connected) {
  const index = chooseHostInput(names, wanted);
  if (index < 0) return { action: connected === null ? 'stay' : 'disconnect', index };
  if (connected !== null && names[index] === connected) return { action: 'stay', index };
  return { action: 'connect', index };
}

// Browser path: the chosen input's position, or -1 for every input at once
// (the default, and what stands while the chosen one is unplugged).
export function chooseWebInput(names, wanted) {
  return findInput(names, wanted);
}

// The chooser is offered only where there is a choice to make.
export function offersChoice(names) {
  return names.length > 1;
}
