// What a stopped program leaves behind: neither its temporary HOME nor a helper that was started
// for it (its session bus, the accessibility bus that the webview starts on it, and theirs).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { startProgram } from './lib/program.mjs';

// The processes whose environment names this HOME.
function processesOf(home) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry) || Number(entry) === process.pid) continue;
    try {
      if (readFileSync(`/proc/${entry}/environ`, 'latin1').split('\0').includes(`HOME=${home}`)) {
        found.push(`${entry} ${readFileSync(`/proc/${entry}/cmdline`, 'latin1').replaceAll('\0', ' ')}`);
      }
    } catch {
      // gone meanwhile, or a process of another user
    }
  }
  return found;
}

test('a stopped program leaves no HOME and no helper process behind', async () => {
  const program = await startProgram();
  const { home } = program;
  await program.page();
  const running = processesOf(home);
  assert.ok(running.some((p) => p.includes('WebKitWebProcess')), running.join('\n'));
  assert.ok(running.some((p) => p.includes('at-spi')), `the accessibility bus runs: ${running.join('\n')}`);
  await program.stop();
  assert.deepEqual(processesOf(home), []);
  assert.equal(existsSync(home), false, `${home} is gone`);
});
