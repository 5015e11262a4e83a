// The first classic script: runs in <head> while the document is parsed, so
// the stored theme is on the root element before the first paint. It must not
// depend on the notation library or the main module: when those fail to load,
// the theme button is the one control that still works.
(function () {
  var KEY = 'qx-theme';
  var root = document.documentElement;

  function readStored(key) {
    try { return localStorage.getItem(key); } catch (e) { return null; }
  }

  function showGlyph() {
    var btn = document.getElementById('themeToggle');
    if (btn) btn.textContent = root.getAttribute('data-theme') === 'dark' ? '◐' : '◑';
  }

  root.setAttribute('data-theme', readStored(KEY) || 'light');

  // The window's page zoom, which the host keeps under qx-zoom, on the root
  // before the first layout: the staves are sized from the window's size at
  // 100 % (styles.css). The host sets it again at every change of zoom. A
  // plain browser zooms on its own; the page cannot know that level and
  // leaves it at 1.
  var zoom = window.quavrixHost ? Number(readStored('qx-zoom')) : 1;
  if (zoom >= 0.25 && zoom <= 5) root.style.setProperty('--page-zoom', String(zoom));

  window.toggleTheme = function () {
    var next = root.getAttribute('data-theme') === 'dark' ? 'light' : 'dark';
    root.setAttribute('data-theme', next);
    try { localStorage.setItem(KEY, next); } catch (e) { /* storage off: theme still switches */ }
    showGlyph();
  };

  // The button is parsed after this script; "interactive" arrives once the
  // whole body is parsed, before deferred scripts (the notation library) run.
  if (document.readyState === 'loading') {
    document.addEventListener('readystatechange', function onState() {
      document.removeEventListener('readystatechange', onState);
      showGlyph();
    });
  } else {
    showGlyph();
  }

  // The whole page shows once the deferred scripts (the notation library,
  // then the main module with its first chord) have run or failed to load:
  // a page without them still shows its controls and this theme button.
  function reveal() { root.classList.remove('booting'); }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', reveal);
  else reveal();
})();
