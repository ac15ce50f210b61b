// Zoom-level indicator, as the generator page loads it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setup } from './lib/harness.mjs';

const PAGE = '/zorvel-tune/index.html';

let h;
let ctx;
let page; // 1440 px wide, fine pointer

// Headless windows report the outer width of whichever window was sized last, so every page starts
// at the standard level.
const standardLevel = (p) =>
  p.addInitScript(() => {
    Object.defineProperty(window, 'outerWidth', { configurable: true, get: () => innerWidth });
  });

before(async () => {
  h = await setup();
  ctx = await h.context({ reducedMotion: 'reduce' }); // no spark animation: it only costs CPU here
  page = await h.open(ctx, PAGE, { before: standardLevel });
});
after(() => h.close());

// Makes outerWidth / innerWidth give `ratio` percent and fires the window's resize event.
async function ratio(p, r) {
  await p.evaluate((r) => {
    Object.defineProperty(window, 'innerWidth', { configurable: true, get: () => 1000 });
    Object.defineProperty(window, 'outerWidth', { configurable: true, get: () => r * 10 });
    dispatchEvent(new Event('resize'));
  }, r);
}
const hud = (p) =>
  p.evaluate(() => {
    const el = document.querySelector('.zk-zoomhud');
    return el && { level: el.querySelector('span').textContent, word: el.querySelector('small').textContent, on: el.classList.contains('on') };
  });

// A page whose timers run only when the test moves its clock.
async function pausedClockPage() {
  const p = await ctx.newPage();
  await standardLevel(p);
  await p.clock.install({ time: new Date('2026-10-17T10:00:00Z') });
  await p.goto(h.url(PAGE));
  await p.clock.pauseAt(new Date('2026-10-17T10:00:10Z'));
  return p;
}

async function openAt(width, opts = {}) {
  const c = opts.ctx ?? ctx;
  const p = await c.newPage();
  await standardLevel(p);
  await p.setViewportSize({ width, height: 800 });
  await p.goto(h.url(PAGE));
  return p;
}

test('set up only on a page wider than 900 px with a fine pointer', async () => {
  const narrow = await openAt(900);
  assert.deepEqual(await narrow.evaluate(() => [document.querySelectorAll('.zk-zoomhud').length, document.head.querySelectorAll('style').length]), [0, 1]);
  // Also when the page becomes wider afterwards.
  await narrow.setViewportSize({ width: 1400, height: 800 });
  await ratio(narrow, 125);
  assert.equal(await hud(narrow), null);
  await narrow.close();

  const wide = await openAt(901);
  const el = await wide.evaluate(() => {
    const e = document.querySelector('.zk-zoomhud');
    return {
      count: document.querySelectorAll('.zk-zoomhud').length,
      last: document.body.lastElementChild === e,
      id: e.id,
      live: e.getAttribute('aria-live'),
      kids: [...e.childNodes].map((c) => c.nodeName + ':' + c.textContent),
      on: e.classList.contains('on'),
      styles: document.head.querySelectorAll('style').length,
    };
  });
  assert.deepEqual(el, { count: 1, last: true, id: 'zk-zoomhud', live: 'polite', kids: ['I:', 'SPAN:', 'SMALL:'], on: false, styles: 2 });
  await wide.close();

  const touch = await h.context({ hasTouch: true });
  const coarse = await openAt(1440, { ctx: touch });
  assert.equal(await coarse.evaluate(() => matchMedia('(pointer:fine)').matches), false);
  assert.deepEqual(await coarse.evaluate(() => [document.querySelectorAll('.zk-zoomhud').length, document.head.querySelectorAll('style').length]), [0, 1]);
  await touch.close();
});

test('the nearest level, 100 first on ties, the lower level on other ties', async () => {
  const cases = [
    [95, 100],
    [105, 100],
    [87.5, 85],
    [112.5, 110],
    [137.5, 125],
    [29, 25],
    [29.01, 33],
    [64, 63],
    [65, 63],
    [10, 25],
    [600, 500],
    [1e6, 500],
    [140, 150],
  ];
  await page.reload();
  for (const [r, level] of cases) {
    // Start from a level the case does not expect, so that the case is a change.
    await ratio(page, level === 500 ? 25 : 500);
    await ratio(page, r);
    assert.equal((await hud(page)).level, `${level} %`, `ratio ${r}`);
  }
});

test('the words for larger, standard and smaller', async () => {
  await page.reload();
  await ratio(page, 110);
  assert.deepEqual(await hud(page), { level: '110 %', word: 'größer', on: true });
  await ratio(page, 100);
  assert.deepEqual(await hud(page), { level: '100 %', word: 'Standard', on: true });
  await ratio(page, 90);
  assert.deepEqual(await hud(page), { level: '90 %', word: 'kleiner', on: true });
});

test('a resize that keeps the level shows nothing and restarts no timer', async () => {
  await page.reload();
  await ratio(page, 101);
  assert.deepEqual(await hud(page), { level: '', word: '', on: false });
  const p = await pausedClockPage();
  await ratio(p, 125);
  await p.clock.runFor(1000);
  await ratio(p, 126);
  await p.clock.runFor(799);
  assert.equal((await hud(p)).on, true);
  await p.clock.runFor(2);
  assert.equal((await hud(p)).on, false);
  await p.close();
});

test('a page zoomed at load shows nothing until the level changes again', async () => {
  const p = await ctx.newPage();
  await p.addInitScript(() => {
    Object.defineProperty(window, 'outerWidth', { configurable: true, get: () => innerWidth * 1.25 });
  });
  await p.goto(h.url(PAGE));
  await p.evaluate(() => dispatchEvent(new Event('resize')));
  assert.deepEqual(await hud(p), { level: '', word: '', on: false });
  await ratio(p, 100);
  assert.deepEqual(await hud(p), { level: '100 %', word: 'Standard', on: true });
  await p.close();
});

test('two changes 1 s apart keep it shown until 1800 ms after the second', async () => {
  const p = await pausedClockPage();
  await ratio(p, 110);
  await p.clock.runFor(1000);
  await ratio(p, 125);
  await p.clock.runFor(1799);
  assert.equal((await hud(p)).on, true);
  await p.clock.runFor(2);
  assert.deepEqual(await hud(p), { level: '125 %', word: 'größer', on: false });
  await p.close();
});

test('running the file twice adds no second element, style or listener', async () => {
  await page.reload();
  const r = await page.evaluate(async () => {
    let listeners = 0;
    const add = window.addEventListener;
    window.addEventListener = function (type, ...rest) {
      if (type === 'resize') {
        listeners++;
      }
      return add.call(this, type, ...rest);
    };
    const code = await (await fetch('../assets/zk-zoomhud.js')).text();
    (0, eval)(code);
    window.addEventListener = add;
    return { listeners, els: document.querySelectorAll('.zk-zoomhud').length, styles: document.head.querySelectorAll('style').length };
  });
  assert.deepEqual(r, { listeners: 0, els: 1, styles: 2 });
});

test('under a zoomed root the indicator keeps its size; an unreadable zoom is ignored', async () => {
  await page.reload();
  const r = await page.evaluate(async () => {
    const code = await (await fetch('../assets/zk-zoomhud.js')).text();
    const fresh = () => {
      document.querySelector('.zk-zoomhud').remove();
      (0, eval)(code);
      return document.querySelector('.zk-zoomhud');
    };
    document.documentElement.style.zoom = '2';
    const zoomed = fresh().style.zoom;
    document.documentElement.style.zoom = '';
    const real = window.getComputedStyle;
    window.getComputedStyle = () => {
      throw new Error('blocked');
    };
    const guarded = fresh();
    window.getComputedStyle = real;
    return { zoomed, guarded: [guarded.style.zoom, guarded.id], plain: fresh().style.zoom };
  });
  assert.deepEqual(r, { zoomed: '0.5', guarded: ['', 'zk-zoomhud'], plain: '' });
});

test('it sets itself up at DOMContentLoaded when it runs before the body exists', async () => {
  const p = await ctx.newPage();
  await p.route(h.url('/zoom-early.html'), (route) =>
    route.fulfill({ contentType: 'text/html', body: '<!doctype html><html><head><script src="/assets/zk-zoomhud.js"></script></head><body><p>x</p></body></html>' }),
  );
  await p.goto(h.url('/zoom-early.html'));
  assert.equal(await p.evaluate(() => document.body.lastElementChild.id), 'zk-zoomhud');
  await p.close();
});

test('its look, and it never takes a click', async () => {
  await page.reload();
  await ratio(page, 150);
  const r = await page.evaluate(() => {
    const el = document.querySelector('.zk-zoomhud');
    el.getAnimations().forEach((a) => a.finish());
    const c = getComputedStyle(el);
    const dot = getComputedStyle(el.querySelector('i'));
    const b = el.getBoundingClientRect();
    const under = document.elementFromPoint(b.left + b.width / 2, b.top + b.height / 2);
    return {
      box: [c.position, c.zIndex, c.top, document.documentElement.clientWidth - b.right, c.pointerEvents, c.opacity, c.transform, c.borderRadius],
      dot: [dot.width, dot.height, dot.backgroundColor, dot.display],
      small: [getComputedStyle(el.querySelector('small')).fontSize, getComputedStyle(el.querySelector('small')).color],
      hit: under !== el && !el.contains(under),
    };
  });
  assert.deepEqual(r.box, ['fixed', '100000', '14px', 16, 'none', '1', 'none', '999px']);
  assert.deepEqual(r.dot, ['6px', '6px', 'rgb(133, 103, 171)', 'block']);
  assert.deepEqual(r.small, ['10px', 'rgba(255, 255, 255, 0.55)']);
  assert.equal(r.hit, true);
  // A real click at the indicator reaches what lies under it.
  const b = await page.locator('.zk-zoomhud').boundingBox();
  await page.evaluate(() => {
    window.hits = 0;
    document.addEventListener('click', (e) => {
      if (!e.target.closest('.zk-zoomhud')) {
        window.hits++;
      }
    });
  });
  await page.mouse.click(b.x + b.width / 2, b.y + b.height / 2);
  assert.equal(await page.evaluate(() => window.hits), 1);
});
