// The practice journal's figures, measured inside the page: in the
// application (injected as QUAVRIX_TEST_SCRIPT by bench/journal-bench.mjs,
// reporting through test_report) and in Chromium (evaluated by the same
// harness). globalThis.__journalBench = { entries, opens, records } is set
// first by the harness.
//
// Phase "seed": when the journal holds fewer entries than asked, fills it
// with a deterministic ten-year practice history (imported in chunks) and
// reports { seeded }. Phase "measure": opens and closes the journal view
// `opens` times (each open's "journal-view" measure: from the click to the
// drawn pictures) and records `records` quiz answers through the quiz's own
// observer, timing the page-thread work of each (the observer calls and the
// background write's own task), in batches.
//
// With { import: true } instead (a fresh journal): opens the journal view,
// starts a watch of the page's thread and asks for the import; the harness
// answers the file dialog with its large CSV (Chromium: the bench's own
// click, which the file input needs; the app: the script's click and the
// desktop's dialog, typed into). Reports the longest stretch the page took
// no new task while the file was read, checked and stored: a message
// channel passes a token back and forth the whole time, so each gap between
// two of its turns is a task of the page (or a rendering update) that ran
// in between. Chromium also lists its own long tasks (over 50 ms).
(async () => {
  const config = globalThis.__journalBench ?? { entries: 500000, opens: 9, records: 300 };
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  for (let i = 0; i < 400 && typeof window.renderChord !== 'function'; i++) await sleep(25);
  const store = await import('./journal-store.js');
  const recorder = await import('./journal-recorder.js');
  const report = (value) => (globalThis.quavrixHost
    ? globalThis.quavrixHost.invoke('test_report', value)
    : (globalThis.__journalBenchResult = value));

  if (config.import) {
    const view = document.getElementById('journalView');
    document.getElementById('journalToggle').click();
    while (!document.querySelector('#journalHeat svg')) await sleep(20);
    const longTasks = [];
    if (PerformanceObserver.supportedEntryTypes?.includes('longtask')) {
      new PerformanceObserver((list) => { for (const e of list.getEntries()) longTasks.push(e.duration); })
        .observe({ type: 'longtask' });
    }
    const gaps = [];
    let running = true;
    let last = performance.now();
    let longest = { ms: 0, during: '' };
    const { port1, port2 } = new MessageChannel();
    port1.onmessage = () => {
      const now = performance.now();
      if (now - last > longest.ms) longest = { ms: now - last, during: document.getElementById('journalMessage').textContent };
      if (now - last > 50) gaps.push(Math.round(now - last));
      last = now;
      if (running) port2.postMessage(null);
    };
    port2.postMessage(null);
    const started = performance.now();
    if (globalThis.quavrixHost) document.getElementById('journalImport').click();
    else globalThis.__journalBenchWatching = true;
    while (!view.hasAttribute('aria-busy')) await sleep(5);
    while (view.hasAttribute('aria-busy')) await sleep(20);
    running = false;
    await report({
      imported: await store.countEntries(), message: document.getElementById('journalMessage').textContent,
      seconds: (performance.now() - started) / 1000, longestTask: longest.ms, longestDuring: longest.during,
      over50: gaps.length, longTasks: longTasks.map(Math.round), engine: navigator.userAgent,
    });
    return;
  }

  await store.openJournal();
  const have = await store.countEntries();
  if (have < config.entries) {
    const roots = ['C', 'Db', 'D', 'Eb', 'E', 'F', 'Gb', 'G', 'Ab', 'A', 'Bb', 'B'];
    const qualities = ['maj7', 'min7', 'dom7', 'dim7', 'min7b5', 'maj9', 'min9', 'dom9', 'alt', 'dom13'];
    let seed = 12345;
    const random = () => {
      seed = (seed * 1103515245 + 12345) >>> 0;
      return seed / 4294967296;
    };
    const total = config.entries - have;
    // Spread over ten years up to now, a little under a second apart in bursts.
    let time = Date.now() - 3650 * 864e5;
    const step = Math.floor((3650 * 864e5) / total);
    const started = performance.now();
    const CHUNK = 25000;
    for (let done = 0; done < total; done += CHUNK) {
      const rows = [];
      for (let i = done; i < Math.min(total, done + CHUNK); i++) {
        time += step;
        const unanswered = random() < 0.04;
        const quality = qualities[Math.floor(random() * qualities.length)];
        rows.push({
          time, root: roots[Math.floor(random() * 12)], quality, inversion: Math.floor(random() * 4),
          progression: '', step: null, ms: unanswered ? null : 400 + Math.floor(random() * 6000),
          misses: Math.floor(random() * random() * 4), unanswered,
        });
      }
      await store.importEntries(rows);
    }
    await report({ seeded: total, had: have, seconds: (performance.now() - started) / 1000 });
    return;
  }

  // Opening the view.
  const opens = [];
  for (let i = 0; i < config.opens; i++) {
    performance.clearMeasures('journal-view');
    const clicked = performance.now();
    document.getElementById('journalToggle').click();
    for (let w = 0; w < 400 && !performance.getEntriesByName('journal-view').length; w++) await sleep(5);
    const measure = performance.getEntriesByName('journal-view')[0];
    opens.push({ drawn: measure ? measure.duration : null, clickToDrawn: measure ? measure.startTime + measure.duration - clicked : null });
    document.getElementById('journalView').hidden = true;
    await sleep(50);
  }

  // Recording: chord shown and answered through the quiz's observer, and the
  // write that would follow in its own task run at once. Timed in batches of
  // BATCH entries (WebKitGTK's page clock ticks in whole milliseconds); each
  // entry still gets its own write, as in practice.
  window.setCheckMode('check');
  const BATCH = 20;
  const perEntry = [];
  const chords = [['C', 'maj7', 0], ['F', 'dom7', 1], ['Bb', 'min9', 2], ['E', 'alt', 3]];
  for (let b = 0; b < Math.ceil(config.records / BATCH); b++) {
    const writes = [];
    const t0 = performance.now();
    for (let i = 0; i < BATCH; i++) {
      recorder.journalObserver.chordShown(...chords[i % chords.length]);
      recorder.journalObserver.verdict(false);
      recorder.journalObserver.verdict(true);
      writes.push(store.journalSettled());
    }
    perEntry.push((performance.now() - t0) / BATCH);
    await Promise.all(writes);
  }
  window.setCheckMode('free');
  await report({ entries: await store.countEntries(), opens, perEntry, engine: navigator.userAgent });
})();
