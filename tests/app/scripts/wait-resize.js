// Reports the web view size once the harness has tried to shrink the window.
(async () => {
  const start = [window.innerWidth, window.innerHeight];
  const deadline = Date.now() + 15000;
  while (Date.now() < deadline && !document.title.includes('resized')) {
    await new Promise((r) => setTimeout(r, 100));
    if (window.innerWidth !== start[0] || window.innerHeight !== start[1]) break;
  }
  await new Promise((r) => setTimeout(r, 500));
  await window.quavrixHost.invoke('test_report', { start, after: [window.innerWidth, window.innerHeight] });
})();
