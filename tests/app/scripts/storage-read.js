(async () => {
  await window.quavrixHost.invoke('test_report', { after: localStorage.getItem('qx-theme') });
})();
