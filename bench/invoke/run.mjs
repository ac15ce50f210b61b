// A small invocation round trip, page -> native -> page (`window.title` through the shell's
// bridge), against its anchor, WebKit's bare message reply: a script message handler that answers
// at once, in a bare WebKitGTK window of its own (bench/startup/bare_window.c --echo). The two
// windows run side by side and the batches of calls alternate between them.
// Printed: the first call on each fresh page (what a user's first call pays), then the time a
// call takes in batches of sequential calls; medians, spreads and ratios.
//
// Usage (from the top of the tree, after `cmake --build --preset default`):
//   bench/with-display node --experimental-websocket bench/invoke/run.mjs [--fresh=5]
//       [--rounds=15] [--calls=200] [--program=build/zorvel-tune]
//       [--bare=build/bench/startup/bare-window]
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { startProgram } from '../../tests/desktop/lib/program.mjs';
import { benchOptions, top } from '../lib/options.mjs';
import { settledWindow } from '../lib/settled.mjs';

const options = benchOptions();
const fresh = Number(options.fresh ?? 5);
const rounds = Number(options.rounds ?? 15);
const calls = Number(options.calls ?? 200);
const programBin = path.resolve(top, options.program ?? 'build/zorvel-tune');
const bareBin = path.resolve(top, options.bare ?? 'build/bench/startup/bare-window');

const targets = {
  program: {
    start: () => startProgram({ bin: programBin }),
    call: `window.__shell.invoke('window.title', {})`,
  },
  bare: {
    start: () => startProgram({ bin: bareBin, args: ['--echo', path.join(top, 'dist')] }),
    call: `window.webkit.messageHandlers.echo.postMessage({ cmd: 'window.title', args: '{}' })`,
  },
};

// Milliseconds a call takes, over `n` calls one after the other.
const batch = (call, n) => `(async () => {
  const t0 = performance.now();
  for (let i = 0; i < ${n}; i++) await ${call};
  return (performance.now() - t0) / ${n};
})()`;

// A fresh window, loaded, painted and settled: the first call is not to wait for start-up work.
const open = (name) => settledWindow(targets[name].start, 1000);

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => sorted(xs)[Math.floor(xs.length / 2)];
const show = (xs) => `${median(xs).toFixed(3)} ms (${sorted(xs)[0].toFixed(3)}–${sorted(xs).at(-1).toFixed(3)})`;
const loadavg = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

console.log(`load average at start: ${loadavg()}`);
const first = { program: [], bare: [] };
let windows;
for (let f = 0; f < fresh; f++) {
  windows = {};
  for (const name of f % 2 ? ['bare', 'program'] : ['program', 'bare']) {
    windows[name] = await open(name);
    first[name].push(await windows[name].page.evaluate(batch(targets[name].call, 1)));
  }
  if (f < fresh - 1) {
    await Promise.all(Object.values(windows).map((w) => w.program.stop()));
  }
}
console.log(`first call on a fresh page: program ${show(first.program)}, bare reply ${show(first.bare)}, ratio ${(median(first.program) / median(first.bare)).toFixed(2)}x`);

const perCall = { program: [], bare: [] };
for (const name of Object.keys(targets)) await windows[name].page.evaluate(batch(targets[name].call, calls));
for (let r = 0; r < rounds; r++) {
  for (const name of r % 2 ? ['bare', 'program'] : ['program', 'bare']) {
    perCall[name].push(await windows[name].page.evaluate(batch(targets[name].call, calls)));
  }
}
console.log(`round trip in batches of ${calls}: program ${show(perCall.program)}, bare reply ${show(perCall.bare)}`);
console.log(`program / bare reply: ${(median(perCall.program) / median(perCall.bare)).toFixed(2)}x`);
console.log(`load average at end: ${loadavg()}`);
await Promise.all(Object.values(windows).map((w) => w.program.stop()));
process.exit(0);
