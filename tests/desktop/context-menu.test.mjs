// The webview's context menu on the page's links, driven as a person would: a right click and
// the menu's keys. Its link items do what a left click on the link does, and the page stays.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { startProgram, makeHome, sleep, geometry, xdotool } from './lib/program.mjs';
import { installRecorder, opened } from './lib/recorder.mjs';

const APP_PAGE = 'zorvel://app.localhost/zorvel-tune/index.html';
// The menu's first items on a link, in the engine's order.
const OPEN_LINK = 1;
const OPEN_LINK_IN_NEW_WINDOW = 2;

let program;
let page;
let home;

before(async () => {
  home = makeHome();
  installRecorder(home);
  program = await startProgram({ home });
  page = await program.page();
});

after(() => program?.stop());

// Puts a link in the top left corner of the page, over everything, and marks the page.
const placeLink = (attributes) =>
  page.evaluate(`(() => {
    document.getElementById('probe')?.remove();
    const a = document.createElement('a');
    a.id = 'probe';
    a.textContent = 'Link';
    for (const [name, value] of Object.entries(${JSON.stringify(attributes)})) a.setAttribute(name, value);
    a.style.cssText = 'position:fixed;left:0;top:0;width:200px;height:100px;display:block;z-index:2147483647;background:#fff';
    document.body.appendChild(a);
    window.__state = 'kept';
    return true;
  })()`);

// Right-clicks the link and chooses the menu's item at this place with the keys.
async function chooseFromMenu(item) {
  const { x, y } = geometry(await program.windowId());
  xdotool('mousemove', x + 50, y + 50);
  xdotool('click', 3);
  await sleep(800);
  for (let k = 0; k < item; k++) xdotool('key', 'Down');
  xdotool('key', 'Return');
}

const pageStayed = async () =>
  assert.deepEqual(await page.evaluate(`({ href: location.href, state: window.__state })`), { href: APP_PAGE, state: 'kept' });

async function waitForOpened(count) {
  const deadline = Date.now() + 10000;
  while (opened(home).length < count && Date.now() < deadline) await sleep(100);
  await sleep(1000);
}

test("Open Link on a song's download link saves the song under its name, and the page stays", async () => {
  // A result card's link: an object address of the page's, with the name to save it under.
  await page.evaluate(`(window.__song = URL.createObjectURL(new Blob([new Uint8Array([73, 68, 51, 4, 0, 1, 2, 3])], { type: 'audio/mpeg' })), true)`);
  await placeLink({ href: await page.evaluate('window.__song'), download: 'Zorvel_Tune_Pop_120BPM_1.mp3' });
  await chooseFromMenu(OPEN_LINK);
  const file = path.join(home, 'Downloads', 'Zorvel_Tune_Pop_120BPM_1.mp3');
  const deadline = Date.now() + 15000;
  while (!existsSync(file) && Date.now() < deadline) await sleep(100);
  assert.deepEqual([...readFileSync(file)], [73, 68, 51, 4, 0, 1, 2, 3]);
  await pageStayed();
});

test('Open Link, also in a new window, on an outside or a mailto: link opens it in the default handler once', async () => {
  const cases = [
    [{ href: 'https://example.org/neu', target: '_blank', rel: 'noopener noreferrer' }, OPEN_LINK, 'https://example.org/neu'],
    [{ href: 'https://example.org/fenster', target: '_blank' }, OPEN_LINK_IN_NEW_WINDOW, 'https://example.org/fenster'],
    [{ href: 'https://example.org/hier' }, OPEN_LINK, 'https://example.org/hier'],
    [{ href: 'mailto:team@example.org' }, OPEN_LINK, 'mailto:team@example.org'],
  ];
  for (const [attributes, item, address] of cases) {
    const before = opened(home).length;
    await placeLink(attributes);
    await chooseFromMenu(item);
    await waitForOpened(before + 1);
    assert.deepEqual(opened(home).slice(before), [address], JSON.stringify(attributes));
    await pageStayed();
  }
});

test('Open Link on an object address that is no download leaves the page where it is', async () => {
  await placeLink({ href: await page.evaluate(`URL.createObjectURL(new Blob(['<b>weg</b>'], { type: 'text/html' }))`) });
  await chooseFromMenu(OPEN_LINK);
  await sleep(1500);
  await pageStayed();
});

// Last: it leaves the page.
test('Open Link on an app link goes there, as a click would', async () => {
  await placeLink({ href: '/zorvel-tune/index.html?via=menu' });
  await chooseFromMenu(OPEN_LINK);
  await page.waitFor(`location.search === '?via=menu' && document.readyState === 'complete'`);
});
