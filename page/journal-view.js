// The journal view: a panel over the page, opened by the header's journal
// button and closed by its ✕ or Escape. It reads only the journal's summaries
// (never the entries), so it opens as fast with ten years of practice as with
// one day. Export, import and erase live here too.
import { t, inversionText } from './i18n.js';
import { chordDisplayName } from './theory.js';
import { dailySeries, heatMap, slowestChords } from './journal-core.js';
import { heatMapSvg, dayChartSvg, escapeMarkup, seconds } from './journal-charts.js';
import { csvToJournal, journalToCsv } from './journal-csv.js';
import {
  countEntries, eraseJournal, importEntries, journalProblem, openJournal, readAllEntries, readSummary,
} from './journal-store.js';
import { openCsv, saveCsv } from './journal-files.js';

let drawChord = () => {};
let busy = false;

const byId = (id) => document.getElementById(id);
const fill = (template, values) => template.replace(/\{(\w+)\}/g, (_, k) => String(values[k] ?? ''));

export function setJournalRenderer(render) {
  drawChord = render;
}

export const isJournalOpen = () => !byId('journalView')?.hidden;

function say(text, kind = '') {
  const line = byId('journalMessage');
  line.textContent = text;
  line.className = `journal-message ${kind}`.trim();
}

function showProblem() {
  const problem = journalProblem();
  const line = byId('journalProblem');
  line.hidden = !problem;
  line.textContent = problem ? `${t('journalUnavailable')} ${problem}` : '';
  for (const id of ['journalExport', 'journalImport', 'journalErase']) byId(id).disabled = Boolean(problem);
  return Boolean(problem);
}

function slowestButton(chord) {
  const time = chord.median === null ? t('journalNoAnswer') : seconds(chord.median);
  return `<button type="button" class="journal-chord" data-root="${escapeMarkup(chord.root)}"`
    + ` data-quality="${escapeMarkup(chord.quality)}" data-inversion="${chord.inversion}">`
    + `<span class="journal-chord-name">${escapeMarkup(chordDisplayName(chord.root, chord.quality))}</span>`
    + `<span class="journal-chord-inv">${escapeMarkup(inversionText(chord.inversion))}</span>`
    + `<span class="journal-chord-time">${escapeMarkup(time)}</span>`
    + `<span class="journal-chord-misses">${chord.misses ? `✗ ${chord.misses}` : ''}</span></button>`;
}

// One listener for the list, which is rebuilt at every drawing.
function onSlowestClick(e) {
  const button = e.target.closest('.journal-chord');
  if (!button) return;
  closeJournal();
  drawChord(button.dataset.root, button.dataset.quality, Number(button.dataset.inversion));
}

// Draws the summaries; measured as "journal-view" for the benchmark.
export async function renderJournal() {
  const start = performance.now();
  await openJournal();
  if (showProblem()) {
    for (const id of ['journalHeat', 'journalDays', 'journalSlowest']) byId(id).replaceChildren();
    byId('journalEmpty').hidden = true;
    return;
  }
  const { combos, cells, days } = await readSummary();
  const map = heatMap(cells);
  byId('journalEmpty').hidden = combos.length > 0;
  byId('journalHeat').innerHTML = heatMapSvg(map);
  byId('journalDays').innerHTML = dayChartSvg(dailySeries(days, Date.now()));
  byId('journalSlowest').innerHTML = slowestChords(combos).map(slowestButton).join('');
  performance.measure('journal-view', { start });
}

export function doToggleJournal() {
  if (isJournalOpen()) closeJournal();
  else openJournalView();
}

export function openJournalView() {
  const view = byId('journalView');
  view.hidden = false;
  byId('journalConfirm').hidden = true;
  say('');
  byId('journalClose').focus();
  renderJournal().catch((err) => say(`${t('journalUnavailable')} ${err?.message ?? err}`, 'error'));
}

export function closeJournal() {
  const view = byId('journalView');
  if (view.hidden) return;
  view.hidden = true;
  byId('journalToggle')?.focus();
}

// One action at a time; each reports in the message line.
async function act(work) {
  if (busy) return;
  busy = true;
  try {
    await work();
  } catch (err) {
    say(`${t('journalFailed')} ${err?.message ?? err}`, 'error');
  } finally {
    busy = false;
  }
}

const doExport = () => act(async () => {
  const entries = await readAllEntries();
  const result = await saveCsv(journalToCsv(entries));
  if (result.saved) say(fill(t('journalExported'), { n: entries.length, file: result.where }));
});

// The open dialog starts inside the click (a browser's file input needs it).
function doImport() {
  if (busy) return;
  const picked = openCsv();
  act(async () => {
    const file = await picked;
    if (!file) return;
    let entries;
    try {
      entries = csvToJournal(file.text);
    } catch (err) {
      if (err?.line === undefined) throw err;
      say(`${t('journalRefused')} ${fill(t('journalLine'), { n: err.line })}: ${err.reason}`, 'error');
      return;
    }
    const { added, skipped } = await importEntries(entries);
    say(fill(t('journalImported'), { added, skipped }));
    await renderJournal();
  });
}

const askErase = () => act(async () => {
  const n = await countEntries();
  byId('journalConfirmText').textContent = fill(t('journalEraseConfirm'), { n });
  byId('journalConfirm').hidden = false;
  byId('journalEraseNo').focus();
});

const doErase = () => act(async () => {
  byId('journalConfirm').hidden = true;
  await eraseJournal();
  say(t('journalErased'));
  await renderJournal();
});

export function initJournalView() {
  byId('journalClose').addEventListener('click', closeJournal);
  byId('journalSlowest').addEventListener('click', onSlowestClick);
  byId('journalExport').addEventListener('click', doExport);
  byId('journalImport').addEventListener('click', doImport);
  byId('journalErase').addEventListener('click', askErase);
  byId('journalEraseYes').addEventListener('click', doErase);
  byId('journalEraseNo').addEventListener('click', () => { byId('journalConfirm').hidden = true; });
  // A click on the dimmed page around the panel closes it too.
  byId('journalView').addEventListener('click', (e) => { if (e.target === e.currentTarget) closeJournal(); });
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && isJournalOpen()) {
      e.preventDefault();
      closeJournal();
    }
  });
}
