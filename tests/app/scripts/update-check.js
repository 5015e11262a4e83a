// Asks the updater once and reports how the check ended: in a test build the
// endpoint is on the loopback interface with nothing listening, so it fails.
(async () => {
  let report;
  try {
    report = { record: await window.quavrixHost.updater.check() };
  } catch (err) {
    report = { error: String(err) };
  }
  await window.quavrixHost.invoke('test_report', report);
})();
