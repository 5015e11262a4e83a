// Changes the theme and quits at once, as a quick Ctrl+Q would.
(async () => {
  const before = localStorage.getItem('qx-theme');
  window.toggleTheme();
  await window.quavrixHost.invoke('test_report', { before, set: localStorage.getItem('qx-theme') });
})();
