// A fresh start (English) with the language menu scrolled into view as
// languages.js measured it; the harness opens the menu with a click,
// screenshots it and presses Escape and F8 to end the run.
(async () => {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  let done = false;
  window.addEventListener('keydown', (e) => { if (e.key === 'F8') done = true; }, true);
  while (!window.setLang) await sleep(100);
  await document.fonts.ready;
  document.getElementById('langSelect').scrollIntoView({ block: 'center' });
  while (!done) await sleep(50);
  await window.quavrixHost.invoke('test_report', { lang: document.getElementById('langSelect').value });
})();
