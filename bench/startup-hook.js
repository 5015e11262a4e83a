// Put first into <head> of index.html by bench/run-bench.py's loopback server
// (page/ itself is untouched) when Chromium shows the page: posts the
// wall-clock time at which the first chord (#output svg) exists.
(() => {
  const found = () => document.querySelector('#output svg');
  const observer = new MutationObserver(() => {
    if (!found()) return;
    observer.disconnect();
    const body = JSON.stringify({ chordAt: Date.now(), late: false, timeOrigin: performance.timeOrigin });
    fetch('/__bench/startup', { method: 'POST', body, keepalive: true });
  });
  observer.observe(document, { childList: true, subtree: true });
})();
