// The generator page in the real program and its webview: a stored key starts the generator, the
// price list comes from the app origin, the zoom indicator runs, the cost dialog opens, and a
// song request without network ends with the network text as the add-on words it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startProgram, makeHome } from './lib/program.mjs';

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
  await page.waitFor(`/17\\.10\\.2026/.test(document.getElementById('fx').textContent)`);
  // Offline the rate stays the estimate; the list's own date shows it came from the asset table.
  assert.match(await page.evaluate(`document.getElementById('fx').textContent`), /^Kurs geschätzt: 1 \$ ≈ 0,86 € · Preisliste vom 17\.10\.2026$/);
  assert.equal(await page.evaluate(`document.querySelectorAll('.zk-zoomhud').length`), 1);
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
