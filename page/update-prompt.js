// Offers a newer release found by the host's start-up check. The dialog is
// built on demand with inline styles so that it owes nothing to the page's
// stylesheet, and its texts are English in every page language.
//
// It must never take the keyboard: the Space shortcut keeps advancing the
// chord behind it. So nothing here listens to keys, nothing is focused when
// it opens, and a mouse press on a button does not move focus to it (a
// focused button would otherwise be a second target for Space).
import { getHost } from './host-bridge.js';

const OVERLAY_ID = 'updateOverlay';
const FALLBACK_NOTES = 'Bug fixes and improvements.';

const STYLES = {
  overlay: 'position:fixed;inset:0;background:rgba(0,0,0,0.7);backdrop-filter:blur(4px);'
    + '-webkit-backdrop-filter:blur(4px);z-index:9999;display:flex;align-items:center;'
    + 'justify-content:center;',
  card: 'background:#111;border:1px solid #333;border-radius:16px;padding:32px;width:90%;'
    + 'max-width:420px;box-sizing:border-box;text-align:center;'
    + 'font-family:system-ui,-apple-system,BlinkMacSystemFont,"Segoe UI",sans-serif;',
  icon: 'font-size:32px;margin-bottom:12px;',
  title: 'color:#fff;font-size:20px;font-weight:700;margin-bottom:8px;',
  version: 'color:#888;font-size:13px;margin-bottom:16px;',
  notesBox: 'background:#0a0a0a;border:1px solid #222;border-radius:8px;padding:16px;'
    + 'text-align:left;margin-bottom:20px;',
  notesLabel: 'color:#666;font-size:11px;text-transform:uppercase;letter-spacing:1px;'
    + 'margin-bottom:8px;',
  // Long release notes scroll inside the box so the buttons stay on screen.
  notes: 'color:#ccc;font-size:13px;line-height:1.6;white-space:pre-wrap;'
    + 'overflow-wrap:anywhere;max-height:40vh;overflow-y:auto;',
  buttons: 'display:grid;grid-template-columns:1fr 1fr;gap:8px;',
  later: 'min-width:0;margin:0;padding:10px;border-radius:8px;border:1px solid #333;'
    + 'background:transparent;color:#888;font-family:inherit;font-size:13px;cursor:pointer;',
  now: 'min-width:0;margin:0;padding:10px;border-radius:8px;border:none;background:#fff;'
    + 'color:#000;font-family:inherit;font-weight:600;font-size:13px;cursor:pointer;',
};

function element(tag, style, text) {
  const node = document.createElement(tag);
  node.style.cssText = style;
  if (text !== undefined) node.textContent = text;
  return node;
}

function button(id, style, text) {
  const node = element('button', style, text);
  node.id = id;
  node.type = 'button';
  node.addEventListener('mousedown', (event) => event.preventDefault());
  return node;
}

// The manifest may or may not carry a leading "v"; show exactly one.
function versionLine(version) {
  return 'v' + String(version ?? '').replace(/^v/i, '');
}

function notesText(body) {
  return typeof body === 'string' && body !== '' ? body : FALLBACK_NOTES;
}

function showUpdateDialog(record) {
  document.getElementById(OVERLAY_ID)?.remove();

  const overlay = element('div', STYLES.overlay);
  overlay.id = OVERLAY_ID;
  const card = element('div', STYLES.card);
  card.setAttribute('role', 'dialog');
  card.setAttribute('aria-label', 'Update Available');

  const notesBox = element('div', STYLES.notesBox);
  notesBox.append(
    element('div', STYLES.notesLabel, "What's new"),
    element('div', STYLES.notes, notesText(record.body)),
  );

  const later = button('updateLater', STYLES.later, 'Later');
  const now = button('updateNow', STYLES.now, 'Update Now');
  const buttons = element('div', STYLES.buttons);
  buttons.append(later, now);

  card.append(
    element('div', STYLES.icon, '\u{1F3B9}'),
    element('div', STYLES.title, 'Update Available'),
    element('div', STYLES.version, versionLine(record.version)),
    notesBox,
    buttons,
  );
  overlay.append(card);

  later.addEventListener('click', () => overlay.remove());
  now.addEventListener('click', async () => {
    now.textContent = 'Downloading...';
    now.disabled = true;
    later.disabled = true;
    try {
      const host = getHost();
      await host.updater.downloadAndInstall(record.rid);
      await host.process.relaunch();
    } catch (err) {
      // The button is the user's only report; the console keeps the cause.
      console.error('Update install failed:', err);
      now.textContent = 'Failed \u2014 retry';
      now.disabled = false;
    }
  });

  document.body.append(overlay);
  return overlay;
}

export async function checkForUpdates() {
  const host = getHost();
  if (!host) return;
  let record;
  try {
    record = await host.updater.check();
  } catch (err) {
    console.error('Update check skipped:', err);
    return;
  }
  if (record) showUpdateDialog(record);
}
