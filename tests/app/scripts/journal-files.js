// The journal's file dialogs through the host: a save the harness cancels,
// a save it completes by typing a path, and an open of that file.
(async () => {
  const host = window.quavrixHost;
  const call = (cmd, args) => host.invoke(cmd, args).then((value) => ({ value }), (error) => ({ error: String(error) }));
  const text = 'time,root,quality,inversion,progression,step,ms,misses,unanswered\n'
    + '2026-12-15T08:00:00.000Z,C,maj7,0,,,1200,2,false\n';
  const missing = await call('journal_save_file', { name: 'x.csv' });
  const cancelled = await call('journal_save_file', { name: 'x.csv', text });
  const saved = await call('journal_save_file', { name: '../../quavrix-journal.csv', text });
  const opened = await call('journal_open_file', {});
  await host.invoke('test_report', { missing, cancelled, saved, opened });
})();
