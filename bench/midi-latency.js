// Injected into the application by bench/run-bench.py (run with a JACK server
// and bench/midi-latency-peer.py): logs the wall-clock time of every redraw
// of the live staff (#liveOutput) with the held notes after it, how many
// MIDI messages the host had delivered by then and when the last one came
// (a listener of its own beside the page's), so that each message pairs with
// the first redraw that includes it, also when several arrive in one
// delivery and one drawing shows them all. The peer ends the run with note 127; then list_midi_ports
// is timed through the bridge with the server present, and everything is
// reported.
(async () => {
  const SENTINEL = 127;
  const IDLE_MS = 8000; // gives up this long after the last note redraw
  const LIST_BATCHES = 40;
  const LIST_BATCH = 50;
  const log = [];
  const report = { log };
  const live = document.getElementById('liveOutput');
  let done;
  const finished = new Promise((resolve) => { done = resolve; });
  // One callback per redraw: the redraw empties the container and appends
  // a new drawing inside the task that handled the message.
  let lastNote = 0;
  let delivered = 0;
  let deliveredAt = 0;
  await quavrixHost.listen('midi-message', () => {
    delivered += 1;
    deliveredAt = Date.now();
  });
  const observer = new MutationObserver(() => {
    const held = [...window._midi.currentPressedNotes].sort((a, b) => a - b);
    log.push([performance.now(), Date.now(), held.join(','), delivered, deliveredAt]);
    if (held.length) lastNote = Date.now();
    if (held.includes(SENTINEL)) done();
  });
  const idle = setInterval(() => {
    if (lastNote && Date.now() - lastNote > IDLE_MS) done();
  }, 500);
  observer.observe(live, { childList: true });
  await finished;
  clearInterval(idle);
  observer.disconnect();
  report.sentinelSeen = log.some(([, , held]) => held.split(',').includes(String(SENTINEL)));
  try {
    const times = [];
    let ports = null;
    for (let b = 0; b < LIST_BATCHES; b++) {
      const t0 = performance.now();
      for (let i = 0; i < LIST_BATCH; i++) ports = await quavrixHost.invoke('list_midi_ports', {});
      times.push((performance.now() - t0) / LIST_BATCH);
    }
    report.listPorts = { batch: LIST_BATCH, times, ports };
  } catch (err) {
    report.error = String(err);
  }
  await quavrixHost.invoke('test_report', report);
})();
