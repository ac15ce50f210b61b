// A page of the companion portal shown in the window of the portal test build: it loads, its own
// /api/ requests travel through the relay with the portal origin as their sender, and its
// external links are meant to open in the default handler.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { makeHome, sleep, geometry, xdotool } from './lib/program.mjs';
import { installRecorder, opened } from './lib/recorder.mjs';
import { startPortal, startPortalProgram, PORTAL_ORIGIN } from './lib/portal.mjs';

let portal;
let program;
let page;
let home;

const portalPage = `<!doctype html><html><head><meta charset="utf-8"><title>Portal</title></head>
<body><a id="ext" href="https://example.org/aus-dem-portal" style="position:fixed;left:0;top:0;
width:240px;height:120px;display:block;background:#fff">extern</a></body></html>`;

before(async () => {
  home = makeHome();
  installRecorder(home);
  portal = await startPortal((req, body, res) => {
    if (req.url === '/seite') {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.end(portalPage);
      return;
    }
    if (req.url.startsWith('/api/')) {
      res.writeHead(200, { 'content-type': 'application/json', 'x-portal': 'ja' });
      res.end(JSON.stringify({ path: req.url, agent: req.headers['user-agent'], body: body.toString() }));
      return;
    }
    res.writeHead(404);
    res.end();
  });
  program = await startPortalProgram({ home });
  page = await program.page();
  await page.evaluate(`(location.href = '${PORTAL_ORIGIN}/seite', true)`).catch(() => {});
  await page.waitFor(`location.origin === '${PORTAL_ORIGIN}' && document.readyState === 'complete'`, {
    timeoutMs: 30000,
  });
});

after(async () => {
  await program?.stop();
  await portal?.close();
});

test('the portal page loads in the window and the add-on runs in it', async () => {
  assert.deepEqual(await page.evaluate(`({ title: document.title, win: window.__zorvelWin })`), {
    title: 'Portal',
    win: 1,
  });
});

test('its /api/ requests reach the portal through the relay, sent from the portal origin', async () => {
  const before = portal.requests.length;
  const got = await page.evaluate(`fetch('/api/konto?x=1', { method: 'post', body: 'Grüße' }).then(async (r) =>
    ({ status: r.status, portal: r.headers.get('x-portal'), json: await r.json() }))`);
  assert.equal(got.status, 200);
  assert.equal(got.portal, 'ja');
  assert.equal(got.json.path, '/api/konto?x=1');
  assert.equal(got.json.body, 'Grüße');
  // The native client's own agent: the webview did not send it.
  assert.match(got.json.agent, /^libcurl\//);
  assert.equal(portal.requests.length, before + 1);

  // The relay itself, asked by the portal page: its sender check lets the portal origin in.
  const direct = await page.evaluate(`window.__shell.invoke('qd_fetch', { url: '${PORTAL_ORIGIN}/api/direkt', method: 'GET' })
    .then((v) => ({ ok: true, status: v.status }), (e) => ({ ok: false, error: String(e) }))`);
  assert.deepEqual(direct, { ok: true, status: 200 });
});

// Not so yet: the access rules give a remote page no shell command, the opener's open-URL that
// the add-on asks for included ("opener.open_url not allowed for window `main` and origin
// https://127.0.0.1:47443"), so the link is cancelled and nothing opens.
const linksTodo = 'a portal page may not use the opener: its access needs a rule of its own';
test('its external links open once in the default handler and the page stays', { todo: linksTodo }, async () => {
  const win = await program.windowId();
  const { x, y } = geometry(win);
  xdotool('mousemove', x + 60, y + 60);
  xdotool('click', 1);
  const deadline = Date.now() + 10000;
  while (opened(home).length === 0 && Date.now() < deadline) {
    await sleep(200);
  }
  await sleep(500);
  assert.deepEqual(opened(home), ['https://example.org/aus-dem-portal']);
  assert.equal(await page.evaluate('location.href'), `${PORTAL_ORIGIN}/seite`);
});
