// The start-up chord as drawn in the window, then the same page in the dark
// theme; the harness screenshots both phases (light before 6 s, dark after).
(async () => {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  for (let i = 0; i < 100 && !document.querySelector('#output svg'); i++) await sleep(50);
  const svgFilter = (id) => getComputedStyle(document.querySelector(`#${id} svg`) ?? document.body).filter;
  const light = {
    name: document.getElementById('chordName').textContent,
    inversion: document.getElementById('chordInversion').textContent,
    heads: document.querySelectorAll('#output .vf-notehead').length,
    accidentals: document.querySelectorAll('#output .vf-modifiers path, #output .vf-accidental').length,
    filter: svgFilter('output'),
  };
  await sleep(6000);
  window.toggleTheme();
  await sleep(300);
  const dark = { theme: document.documentElement.dataset.theme, filter: svgFilter('output') };
  await sleep(5000);
  await window.quavrixHost.invoke('test_report', { light, dark });
})();
