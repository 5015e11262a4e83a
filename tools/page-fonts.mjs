// The glyphs Inter lacks, cut from the system's Noto fonts into small woff2
// files that the bundle serves: Hangul, kana and Han for the page's Korean,
// Japanese and Chinese texts, the music signs and arrow of chord names and
// progressions, and the quiz's marks and button glyphs. Without them a machine with no
// CJK font shows empty boxes, offline and in a plain browser alike.
//
// Each face is declared under the family "Inter" for every weight Inter
// ships, limited by unicode-range: the page's font stack stays as it is and
// the browser takes each character from the one face that has it. The
// regular faces are also cut as OpenType for the host (stage-ui-fonts.mjs).
//
// Only the characters the page uses are cut (every non-ASCII character of
// page/*.html|js|css), so a new text needs no change here. Results are cached
// under build/font-cache by the inputs' hash: subsetting takes seconds and
// every browser suite stages the page.
import { createHash } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync, statSync, writeFileSync }
  from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const CJK = '/usr/share/fonts/opentype/noto';
const CORE = '/usr/share/fonts/truetype/noto';
// Faces of the Noto Sans CJK collections, by region.
const TTC_INDEX = Object.freeze({ jp: 0, kr: 1, sc: 2 });
export const INTER_WEIGHTS = Object.freeze([400, 500, 600, 700, 800]);
const SIGNS = Object.freeze([0x2192, 0x266d, 0x266f]); // → ♭ ♯
// The quiz's marks and the buttons' glyphs, drawn as text in the text's colour
// (an emoji font would paint its own colours): ▶ ⏸ ◐ ◑ ▦ ☰ ✓ ✕ ✗. A new glyph
// in the page's texts goes here, or the font coverage test names it.
const MARKS = Object.freeze([0x25b6, 0x23f8, 0x25d0, 0x25d1, 0x25a6, 0x2630, 0x2713, 0x2715, 0x2717]);

const inRanges = (cp, ranges) => ranges.some(([lo, hi]) => cp >= lo && cp <= hi);
const HANGUL = [[0x1100, 0x11ff], [0x3130, 0x318f], [0xa960, 0xa97f], [0xac00, 0xd7af], [0xd7b0, 0xd7ff]];
// CJK punctuation, kana, Han (with extension A and compatibility forms),
// full-width forms.
const CJK_SHARED = [[0x3000, 0x30ff], [0x31f0, 0x31ff], [0x3400, 0x4dbf], [0x4e00, 0x9fff], [0xf900, 0xfaff],
  [0xff00, 0xffef]];

const codepoints = (text) => [...text].map((c) => c.codePointAt(0));

// Every font file the page gets: [name, source, ttc index, codepoints, weights].
// Han used in the Japanese texts takes the Japanese forms, Han used only in
// the Chinese texts the simplified Chinese ones.
export async function glyphPlan(pageDir) {
  const { LANGS } = await import(pathToFileURL(join(pageDir, 'i18n-data.js')).href);
  const langChars = (code) => new Set(codepoints(Object.values(LANGS[code] ?? {}).join('')));
  const ja = langChars('ja');
  const zh = langChars('zh');
  const all = new Set();
  for (const file of readdirSync(pageDir)) {
    if (!/\.(html|js|css)$/.test(file)) continue;
    for (const cp of codepoints(readFileSync(join(pageDir, file), 'utf8'))) if (cp > 0x7f) all.add(cp);
  }
  const sorted = [...all].sort((a, b) => a - b);
  const jp = sorted.filter((cp) => inRanges(cp, CJK_SHARED) && (ja.has(cp) || !zh.has(cp)));
  const sc = sorted.filter((cp) => inRanges(cp, CJK_SHARED) && !ja.has(cp) && zh.has(cp));
  const kr = sorted.filter((cp) => inRanges(cp, HANGUL));
  const both = (name, regular, bold, cps) => [
    [`${name}-400`, regular, cps, [400, 500]],
    [`${name}-700`, bold, cps, [600, 700, 800]],
  ];
  const cjk = (region, cps) => both(`noto-sans-cjk-${region}`, [`${CJK}/NotoSansCJK-Regular.ttc`, TTC_INDEX[region]],
    [`${CJK}/NotoSansCJK-Bold.ttc`, TTC_INDEX[region]], cps);
  return [
    ...both('noto-sans-symbols', [`${CORE}/NotoSansSymbols-Regular.ttf`, -1], [`${CORE}/NotoSansSymbols-Bold.ttf`, -1],
      SIGNS.filter((cp) => all.has(cp))),
    ['noto-sans-symbols2-400', [`${CORE}/NotoSansSymbols2-Regular.ttf`, -1],
      MARKS.filter((cp) => all.has(cp)).sort((a, b) => a - b), INTER_WEIGHTS],
    ...cjk('kr', kr), ...cjk('jp', jp), ...cjk('sc', sc),
  ].filter(([, , cps]) => cps.length > 0)
    .map(([name, [font, index], cps, weights]) => ({ name, font, index, codepoints: cps, weights }));
}

// "U+AC00-AC01,U+B098" for a sorted list of codepoints.
export function unicodeRange(cps) {
  const parts = [];
  for (let i = 0; i < cps.length; i++) {
    let j = i;
    while (j + 1 < cps.length && cps[j + 1] === cps[j] + 1) j++;
    const hex = (cp) => cp.toString(16).toUpperCase().padStart(4, '0');
    parts.push(j > i ? `U+${hex(cps[i])}-${hex(cps[j])}` : `U+${hex(cps[i])}`);
    i = j;
  }
  return parts.join(',');
}

function need(path) {
  if (!existsSync(path)) {
    console.error(`stage-page: missing ${path} (run scripts/setup: fonts-noto-cjk, fonts-noto-core)`);
    process.exit(1);
  }
  return path;
}

// The regular faces of the plan again as OpenType, for the host's own text
// (the open list of a <select> is drawn by GTK, not by the page).
const isRegular = (row) => row.weights.includes(400);

// Cuts every file of the plan (woff2, plus OpenType for the regular faces)
// into the cache folder, once per set of inputs; returns the plan and folder.
async function cutGlyphFonts(root, pageDir) {
  const plan = await glyphPlan(pageDir);
  const script = join(root, 'tools', 'subset-fonts.py');
  const hash = createHash('sha256').update(readFileSync(script));
  for (const row of plan) {
    const { size, mtimeMs } = statSync(need(row.font));
    hash.update(JSON.stringify([row.name, row.font, row.index, row.codepoints, size, mtimeMs]));
  }
  const cache = join(root, 'build', 'font-cache', hash.digest('hex').slice(0, 16));
  if (existsSync(join(cache, 'done'))) return { plan, dir: cache };
  const temp = `${cache}.tmp-${process.pid}`;
  mkdirSync(temp, { recursive: true });
  const rows = plan.flatMap((row) => [{ ...row, out: join(temp, `${row.name}.woff2`) },
    ...(isRegular(row) ? [{ ...row, out: join(temp, `${row.name}.otf`) }] : [])]);
  execFileSync('/usr/bin/python3', [script], { input: JSON.stringify(rows), stdio: ['pipe', 'inherit', 'inherit'] });
  writeFileSync(join(temp, 'done'), '');
  try {
    renameSync(temp, cache);
  } catch {
    // Another staging finished the same cache first; its files are the same.
    return { plan, dir: existsSync(join(cache, 'done')) ? cache : temp };
  }
  return { plan, dir: cache };
}

function writeLicence(fontsDir) {
  writeFileSync(join(fontsDir, 'noto-LICENSE.txt'), ['fonts-noto-cjk', 'fonts-noto-core']
    .map((pkg) => readFileSync(need(`/usr/share/doc/${pkg}/copyright`), 'utf8')).join('\n'));
}

// Writes the regular faces as OpenType and the licence into fontsDir, which
// holds nothing else: the host adds that folder's fonts to its own.
export async function stageUiFonts(root, pageDir, fontsDir) {
  const { plan, dir } = await cutGlyphFonts(root, pageDir);
  rmSync(fontsDir, { recursive: true, force: true });
  mkdirSync(fontsDir, { recursive: true });
  for (const row of plan.filter(isRegular)) copyFileSync(join(dir, `${row.name}.otf`), join(fontsDir, `${row.name}.otf`));
  writeLicence(fontsDir);
}

// Writes the woff2 files and the licence into fontsDir; returns their CSS.
export async function stageGlyphFonts(root, pageDir, fontsDir) {
  const { plan, dir: from } = await cutGlyphFonts(root, pageDir);
  let css = '/* Hangul, kana, Han, music signs and marks: Noto Sans CJK, Noto Sans Symbols and\n'
    + '   Noto Sans Symbols 2, cut to the characters the page uses (SIL Open Font License, see\n'
    + '   fonts/noto-LICENSE.txt). */\n';
  for (const row of plan) {
    copyFileSync(join(from, `${row.name}.woff2`), join(fontsDir, `${row.name}.woff2`));
    for (const weight of row.weights) {
      css += `@font-face { font-family: 'Inter'; font-style: normal; font-display: swap; font-weight: ${weight};`
        + ` src: url(./fonts/${row.name}.woff2) format('woff2'); unicode-range: ${unicodeRange(row.codepoints)}; }\n`;
    }
  }
  writeLicence(fontsDir);
  return css;
}
