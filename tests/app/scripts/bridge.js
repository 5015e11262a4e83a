// Rejection texts, events and window size as the page sees them.
(async () => {
 try {
  const host = window.quavrixHost;
  const settle = (p) => p.then((value) => ({ value }), (error) => ({ error }));
  const calls = {
    notFound: settle(host.invoke('list_midi_port')),
    wrongCase: settle(host.invoke('List_midi_ports')),
    missingKey: settle(host.invoke('connect_midi', {})),
    stringIndex: settle(host.invoke('connect_midi', { portIndex: '0' })),
    negative: settle(host.invoke('connect_midi', { portIndex: -1 })),
    fraction: settle(host.invoke('connect_midi', { portIndex: 1.5 })),
    tooBig: settle(host.invoke('connect_midi', { portIndex: 2 ** 64 })),
    close: settle(host.window.close()),
    setSize: settle(host.window.setSize(100, 100)),
    openFile: settle(host.opener.openUrl('file:///etc/passwd')),
    disconnect: settle(host.invoke('disconnect_midi')),
    ports: settle(host.invoke('list_midi_ports')),
    malformed: settle(window.webkit.messageHandlers.quavrix.postMessage('{"cmd":').then(JSON.parse)),
    name: settle(host.app.getName()),
    version: settle(host.app.getVersion()),
  };
  const out = {};
  for (const [key, promise] of Object.entries(calls)) out[key] = await promise;
  let gotPing;
  const received = new Promise((resolve) => (gotPing = resolve));
  await host.listen('ping', (e) => gotPing(e.payload));
  await host.event.emit('ping', { n: 1, text: '\u2028"</script>' });
  out.event = await received;
  out.namespaces = ['updater', 'process', 'opener', 'app', 'event', 'window'].filter((n) => host[n]);
  out.inner = [window.innerWidth, window.innerHeight];
  out.frozen = Object.isFrozen(host);
  await host.invoke('test_report', out);
 } catch (e) {
  await window.quavrixHost.invoke('test_report', { scriptError: String(e) });
 }
})();
