// The page replaces itself with another document of the app and keeps
// calling the host meanwhile. From the moment the host knows the document is
// being replaced, its calls are refused, and none is answered after a
// refusal; the next document gets a key of its own and is answered. Session
// storage carries the first document's counts over to the report.
(async () => {
  const host = window.quavrixHost;
  const first = sessionStorage.getItem('qx-next-document');
  if (first !== null) {
    const name = await host.invoke('plugin:app|name').catch((e) => ({ error: String(e) }));
    await host.invoke('test_report', { first: JSON.parse(first), href: location.href, name });
    return;
  }
  const record = { answered: 0, refused: 0, answeredAfterRefusal: 0, errors: [] };
  const save = () => sessionStorage.setItem('qx-next-document', JSON.stringify(record));
  save();
  location.href = 'index.html?next';
  for (;;) {
    try {
      await host.invoke('plugin:app|name');
      record.answered++;
      if (record.refused > 0) record.answeredAfterRefusal++;
    } catch (e) {
      record.refused++;
      if (!record.errors.includes(String(e))) record.errors.push(String(e));
    }
    save();
  }
})();
