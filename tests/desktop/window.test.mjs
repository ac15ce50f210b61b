// The window `main` of the real program: title, maximized state, icon, sizes, zoom, background,
// the start page's forwarding, and a clean exit when it closes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { startProgram, xprop, xdotool, geometry, sleep } from './lib/program.mjs';

// The share of light pixels (white, or the light grey of a theme's plain window) in a patch at
// the middle of the window: the whole window is one colour until the page paints.
function lightFraction(id) {
  const g = geometry(id);
  const [w, h] = [320, 240];
  const x = g.x + Math.round((g.width - w) / 2);
  const y = g.y + Math.round((g.height - h) / 2);
  const rgb = execFileSync('import', ['-window', 'root', '-crop', `${w}x${h}+${x}+${y}`, '-depth', '8', 'rgb:-'], {
    maxBuffer: 16 * 1024 * 1024,
  });
  let light = 0;
  for (let k = 0; k + 2 < rgb.length; k += 3) {
    if (rgb[k] > 200 && rgb[k + 1] > 200 && rgb[k + 2] > 200) light++;
  }
  return light / (rgb.length / 3);
}

// The window from its first frames on shows its dark background, whatever the locale writes
// numbers with: German writes a decimal comma, which CSS does not read.
for (const locale of ['C.UTF-8', 'de_DE.UTF-8']) {
  test(`the first frames are dark, not white, under ${locale}`, async () => {
    assert.ok(
      execFileSync('locale', ['-a'], { encoding: 'utf8' }).split('\n').some((l) => l.toLowerCase() === locale.toLowerCase().replace('utf-8', 'utf8')),
      `the locale ${locale} is there (tools/install-deps makes it)`,
    );
    const program = await startProgram({ env: { LANG: locale, LC_ALL: locale } });
    try {
      const id = await program.windowId();
      // Frames until the page has painted, and a little after.
      const until = Date.now() + 2500;
      const light = [];
      while (Date.now() < until || light.length < 3) light.push(lightFraction(id));
      assert.ok(light.every((f) => f < 0.02), `light share of the frames: ${light.join(' ')}`);
      await program.page();
      assert.doesNotMatch(program.stderr(), /Theme parsing error|in color definition/);
      if (locale.startsWith('de')) {
        // The program really ran German: its webview speaks the locale's language.
        const i = await program.inspector();
        assert.match(await i.evaluate('navigator.language'), /^de/);
      }
    } finally {
      await program.stop();
    }
  });
}

test('opens maximized on the generator page, titled, with the icon, and exits 0 when closed', async () => {
  const program = await startProgram({ args: ['--help', '--gtk-debug=all', 'x y'] });
  try {
    const id = await program.windowId();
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
