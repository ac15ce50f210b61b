// What a refused call costs the program's main loop: a page of another origin, which may invoke
// no shell command, calls `window.set_title` with a title of 64 MiB, against its anchor, the same
// call with a title of one character. The main loop's stall is read from outside: a heartbeat
// asks the webview's remote inspector, which the program's main loop serves, for its index page
// every few milliseconds, and the longest gap between two answers while the call is on its way
// is the stall. Since a loaded machine delays the heartbeat too, the time the program's main
// thread spent on a processor meanwhile is printed as well. The runs of the two calls alternate
// in one program.
//
// Usage (from the top of the tree, after `cmake --build --preset default`):
//   bench/with-display node --experimental-websocket bench/invoke/refused.mjs [--rounds=5]
//       [--mib=64] [--program=build/zorvel-tune]
import http from 'node:http';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { startProgram, sleep } from '../../tests/desktop/lib/program.mjs';
import { benchOptions, top } from '../lib/options.mjs';

const options = benchOptions();
const rounds = Number(options.rounds ?? 5);
const size = Number(options.mib ?? 64) * 1024 * 1024;
const programBin = path.resolve(top, options.program ?? 'build/zorvel-tune');

const server = http.createServer((req, res) => {
  res.writeHead(200, { 'content-type': 'text/html' });
  res.end('<!doctype html><title>elsewhere</title><p>a page of another origin</p>');
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const remote = `http://127.0.0.1:${server.address().port}`;

const program = await startProgram({ bin: programBin });
let page = await program.page();
await page.evaluate(`(location.href = ${JSON.stringify(remote + '/')}, true)`).catch(() => {});
page = await program.inspector();
await page.waitFor(`location.origin === ${JSON.stringify(remote)} && document.readyState === 'complete'`, {
  timeoutMs: 60000,
});

// Nanoseconds the program's main thread has run on a processor so far.
const mainThreadNs = () => Number(readFileSync(`/proc/${program.child.pid}/task/${program.child.pid}/schedstat`, 'utf8').split(' ')[0]);

// The longest time the main loop left the inspector unanswered while `during` ran, and the
// processor time of the main thread meanwhile.
async function stall(during) {
  let last = performance.now();
  let longest = 0;
  let beating = true;
  const beat = (async () => {
    while (beating) {
      await (await fetch(`http://127.0.0.1:${program.port}/`)).text();
      const now = performance.now();
      longest = Math.max(longest, now - last);
      last = now;
      await sleep(2);
    }
  })();
  await sleep(200);
  longest = 0;
  const cpu = mainThreadNs();
  const answer = await during();
  await sleep(300);
  beating = false;
  await beat;
  return { ms: longest, cpuMs: (mainThreadNs() - cpu) / 1e6, answer };
}

// The title is made in the page before the heartbeat starts; only the call is watched.
const prepare = (length) => page.evaluate(`(window.__title = 'x'.repeat(${length}), true)`);
const call = () =>
  page.evaluate(
    `window.__shell.invoke('window.set_title', { title: window.__title }).then(() => 'answered', (e) => String(e).slice(0, 60))`,
    { timeoutMs: 300000 },
  );

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => sorted(xs)[Math.floor(xs.length / 2)];
const show = (xs) => `${median(xs).toFixed(1)} ms (${sorted(xs)[0].toFixed(1)}–${sorted(xs).at(-1).toFixed(1)})`;
const loadavg = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

console.log(`load average at start: ${loadavg()}; ${rounds} rounds, a title of ${size / 1048576} MiB`);
const results = { big: [], small: [] };
const cpu = { big: [], small: [] };
for (let round = 0; round < rounds; round++) {
  for (const name of round % 2 ? ['small', 'big'] : ['big', 'small']) {
    await prepare(name === 'big' ? size : 1);
    const { ms, cpuMs, answer } = await stall(call);
    results[name].push(ms);
    cpu[name].push(cpuMs);
    console.log(`round ${round + 1} ${name.padEnd(5)} longest stall ${ms.toFixed(1)} ms, main thread busy ${cpuMs.toFixed(1)} ms: ${answer}`);
  }
}
await prepare(0);
console.log(`refused call, main loop stall: ${size / 1048576} MiB ${show(results.big)}, one character ${show(results.small)}`);
console.log(`main thread busy meanwhile: ${size / 1048576} MiB ${show(cpu.big)}, one character ${show(cpu.small)}`);
console.log(`big / small: stall ${(median(results.big) / median(results.small)).toFixed(2)}x`);
console.log(`load average at end: ${loadavg()}`);
await program.stop();
server.close();
process.exit(0);
