// Asks the updater directly and reports its answer or its refusal.
(async () => {
  const host = window.quavrixHost;
  const got = await host.updater.check().then((value) => ({ value }), (error) => ({ error: String(error) }));
  await host.invoke('test_report', got);
})().catch((err) => window.quavrixHost.invoke('test_report', { error: String(err) }));
