// The live staff shown with notes held (the page's path when a keyboard is
// connected) and the metronome running; once the harness has shrunk the
// window to its minimum, reports where everything in the score area is, then
// waits 3 s for the screenshot (the title reads "Quavrix min" meanwhile).
(async () => {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  await sleep(1000);
  window.renderChord('Gb', 'dom13', 3);
  window._midi.showLiveStaff();
  for (const n of [30, 54, 58, 61, 64, 68, 75]) window._midi.currentPressedNotes.add(n);
  window._midi.updatePlayedDisplay();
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
  document.title = 'Quavrix min';
  await sleep(3000);
  await window.quavrixHost.invoke('test_report', report);
})();
