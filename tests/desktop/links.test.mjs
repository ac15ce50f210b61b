// Links and addresses that lead out of the webview: mailto: and tel: go to the system's default
// handler and the page stays; other schemes are refused and the page stays; the opener refuses
// addresses with control characters or outer blanks; a page of another origin cannot frame the
// app's pages.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { startProgram, makeHome, sleep, geometry, xdotool } from './lib/program.mjs';
import { installRecorder, opened } from './lib/recorder.mjs';
import { invoker } from './lib/invoke.mjs';

const APP_PAGE = 'zorvel://app.localhost/zorvel-tune/index.html';

let program;
let page;
let home;
let remote;
let remotePort;

const { call } = invoker(() => page);

before(async () => {
  home = makeHome();
  installRecorder(home);
  // Two loopback origins: 127.0.0.1 frames the app page and a page of localhost's.
  remote = http.createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html' });
    if (req.url === '/framer') {
      res.end(`<!doctype html><body>
        <iframe id="app" src="${APP_PAGE}"></iframe>
        <iframe id="other" src="http://localhost:${remotePort}/plain"></iframe></body>`);
    } else {
      res.end('<!doctype html><body>plain</body>');
    }
  });
  await new Promise((r) => remote.listen(0, '127.0.0.1', r));
  remotePort = remote.address().port;
  program = await startProgram({ home });
  page = await program.page();
});

after(async () => {
  await program?.stop();
  remote?.close();
});

// The page's own state, which only staying on the page keeps.
const markPage = () => page.evaluate(`(window.__state = 'kept', true)`);
const pageStayed = async () =>
  assert.deepEqual(await page.evaluate(`({ href: location.href, state: window.__state })`), { href: APP_PAGE, state: 'kept' });

test('a plain mailto: link and a tel: address set by script go to the default handler; the page stays', async () => {
  await markPage();
  await page.evaluate(`(() => {
    const a = document.createElement('a');
    a.id = 'mail';
    a.href = 'mailto:team@example.org?subject=Hallo';
    a.textContent = 'Mail';
    a.style.cssText = 'position:fixed;left:0;top:0;width:200px;height:100px;display:block;z-index:2147483647;background:#fff';
    document.body.appendChild(a);
    return true;
  })()`);
  // A real pointer click on the link, through the X server.
  const { x, y } = geometry(await program.windowId());
  xdotool('mousemove', x + 50, y + 50);
  xdotool('click', 1);
  await page.evaluate(`(location.href = 'tel:+49301234', true)`);
  const deadline = Date.now() + 10000;
  while (opened(home).length < 2 && Date.now() < deadline) await sleep(100);
  await sleep(500);
  assert.deepEqual(opened(home), ['mailto:team@example.org?subject=Hallo', 'tel:+49301234']);
  await pageStayed();
  await page.evaluate('(document.getElementById("mail").remove(), true)');
});

test('a navigation to any other scheme is refused and the page stays', async () => {
  await markPage();
  const before = opened(home).length;
  for (const address of ['ftp://example.org/datei', 'sms:+49301234', 'file:///etc/hostname', 'zorvelx:weiter', 'about:config']) {
    await page.evaluate(`(location.href = ${JSON.stringify(address)}, true)`);
    await sleep(700);
    await pageStayed();
  }
  assert.equal(opened(home).length, before);
});

test('the opener refuses an address with a control character or a blank at an end', async () => {
  const before = opened(home).length;
  const cases = [
    ['https://example.org/\nnewline', /^opener\.open_url: not allowed to open https:\/\/example\.org\/\\u000Anewline: it holds the control character U\+000A at byte 20$/],
    ['https://example.org/\ttab', /control character U\+0009 at byte 20/],
    ['https://example.org/\u0000', /control character U\+0000 at byte 20/],
    ['https://example.org/\u007f', /control character U\+007F at byte 20/],
    ['mailto:a@example.org\r\nBcc: b@example.org', /control character U\+000D at byte 20/],
    [' https://example.org/', /^opener\.open_url: not allowed to open  https:\/\/example\.org\/: it begins or ends with a blank$/],
    ['https://example.org/ ', /it begins or ends with a blank$/],
  ];
  for (const [url, expected] of cases) {
    const answer = await call('opener.open_url', JSON.stringify({ url }));
    assert.equal(answer.ok, false, JSON.stringify(url));
    assert.match(answer.value, expected, JSON.stringify(url));
  }
  // A sound address still goes through.
  assert.deepEqual(await call('opener.open_url', JSON.stringify({ url: 'https://example.org/gut' })), { ok: true, value: null });
  const deadline = Date.now() + 5000;
  while (opened(home).length === before && Date.now() < deadline) await sleep(100);
  await sleep(500);
  assert.deepEqual(opened(home).slice(before), ['https://example.org/gut']);
});

test('an app page may frame app pages', async () => {
  const protocol = await page.evaluate(`new Promise((resolve) => {
    const frame = document.createElement('iframe');
    frame.onload = () => resolve(frame.contentWindow.location.protocol);
    frame.src = '/index.html?framed';
    document.body.appendChild(frame);
  })`);
  assert.equal(protocol, 'zorvel:');
});

// Last: it leaves the app page, and comes back.
test('a page of another origin cannot frame an app page; the window itself can go back to one', async () => {
  await page.evaluate(`(location.href = 'http://127.0.0.1:${remotePort}/framer', true)`).catch(() => {});
  await page.waitFor(`location.pathname === '/framer' && document.readyState === 'complete'`);
  // A frame that was refused keeps its first empty document, which belongs to its parent's
  // origin; a frame that loaded another origin's page cannot be looked into.
  const look = (id) => `(() => { try { return document.getElementById('${id}').contentWindow.location.href; } catch (e) { return 'another origin'; } })()`;
  await page.waitFor(`${look('other')} === 'another origin'`);
  await sleep(1000);
  assert.equal(await page.evaluate(look('app')), 'about:blank');

  await page.evaluate(`(location.href = ${JSON.stringify(APP_PAGE)}, true)`).catch(() => {});
  await page.waitFor(`location.href === ${JSON.stringify(APP_PAGE)} && document.readyState === 'complete'`);
});
