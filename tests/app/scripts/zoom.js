// Reports the page's width in CSS pixels (which the page zoom divides) at
// load, then again once the stored zoom level reads `want` (set by keys the
// harness presses), or after 30 s.
(async () => {
  const want = window.__zoomWant;
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  await sleep(1500);
  const atLoad = { width: innerWidth, stored: localStorage.getItem('qx-zoom') };
  const end = Date.now() + 30000;
  while (localStorage.getItem('qx-zoom') !== want && Date.now() < end) await sleep(100);
  await sleep(500);
  const staff = document.querySelector('#output svg').getBoundingClientRect();
  await window.quavrixHost.invoke('test_report', {
    atLoad, width: innerWidth, stored: localStorage.getItem('qx-zoom'), staffWidth: staff.width,
  });
})();
