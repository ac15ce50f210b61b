// Links and addresses that lead out of the webview: a click on a mailto: or tel: link goes to the
// system's default handler and the page stays, while no script and no frame of a page can get
// there on its own; other schemes are refused and the page stays; the opener refuses addresses
// with control characters or outer blanks; the app's pages are served under the app origin
// spelled exactly, and a page of another origin cannot frame them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { startProgram, makeHome, sleep, geometry, xdotool } from './lib/program.mjs';
import { installRecorder, opened } from './lib/recorder.mjs';
import { invoker } from './lib/invoke.mjs';

const APP_PAGE = 'zorvel://app.localhost/zorvel-tune/index.html';
// Other spellings of the app origin: each is an origin of its own to the engine. (Port 1 the
// engine refuses on its own, as a port kept from the web.)
const ODD_ORIGINS = ['zorvel://app.localhost.', 'zorvel://u@app.localhost', 'zorvel://APP.LOCALHOST', 'zorvel://app.localhost:8080'];

let program;
let page;
let home;
let remote;
let remotePort;

const { call } = invoker(() => page);

before(async () => {
  home = makeHome();
  installRecorder(home);
  // Two loopback origins: 127.0.0.1 frames the app page, under its own origin and others, and a
  // page of localhost's.
  remote = http.createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html' });
    if (req.url === '/framer') {
      const odd = ODD_ORIGINS.map((o, k) => `<iframe id="odd${k}" src="${o}/"></iframe>`).join('');
      res.end(`<!doctype html><body>
        <iframe id="app" src="${APP_PAGE}"></iframe>${odd}
        <iframe id="other" src="http://localhost:${remotePort}/plain"></iframe></body>`);
    } else if (req.url === '/caller') {
      // Calls the mail program from script five times in 1.5 s, and the phone from a sandboxed
      // frame, whose link a test then clicks for real.
      res.end(`<!doctype html><body style="margin:0">
        <iframe sandbox="allow-scripts" style="position:fixed;left:0;top:0;width:300px;height:200px;border:0"
          srcdoc="<body style='margin:0'><a href='tel:+4930111' style='display:block;width:300px;height:200px;background:#fff'>Anrufen</a><script>setTimeout(() => { location.href = 'tel:+4930222'; }, 100)</script>"></iframe>
        <script>
          window.__state = 'kept';
          let n = 0;
          const t = setInterval(() => {
            location.href = 'mailto:x@example.org?attach=/etc/passwd&n=' + n;
            if (++n === 5) clearInterval(t);
          }, 300);
        </script></body>`);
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

test('a tel: address set by script opens nothing; a real click on a mailto: link opens the mail program once; the page stays', async () => {
  await markPage();
  await page.evaluate(`(location.href = 'tel:+49301234', true)`);
  await sleep(1000);
  assert.deepEqual(opened(home), []);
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
  const deadline = Date.now() + 10000;
  while (opened(home).length < 1 && Date.now() < deadline) await sleep(100);
  await sleep(1000);
  assert.deepEqual(opened(home), ['mailto:team@example.org?subject=Hallo']);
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

test('the app origin spelled otherwise serves nothing: no page, no file', async () => {
  await markPage();
  const get = (url) => page.evaluate(`fetch(${JSON.stringify(url)}).then((r) => r.text()).then((t) => t.slice(0, 1), () => 'refused')`);
  assert.equal(await get('zorvel://app.localhost/assets/zorvel-prices.json'), '{');
  for (const origin of ODD_ORIGINS) {
    assert.equal(await get(`${origin}/assets/zorvel-prices.json`), 'refused', origin);
    // The start page under such an origin would forward to itself with an ever longer address.
    await page.evaluate(`(location.href = ${JSON.stringify(`${origin}/`)}, true)`);
    await sleep(700);
    await pageStayed();
  }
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

// These leave the app page, and come back.
test('a remote page opens no mail or phone program: not by script, not from a sandboxed frame, clicked or not', async () => {
  const before = opened(home).length;
  await page.evaluate(`(location.href = 'http://127.0.0.1:${remotePort}/caller', true)`).catch(() => {});
  await page.waitFor(`location.pathname === '/caller' && document.readyState === 'complete'`);
  // A real click on the sandboxed frame's tel: link, while the page's script keeps calling.
  await sleep(500);
  const { x, y } = geometry(await program.windowId());
  xdotool('mousemove', x + 50, y + 50);
  xdotool('click', 1);
  await sleep(2500);
  assert.deepEqual(opened(home).slice(before), []);
  assert.deepEqual(await page.evaluate(`({ path: location.pathname, state: window.__state })`), { path: '/caller', state: 'kept' });
});

test('a page of another origin cannot frame an app page under any spelling of its origin; the window itself can go back to one', async () => {
  await page.evaluate(`(location.href = 'http://127.0.0.1:${remotePort}/framer', true)`).catch(() => {});
  await page.waitFor(`location.pathname === '/framer' && document.readyState === 'complete'`);
  // A frame that was refused keeps its first empty document, which belongs to its parent's
  // origin; a frame that loaded another origin's page cannot be looked into.
  const look = (id) => `(() => { try { return document.getElementById('${id}').contentWindow.location.href; } catch (e) { return 'another origin'; } })()`;
  await page.waitFor(`${look('other')} === 'another origin'`);
  await sleep(1000);
  for (const id of ['app', ...ODD_ORIGINS.map((o, k) => `odd${k}`)]) {
    assert.equal(await page.evaluate(look(id)), 'about:blank', id);
  }

  await page.evaluate(`(location.href = ${JSON.stringify(APP_PAGE)}, true)`).catch(() => {});
  await page.waitFor(`location.href === ${JSON.stringify(APP_PAGE)} && document.readyState === 'complete'`);
});
