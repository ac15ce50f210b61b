// Desktop mode of the add-on in the real program and its webview: the generator page loses its
// web-site frame, its version chip reads as the desktop version, and the word mark becomes the
// logo that flips on hover. A screenshot of the window is kept for a look.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { startProgram, sleep, geometry, xdotool } from './lib/program.mjs';

let program;
let page;

before(async () => {
  program = await startProgram();
  page = await program.page();
  // The logo is built at once and retried later; it stands once the page has laid out.
  await page.waitFor(`!!document.querySelector('.tb .zkl')`);
});

after(async () => {
  await program?.stop();
});

test('the web-site frame is gone and the window frame fills the window', async () => {
  const look = await page.evaluate(`(() => {
    const cs = (el) => getComputedStyle(el);
    const win = document.querySelector('.win');
    return {
      back: cs(document.querySelector('.back')).display,
      dots: cs(document.querySelector('.tb .l')).display,
      body: cs(document.body).backgroundColor,
      padding: cs(document.body).paddingTop,
      radius: cs(win).borderTopLeftRadius,
      shadow: cs(win).boxShadow,
      fills: win.getBoundingClientRect().width === document.documentElement.clientWidth,
      left: win.getBoundingClientRect().left,
    };
  })()`);
  assert.deepEqual(look, {
    back: 'none',
    dots: 'none',
    body: 'rgb(28, 28, 30)',
    padding: '0px',
    radius: '0px',
    shadow: 'none',
    fills: true,
    left: 0,
  });
});

test('the version chip and the footer read as the desktop version', async () => {
  const texts = await page.evaluate(`({
    chip: document.querySelector('.chip.b').textContent,
    footer: document.querySelector('.f span').textContent,
  })`);
  assert.deepEqual(texts, { chip: 'Windows · 1.0.0', footer: 'Version 1.0.0 · Windows · Final Cut Pro' });
});

test('the word mark in the title bar is the logo, and it flips under the pointer', async (t) => {
  const logo = await page.evaluate(`(() => {
    const wrap = document.querySelector('.tb .zkl');
    const word = wrap.querySelector('.flip > img.face.word');
    const mark = wrap.querySelector('.flip > img.face.mark');
    const box = wrap.getBoundingClientRect();
    return {
      word: word.getAttribute('src'),
      mark: mark.getAttribute('src'),
      loaded: word.complete && word.naturalWidth > 0 && mark.complete && mark.naturalWidth > 0,
      inFooter: document.querySelectorAll('.f .zkl').length,
      x: box.left + box.width / 2,
      y: box.top + box.height / 2,
    };
  })()`);
  assert.deepEqual(
    { word: logo.word, mark: logo.mark, loaded: logo.loaded, inFooter: logo.inFooter },
    { word: '../assets/logo-word-white.png', mark: '../assets/logo-mark-white.png', loaded: true, inFooter: 0 },
  );

  // The real pointer over the logo, through the X server: the forward spin starts.
  const win = await program.windowId();
  const { x, y } = geometry(win);
  xdotool('mousemove', Math.round(x + logo.x), Math.round(y + logo.y));
  await page.waitFor(`document.querySelector('.zkl').classList.contains('zk-spin')`);
  xdotool('mousemove', x + 700, y + 500);
  await page.waitFor(`document.querySelector('.zkl').classList.contains('zk-unspin')`);
  await sleep(1200);

  // Left in the test's home for a look by hand.
  const shot = path.join(program.home, 'desktop-mode.png');
  execFileSync('import', ['-window', 'root', shot]);
  t.diagnostic(`screenshot: ${shot}`);
});
