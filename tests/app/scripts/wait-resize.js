// Run from the document's start (QUAVRIX_TEST_SCRIPT_AT=start), so that it
// listens before the harness asks the window for 400 x 300. The window
// answers with resize events (GTK may pass through a size below its minimum
// on the way). Reports the web view's size at the start and after the first
// resize event that leaves it no smaller than the window's minimum
// (host/context.cpp's window table), or, if none comes, what the view went
// through when the wait ends.
(async () => {
  const MINIMUM = [900, 600];
  const start = [innerWidth, innerHeight];
  const sizes = [];
  const settled = await new Promise((resolve) => {
    const timer = setTimeout(() => resolve(false), 20000);
    addEventListener('resize', () => {
      sizes.push([innerWidth, innerHeight]);
      if (innerWidth >= MINIMUM[0] && innerHeight >= MINIMUM[1]) {
        clearTimeout(timer);
        resolve(true);
      }
    });
  });
  await window.quavrixHost.invoke('test_report', {
    start,
    after: [innerWidth, innerHeight],
    resized: sizes.length > 0,
    sizes,
    problem: settled ? null
      : sizes.length ? 'the view stayed below the minimum size' : 'no resize event reached the page',
  });
})();
