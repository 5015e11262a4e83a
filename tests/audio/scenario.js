// Runs in the page (the app's QUAVRIX_TEST_SCRIPT, or injected into Chromium)
// while the page's sound is recorded. It waits for a real press of the play
// button, then changes the controls the way a player does, each right after
// the page placed a given beat on the audio clock, and stops after the last
// beat. It reports every beat the page placed (beat number, time on the audio
// clock, volume, tempo) and what the engine says about its latency; the
// recording is then compared with that.
//
// window.__audioScenario (set before this runs, or defaults below):
//   steps: [[after beat n, { volume?, tempo? }], ...]; end: beats to place
//   tempo: set as the play button is pressed (before the page sees the press)
//   report(value): how to hand the report over (default: the app's hook)
(() => {
  const cfg = window.__audioScenario ?? {};
  const steps = new Map(cfg.steps ?? [
    [7, { volume: 100 }],
    [15, { volume: 0 }],
    [19, { volume: 50, tempo: 60 }],
    [21, { tempo: 200 }],
  ]);
  const end = cfg.end ?? 26;
  const report = cfg.report ?? ((value) => window.quavrixHost.invoke('test_report', value));
  const placed = [];
  const changes = [];
  const slider = (id) => document.getElementById(id);
  const set = (id, value) => {
    slider(id).value = String(value);
    slider(id).dispatchEvent(new Event('input', { bubbles: true }));
  };
  let ctx = null;
  let done = false;
  let reported = false;

  const proto = (window.BaseAudioContext ?? window.AudioContext).prototype;
  const createOscillator = proto.createOscillator;
  proto.createOscillator = function wrapped() {
    const osc = createOscillator.call(this);
    ctx = this;
    const start = osc.start.bind(osc);
    osc.start = (time) => {
      start(time);
      // Beats placed until the stop are all heard, so all are reported.
      if (reported) return;
      const n = placed.length;
      placed.push({
        n, time, frequency: osc.frequency.value, now: this.currentTime,
        volume: Number(slider('volSlider').value), tempo: Number(slider('bpmSlider').value),
      });
      // After the tick that placed it, as a player between two beats would.
      if (steps.has(n)) {
        setTimeout(() => {
          const { volume, tempo } = steps.get(n);
          if (volume !== undefined) set('volSlider', volume);
          if (tempo !== undefined) set('bpmSlider', tempo);
          changes.push({ after: n, placed: placed.length, volume, tempo });
        }, 0);
      }
      if (placed.length === end && !done) finish(time);
    };
    return osc;
  };

  // When each dot lights, on the wall clock (ms since the epoch), to compare
  // light with sound.
  const lit = [];
  const dots = [0, 1, 2, 3].map((i) => document.getElementById(`beat${i}`));
  new MutationObserver(() => {
    const beat = dots.findIndex((d) => d.classList.contains('active'));
    if (beat >= 0 && lit.at(-1)?.beat !== beat) lit.push({ beat, wall: performance.timeOrigin + performance.now() });
  }).observe(document.querySelector('.beat-bar'), { subtree: true, attributes: true, attributeFilter: ['class'] });

  let press = null;
  slider('playBtn').addEventListener('click', (e) => {
    if (!press && cfg.tempo !== undefined) set('bpmSlider', cfg.tempo);
    press ??= { trusted: e.isTrusted, at: performance.now() };
  }, { capture: true });

  // Stops once the last beat asked for has sounded, and reports once every
  // beat placed until the stop has left the speaker (plus a margin), so the
  // recording holds them all.
  function finish(lastTime) {
    done = true;
    const latency = (ctx.outputLatency ?? 0) + (ctx.baseLatency ?? 0);
    const after = (time, then) => {
      if (ctx.currentTime < time) setTimeout(() => after(time, then), 50);
      else then();
    };
    after(lastTime + 0.3, () => {
      window.toggleMetronome();
      reported = true;
      const last = Math.max(...placed.map((b) => b.time));
      after(last + 0.06 + latency + 0.3, () => report({
        press, placed, changes, lit, state: ctx.state, sampleRate: ctx.sampleRate,
        baseLatency: ctx.baseLatency ?? null, outputLatency: ctx.outputLatency ?? null,
      }));
    });
  }
  window.__audioScenarioReady = true;
})();
