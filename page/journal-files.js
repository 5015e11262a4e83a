// Getting the journal's CSV out of the page and back in. In the application
// the desktop's own save and open dialogs do it (host commands
// journal_save_file and journal_open_file); in a plain browser, a download
// and a file input.
import { getHost } from './host-bridge.js';

// The one name of an exported journal: the host's save dialog proposes what
// it is given here.
const CSV_NAME = 'quavrix-journal.csv';

// -> { saved: true, where } or { saved: false } when the player cancelled.
export async function saveCsv(text, name = CSV_NAME) {
  const host = getHost();
  if (host) {
    const path = await host.invoke('journal_save_file', { name, text });
    return path ? { saved: true, where: path } : { saved: false };
  }
  const url = URL.createObjectURL(new Blob([text], { type: 'text/csv;charset=utf-8' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.style.display = 'none';
  document.body.append(link);
  link.click();
  link.remove();
  // Long enough for the download to have taken the data.
  setTimeout(() => URL.revokeObjectURL(url), 60000);
  return { saved: true, where: name };
}

// A file's text, decoded a piece at a time as it is read: decoding a large
// file in one go holds the page for as long as it takes. (Asking the file
// its size first costs Chromium a blocking round trip to the browser.)
// Pieces already read come back without a task in between, so the loop
// makes one itself every few milliseconds.
const nextTask = () => new Promise((resolve) => {
  const { port1, port2 } = new MessageChannel();
  port1.onmessage = () => { port1.close(); resolve(); };
  port2.postMessage(null);
});

async function readText(file) {
  const parts = [];
  const reader = file.stream().pipeThrough(new TextDecoderStream()).getReader();
  let since = performance.now();
  for (;;) {
    const { value, done } = await reader.read();
    if (done) return parts.join('');
    parts.push(value);
    if (performance.now() - since > 4) {
      await nextTask();
      since = performance.now();
    }
  }
}

// -> { name, text } or null when the player cancelled. In a browser this
// must run inside the click that asked for it (the file input needs that).
export function openCsv() {
  const host = getHost();
  if (host) return host.invoke('journal_open_file', {}).then((file) => file ?? null);
  return new Promise((resolve, reject) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = '.csv,text/csv';
    input.style.display = 'none';
    input.addEventListener('change', () => {
      const file = input.files?.[0];
      input.remove();
      if (!file) { resolve(null); return; }
      readText(file).then((text) => resolve({ name: file.name, text }), reject);
    });
    input.addEventListener('cancel', () => { input.remove(); resolve(null); });
    document.body.append(input);
    input.click();
  });
}
