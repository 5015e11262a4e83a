#!/usr/bin/env node
// Stages the fonts the host adds to its own (GTK) text: the page's Hangul,
// kana, Han and signs as OpenType, beside the executable under share/fonts.
// The page's own text uses the woff2 cut of the same glyphs, but the open
// list of a <select> is drawn by GTK in the host, where only fontconfig's
// fonts reach, and a machine without a CJK font would show boxes there.
//   node tools/stage-ui-fonts.mjs <out-dir>
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { stageUiFonts } from './page-fonts.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
if (process.argv.length !== 3) {
  console.error('usage: node tools/stage-ui-fonts.mjs <out-dir>');
  process.exit(2);
}
await stageUiFonts(root, join(root, 'page'), resolve(process.argv[2]));
