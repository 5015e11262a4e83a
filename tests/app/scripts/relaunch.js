// First run: relaunch through the process facility; second run: report.
(async () => {
  const n = Number(localStorage.getItem('n') || 0);
  localStorage.setItem('n', String(n + 1));
  if (n === 0) await window.quavrixHost.process.relaunch();
  else await window.quavrixHost.invoke('test_report', { n, args: 'ok' });
})();
