// The grand staff as drawn: key-signature signs, which heads carry which
// signs, every sign just left of its own head (VexFlow's setXShift leaves
// signs behind), the live staff's split at 48 and its alignment with the
// target staff. Read back from the SVG, not from the drawing code.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { startBrowser, webMidiPending } from './harness.mjs';

let env;
let page;
before(async () => {
  env = await startBrowser();
  page = await env.open({ initScripts: [webMidiPending] });
  await page.evaluate(() => { document.getElementById('liveStaffWrapper').style.display = ''; });
});
after(async () => { await env?.close(); });

// Everything below is in the SVG's own coordinates. Sign glyphs are told
// apart by width (Bravura in VexFlow 4.2.5: natural 6.8, flat 9.1, sharp 10.1).
function readStaff(id) {
  return page.evaluate((containerId) => {
    const svg = document.querySelector(`#${containerId} svg`);
    const box = (el) => { const b = el.getBBox(); return { x: b.x, y: b.y, w: b.width, h: b.height }; };
    const notes = [...svg.querySelectorAll('g.vf-stavenote')].map((g) => {
      const headPaths = [...g.querySelectorAll('g.vf-notehead')].map((h) => h.querySelector('path'));
      const heads = headPaths.map(box);
      const signs = [...g.querySelectorAll('path')]
        .filter((p) => !headPaths.includes(p))
        .map(box)
        .filter((b) => b.h > 1) // ledger lines are flat
        .map((b) => ({ ...b, type: b.w < 8 ? 'n' : b.w < 9.6 ? 'b' : '#' }));
      return { heads, signs };
    });
    return {
      size: [svg.getAttribute('width'), svg.getAttribute('height')],
      keySigs: [...svg.querySelectorAll('g.vf-keysignature')].map((k) => k.children.length),
      clefs: svg.querySelectorAll('g.vf-clef').length,
      notes,
    };
  }, id);
}

const centre = (b) => b.y + b.h / 2;
// A flat's head sits in its lower part; sharps and naturals are centred.
const anchor = (s) => (s.type === 'b' ? s.y + s.h - 0.28 * s.h : centre(s));

// Per staff (treble, bass): each head lowest first with the sign it carries
// ('' for none); every sign must sit just left of its own head.
function describe(staff) {
  const byStaff = { treble: [], bass: [] };
  for (const note of staff.notes) {
    const heads = [...note.heads].sort((a, b) => centre(b) - centre(a));
    const carried = heads.map(() => '');
    for (const sign of note.signs) {
      const i = heads.reduce((best, h, k) =>
        (Math.abs(centre(h) - anchor(sign)) < Math.abs(centre(heads[best]) - anchor(sign)) ? k : best), 0);
      const head = heads[i];
      assert.ok(Math.abs(centre(head) - anchor(sign)) < 4, `sign ${sign.type} level with a head`);
      const gap = head.x - (sign.x + sign.w);
      assert.ok(gap >= 0 && gap <= 40, `sign ${sign.type} just left of its head (gap ${gap.toFixed(1)})`);
      assert.equal(carried[i], '', 'one sign per head');
      carried[i] = sign.type;
    }
    // The treble staff's lowest line is far above the bass staff's highest.
    byStaff[centre(heads[0]) < 125 ? 'treble' : 'bass'].push({ heads, carried });
  }
  return byStaff;
}

const drawChord = (root, quality, inversion) =>
  page.evaluate(([r, q, i]) => window.renderChord(r, q, i), [root, quality, inversion]);

const holdNotes = (notes) => page.evaluate(async (held) => {
  const notes = await import('./held-notes.js');
  const { renderLiveStaff } = await import('./staff.js');
  notes.clearHeldNotes();
  for (const n of held) notes.pressNote(n);
  renderLiveStaff();
}, notes);

test('target staff: signature, signs on the right heads, header', async () => {
  const cases = [
    // chord, key-signature signs, treble signs lowest first, bass sign, header
    [['C', 'maj7', 0], 0, ['', '', '', ''], '', ['CMaj7', 'Root Position']],
    [['C', 'dom7', 0], 0, ['', '', '', '#'], '', ['C7', 'Root Position']],
    [['D', 'dom7', 0], 2, ['', '', '', 'n'], '', ['D7', 'Root Position']],
    [['Db', 'min7', 0], 0, ['#', '', '#', ''], '#', ['D♭min7', 'Root Position']],
    [['F', 'dom7b9', 0], 1, ['', '', '', 'b', 'b'], '', ['F7♭9', 'Root Position']],
    [['C', 'alt', 0], 0, ['', '', '#', '#', '#'], '', ['C7alt', 'Root Position']],
    [['Gb', 'maj7', 1], 6, ['', '', '', ''], '', ['G♭Maj7', '1st Inversion']],
    [['C', 'dim', 3], 0, ['#', '', '#'], '', ['Cdim', '3rd Inversion']],
    [['E', 'min9', 9], 1, ['', '', '', '', ''], '', ['Emin9', '']],
  ];
  for (const [chord, sigSigns, treble, bass, header] of cases) {
    await drawChord(...chord);
    const staff = await readStaff('output');
    const name = chord.join(' ');
    assert.deepEqual(staff.size, ['400', '210'], name);
    assert.equal(staff.clefs, 2, name);
    assert.deepEqual(staff.keySigs, [sigSigns, sigSigns], name);
    const drawn = describe(staff);
    assert.deepEqual(drawn.treble.map((n) => n.carried), [treble], name);
    assert.deepEqual(drawn.bass.map((n) => n.carried), [[bass]], name);
    // Treble chord and bass note stand in one column.
    const left = Math.min(...drawn.treble[0].heads.map((h) => h.x));
    assert.ok(Math.abs(left - drawn.bass[0].heads[0].x) < 1.5, `${name}: staves aligned`);
    const shown = await page.evaluate(() => ['chordName', 'chordInversion']
      .map((id) => document.getElementById(id).textContent));
    assert.deepEqual(shown, header, name);
  }
});

test('live staff: split at 48, key of the chord on screen, same places as the target', async () => {
  await drawChord('C', 'maj7', 0);
  const target = describe(await readStaff('output'));
  const c4 = target.treble[0].heads[0]; // MIDI 48, drawn at c/4
  const c3 = target.bass[0].heads[0]; // MIDI 36

  const cases = [
    // held, treble [count, signs], bass [count, signs]
    [[], null, null],
    [[47, 48], [''], ['']],
    [[60], [''], null],
    [[36, 40, 43], null, ['', '', '']],
    [[36, 48], [''], ['']],
  ];
  for (const [held, treble, bass] of cases) {
    await holdNotes(held);
    const staff = await readStaff('liveOutput');
    const drawn = describe(staff);
    assert.deepEqual(staff.keySigs, [0, 0], `held ${held}`);
    assert.deepEqual(drawn.treble.map((n) => n.carried), treble ? [treble] : [], `held ${held}: treble`);
    assert.deepEqual(drawn.bass.map((n) => n.carried), bass ? [bass] : [], `held ${held}: bass`);
    // Real chords stand where the target's do, also next to an empty staff.
    for (const note of [...drawn.treble, ...drawn.bass]) {
      assert.ok(Math.abs(note.heads[0].x - (note === drawn.treble[0] ? c4.x : c3.x)) < 1.5, `held ${held}: x`);
    }
  }

  const placed = async (held) => {
    await holdNotes(held);
    const drawn = describe(await readStaff('liveOutput'));
    return [...drawn.treble, ...drawn.bass].flatMap((n) => n.heads.map(centre));
  };
  assert.deepEqual(await placed([48]), [centre(c4)], '48 sits on c/4, the target chord\'s lowest note');
  assert.deepEqual(await placed([60]), [centre(c4) - 35], '60 one octave (3.5 spaces) above');
  assert.deepEqual(await placed([36]), [centre(c3)], '36 where the target\'s bass is');
  const [b3] = await placed([47]);
  assert.ok(b3 > 125 && b3 < centre(c3), '47 is a bass-staff note above c/3');
});

test('live staff writes held notes in the last chord\'s key signature', async () => {
  await drawChord('Gb', 'dom7', 0);
  const cases = [
    // held, treble signs lowest first
    [[61], ['']], // db/5, supplied by the signature
    [[64], ['n']], // e/5 against the signature's e flat
    [[61, 64], ['', 'n']],
    [[60, 62], ['n', 'n']], // c and d both against the signature's flats
  ];
  for (const [held, treble] of cases) {
    await holdNotes(held);
    const staff = await readStaff('liveOutput');
    assert.deepEqual(staff.keySigs, [6, 6], `held ${held}`);
    assert.deepEqual(describe(staff).treble.map((n) => n.carried), [treble], `held ${held}`);
  }
  await holdNotes([]);
  assert.deepEqual(page.errors, []);
});
