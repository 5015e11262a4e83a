import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { renderPage } from '../../tools/page-markup.mjs';

const html = readFileSync(new URL('../../page/index.html', import.meta.url), 'utf8');

test('index.html is staged with every generated part in place of its marker', () => {
  const out = renderPage(html);
  assert.doesNotMatch(out, /<!-- generated:/);
  assert.match(out, /\n {14}<button class="chip active" data-group="keys" data-value="Db">D♭<\/button>\n/);
  assert.match(out, /\n {14}<option value="B">B<\/option>\n {12}<\/select>/);
});

// A page staged with a part left out or doubled would lose or repeat
// controls: staging stops and names the marker instead.
test('a marker that is unknown, repeated or missing stops staging', () => {
  const cases = [
    [html.replace('generated: key-options', 'generated: key-option'), /unknown generated part "key-option"/],
    [`${html}  <!-- generated: key-chips -->\n`, /generated part "key-chips" stands twice/],
    [html.replace(/^.*<!-- generated: progression-options -->\n/m, ''), /no marker for the generated part\(s\) progression-options/],
  ];
  for (const [page, error] of cases) assert.throws(() => renderPage(page), error);
});
