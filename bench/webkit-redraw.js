// Injected into the application by bench/run-bench.py (run without a JACK
// server): grand-staff redraw in WebKitGTK, the same measurement as
// bench/staff-redraw.mjs does in Chromium, then list_midi_ports through the
// bridge with no MIDI service present.
(async () => {
  const REDRAWS = 2000;
  const BATCH = 20;
  const LIST_BATCHES = 40;
  const LIST_BATCH = 50;
  const report = {};
  try {
    await new Promise((resolve) => {
      const poll = () => (document.querySelector('#output svg') ? resolve() : setTimeout(poll, 20));
      poll();
    });
    // Timer granularity, for the record.
    let tick = Infinity;
    for (let i = 0, last = performance.now(); i < 10000 && tick === Infinity; i++) {
      const now = performance.now();
      if (now !== last) tick = now - last;
    }
    report.timerTickMs = tick;

    const { drawGrandStaff } = await import('./staff.js');
    const { buildChord, getRootNote, getKeySig } = await import('./theory.js');
    const container = document.getElementById('output');
    const args = [container, getKeySig('D', 'dom7'), buildChord('D', 'dom7', 0), [getRootNote('Db', 'min7')]];
    for (let i = 0; i < 200; i++) drawGrandStaff(...args);
    const samples = Math.floor(REDRAWS / BATCH);
    const times = [];
    for (let s = 0; s < samples; s++) {
      const t0 = performance.now();
      for (let i = 0; i < BATCH; i++) drawGrandStaff(...args);
      times.push((performance.now() - t0) / BATCH);
    }
    report.redraw = { batch: BATCH, times };

    report.listPorts = await listPorts(LIST_BATCHES, LIST_BATCH);
  } catch (err) {
    report.error = String(err?.stack ?? err);
  }
  await quavrixHost.invoke('test_report', report);

  async function listPorts(batches, size) {
    const first = [];
    for (let i = 0; i < 5; i++) {
      const t0 = performance.now();
      await quavrixHost.invoke('list_midi_ports', {});
      first.push(performance.now() - t0);
    }
    const times = [];
    let ports = null;
    for (let b = 0; b < batches; b++) {
      const t0 = performance.now();
      for (let i = 0; i < size; i++) ports = await quavrixHost.invoke('list_midi_ports', {});
      times.push((performance.now() - t0) / size);
    }
    return { batch: size, first, times, ports };
  }
})();
