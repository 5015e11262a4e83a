// Shows the page in Korean, Japanese and Chinese in turn, with a progression
// (arrows, flats) on screen; the harness screenshots each and presses F8 to
// go on. Reports, per language, the sidebar's title text and whether the
// bundled faces for that script's characters and for the flat have loaded;
// and, first, where the language menu is once scrolled into view on a fresh
// start (English, no mode chosen), for the run that opens it (popup.js).
(async () => {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  // A face's unicode-range holding this character is the one bundled for it.
  const faceLoaded = (ch) => [...document.fonts].some((f) => f.status === 'loaded'
    && f.unicodeRange.split(',').some((part) => {
      const [lo, hi] = part.trim().replace(/^U\+/i, '').split('-').map((h) => parseInt(h, 16));
      const cp = ch.codePointAt(0);
      return cp >= lo && cp <= (hi ?? lo);
    }));
  const probe = { ko: '메', ja: 'メ', zh: '节' };
  const report = {};
  // Presses are counted from the start, so one that comes early is not lost.
  let presses = 0;
  window.addEventListener('keydown', (e) => { if (e.key === 'F8') presses += 1; }, true);
  const nextKey = async (n) => { while (presses < n) await sleep(50); };
  // The main script starts once the notation library has loaded.
  while (!window.setLang) await sleep(100);
  await document.fonts.ready;
  const select = document.getElementById('langSelect');
  select.scrollIntoView({ block: 'center' });
  await sleep(300);
  const box = select.getBoundingClientRect();
  report.langSelect = [box.left, box.top, box.width, box.height].map(Math.round);
  report.innerHeight = innerHeight;
  document.getElementById('sidebar').scrollTop = 0;
  window.setMode('251');
  for (const [i, lang] of ['ko', 'ja', 'zh'].entries()) {
    window.setLang(lang);
    await document.fonts.ready;
    await sleep(300);
    report[lang] = {
      title: document.querySelector('.sidebar-title').textContent,
      faceLoaded: faceLoaded(probe[lang]),
      flatLoaded: faceLoaded('♭'),
    };
    await nextKey(i + 1);
  }
  await window.quavrixHost.invoke('test_report', report);
})();
