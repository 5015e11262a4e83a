(async () => {
  const before = localStorage.getItem('qx-theme');
  localStorage.setItem('qx-theme', 'dark-test');
  await window.quavrixHost.invoke('test_report', { before });
})();
