#!/usr/bin/env node
// Packs PNG renditions into an Apple .icns container (PNG-payload types).
//   node tools/make-icns.mjs <out.icns> <128.png> <256.png> [<512.png>]
import { readFileSync, writeFileSync } from 'node:fs';

const [out, ...pngs] = process.argv.slice(2);
const TYPES = ['ic07', 'ic08', 'ic09']; // 128, 256, 512 pixels
if (!out || pngs.length < 2 || pngs.length > TYPES.length) {
  console.error('usage: make-icns.mjs <out.icns> <128.png> <256.png> [<512.png>]');
  process.exit(2);
}
const chunks = pngs.map((file, i) => {
  const data = readFileSync(file);
  const head = Buffer.alloc(8);
  head.write(TYPES[i], 0, 'ascii');
  head.writeUInt32BE(data.length + 8, 4);
  return Buffer.concat([head, data]);
});
const body = Buffer.concat(chunks);
const head = Buffer.alloc(8);
head.write('icns', 0, 'ascii');
head.writeUInt32BE(body.length + 8, 4);
writeFileSync(out, Buffer.concat([head, body]));
