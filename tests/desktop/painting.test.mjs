// Where the webview paints and composites. Without a GPU, GL is a software rasterizer: painting
// through it first compiles its shaders on the web process's main thread, which holds the page's
// load event back for most of a second, and compositing through it redraws the whole window at
// every frame of the main button's sparks and now and then crashes the web process. The program
// has the page painted on the CPU and not composited at all there. The threads of the web process
// tell which way it works: a compositor thread and the rasterizer's own threads while it
// composites in GL, GPU workers beside them while it paints through GL.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { startProgram, sleep, webProcesses } from './lib/program.mjs';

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

// The painting and compositing threads of the program's web process once the generator page has
// painted and its sparks have run for a while.
async function painters(env) {
  const program = await startProgram({ env });
  try {
    const page = await program.page();
    await page.evaluate('new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))');
    await sleep(500);
    const names = webProcesses(program.child.pid).flatMap(threadNames);
    // Thread names are cut to their last 15 characters.
    const count = (pattern) => names.filter((n) => pattern.test(n)).length;
    return {
      compositor: count(/Compositor$/),
      rasterizer: count(/^llvmpipe/),
      cpu: count(/^SkiaCPUWorker/),
      gpu: count(/^SkiaGPUWorker/),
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

test('without a GPU the page is painted on the CPU and composited in no GL', { skip: hasGpu && 'this machine has a GPU' }, async () => {
  const seen = await painters({});
  assert.deepEqual(seen, { compositor: 0, rasterizer: 0, cpu: 0, gpu: 0 });
});

// The user's own choice stands: asked for compositing, or for painting through GL (which WebKit
// does only in composited layers), the page is composited as WebKit would on its own.
for (const [env, painting] of [
  [{ WEBKIT_FORCE_COMPOSITING_MODE: '1' }, 'cpu'],
  [{ WEBKIT_SKIA_ENABLE_CPU_RENDERING: '0' }, 'gpu'],
]) {
  test(`with ${Object.keys(env)[0]}=${Object.values(env)[0]} the page is composited and painted ${painting === 'cpu' ? 'on the CPU' : 'through GL'}`, async () => {
    const seen = await painters(env);
    assert.ok(seen.compositor > 0, `threads: ${JSON.stringify(seen)}`);
    assert.ok(seen[painting] > 0, `threads: ${JSON.stringify(seen)}`);
    if (painting === 'cpu') assert.equal(seen.gpu, 0, `threads: ${JSON.stringify(seen)}`);
  });
}
