// The process that renders the window's page ends while the generator is shown: the window loads
// the page again, with the stored key, and a second end soon after that reload ends the program.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { startProgram, makeHome, sleep } from './lib/program.mjs';
import { Inspector } from './lib/inspector.mjs';

const key = { id: 'k1', p: 'elevenlabs', key: 'sk_0123456789abcdef', label: 'Studio' };
const generatorWithKey = `location.pathname === '/zorvel-tune/index.html' && document.readyState === 'complete'
  && !document.getElementById('app').hidden && document.getElementById('keySel').value === 'k1'`;

let home;

before(async () => {
  home = makeHome();
  const first = await startProgram({ home });
  await (await first.page()).evaluate(`localStorage.setItem('zk-api-keys', ${JSON.stringify(JSON.stringify([key]))})`);
  await first.stop();
});

// The web processes among the program's children.
function webProcesses(pid) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      const command = readFileSync(`/proc/${entry}/cmdline`, 'utf8');
      if (ppid === pid && command.includes('WebKitWebProcess')) found.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

// Runs `use` with an inspector connection to the window's page, closed afterwards. A connection
// left open while the web process ends would hold the new process's page back.
async function withPage(program, use) {
  const page = await Inspector.connect(program.port);
  try {
    return await use(page);
  } finally {
    page.close();
  }
}

const alive = (pid) => {
  try {
    return !readFileSync(`/proc/${pid}/stat`, 'utf8').includes(') Z ');
  } catch {
    return false;
  }
};

// Sends the signal until each process has ended. The engine's own SIGSEGV handler takes the first
// one sent from outside for a fault it may handle and lets the next take its course, as a real
// fault, which recurs at once, would.
async function endProcesses(pids, signal) {
  for (let tries = 0; tries < 50 && pids.some(alive); tries++) {
    for (const pid of pids.filter(alive)) process.kill(pid, signal);
    await sleep(100);
  }
  assert.ok(!pids.some(alive), `the web process ended on ${signal}`);
}

// Ends the page's web process with the signal; resolves, once the generator shows its stored key
// again in a new document of a new web process, with the seconds that took and the key. A
// connection that meets the dying page is given up and made again.
async function endWebProcess(program, signal) {
  const before = webProcesses(program.child.pid);
  assert.ok(before.length > 0, 'a web process runs');
  const started = Date.now();
  await endProcesses(before, signal);
  let last = 'no new web process';
  while (Date.now() - started < 30000) {
    const now = webProcesses(program.child.pid);
    if (now.length > 0 && now.every((pid) => !before.includes(pid))) {
      try {
        const storedKey = await withPage(program, (page) =>
          page.evaluate(
            `(${generatorWithKey}) && window.__old === undefined && JSON.parse(localStorage.getItem('zk-api-keys'))[0].key`,
            { timeoutMs: 3000 },
          ),
        );
        if (storedKey) return { seconds: (Date.now() - started) / 1000, storedKey };
        last = 'the page is not the generator with its key yet';
      } catch (e) {
        last = String(e);
      }
    }
    await sleep(200);
  }
  throw new Error(`the generator did not come back: ${last}`);
}

// Marks the shown document, so that a new one can be told from it.
const markDocument = (program) =>
  withPage(program, async (page) => {
    await page.waitFor(generatorWithKey, { timeoutMs: 60000 });
    await page.evaluate('(window.__old = true, true)');
  });

for (const signal of ['SIGKILL', 'SIGSEGV']) {
  test(`after a ${signal} of the web process the generator is back with its stored key`, async (t) => {
    const program = await startProgram({ home });
    try {
      await markDocument(program);
      const { seconds, storedKey } = await endWebProcess(program, signal);
      // Meant to be well within 5 s; a loaded machine may take longer, so it is told, not judged.
      t.diagnostic(`the generator was back ${seconds.toFixed(1)} s after the ${signal}`);
      assert.equal(storedKey, key.key);
      assert.equal(program.child.exitCode, null, 'the program runs on');
    } finally {
      await program.stop();
    }
  });
}

test('a web process that ends again soon after its reload ends the program, naming why', async () => {
  const program = await startProgram({ home });
  try {
    await markDocument(program);
    await endWebProcess(program, 'SIGSEGV');
    await endProcesses(webProcesses(program.child.pid), 'SIGSEGV');
    const end = await Promise.race([program.exited, sleep(20000).then(() => 'still running')]);
    assert.notEqual(end, 'still running');
    assert.equal(end.signal, 'SIGABRT');
    assert.match(
      program.stderr(),
      /fatal error: the web process of window `main` ended again \d+\.\d s after its page was reloaded \(it crashed\); the page cannot be kept up/,
    );
  } finally {
    await program.stop();
  }
});
