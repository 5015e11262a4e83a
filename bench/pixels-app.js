// Injected into the application by bench/measure_pixels.py, after a line
// setting window.__benchPresses: notes, on the wall clock, when each Space
// keydown reached the page (the first listener, capturing on window) and
// when the page's own handler had run (a listener on document added after
// the page's, so the new chord is in the DOM), so that input → pixels splits
// into input, page and frame. Reports, and so ends the run, 2.5 s after that
// many keydowns.
(() => {
  const presses = [];
  let arrived = 0;
  window.addEventListener('keydown', (e) => {
    if (e.code === 'Space') arrived = Date.now();
  }, true);
  document.addEventListener('keydown', (e) => {
    if (e.code !== 'Space') return;
    presses.push({ keydown: arrived, dom: Date.now() });
    if (presses.length === window.__benchPresses) {
      setTimeout(() => quavrixHost.invoke('test_report', { presses }), 2500);
    }
  });
})();
