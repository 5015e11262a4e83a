// Injected into the real application by tests/stress/run, after a line that
// sets window.__stressConfig = { total }. Quiz mode on; a listener of its own
// beside the page's checks every delivered midi-message against the peer's
// sequence (see flood_peer.cpp); it notes when Space reached the page and
// when the target staff was redrawn after it, and how late the page's own
// timers ran while the flood lasted. Reports once the flood has drained.
(async () => {
  const { total } = window.__stressConfig;
  const byId = (id) => document.getElementById(id);
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const until = async (done, ms) => {
    const end = Date.now() + ms;
    while (!done()) {
      if (Date.now() > end) return false;
      await sleep(50);
    }
    return true;
  };
  const report = { total };
  await until(() => typeof window.setCheckMode === 'function', 30000);
  window.setCheckMode('check');

  const expected = (i) => {
    const pair = Math.floor(i / 2);
    const note = 36 + (pair % 48);
    return i % 2 === 0 ? [0x90, note, 1 + (Math.floor(pair / 48) % 127)] : [0x80, note, pair % 128];
  };
  const seen = { count: 0, mismatches: 0, firstMismatch: null, firstAt: null, lastAt: null };
  await window.quavrixHost.listen('midi-message', ({ payload }) => {
    const want = expected(seen.count);
    if (!Array.isArray(payload) || payload.length !== 3 || payload.some((b, k) => b !== want[k])) {
      seen.mismatches += 1;
      seen.firstMismatch ??= { index: seen.count, got: payload, want };
    }
    seen.count += 1;
    seen.lastAt = Date.now();
    seen.firstAt ??= seen.lastAt;
  });

  const space = { keydownAt: null, chordBefore: null, redrawnAt: null, countAtKeydown: null };
  window.addEventListener('keydown', (e) => {
    if (e.code !== 'Space' || space.keydownAt !== null) return;
    space.keydownAt = Date.now();
    space.countAtKeydown = seen.count;
    space.chordBefore = byId('output').innerHTML;
  }, true);
  // The target staff is rebuilt by every chord drawn, the same chord again
  // included, so a mutation after the key is the advance.
  new MutationObserver(() => {
    if (space.keydownAt !== null && space.redrawnAt === null) space.redrawnAt = Date.now();
  }).observe(byId('output'), { childList: true });

  let maxTimerGap = 0;
  let lastTick = performance.now();
  const ticker = setInterval(() => {
    const now = performance.now();
    if (seen.firstAt !== null) maxTimerGap = Math.max(maxTimerGap, now - lastTick - 20);
    lastTick = now;
  }, 20);

  report.connected = await until(() => byId('midiDot').classList.contains('connected'), 30000);
  report.started = await until(() => seen.count > 0, 30000);
  // Drained: everything arrived, or nothing more for five seconds.
  let previous = -1;
  while (seen.count < total && seen.count !== previous) {
    previous = seen.count;
    await sleep(5000);
  }
  await sleep(500);  // anything beyond the total would show up here
  clearInterval(ticker);

  Object.assign(report, {
    received: seen.count,
    mismatches: seen.mismatches,
    firstMismatch: seen.firstMismatch,
    firstAt: seen.firstAt,
    lastAt: seen.lastAt,
    held: [...window._midi.currentPressedNotes],
    playedNotes: byId('playedNotes').textContent,
    liveNotes: document.querySelectorAll('#liveOutput .vf-stavenote').length,
    spaceKeydownAt: space.keydownAt,
    spaceDuringFlood: space.countAtKeydown !== null && space.countAtKeydown > 0 && space.countAtKeydown < total,
    spaceRedrawnAt: space.redrawnAt,
    chordChanged: space.redrawnAt !== null,
    maxTimerGapMs: Math.round(maxTimerGap),
  });
  await window.quavrixHost.invoke('test_report', report);
})();
