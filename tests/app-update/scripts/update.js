// Injected into every start of the application under test, the relaunched one
// included (it inherits the environment). The new build reports its version;
// the old one accepts the offered update and reports only if installing fails.
(async () => {
  const host = window.quavrixHost;
  const report = (value) => host.invoke('test_report', value);
  const version = await host.app.getVersion();
  if (version === '9.9.9') {
    await report({ version });
    return;
  }
  const until = async (test) => {
    for (;;) {
      const found = test();
      if (found) return found;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  };
  const now = await until(() => document.getElementById('updateNow'));
  const offered = document.querySelector('#updateOverlay')?.textContent ?? '';
  now.click();
  await until(() => now.textContent === 'Failed \u2014 retry');
  await report({
    version,
    offered,
    failed: now.textContent,
    nowEnabled: !now.disabled,
    laterDisabled: document.getElementById('updateLater').disabled,
  });
})().catch((err) => window.quavrixHost.invoke('test_report', { error: String(err) }));
