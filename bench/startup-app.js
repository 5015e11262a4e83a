// Injected into the application by bench/run-bench.py (QUAVRIX_TEST_SCRIPT,
// after the page has loaded): reports the wall-clock time at which the first
// chord (#output svg) exists, then stays open HOLD_MS so the harness can keep
// sampling memory, then quits through test_report.
(async () => {
  const HOLD_MS = 1500;
  const found = () => document.querySelector('#output svg');
  let chordAt;
  let late = false;
  if (found()) {
    // Drawn before this script could watch: an upper bound.
    chordAt = Date.now();
    late = true;
  } else {
    chordAt = await new Promise((resolve) => {
      const observer = new MutationObserver(() => {
        if (!found()) return;
        observer.disconnect();
        resolve(Date.now());
      });
      observer.observe(document.getElementById('output') ?? document, { childList: true, subtree: true });
    });
  }
  await new Promise((resolve) => setTimeout(resolve, HOLD_MS));
  await quavrixHost.invoke('test_report', { chordAt, late, timeOrigin: performance.timeOrigin });
})();
