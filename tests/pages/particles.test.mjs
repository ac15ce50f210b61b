// Sparks round the main button, watched through the canvas calls of the page: Math.random is
// seeded and the frames are stepped with Playwright's clock. The page gets no extra global: each
// 2D context keeps its own log of the frames under a registered symbol.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { setup } from './lib/harness.mjs';
import { elKey } from './lib/song-fakes.mjs';

const KEY = elKey('k1', 'sk_particles_0001');
const START = new Date('2026-10-20T10:00:00Z');

let h;
before(async () => {
  h = await setup();
});
after(() => h.close());

// Seeded random numbers and a log of every frame: clearRect opens one, arc adds a spark to it.
function instrument(page, seed = 7) {
  return page.addInitScript((s) => {
    let a = s >>> 0;
    Math.random = () => {
      a = (a + 0x6d2b79f5) >>> 0;
      let t = a;
      t = Math.imul(t ^ (t >>> 15), t | 1);
      t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
    const K = Symbol.for('zorvel-test.draws');
    const P = CanvasRenderingContext2D.prototype;
    const clearRect = P.clearRect;
    const arc = P.arc;
    const log = (c) => c[K] || (c[K] = { frames: [] });
    P.clearRect = function (...args) {
      log(this).frames.push([]);
      return clearRect.apply(this, args);
    };
    P.arc = function (x, y, r, ...rest) {
      const frames = log(this).frames;
      if (frames.length) {
        frames[frames.length - 1].push([x, y, r, this.globalAlpha, this.fillStyle, this.shadowBlur, rest[1]]);
      }
      return arc.call(this, x, y, r, ...rest);
    };
  }, seed);
}

async function open(ctx, opts = {}) {
  return h.open(ctx, undefined, {
    ...opts,
    before: async (page) => {
      await instrument(page, opts.seed);
      // Paused from the document's start: only runFor moves the frames on.
      await page.clock.install({ time: START });
      await page.clock.pauseAt(new Date(START.getTime() + 1000));
    },
  });
}

// The canvas, its box and the frames drawn so far.
const canvasState = (page) =>
  page.evaluate(() => {
    const cv = document.querySelector('.magic canvas');
    const ctx = cv.getContext('2d');
    const box = cv.getBoundingClientRect();
    const btn = document.getElementById('go').getBoundingClientRect();
    const t = ctx.getTransform();
    return {
      W: box.width,
      H: box.height,
      box: [box.left, box.top, box.width, box.height],
      btn: [btn.left, btn.top, btn.width, btn.height],
      px: [cv.width, cv.height],
      scale: [t.a, t.b, t.c, t.d, t.e, t.f],
      frames: (ctx[Symbol.for('zorvel-test.draws')] || { frames: [] }).frames,
      first: cv.parentElement.firstElementChild === cv,
    };
  });

// Burst sparks in their first frame lie 1.5 to 5 px from the centre, 1 px above it.
const nearCentre = (s, spark) => {
  const d = Math.hypot(spark[0] - s.W / 2, spark[1] - (s.H / 2 - 1));
  return d >= 1.5 - 1e-9 && d <= 5 + 1e-9;
};

const FRAME = 16;

async function clickAndCount(page) {
  await page.clock.runFor(10 * FRAME);
  const before = await canvasState(page);
  const last = before.frames[before.frames.length - 1];
  assert.equal(last.filter((sp) => nearCentre(before, sp)).length, 0, 'no spark near the centre before the click');
  await page.click('#go');
  await page.clock.runFor(FRAME);
  const after = await canvasState(page);
  const next = after.frames[before.frames.length];
  return { burst: next.filter((sp) => nearCentre(after, sp)).length, grown: next.length - last.length };
}

describe('burst', () => {
  test('a click adds exactly 40 sparks, whatever the generate handler then does', async () => {
    const ctx = await h.context();
    const cases = [
      ['the cost confirmation opens', [KEY], async () => {}],
      ['the prompt is empty', [KEY], (page) => page.fill('#prompt', '')],
      ['no key record', [KEY], (page) => page.evaluate(() => localStorage.setItem('zk-api-keys', '[]'))],
    ];
    for (const [name, keys, prepare] of cases) {
      const page = await open(ctx, { keys });
      await prepare(page);
      const { burst, grown } = await clickAndCount(page);
      assert.equal(burst, 40, name);
      assert.ok(grown >= 39 && grown <= 41, `${name}: ${grown} more sparks drawn`);
      await page.close();
    }
    await ctx.close();
  });

  test('a frame draws violet glowing sparks, at most one new drift spark, at most 26 without bursts', async () => {
    const ctx = await h.context();
    const page = await open(ctx, { keys: [KEY] });
    await page.clock.runFor(600 * FRAME);
    const s = await canvasState(page);
    const frames = s.frames.slice(-500);
    let most = 0;
    for (let i = 1; i < frames.length; i++) {
      assert.ok(frames[i].length - frames[i - 1].length <= 1, `frame ${i}: at most one birth`);
      most = Math.max(most, frames[i].length);
    }
    assert.ok(most <= 26 && most >= 20, `at most 26 alive (${most})`);
    const colours = new Set();
    for (const [x, y, r, alpha, fill, blur, end] of frames.flat()) {
      colours.add(fill.toUpperCase());
      assert.equal(blur, 6);
      assert.equal(end, 7);
      assert.ok(alpha > 0 && alpha < 0.9, `alpha ${alpha}`);
      assert.ok(r >= 0.6 && r < 1.8, `drift radius ${r}`);
      assert.ok(x >= 29 && x <= s.W - 29, `x ${x} within the button's width`);
      // Small sparks keep rising; the larger ones slow down and may fall back.
      assert.ok(r > 1.5 || y < s.H - 44, `y ${y} rises from the lower edge`);
      assert.ok(y > -150, `y ${y}`);
    }
    assert.deepEqual([...colours].sort(), ['#B48AF7', '#D4B5FE']);
    await ctx.close();
  });
});

describe('reduced motion and the disabled button', () => {
  test('reduced motion: the canvas is there and sized, but stays empty, also after a click', async () => {
    const ctx = await h.context({ reducedMotion: 'reduce' });
    const page = await open(ctx, { keys: [KEY] });
    await page.clock.runFor(60 * FRAME);
    await page.click('#go');
    await page.keyboard.press('Escape');
    await page.clock.runFor(60 * FRAME);
    const s = await canvasState(page);
    assert.ok(s.first);
    assert.ok(s.W > 0 && s.px[0] === Math.floor(s.W), 'sized');
    assert.equal(s.frames.length, 0, 'no frame ever runs');
    const empty = await page.evaluate(() => {
      const cv = document.querySelector('.magic canvas');
      return cv.getContext('2d').getImageData(0, 0, cv.width, cv.height).data.every((v) => v === 0);
    });
    assert.ok(empty);
    await ctx.close();
  });

  test('a disabled button: fewer sparks are born, and a click throws none', async () => {
    const ctx = await h.context();
    const alive = async (disabled) => {
      const page = await open(ctx, { keys: [KEY], seed: 11 });
      if (disabled) {
        await page.evaluate(() => {
          document.getElementById('go').disabled = true;
        });
      }
      await page.clock.runFor(400 * FRAME);
      if (disabled) {
        const box = await page.locator('#go').boundingBox();
        await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
        await page.clock.runFor(FRAME);
      }
      const s = await canvasState(page);
      const frames = s.frames.slice(-300);
      await page.close();
      return { mean: frames.reduce((n, f) => n + f.length, 0) / frames.length, burst: frames.at(-1).filter((sp) => nearCentre(s, sp)).length };
    };
    const on = await alive(false);
    const off = await alive(true);
    assert.ok(off.mean > 2, `sparks still rise (${off.mean})`);
    assert.ok(off.mean < 0.6 * on.mean, `fewer sparks while disabled (${off.mean} against ${on.mean})`);
    assert.equal(off.burst, 0);
    await ctx.close();
  });
});

describe('canvas size', () => {
  const covers = (s) => {
    const [bx, by, bw, bh] = s.btn;
    const want = [bx - 30, by - 40, bw + 60, bh + 80];
    s.box.forEach((v, i) => assert.ok(Math.abs(v - want[i]) < 0.01, `canvas box ${s.box} against ${want}`));
  };
  for (const [dpr, scale] of [
    [3, 2],
    [1.5, 1.5],
    [1, 1],
  ]) {
    test(`device pixel ratio ${dpr} draws at scale ${scale}; a resize keeps the cover`, async () => {
      const ctx = await h.context({ deviceScaleFactor: dpr });
      const page = await open(ctx, { keys: [KEY] });
      for (const width of [1440, 700, 390]) {
        await page.setViewportSize({ width, height: 900 });
        await page.clock.runFor(4 * FRAME);
        await page.waitForFunction(
          () => {
            const cv = document.querySelector('.magic canvas');
            return cv.width === Math.floor(cv.getBoundingClientRect().width * Math.min(2, devicePixelRatio));
          },
          null,
          { timeout: 5000 },
        );
        const s = await canvasState(page);
        covers(s);
        assert.deepEqual(s.px, [Math.floor(s.W * scale), Math.floor(s.H * scale)], `${width} px wide`);
        assert.deepEqual(s.scale, [scale, 0, 0, scale, 0, 0]);
      }
      await ctx.close();
    });
  }

  test('with the generator hidden the canvas is 0 × 0 and the frames go on', async () => {
    const ctx = await h.context();
    const page = await open(ctx);
    const a = await canvasState(page);
    await page.clock.runFor(30 * FRAME);
    const b = await canvasState(page);
    assert.deepEqual([a.W, a.H, ...a.px], [0, 0, 0, 0]);
    assert.ok(b.frames.length >= a.frames.length + 25, `${b.frames.length - a.frames.length} frames in 30 × 16 ms`);
    await ctx.close();
  });
});

describe('the look', () => {
  test('frames 100 ms apart, and a burst, for a person to look at', async () => {
    const ctx = await h.context({ deviceScaleFactor: 2 });
    const page = await h.open(ctx, undefined, { keys: [KEY] });
    const dir = await h.screenshotsDir();
    await page.waitForTimeout(3000);
    const box = await page.locator('.magic').boundingBox();
    const clip = { x: box.x - 40, y: box.y - 50, width: box.width + 80, height: box.height + 100 };
    for (let i = 0; i < 4; i++) {
      await page.screenshot({ path: path.join(dir, `particles-drift-${i}.png`), clip });
      await page.waitForTimeout(100);
    }
    await page.click('#go');
    await page.keyboard.press('Escape');
    for (let i = 0; i < 3; i++) {
      await page.waitForTimeout(100);
      await page.screenshot({ path: path.join(dir, `particles-burst-${i}.png`), clip });
    }
    await ctx.close();
  });
});
