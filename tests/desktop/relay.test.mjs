// qd_fetch through the real bridge of the portal test build: answers from the loopback portal,
// and the refusals of addresses, senders and names outside the relay.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { createHash, randomBytes } from 'node:crypto';
import { startPortal, startPortalProgram, PORTAL_ORIGIN } from './lib/portal.mjs';

let portal;
let program;
let page;
let other;
let otherPort;
// Big enough that its answer travels in pieces; an odd size, so the Base64 ends in padding.
const big = randomBytes(12 * 1024 * 1024 + 1);

const call = (command, args) =>
  page.evaluate(
    `window.__shell.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)}).then(v => ({ ok: true, value: v }), e => ({ ok: false, type: typeof e, value: e }))`,
  );

before(async () => {
  portal = await startPortal((req, body, res) => {
    if (req.url === '/api/big') {
      res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
      res.end(big);
    } else if (req.url.startsWith('/api/echo')) {
      res.writeHead(201, { 'Content-Type': 'application/octet-stream', 'X-Portal-Note': 'Echo' });
      res.end(Buffer.concat([Buffer.from([0, 255, 128]), body]));
    } else {
      res.writeHead(404, { 'content-type': 'text/plain' });
      res.end('fehlt');
    }
  });
  // A plain loopback page of another origin: it asks the relay itself and tells its parent.
  other = http.createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html' });
    res.end(`<script>
      window.__shell.invoke('qd_fetch', { url: '${PORTAL_ORIGIN}/api/echo', method: 'GET' }).then(
        (v) => parent.postMessage({ ok: true, v }, '*'),
        (e) => parent.postMessage({ ok: false, v: String(e) }, '*'));
    </script>`);
  });
  await new Promise((r) => other.listen(0, '127.0.0.1', r));
  otherPort = other.address().port;
  program = await startPortalProgram();
  page = await program.page();
});

after(async () => {
  await program?.stop();
  await portal?.close();
  other?.close();
});

test('an app page reaches the portal and gets status, lower-cased headers and Base64 bytes', async () => {
  const answer = await call('qd_fetch', {
    url: `${PORTAL_ORIGIN}/api/echo?x=1`,
    method: 'POST',
    body: 'Grüße',
    headers: { 'X-Page': 'eins' },
  });
  assert.equal(answer.ok, true, JSON.stringify(answer));
  const { status, headers, body } = answer.value;
  assert.equal(status, 201);
  assert.equal(headers['content-type'], 'application/octet-stream');
  assert.equal(headers['x-portal-note'], 'Echo');
  assert.deepEqual(Object.keys(headers).filter((k) => k !== k.toLowerCase()), []);
  assert.deepEqual(Buffer.from(body, 'base64'), Buffer.concat([Buffer.from([0, 255, 128]), Buffer.from('Grüße')]));

  const seen = portal.requests.at(-1);
  assert.equal(seen.method, 'POST');
  assert.equal(seen.url, '/api/echo?x=1');
  assert.equal(seen.body, 'Grüße');
  assert.equal(seen.headers['x-page'], 'eins');

  // A portal error status is an answer, not a refusal.
  const missing = await call('qd_fetch', { url: `${PORTAL_ORIGIN}/api/none`, method: 'GET' });
  assert.equal(missing.ok, true);
  assert.equal(missing.value.status, 404);
  assert.equal(Buffer.from(missing.value.body, 'base64').toString(), 'fehlt');
});

test('big answers arrive whole, side by side with small calls', async () => {
  const expected = createHash('sha256').update(big.toString('base64')).digest('hex');
  const answers = await page.evaluate(`(async () => {
    const digest = async (text) => Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text))),
      (b) => b.toString(16).padStart(2, '0')).join('');
    const fetchBig = () => window.__shell.invoke('qd_fetch', { url: '${PORTAL_ORIGIN}/api/big', method: 'GET' });
    const [a, small, b] = await Promise.all([fetchBig(), window.__shell.invoke('window.title', {}), fetchBig()]);
    const shape = (r) => ({ status: r.status, type: r.headers['content-type'], kind: typeof r.body, length: r.body.length });
    return { a: { ...shape(a), digest: await digest(a.body) }, small, b: { ...shape(b), digest: await digest(b.body) } };
  })()`, { timeoutMs: 60000 });
  const whole = { status: 200, type: 'application/octet-stream', kind: 'string', length: Math.ceil(big.length / 3) * 4, digest: expected };
  assert.deepEqual(answers, { a: whole, small: 'Zorvel Tune', b: whole });
});

test('addresses outside the portal are refused before anything is sent', async () => {
  const before = portal.requests.length;
  const refused = [
    'https://quorndel.example/api/echo',
    `${PORTAL_ORIGIN}`,
    `${PORTAL_ORIGIN}.evil.example/api/echo`,
    `https://127.0.0.1:47444/api/echo`,
    `http://127.0.0.1:47443/api/echo`,
  ];
  for (const url of refused) {
    assert.deepEqual(await call('qd_fetch', { url, method: 'GET' }), { ok: false, type: 'string', value: 'nicht erlaubt' }, url);
  }
  assert.equal(portal.requests.length, before);
});

test('the relay answers only to its own lower-case name', async () => {
  const answer = await call('QD_FETCH', { url: `${PORTAL_ORIGIN}/api/echo`, method: 'GET' });
  assert.deepEqual(answer, { ok: false, type: 'string', value: 'Command QD_FETCH not found' });
});

test('a page of another origin is refused', async () => {
  const before = portal.requests.length;
  const answer = await page.evaluate(`new Promise((resolve) => {
    window.addEventListener('message', (e) => resolve(e.data), { once: true });
    const frame = document.createElement('iframe');
    frame.src = 'http://127.0.0.1:${otherPort}/';
    document.body.appendChild(frame);
  })`);
  assert.deepEqual(answer, { ok: false, v: 'nicht erlaubt' });
  assert.equal(portal.requests.length, before);
});
