// Idle benchmark: the CPU that a window left alone on a page burns, for the program and its
// anchor side by side, interleaved: a bare WebKitGTK window on WebKit's default settings
// (bench/startup/bare_window.c) showing the same web folder under the same scheme. Each view is
// measured on its own: the generator (a key stored in the profile beforehand, so the page starts
// there, its main button's sparks running) and the setup screen (no key). A run starts the window,
// waits until the page shows the view and has settled, and then sums the CPU time of the window's
// whole process tree over the measuring time, given as a share of one core. The page's animation
// frames a second are printed beside it: a loaded machine may give one side fewer frames.
//
// Usage (from the top of the tree, after `cmake --build --preset default`):
//   bench/with-display node --experimental-websocket bench/idle/run.mjs [--rounds=5]
//       [--settle-ms=5000] [--measure-ms=20000] [--views=generator,setup]
//       [--program=build/zorvel-tune] [--bare=build/bench/startup/bare-window]
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { startProgram, makeHome, sleep } from '../../tests/desktop/lib/program.mjs';
import { Inspector } from '../../tests/desktop/lib/inspector.mjs';
import { processTree } from '../lib/processes.mjs';
import { benchOptions, top } from '../lib/options.mjs';
import { settledWindow } from '../lib/settled.mjs';

const options = benchOptions();
const rounds = Number(options.rounds ?? 5);
const settleMs = Number(options['settle-ms'] ?? 5000);
const measureMs = Number(options['measure-ms'] ?? 20000);
const views = (options.views ?? 'generator,setup').split(',');
const fromTop = (p) => path.resolve(top, p);
const programBin = fromTop(options.program ?? 'build/zorvel-tune');
const bareBin = fromTop(options.bare ?? 'build/bench/startup/bare-window');
const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));

const key = { id: 'k1', p: 'elevenlabs', key: 'sk_0123456789abcdef', label: 'Studio' };
const shows = {
  generator: `!document.getElementById('app').hidden && document.getElementById('keySel').value === 'k1'`,
  setup: `!document.getElementById('setup').hidden && document.getElementById('app').hidden`,
};

const sides = {
  program: (home) => startProgram({ home, bin: programBin }),
  bare: (home) => startProgram({ home, bin: bareBin, args: [fromTop('dist')] }),
};

// One home for each side and view, made once: the generator's holds the key in that side's own
// profile, stored there by a first start.
async function prepareHome(side, view) {
  const home = makeHome();
  if (view === 'generator') {
    const first = await sides[side](home);
    await (await first.page()).evaluate(`localStorage.setItem('zk-api-keys', ${JSON.stringify(JSON.stringify([key]))})`);
    await first.stop();
  }
  return home;
}

// CPU time (user and system) of every process in the tree, in clock ticks.
function treeTicks(root) {
  let ticks = 0;
  for (const pid of processTree(root)) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // ended meanwhile
    }
  }
  return ticks;
}

async function measure(side, home, view) {
  const { program, page } = await settledWindow(() => sides[side](home), 0);
  try {
    await page.waitFor(shows[view], { timeoutMs: 60000 });
    // The page counts its animation frames over the same span, for the cost of one frame.
    await page.evaluate(`(window.__idleFrames = new Promise((done) => setTimeout(() => {
      let frames = 0;
      const t0 = performance.now();
      const count = () => {
        frames++;
        if (performance.now() - t0 < ${measureMs}) requestAnimationFrame(count);
        else done((frames * 1000) / (performance.now() - t0));
      };
      requestAnimationFrame(count);
    }, ${settleMs})), true)`);
    // The inspector's connection is closed while the window is left alone.
    page.close();
    await sleep(settleMs);
    const before = treeTicks(program.child.pid);
    const t0 = Date.now();
    await sleep(measureMs);
    const ticks = treeTicks(program.child.pid) - before;
    const cores = ticks / ticksPerSecond / ((Date.now() - t0) / 1000);
    const again = await Inspector.connect(program.port);
    try {
      return { cores, fps: await again.evaluate('window.__idleFrames') };
    } finally {
      again.close();
    }
  } finally {
    await program.stop();
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const mid = Math.floor(s.length / 2);
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
};
const loadavg = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

console.log(`load average at start: ${loadavg()}; ${rounds} rounds, ${settleMs} ms to settle, ${measureMs} ms measured`);
for (const view of views) {
  const homes = { program: await prepareHome('program', view), bare: await prepareHome('bare', view) };
  const results = { program: [], bare: [] };
  const frames = { program: [], bare: [] };
  for (let round = 0; round < rounds; round++) {
    const order = round % 2 ? ['bare', 'program'] : ['program', 'bare'];
    for (const side of order) {
      const { cores, fps } = await measure(side, homes[side], view);
      results[side].push(cores);
      frames[side].push(fps);
      console.log(
        `${view} round ${round + 1} ${side.padEnd(7)} ${cores.toFixed(2)} of a core, ` +
          `${fps.toFixed(0)} frames a second (load ${loadavg()})`,
      );
    }
  }
  const program = median(results.program);
  const bare = median(results.bare);
  const perFrame = (side) => median(results[side].map((cores, i) => (cores * 1000) / Math.max(frames[side][i], 1)));
  console.log(
    `${view}: program ${program.toFixed(2)} of a core at ${median(frames.program).toFixed(0)} frames a second, ` +
      `bare window ${bare.toFixed(2)} at ${median(frames.bare).toFixed(0)}; program / bare window ${(program / bare).toFixed(2)}x; ` +
      `CPU ms a frame: program ${perFrame('program').toFixed(1)}, bare window ${perFrame('bare').toFixed(1)}`,
  );
}
console.log(`load average at end: ${loadavg()}`);
process.exit(0);
