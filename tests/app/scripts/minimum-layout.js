// A keyboard connected (the JACK peer the harness starts; the page connects
// to it by itself and shows the live staff) holding a Gb13 voicing, and the
// metronome running. Once the harness has shrunk the window to its minimum,
// measures where everything in the score area is and reports it when the
// harness, done with its screenshot, presses F8.
(async () => {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const byId = (id) => document.getElementById(id);
  while (!window.renderChord) await sleep(100);
  window.renderChord('Gb', 'dom13', 3);
  window.setBarsPerChord(8); // the chord stays on screen while the harness waits for the peer
  window.toggleMetronome();
  let end = Date.now() + 60000;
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
    midi: byId('midiStatusText').textContent,
    connected: byId('midiDot').classList.contains('connected'),
    played: byId('playedNotes').textContent,
    liveNotes: document.querySelectorAll('#liveOutput .vf-notehead').length,
    // Each staff card's width inside its padding beside its drawing's.
    cards: ['#output', '#liveOutput'].map((sel) => {
      const card = document.querySelector(sel);
      const cs = getComputedStyle(card);
      return [card.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight),
        card.querySelector('svg').getBoundingClientRect().width];
    }),
  };
  await new Promise((resolve) => window.addEventListener('keydown', (e) => e.key === 'F8' && resolve(), true));
  await window.quavrixHost.invoke('test_report', report);
})();
