// Reports where the journal button is and whether the journal is open once
// the harness, done with its screenshots, presses F8.
(async () => {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  while (!window.renderChord) await sleep(100);
  await new Promise((resolve) => window.addEventListener('keydown', (e) => e.key === 'F8' && resolve(), true));
  const b = document.getElementById('journalToggle').getBoundingClientRect();
  await window.quavrixHost.invoke('test_report', {
    button: [b.left + b.width / 2, b.top + b.height / 2], inner: [innerWidth, innerHeight],
    open: !document.getElementById('journalView').hidden,
  });
})();
