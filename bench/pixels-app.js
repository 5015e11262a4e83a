// Injected into the application by bench/measure_pixels.py, after a line
// setting window.__benchPresses: notes, on the wall clock, when each Space
// keydown was made in the page and when the page's own handler had run
// (the new chord is in the DOM), so that input → pixels splits into input,
// page and frame. Reports, and so ends the run, after that many keydowns.
(() => {
  const presses = [];
  // Added after the page's own listener on document, so it runs after it.
  document.addEventListener('keydown', (e) => {
    if (e.code !== 'Space') return;
    presses.push({ keydown: performance.timeOrigin + e.timeStamp, dom: Date.now() });
    if (presses.length === window.__benchPresses) {
      setTimeout(() => quavrixHost.invoke('test_report', { presses }), 2500);
    }
  });
})();
