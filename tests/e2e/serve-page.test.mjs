// scripts/serve-page as a user meets it: a busy port gets a plain answer
// that names the port and the way out, not a stack trace.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createServer } from 'node:net';
import { test } from 'node:test';

test('a busy port is named, with how to choose another', async () => {
  const blocker = createServer();
  await new Promise((done) => blocker.listen(0, '127.0.0.1', done));
  const { port } = blocker.address();
  try {
    const run = spawnSync('scripts/serve-page', [String(port)], { encoding: 'utf8', timeout: 60000 });
    assert.equal(run.status, 1, run.stderr);
    assert.match(run.stderr, new RegExp(`port ${port} on 127\\.0\\.0\\.1 is already in use`));
    assert.match(run.stderr, /scripts\/serve-page <port>/);
    assert.doesNotMatch(run.stderr, /\n\s+at /, 'no stack trace');
  } finally {
    blocker.close();
  }
});
