// Second run of the journal restart test: the journal view after a restart,
// in the light theme and then the dark one; the harness screenshots the
// window in each phase (light before 9 s, dark after).
(async () => {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const started = performance.now();
  for (let i = 0; i < 200 && typeof window.renderChord !== 'function'; i++) await sleep(50);
  document.getElementById('journalToggle').click();
  for (let i = 0; i < 100 && !document.querySelector('#journalHeat svg'); i++) await sleep(50);
  const cell = (root, quality) => {
    const g = document.querySelector(`#journalHeat .jc-cell[data-root="${root}"][data-quality="${quality}"]`);
    return g ? { count: Number(g.dataset.count ?? 0), median: g.dataset.median ? Number(g.dataset.median) : null } : null;
  };
  const view = {
    open: !document.getElementById('journalView').hidden,
    problem: document.getElementById('journalProblem').textContent,
    cMaj7: cell('C', 'maj7'),
    dMin7: cell('D', 'min7'),
    cells: document.querySelectorAll('#journalHeat .jc-cell[data-count]').length,
    today: Number(document.querySelector('#journalDays .jc-bar:last-of-type')?.dataset.answered ?? 0),
    bars: document.querySelectorAll('#journalDays .jc-bar').length,
    slowest: [...document.querySelectorAll('#journalSlowest .journal-chord')].map((b) => b.textContent),
    theme: document.documentElement.dataset.theme,
    drawnAfterMs: Math.round(performance.now() - started),
  };
  await sleep(9000 - (performance.now() - started));
  window.toggleTheme();
  await sleep(5000);
  await window.quavrixHost.invoke('test_report', { view, dark: document.documentElement.dataset.theme });
})();
