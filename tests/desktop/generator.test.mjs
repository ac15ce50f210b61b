// The generator page in the real program and its webview: a stored key starts the generator, the
// price list comes from the app origin, the zoom indicator runs, drop-downs and focus rings look
// like the page's own fields and not the platform's, the cost dialog opens and keeps the
// keyboard, and a song request without network ends with the network text as the add-on words it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { startProgram, makeHome, xdotool } from './lib/program.mjs';
import { shotWhen, distance } from './lib/screen.mjs';

let program;
let page;

const key = { id: 'k1', p: 'elevenlabs', key: 'sk_0123456789abcdef', label: 'Studio' };

before(async () => {
  // The key goes into the profile in a first run; the second run starts with it.
  const home = makeHome();
  const first = await startProgram({ home });
  await (await first.page()).evaluate(`localStorage.setItem('zk-api-keys', ${JSON.stringify(JSON.stringify([key]))})`);
  await first.stop();
  program = await startProgram({ home });
  page = await program.page();
});

after(async () => {
  await program?.stop();
});

test('with a key in the profile the page starts on the generator', async () => {
  assert.deepEqual(
    await page.evaluate(`({ setup: !document.getElementById('setup').hidden, app: !document.getElementById('app').hidden })`),
    { setup: false, app: true },
  );
  assert.equal(await page.evaluate(`document.getElementById('keySel').value`), 'k1');
});

test('the price list loads from the app origin and the zoom indicator runs', async () => {
  await page.waitFor(`PRICE.list !== null`);
  // The built-in list carries the same date and price; only the asset has the rest.
  const list = await page.evaluate(`(async () => {
    const served = await (await fetch('../assets/zorvel-prices.json', { cache: 'no-store' })).json();
    return {
      same: JSON.stringify(served) === JSON.stringify(PRICE.list),
      builtIn: PRICE.list === PRICE_FALLBACK,
      note: typeof PRICE.list.note,
      fal: Object.keys(PRICE.list.fal || {}).length,
      tiers: Object.keys(PRICE.list.elevenlabs.tiers || {}).length,
    };
  })()`);
  assert.deepEqual(list, { same: true, builtIn: false, note: 'string', fal: 12, tiers: 6 });
  // Offline the rate stays the estimate.
  assert.match(await page.evaluate(`document.getElementById('fx').textContent`), /^Kurs geschätzt: 1 \$ ≈ 0,86 € · Preisliste vom 17\.10\.2026$/);
  assert.equal(await page.evaluate(`document.querySelectorAll('.zk-zoomhud').length`), 1);
});

const rect = (sel) =>
  page.evaluate(`(() => { const b = document.querySelector(${JSON.stringify(sel)}).getBoundingClientRect(); return { x: b.left, y: b.top, w: b.width, h: b.height }; })()`);

// The rows of column x around row y whose colour stands apart from the ground: what is drawn there.
function drawnHeight(shot, x, y, ground) {
  const apart = (row) => distance(shot.at(x, row), ground) > 3;
  let top = Math.round(y);
  let bottom = top;
  while (top > 0 && apart(top - 1)) top--;
  while (bottom < shot.height - 1 && apart(bottom + 1)) bottom++;
  return bottom - top + 1;
}

test('drop-downs are drawn like the text fields, in the colour and height of the page', async (t) => {
  const id = await program.windowId();
  // Painted once the main button shows its violet.
  const go = await rect('#go');
  const shot = await shotWhen(id, 'fields', (s) => distance(s.at(go.x + 20, go.y + go.h / 2), [162, 115, 241]) <= 40);
  // A column clear of the texts and of the drop-down's arrow.
  const look = (r) => {
    const x = r.x + r.w * 0.55;
    const ground = shot.at(x, r.y - 4);
    return { inside: shot.at(x, r.y + r.h / 2), height: drawnHeight(shot, x, r.y + r.h / 2, ground), ground };
  };
  const field = look(await rect('#extra'));
  t.diagnostic(`text field: ${JSON.stringify(field)} (${shot.file})`);
  assert.ok(distance(field.inside, [17, 17, 19]) <= 3, `the text field is #111113: ${field.inside}`);
  for (const sel of ['#keySel', '#model']) {
    const r = await rect(sel);
    assert.ok(r.y > 0 && r.y + r.h < shot.height, `${sel} is in view`);
    const drop = look(r);
    t.diagnostic(`${sel}: ${JSON.stringify(drop)}`);
    assert.ok(distance(drop.inside, field.inside) <= 3, `${sel} is drawn in ${drop.inside}, the text field in ${field.inside}`);
    assert.ok(Math.abs(drop.height - field.height) <= 1, `${sel} is ${drop.height} px high, the text field ${field.height} px`);
  }
});

test("the dialog keeps the keyboard, and its focus ring is the page's violet", async (t) => {
  const id = await program.windowId();
  execFileSync('xdotool', ['windowactivate', '--sync', id]);
  const focused = () => page.evaluate(`document.activeElement.id || document.activeElement.className`);
  // The ring's colour: of the pixels just left of the button, the one that stands out most from
  // the dialog's ground, once a ring of any colour is drawn there.
  const ring = async (sel) => {
    const r = await rect(sel);
    const y = r.y + r.h / 2;
    const mark = (shot) => {
      const ground = shot.at(r.x - 12, y);
      let best = ground;
      for (let x = Math.round(r.x) - 7; x < Math.round(r.x); x++) {
        const c = shot.at(x, y);
        if (distance(c, ground) > distance(best, ground)) best = c;
      }
      return { ground, best };
    };
    const shot = await shotWhen(id, 'focus', (s) => {
      const m = mark(s);
      return distance(m.best, m.ground) > 40;
    });
    const { ground, best } = mark(shot);
    t.diagnostic(`${sel}: ring ${best} on ${ground} (${shot.file})`);
    return best;
  };
  const VIOLET = [180, 138, 247];
  await page.evaluate(`(document.getElementById('go').focus(), 1)`);
  xdotool('key', 'Return');
  await page.waitFor(`document.activeElement?.classList.contains('cyes')`);
  assert.equal(await page.evaluate(`document.querySelectorAll('.cmodal').length`), 1);
  const yes = await ring('.cmodal .cyes');
  assert.ok(distance(yes, VIOLET) <= 24, `the ring of "Ja, generieren" is ${yes}`);
  const steps = [
    ['Tab', 'btn cno'],
    ['Tab', 'btn cyes'],
    ['shift+Tab', 'btn cno'],
    ['shift+Tab', 'btn cyes'],
    ['Tab', 'btn cno'],
  ];
  // One key at a time: the next waits until the focus has moved.
  for (const [key, want] of steps) {
    xdotool('key', key);
    await page.waitFor(`document.activeElement?.className === ${JSON.stringify(want)}`, { timeoutMs: 5000 });
    assert.equal(await focused(), want, key);
  }
  const no = await ring('.cmodal .cno');
  assert.ok(distance(no, VIOLET) <= 24, `the ring of "Abbrechen" is ${no}`);
  xdotool('key', 'Escape');
  await page.waitFor(`document.querySelectorAll('.cmodal').length === 0`);
  assert.equal(await focused(), 'go');
});

test('a click on the main button asks for the cost first', async () => {
  await page.evaluate(`(document.getElementById('go').click(), 1)`);
  await page.waitFor(`document.querySelector('.cmodal h3')?.textContent === 'Sind Sie sicher?'`);
  await page.evaluate(`(document.querySelector('.cmodal .cno').click(), 1)`);
  assert.equal(await page.evaluate(`document.querySelectorAll('.cmodal').length`), 0);
});

test('without network the song request ends with the network text', async () => {
  await page.evaluate(`(document.getElementById('go').click(), 1)`);
  await page.waitFor(`!!document.querySelector('.cmodal .cyes')`);
  await page.evaluate(`(document.querySelector('.cmodal .cyes').click(), 1)`);
  const text = await page.waitFor(
    `(() => { const m = document.querySelector('#app .msg.err'); return m && m.textContent; })()`,
    { timeoutMs: 60000 },
  );
  assert.match(text, /^Keine Verbindung zum Dienst/);
  assert.equal(await page.evaluate(`document.getElementById('go').disabled`), false);
});
