// The first big invocation on a fresh program: a 64 MiB portal answer through qd_fetch, about
// 90 MB of JSON with its Base64 body, against its anchor, WebKit's bare message reply of a string
// of the same length in a bare WebKitGTK window (bench/startup/bare_window.c --echo). Printed for
// each side: the time of the call, the peak memory it adds to the program's processes (PSS) and
// the memory still held once it has settled after the call, with their ratios.
//
// Each call is the first on a freshly started program, as a user's would be; time and memory are
// taken in runs of their own, since reading the processes' memory maps every 20 ms holds their
// memory locks and slows the very page faults being timed. The runs of the two sides alternate.
//
// Usage (from the top of the tree, after `cmake --build --preset default`):
//   bench/with-display node --experimental-websocket bench/invoke/large.mjs [--rounds=3]
//       [--settle-ms=5000] [--bare=build/bench/startup/bare-window]
// The program is the build that talks to the loopback portal, ZORVEL_PORTAL_BIN or else
// build/zorvel-tune-portal-test.
import { randomBytes } from 'node:crypto';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { startProgram, sleep } from '../../tests/desktop/lib/program.mjs';
import { startPortal, startPortalProgram, PORTAL_ORIGIN } from '../../tests/desktop/lib/portal.mjs';
import { mib, treePssKiB } from '../lib/processes.mjs';
import { benchOptions, top } from '../lib/options.mjs';
import { settledWindow } from '../lib/settled.mjs';

const options = benchOptions();
const rounds = Number(options.rounds ?? 3);
const settleMs = Number(options['settle-ms'] ?? 5000);
const bareBin = path.resolve(top, options.bare ?? 'build/bench/startup/bare-window');
process.env.ZORVEL_PORTAL_BIN ??= path.join(top, 'build/zorvel-tune-portal-test');

const BODY = 64 * 1024 * 1024;
const body = randomBytes(BODY);
const base64Length = 4 * Math.ceil(BODY / 3);
const portal = await startPortal((req, _body, res) => {
  res.writeHead(200, { 'content-type': 'application/octet-stream' });
  res.end(body);
});

const sides = {
  program: {
    start: () => startPortalProgram(),
    call: `window.__shell.invoke('qd_fetch', { url: '${PORTAL_ORIGIN}/big', method: 'GET' }).then((r) => r.body.length)`,
  },
  bare: {
    start: () => startProgram({ bin: bareBin, args: ['--echo', path.join(top, 'dist')] }),
    call: `window.webkit.messageHandlers.echo.postMessage(${base64Length}).then((r) => r.length)`,
  },
};

// A fresh window, loaded and painted, with its memory settled before the call.
const fresh = (side) => settledWindow(sides[side].start, 2000);

const timed = (call) => `(async () => {
  const t0 = performance.now();
  const length = await ${call};
  return { ms: performance.now() - t0, length };
})()`;

async function timeRun(side) {
  const { program, page } = await fresh(side);
  try {
    return await page.evaluate(timed(sides[side].call), { timeoutMs: 300000 });
  } finally {
    await program.stop();
  }
}

async function memoryRun(side) {
  const { program, page } = await fresh(side);
  try {
    const pid = program.child.pid;
    const before = treePssKiB(pid);
    let peak = before;
    const sampler = setInterval(() => (peak = Math.max(peak, treePssKiB(pid))), 20);
    const result = await page.evaluate(timed(sides[side].call), { timeoutMs: 300000 });
    await sleep(settleMs);
    clearInterval(sampler);
    const held = treePssKiB(pid);
    return { addedKiB: peak - before, heldKiB: held - before, length: result.length };
  } finally {
    await program.stop();
  }
}

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => sorted(xs)[Math.floor(xs.length / 2)];
const show = (xs, unit, digits = 0) =>
  `${median(xs).toFixed(digits)} ${unit} (${sorted(xs)[0].toFixed(digits)}–${sorted(xs).at(-1).toFixed(digits)})`;
const loadavg = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

console.log(`load average at start: ${loadavg()}; ${rounds} rounds, memory settles ${settleMs} ms after the call`);
const results = { program: { ms: [], added: [], held: [] }, bare: { ms: [], added: [], held: [] } };
for (let round = 0; round < rounds; round++) {
  for (const side of round % 2 ? ['bare', 'program'] : ['program', 'bare']) {
    const t = await timeRun(side);
    const m = await memoryRun(side);
    results[side].ms.push(t.ms);
    results[side].added.push(mib(m.addedKiB));
    results[side].held.push(mib(m.heldKiB));
    console.log(
      `round ${round + 1} ${side.padEnd(7)} ${t.ms.toFixed(0)} ms for ${t.length} characters, ` +
        `added peak ${mib(m.addedKiB).toFixed(0)} MiB PSS, still held ${mib(m.heldKiB).toFixed(0)} MiB`,
    );
  }
}
for (const [side, r] of Object.entries(results)) {
  console.log(`${side.padEnd(7)} time ${show(r.ms, 'ms')}, added peak ${show(r.added, 'MiB')}, still held ${show(r.held, 'MiB')}`);
}
const ratio = (key) => (median(results.program[key]) / median(results.bare[key])).toFixed(2);
console.log(`program / bare reply: time ${ratio('ms')}x, added peak memory ${ratio('added')}x`);
console.log(`load average at end: ${loadavg()}`);
await portal.close();
process.exit(0);
