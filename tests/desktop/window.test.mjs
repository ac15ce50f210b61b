// The window `main` of the real program: title, maximized state, icon, sizes, zoom, background,
// the start page's forwarding, and a clean exit when it closes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import os from 'node:os';
import { startProgram, xprop, xdotool, geometry, sleep } from './lib/program.mjs';

function whiteFraction(file) {
  const out = execFileSync(
    'convert',
    [file, '-fill', 'black', '+opaque', 'white', '-fill', 'white', '-opaque', 'white', '-colorspace', 'gray', '-format', '%[fx:mean]', 'info:'],
    { encoding: 'utf8' },
  );
  return Number(out);
}

test('opens maximized on the generator page, titled, with the icon, and exits 0 when closed', async () => {
  const program = await startProgram({ args: ['--help', '--gtk-debug=all', 'x y'] });
  try {
    const id = await program.windowId();
    // The first frames: nothing white before the page has painted.
    const shot = path.join(os.tmpdir(), `zorvel-first-${process.pid}.png`);
    const g0 = geometry(id);
    execFileSync('import', ['-window', 'root', '-crop', `${g0.width}x${g0.height}+${g0.x}+${g0.y}`, shot]);
    assert.ok(whiteFraction(shot) < 0.002, 'the first frame shows white');

    const i = await program.page();
    assert.equal(await i.evaluate('location.href'), 'zorvel://app.localhost/zorvel-tune/index.html');

    assert.match(xprop(id, 'WM_NAME'), /"Zorvel Tune"/);
    // Program name and class are the identifier that names the desktop entry.
    assert.match(xprop(id, 'WM_CLASS'), /= "com\.zarnek\.zorveltune", "com\.zarnek\.zorveltune"$/m);
    assert.match(xprop(id, '_NET_WM_STATE'), /_NET_WM_STATE_MAXIMIZED_VERT.*_NET_WM_STATE_MAXIMIZED_HORZ|_NET_WM_STATE_MAXIMIZED_HORZ.*_NET_WM_STATE_MAXIMIZED_VERT/);
    const icon = xprop(id, '_NET_WM_ICON');
    assert.match(icon, /Icon \(32 x 32\)/, 'a 32 px icon');

    xdotool('windowclose', id);
    const { code, signal } = await program.exited;
    assert.equal(signal, null);
    assert.equal(code, 0);
  } finally {
    await program.stop();
  }
});

test('restored it is 1440 x 900 and cannot be made smaller than 960 x 600, each bound alone', async () => {
  const program = await startProgram();
  try {
    const id = await program.windowId();
    await program.page();
    xdotool('key', '--window', id, 'super+Down'); // harmless if the WM ignores it
    // Un-maximize through the window manager's own state message.
    execFileSync('wmctrl', ['-i', '-r', id, '-b', 'remove,maximized_vert,maximized_horz']);
    await sleep(800);
    let g = geometry(id);
    assert.deepEqual([g.width, g.height], [1440, 900]);

    xdotool('windowsize', id, 500, 400);
    await sleep(600);
    g = geometry(id);
    assert.deepEqual([g.width, g.height], [960, 600]);

    xdotool('windowsize', id, 960, 1000);
    await sleep(600);
    g = geometry(id);
    assert.deepEqual([g.width, g.height], [960, 1000]);

    xdotool('windowsize', id, 1200, 300);
    await sleep(600);
    g = geometry(id);
    assert.deepEqual([g.width, g.height], [1200, 600]);
  } finally {
    await program.stop();
  }
});

test('user zoom stays at 100 % with Ctrl and the wheel or Ctrl with plus, minus and zero', async () => {
  const program = await startProgram();
  try {
    const id = await program.windowId();
    const i = await program.page();
    const ratio = () => i.evaluate('outerWidth / innerWidth');
    assert.equal(await ratio(), 1);
    xdotool('mousemove', '--window', id, 400, 400);
    for (const keys of ['ctrl+plus', 'ctrl+equal', 'ctrl+minus', 'ctrl+0']) {
      xdotool('key', '--window', id, keys);
    }
    xdotool('keydown', 'ctrl');
    xdotool('click', '--repeat', 3, 4);
    xdotool('click', '--repeat', 3, 5);
    xdotool('click', '--repeat', 6, 4);
    xdotool('keyup', 'ctrl');
    await sleep(500);
    assert.equal(await ratio(), 1);
    assert.equal(await i.evaluate('devicePixelRatio'), 1);
  } finally {
    await program.stop();
  }
});
