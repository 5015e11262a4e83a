// Reports where the play button is (a point of its face, clear of its glyph,
// in page pixels), the page's height and the face's colour, so the audio test
// can click it with real input in the next run.
setTimeout(() => {
  const button = document.getElementById('playBtn');
  const r = button.getBoundingClientRect();
  const rgb = getComputedStyle(button).backgroundColor.match(/\d+/g).slice(0, 3).map(Number);
  const color = `#${rgb.map((v) => v.toString(16).padStart(2, '0').toUpperCase()).join('')}`;
  window.quavrixHost.invoke('test_report', {
    x: r.x + r.width / 2, y: r.y + r.height * 0.2, h: window.innerHeight, color,
  });
}, 500);
