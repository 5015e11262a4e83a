// The live staff shown with notes held (the page's path when a keyboard is
// connected) and the metronome running; once the harness has shrunk the
// window to its minimum, measures where everything in the score area is and
// reports it when the harness, done with its screenshot, presses F8.
(async () => {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  while (!window.renderChord) await sleep(100);
  window.renderChord('Gb', 'dom13', 3);
  window._midi.showLiveStaff();
  for (const n of [30, 54, 58, 61, 64, 68, 75]) window._midi.currentPressedNotes.add(n);
  window._midi.updatePlayedDisplay();
  window.setBarsPerChord(8); // the chord, and so the held notes, stay for the screenshot
  window.toggleMetronome();
  const end = Date.now() + 30000;
  while (innerWidth > 900 && Date.now() < end) await sleep(100);
  await sleep(800);
  const rect = (sel) => {
    const r = document.querySelector(sel).getBoundingClientRect();
    return [sel, Math.round(r.top), Math.round(r.bottom), Math.round(r.left), Math.round(r.right)];
  };
  const area = document.querySelector('.score-area');
  const report = {
    view: [innerWidth, innerHeight],
    overflow: area.scrollHeight - area.clientHeight,
    rects: ['.chord-display', '#output', '#checkResult', '#liveStaffWrapper', '.beat-bar', '#barProgress', '.footer']
      .map(rect),
    visible: [...document.querySelectorAll('.beat-bar, #barProgress')].map((e) => e.classList.contains('visible')),
    liveNotes: document.querySelectorAll('#liveOutput .vf-notehead').length,
  };
  await new Promise((resolve) => window.addEventListener('keydown', (e) => e.key === 'F8' && resolve(), true));
  await window.quavrixHost.invoke('test_report', report);
})();
