// Opens a link through the opener in each of two starts, relaunching after
// the first; the second reports. The stub browser records the environments
// while this process still runs, then presses F9 in its window.
(async () => {
  const host = window.quavrixHost;
  const n = Number(localStorage.getItem('qx-test-run') || 0);
  localStorage.setItem('qx-test-run', String(n + 1));
  const answered = new Promise((resolve) => {
    window.addEventListener('keydown', (e) => e.key === 'F9' && resolve(true), true);
    setTimeout(() => resolve(false), 60000);
  });
  const opened = await host.opener.openUrl(`https://example.invalid/run-${n}`).then(() => 'ok', (e) => String(e));
  const stub = opened === 'ok' && (await answered);
  if (n === 0 && stub) await host.process.relaunch();
  else await host.invoke('test_report', { n, opened, stub });
})().catch((err) => window.quavrixHost.invoke('test_report', { error: String(err) }));
