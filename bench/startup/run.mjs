// Start-up benchmark: exec -> the generator page's load event, and the peak memory (PSS of all
// processes) until it has settled, for the program and two anchors side by side, interleaved in
// one run: a bare WebKitGTK window (bare_window.c) showing the same web folder under the same
// scheme, and Chromium in app mode showing the same pages from a loopback server (the project's
// asset handler). Each run starts on a fresh home and profile, as a first start after install
// does. The order of the three turns round from one round to the next.
//
// Usage (from the top of the tree, after `cmake --build --preset default`):
//   bench/with-display node --experimental-websocket bench/startup/run.mjs [--rounds=11]
//       [--settle-ms=8000] [--program=build/zorvel-tune] [--bare=build/bench/startup/bare-window]
//       [--serve=build/serve-assets] [--chromium=/usr/bin/chromium] [--only=program,bare,chromium]
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { startProgram } from '../../tests/desktop/lib/program.mjs';
import { mib, treePssKiB } from '../lib/processes.mjs';
import { startChromium } from './chromium.mjs';
import { benchOptions, top } from '../lib/options.mjs';

const options = benchOptions();
const rounds = Number(options.rounds ?? 11);
const settleMs = Number(options['settle-ms'] ?? 8000);
const fromTop = (p) => path.resolve(top, p);
const programBin = fromTop(options.program ?? 'build/zorvel-tune');
const bareBin = fromTop(options.bare ?? 'build/bench/startup/bare-window');
const serveBin = fromTop(options.serve ?? 'build/serve-assets');
const chromiumBin = options.chromium ?? '/usr/bin/chromium';
const only = (options.only ?? 'program,bare,chromium').split(',');
const GENERATOR = '/zorvel-tune/index.html';
// The generator page's timing once its load event has ended: [navigation start, DOMContentLoaded,
// load event end], epoch milliseconds.
const loaded = `location.pathname === ${JSON.stringify(GENERATOR)} && performance.timing.loadEventEnd &&
  [performance.timing.navigationStart, performance.timing.domContentLoadedEventStart, performance.timing.loadEventEnd]`;

// The asset handler behind a loopback HTTP server, for Chromium; started once, outside the timing.
async function startServer() {
  const child = spawn(serveBin, ['0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const port = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/listening on (\d+)/);
      if (m) resolve(Number(m[1]));
    });
    child.on('exit', () => reject(new Error('serve-assets ended early')));
  });
  return { origin: `http://zorvel.localhost:${port}`, stop: () => child.kill('SIGKILL') };
}

// A webview program watched through WebKit's remote inspector.
function webkitTarget(name, bin, args = []) {
  return {
    name,
    async start() {
      const program = await startProgram({ bin, args });
      return {
        pid: program.child.pid,
        async timing() {
          const inspector = await program.inspector();
          return inspector.waitFor(loaded, { timeoutMs: 60000, intervalMs: 50 });
        },
        stop: () => program.stop(),
      };
    },
  };
}

function chromiumTarget(origin) {
  return {
    name: 'chromium',
    async start() {
      const browser = await startChromium({ url: `${origin}/index.html`, bin: chromiumBin });
      return {
        pid: browser.child.pid,
        async timing() {
          const deadline = Date.now() + 60000;
          while (Date.now() < deadline) {
            const value = await browser.evaluate(loaded).catch(() => 0);
            if (value) return value;
            await new Promise((r) => setTimeout(r, 50));
          }
          throw new Error('chromium: the generator page did not load');
        },
        stop: () => browser.stop(),
      };
    },
  };
}

// One start: the time to the load event, and the peak of the sampled memory until settleMs
// after it.
async function measure(target) {
  const t0 = Date.now();
  const run = await target.start();
  let peak = 0;
  let last = 0;
  const sample = () => {
    last = treePssKiB(run.pid);
    peak = Math.max(peak, last);
  };
  const sampler = setInterval(sample, 100);
  try {
    const [navigation, dcl, loadEnd] = await run.timing();
    const rest = loadEnd + settleMs - Date.now();
    if (rest > 0) await new Promise((r) => setTimeout(r, rest));
    sample();
    return { ms: loadEnd - t0, navigationMs: navigation - t0, dclMs: dcl - t0, peakKiB: peak, settledKiB: last };
  } finally {
    clearInterval(sampler);
    await run.stop();
  }
}

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => {
  const s = sorted(xs);
  const mid = Math.floor(s.length / 2);
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
};
const spread = (xs, digits) => `${sorted(xs)[0].toFixed(digits)}–${sorted(xs).at(-1).toFixed(digits)}`;
const loadavg = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

const server = only.includes('chromium') ? await startServer() : null;
const targets = [
  webkitTarget('program', programBin),
  webkitTarget('bare', bareBin, [fromTop('dist')]),
  server && chromiumTarget(server.origin),
].filter((t) => t && only.includes(t.name));

console.log(`load average at start: ${loadavg()}; ${rounds} rounds, memory settles ${settleMs} ms after load`);
const results = Object.fromEntries(targets.map((t) => [t.name, []]));
for (let round = 0; round < rounds; round++) {
  for (let i = 0; i < targets.length; i++) {
    const target = targets[(round + i) % targets.length];
    const r = await measure(target);
    results[target.name].push(r);
    console.log(
      `round ${round + 1} ${target.name.padEnd(8)} ${String(r.ms).padStart(5)} ms to load ` +
        `(navigation ${r.navigationMs}, DOMContentLoaded ${r.dclMs}), ` +
        `peak ${mib(r.peakKiB).toFixed(1)} MiB PSS, settled ${mib(r.settledKiB).toFixed(1)} MiB`,
    );
  }
}
server?.stop();

const summary = {};
for (const [name, rs] of Object.entries(results)) {
  const ms = rs.map((r) => r.ms);
  const peaks = rs.map((r) => mib(r.peakKiB));
  summary[name] = { ms: median(ms), peak: median(peaks) };
  console.log(
    `${name.padEnd(8)} load ${median(ms).toFixed(0)} ms (${spread(ms, 0)}), ` +
      `peak ${median(peaks).toFixed(1)} MiB PSS (${spread(peaks, 1)}); ` +
      `medians of navigation start ${median(rs.map((r) => r.navigationMs)).toFixed(0)} ms, ` +
      `DOMContentLoaded ${median(rs.map((r) => r.dclMs)).toFixed(0)} ms`,
  );
}
const ratio = (a, b, key) => (summary[a] && summary[b] ? (summary[a][key] / summary[b][key]).toFixed(2) : 'n/a');
console.log(`program / bare window: time ${ratio('program', 'bare', 'ms')}x, peak memory ${ratio('program', 'bare', 'peak')}x`);
console.log(`program / chromium app: time ${ratio('program', 'chromium', 'ms')}x, peak memory ${ratio('program', 'chromium', 'peak')}x`);
console.log(`load average at end: ${loadavg()}`);
process.exit(0);
