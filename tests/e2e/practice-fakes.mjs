// Stand-ins for what a browser suite cannot plug in: MIDI devices (through
// Web MIDI or the host's bridge), the audio clock and its tick worker, and
// time itself (through Playwright's clock). The fakes are init scripts: they
// run in the page, before its own scripts.
import { readyChord } from './harness.mjs';

// Web MIDI: config.inputs names the inputs present at start; config.support
// is 'yes', 'refused' or 'absent'. window.__midi plugs, unplugs and plays.
export function fakeWebMidi(config) {
  if (config.support === 'absent') {
    delete Navigator.prototype.requestMIDIAccess;
    delete navigator.requestMIDIAccess;
    return;
  }
  const inputs = new Map();
  const access = { inputs, outputs: new Map(), sysexEnabled: false, onstatechange: null };
  const plug = (name) => {
    const port = { id: name, name, type: 'input', state: 'connected', onmidimessage: null };
    inputs.set(name, port);
    return port;
  };
  for (const name of config.inputs ?? []) plug(name);
  window.__midi = {
    requests: [],
    plug(name) { access.onstatechange?.({ port: plug(name) }); },
    unplug(name) {
      const port = inputs.get(name);
      inputs.delete(name);
      port.state = 'disconnected';
      access.onstatechange?.({ port });
    },
    send(name, data) { inputs.get(name).onmidimessage?.({ data: new Uint8Array(data) }); },
  };
  navigator.requestMIDIAccess = (options) => {
    window.__midi.requests.push(options);
    return config.support === 'refused'
      ? Promise.reject(new DOMException('MIDI access denied', 'SecurityError'))
      : Promise.resolve(access);
  };
}

// The host bridge: config.ports are the port names at start. window.__host
// changes the ports, emits midi-message and makes the next call of a
// command fail; every invoke is recorded in __host.calls.
export function fakeHost(config) {
  let ports = [...(config.ports ?? [])];
  let handler = null;
  const failing = new Set();
  const calls = [];
  window.__host = {
    calls,
    setPorts(names) { ports = [...names]; },
    failNext(cmd) { failing.add(cmd); },
    emit(payload) { handler?.({ event: 'midi-message', payload }); },
  };
  window.quavrixHost = {
    async invoke(cmd, args) {
      calls.push(args === undefined ? [cmd] : [cmd, args]);
      if (failing.delete(cmd)) throw `${cmd}: device busy`;
      if (cmd === 'list_midi_ports') return [...ports];
      if (cmd === 'connect_midi') return ports[args.portIndex];
      if (cmd === 'disconnect_midi') return null;
      throw `unknown command ${cmd}`;
    },
    async listen(event, fn) {
      if (config.listenFails) throw 'listen refused';
      if (event === 'midi-message') handler = fn;
      return () => {};
    },
    updater: { check: async () => null },
  };
}

// An audio context whose clock is the page's (fake) clock, recording every
// click as { time, frequency, gain, gainAt, rampTo, rampEnd, stop }, and a tick
// worker that ticks on the page's timers. config.audio: 'fake' or 'broken'.
export function fakeAudio(config) {
  if (config.audio === 'broken') {
    window.AudioContext = function AudioContext() { throw new Error('no audio device'); };
    delete window.webkitAudioContext;
    return;
  }
  const clicks = [];
  window.__clicks = clicks;
  const param = (value) => ({
    value,
    setValueAtTime(v, t) { this.value = v; this.at = t; },
    exponentialRampToValueAtTime(v, t) { this.ramp = [v, t]; },
  });
  const node = (extra) => ({ connect(next) { this.next = next; return next; }, ...extra });
  window.AudioContext = class {
    constructor() { this.origin = performance.now(); this.state = 'running'; this.destination = node(); }
    get currentTime() { return (performance.now() - this.origin) / 1000; }
    createGain() { return node({ gain: param(1) }); }
    createOscillator() {
      const osc = node({ frequency: param(440) });
      osc.start = (time) => {
        const { gain } = osc.next;
        clicks.push({
          time, frequency: osc.frequency.value, gain: gain.value, gainAt: gain.at, rampTo: gain.ramp?.[0], rampEnd: gain.ramp?.[1],
        });
      };
      osc.stop = (time) => { clicks.at(-1).stop = time; };
      return osc;
    }
  };
  const workers = [];
  window.__workers = workers;
  window.Worker = class {
    constructor() { this.timer = null; this.messages = []; workers.push(this); }
    postMessage(msg) {
      this.messages.push(msg);
      clearInterval(this.timer);
      if (msg === 'start') this.timer = setInterval(() => this.onmessage?.({ data: 'tick' }), 25);
    }
  };
}

// Opens the page with Playwright's clock in charge of its timers from the
// first script on, so suites step through time instead of waiting for it.
// The clock is installed on a first load and takes effect on the reload.
export async function openWithClock(env, opts = {}) {
  const page = await env.open({ ...opts, ready: false });
  await page.clock.install();
  page.errors.length = 0;
  await page.reload({ waitUntil: 'load' });
  await readyChord(page);
  // Paused from here: only runFor moves time on.
  await page.clock.pauseAt(await page.evaluate(() => Date.now() + 500));
  return page;
}

// A C Maj7 in root position on the keyboard, bass included.
export const C_MAJ7 = [36, 48, 52, 55, 59];
