// Tries to leave the page: for a local file (where a dropped file would take
// it; the engine may refuse that one itself) and for another host of the
// app's own scheme (which only the app's navigation rule refuses). Reports
// where the page is afterwards; had it left, the report would come from the
// new page's copy of this script, or not at all.
(async () => {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const before = location.href;
  const seen = [];
  for (const target of ['file:///etc/hostname', 'quavrix://elsewhere/index.html']) {
    try {
      location.href = target;
    } catch {
      // A refusal by the engine is fine too: the page must stay.
    }
    await sleep(1000);
    seen.push(location.href);
  }
  await window.quavrixHost.invoke('test_report', { before, seen });
})();
