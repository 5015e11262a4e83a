// Injected into the application by bench/measure_pixels.py, after a line
// setting window.__benchPresses: notes, on the wall clock, when each Space
// keydown reached the page (the first listener, capturing on window), when
// the page's own handler had run (a bubbling listener on window, which runs
// after every listener on the document whenever the page added its own, so
// the new chord is in the DOM) and when WebKit next ran the page's animation
// frames (the start of its rendering update, which lays out and paints), so
// that input → pixels splits into input, page, waiting for the rendering
// update and the rest (paint, the UI process, the X server). Reports, and
// so ends the run, 2.5 s after that many keydowns.
(() => {
  const presses = [];
  let arrived = 0;
  window.addEventListener('keydown', (e) => {
    if (e.code === 'Space') arrived = Date.now();
  }, true);
  window.addEventListener('keydown', (e) => {
    if (e.code !== 'Space') return;
    const press = { keydown: arrived, dom: Date.now(), frame: null };
    presses.push(press);
    requestAnimationFrame(() => { press.frame = Date.now(); });
    if (presses.length === window.__benchPresses) {
      setTimeout(() => quavrixHost.invoke('test_report', { presses }), 2500);
    }
  });
})();
