// The desktop add-on in the portal test build: it runs in every document before the document's
// own scripts, sends external links to the system's default handler, and relays the page's
// same-origin portal requests through qd_fetch to the loopback portal.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { makeHome, sleep, until, geometry, xdotool } from './lib/program.mjs';
import { installRecorder, opened } from './lib/recorder.mjs';
import { startPortal, startPortalProgram } from './lib/portal.mjs';

let portal;
let program;
let page;
let home;
let plain;
let plainPort;
const plainRequests = [];

// The first script of a document records whether the add-on has already run in it.
const recorder = `<script>
  const seen = { win: typeof window.__zorvelWin, fetch: String(window.fetch).includes('[native code]') ? 'native' : 'wrapped' };
  window.__seen = seen;
  if (parent !== window) parent.postMessage(seen, '*');
</script>`;

before(async () => {
  home = makeHome();
  installRecorder(home);
  portal = await startPortal((req, body, res) => {
    res.writeHead(req.url.startsWith('/.netlify/') ? 200 : 418, { 'content-type': 'application/octet-stream' });
    res.end(Buffer.from([0x00, 0x7f, 0x80, 0xff, 0x0a]));
  });
  plain = http.createServer((req, res) => {
    plainRequests.push(req.url);
    if (req.url.startsWith('/api/') || req.url.startsWith('/.netlify/')) {
      res.writeHead(200, { 'content-type': 'text/plain' });
      res.end(`eigener Server: ${req.url}`);
      return;
    }
    res.writeHead(200, { 'content-type': 'text/html' });
    res.end(`<!doctype html><html><head>${recorder}</head><body>plain</body></html>`);
  });
  await new Promise((r) => plain.listen(0, '127.0.0.1', r));
  plainPort = plain.address().port;
  program = await startPortalProgram({ home });
  page = await program.page();
});

after(async () => {
  await program?.stop();
  await portal?.close();
  plain?.close();
});

// The relay serves only documents whose location is of the app origin or the portal's, the
// origin the bridge names the sender by: in any other, fetch stays the page's own. A srcdoc
// frame's location (about:srcdoc) has no origin of its own.
test('the add-on has run in a child frame before its own script', async () => {
  const frames = {
    srcdoc: [`frame.srcdoc = ${JSON.stringify(recorder)};`, 'native'],
    'another origin': [`frame.src = 'http://127.0.0.1:${plainPort}/child';`, 'native'],
  };
  for (const [name, [setup, fetch]] of Object.entries(frames)) {
    const seen = await page.evaluate(`new Promise((resolve) => {
      const frame = document.createElement('iframe');
      window.addEventListener('message', (e) => e.source === frame.contentWindow && resolve(e.data));
      ${setup}
      document.body.appendChild(frame);
    })`);
    assert.deepEqual(seen, { win: 'number', fetch }, name);
  }
  // A frame of the app origin, looked at from its parent once it has loaded.
  const own = await page.evaluate(`new Promise((resolve) => {
    const frame = document.createElement('iframe');
    frame.onload = () => resolve({
      win: typeof frame.contentWindow.__zorvelWin,
      fetch: String(frame.contentWindow.fetch).includes('[native code]') ? 'native' : 'wrapped',
    });
    frame.src = '/zorvel-tune/index.html?frame';
    document.body.appendChild(frame);
  })`);
  assert.deepEqual(own, { win: 'number', fetch: 'wrapped' }, 'app origin');
});

test('an external link opens once in the default handler and the page stays', async () => {
  const win = await program.windowId();
  await page.evaluate(`(() => {
    const a = document.createElement('a');
    a.id = 'ext';
    a.href = 'https://example.org/weiter?x=1';
    a.textContent = 'extern';
    a.style.cssText = 'position:fixed;left:0;top:0;width:200px;height:100px;display:block;z-index:2147483647;background:#fff';
    document.body.appendChild(a);
    return true;
  })()`);
  // A real pointer click on the link, through the X server.
  const { x, y } = geometry(win);
  xdotool('mousemove', x + 50, y + 50);
  xdotool('click', 1);
  await until(() => opened(home).length > 0, { what: 'the launch' });
  // Once: a second launch would follow the first at once.
  await sleep(500);
  assert.deepEqual(opened(home), ['https://example.org/weiter?x=1']);
  assert.equal(await page.evaluate('location.pathname'), '/zorvel-tune/index.html');
  await page.evaluate('(document.getElementById("ext").remove(), true)');
});

const pageFetch = (args) =>
  page.evaluate(`fetch(${args}).then(async (r) => ({ status: r.status, type: r.headers.get('content-type'), bytes: Array.from(new Uint8Array(await r.arrayBuffer())) }))`);

test('a same-origin /api/ request is answered by the portal through the relay', async () => {
  const before = portal.requests.length;
  const got = await pageFetch(`'/api/lieder?seite=2', { method: 'post', body: '{"a":1}', headers: { 'X-Eins': '1' } }`);
  assert.deepEqual(got, { status: 418, type: 'application/octet-stream', bytes: [0x00, 0x7f, 0x80, 0xff, 0x0a] });
  assert.equal(portal.requests.length, before + 1);
  const seen = portal.requests.at(-1);
  assert.equal(seen.method, 'POST');
  assert.equal(seen.url, '/api/lieder?seite=2');
  assert.equal(seen.body, '{"a":1}');
  assert.equal(seen.headers['x-eins'], '1');
});

test('a body text with a lone surrogate goes to the portal with U+FFFD in its place', async () => {
  const before = portal.requests.length;
  const got = await pageFetch(`'/api/echo', { method: 'POST', body: 'a\\ud800b\\udc00c' }`);
  assert.equal(got.status, 418);
  assert.equal(portal.requests.length, before + 1);
  assert.equal(portal.requests.at(-1).body, 'a\ufffdb\ufffdc');
});

test('a /.netlify/ request without init is relayed as GET', async () => {
  const before = portal.requests.length;
  const got = await pageFetch(`'/.netlify/functions/stand'`);
  assert.equal(got.status, 200);
  assert.deepEqual(got.bytes, [0x00, 0x7f, 0x80, 0xff, 0x0a]);
  assert.equal(portal.requests.length, before + 1);
  assert.equal(portal.requests.at(-1).method, 'GET');
  assert.equal(portal.requests.at(-1).url, '/.netlify/functions/stand');
});

test('other same-origin paths stay with the page and never reach the portal', async () => {
  const before = portal.requests.length;
  const got = await page.evaluate(`Promise.all(['/zorvel-tune/index.html', '/apix/index.html'].map((p) =>
    fetch(p).then((r) => r.status, (e) => 'failed: ' + e)))`);
  assert.equal(got[0], 200);
  assert.equal(typeof got[1] === 'number' || got[1].startsWith('failed'), true);
  assert.equal(portal.requests.length, before);
});

// Last: it leaves the app page.
test('on a page the window was led to, the add-on runs and /api/ goes to that page\'s server', async () => {
  await page.evaluate(`(location.href = 'http://127.0.0.1:${plainPort}/main', true)`).catch(() => {});
  await page.waitFor(`location.pathname === '/main' && document.readyState === 'complete'`);
  assert.deepEqual(await page.evaluate('window.__seen'), { win: 'number', fetch: 'native' });
  const before = portal.requests.length;
  const got = await page.evaluate(`Promise.all(['/api/lied?x=1', '/.netlify/functions/stand'].map((p) =>
    fetch(p).then((r) => r.text(), (e) => 'failed: ' + e)))`);
  assert.deepEqual(got, ['eigener Server: /api/lied?x=1', 'eigener Server: /.netlify/functions/stand']);
  assert.equal(portal.requests.length, before);
});
