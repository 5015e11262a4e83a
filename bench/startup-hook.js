// Put first into <head> of index.html by bench/harness.py's loopback server
// (page/ itself is untouched) when Chromium shows the page: posts the
// wall-clock times at which the first chord (#output svg) exists and at
// which it has been painted, as bench/startup-app.js does in the application.
(() => {
  const found = () => document.querySelector('#output svg');
  const observer = new MutationObserver(() => {
    if (!found()) return;
    observer.disconnect();
    const chordAt = Date.now();
    requestAnimationFrame(() => setTimeout(() => {
      const body = JSON.stringify({ chordAt, paintedAt: Date.now(), timeOrigin: performance.timeOrigin });
      fetch('/__bench/startup', { method: 'POST', body, keepalive: true });
    }));
  });
  observer.observe(document, { childList: true, subtree: true });
})();
