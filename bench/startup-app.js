// Injected into the application by bench/measure_startup.py at document
// start (QUAVRIX_TEST_SCRIPT_AT=start, before the page's own scripts):
// reports the wall-clock times at which the first chord (#output svg) exists
// and at which it has been painted (the first task after the rendering update
// that follows it: style, layout and paint are done by then), then stays
// HOLD_MS so the harness can keep sampling memory, then quits through
// test_report. bench/startup-hook.js and the floor program measure the same.
(() => {
  const HOLD_MS = 1500;
  const found = () => document.querySelector('#output svg');
  const observer = new MutationObserver(() => {
    if (!found()) return;
    observer.disconnect();
    const chordAt = Date.now();
    requestAnimationFrame(() => setTimeout(async () => {
      const paintedAt = Date.now();
      await new Promise((resolve) => setTimeout(resolve, HOLD_MS));
      await quavrixHost.invoke('test_report', { chordAt, paintedAt, timeOrigin: performance.timeOrigin });
    }));
  });
  observer.observe(document, { childList: true, subtree: true });
})();
