// Where the webview paints. Without a GPU, painting through GL is done by a software rasterizer
// that first compiles its shaders on the web process's main thread, which holds the page's load
// event back for most of a second; the program has the page painted on the CPU instead. The
// painting threads of the web process tell which way it paints: painting through GL has GPU
// workers (beside CPU workers for some tiles), painting on the CPU has CPU workers alone.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { startProgram, sleep } from './lib/program.mjs';

function threadNames(pid) {
  const names = [];
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    try {
      names.push(readFileSync(`/proc/${pid}/task/${task}/comm`, 'utf8').trim());
    } catch {
      // ended meanwhile
    }
  }
  return names;
}

function webProcesses(root) {
  const found = [];
  const walk = (pid) => {
    for (const entry of readdirSync('/proc')) {
      if (!/^\d+$/.test(entry)) continue;
      try {
        const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
        if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) !== pid) continue;
        if (stat.includes('(WebKitWebProces)')) found.push(Number(entry));
        walk(Number(entry));
      } catch {
        // gone
      }
    }
  };
  walk(root);
  return found;
}

// The painting workers of the program's web process once the generator page has painted.
async function painters(env) {
  const program = await startProgram({ env });
  try {
    const page = await program.page();
    await page.evaluate('new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))');
    await sleep(300);
    const names = webProcesses(program.child.pid).flatMap(threadNames);
    return {
      cpu: names.filter((n) => n.startsWith('SkiaCPUWorker')).length,
      gpu: names.filter((n) => n.startsWith('SkiaGPUWorker')).length,
    };
  } finally {
    await program.stop();
  }
}

const hasGpu = (() => {
  try {
    return readdirSync('/dev/dri').some((n) => n.startsWith('renderD'));
  } catch {
    return false;
  }
})();

test('without a GPU the page is painted on the CPU', { skip: hasGpu && 'this machine has a GPU' }, async () => {
  const seen = await painters({});
  assert.ok(seen.cpu > 0 && seen.gpu === 0, `painting threads: ${JSON.stringify(seen)}`);
});

test("the user's own choice of GL painting stands", async () => {
  const seen = await painters({ WEBKIT_SKIA_ENABLE_CPU_RENDERING: '0' });
  assert.ok(seen.gpu > 0, `painting threads: ${JSON.stringify(seen)}`);
});
