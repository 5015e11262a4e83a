// Shows the page in Korean, Japanese and Chinese in turn, with a progression
// (arrows, flats) on screen. After each switch the window title names the
// language for 3 s, while the harness takes its screenshot. Reports, per
// language, the sidebar's title text and whether the bundled face for that
// script's characters has loaded.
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
  await sleep(1500);
  window.setMode('251');
  for (const lang of ['ko', 'ja', 'zh']) {
    window.setLang(lang);
    await document.fonts.ready;
    await sleep(300);
    report[lang] = {
      title: document.querySelector('.sidebar-title').textContent,
      faceLoaded: faceLoaded(probe[lang]),
      flatLoaded: faceLoaded('♭'),
    };
    document.title = `Quavrix ${lang}`;
    await sleep(3000);
  }
  await window.quavrixHost.invoke('test_report', report);
})();
