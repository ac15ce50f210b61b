// The invoke bridge in the real program: answers, the access check, the sender's origin, raw
// bytes, many calls at once, and the opener within its scope.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { startProgram, makeHome, sleep } from './lib/program.mjs';
import { installRecorder, opened } from './lib/recorder.mjs';

let program;
let page;
let home;
let server;
let serverPort;

// Runs an invocation in the page and returns {ok, value} with the rejection as the page saw it.
const call = (command, args = '{}') =>
  page.evaluate(
    `window.__shell.invoke(${JSON.stringify(command)}, ${args}).then(v => ({ ok: true, value: v }), e => ({ ok: false, type: typeof e, value: e }))`,
  );

before(async () => {
  home = makeHome();
  installRecorder(home);
  // A page of another origin: it tries a plug-in command itself and tells its parent the outcome.
  server = http.createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html' });
    res.end(`<script>
      window.__shell.invoke('window.title', {}).then(
        (v) => parent.postMessage({ ok: true, v }, '*'),
        (e) => parent.postMessage({ ok: false, v: String(e) }, '*'));
    </script>`);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  serverPort = server.address().port;
  program = await startProgram({ home });
  page = await program.page();
});

after(async () => {
  await program?.stop();
  server?.close();
});

test('an app-origin page reads the window title, inner size and maximized state', async () => {
  assert.deepEqual(await call('window.title'), { ok: true, value: 'Zorvel Tune' });
  const size = await call('window.inner_size');
  assert.equal(size.ok, true);
  assert.deepEqual(size.value, await page.evaluate('({ width: innerWidth, height: innerHeight })'));
  assert.deepEqual(await call('window.is_maximized'), { ok: true, value: true });
  assert.deepEqual(await call('window.toggle_maximize'), { ok: true, value: null });
  await sleep(800);
  assert.deepEqual(await call('window.is_maximized'), { ok: true, value: false });
  await call('window.toggle_maximize');
  await sleep(800);
  assert.deepEqual(await call('window.is_maximized'), { ok: true, value: true });
});

test('refusals come back as plain strings', async () => {
  const cases = [
    ['foo', '{}', /^Command foo not found$/],
    ['QD_FETCH', '{}', /^Command QD_FETCH not found$/],
    ['window.set_title', '{"title":"x"}', /^window.set_title not allowed/],
    ['window.close', '{}', /not allowed/],
    ['no.such_thing', '{}', /not allowed/],
    ['qd_fetch', '{"url":"https://elsewhere.example/api","method":"GET"}', /^nicht erlaubt$/],
    ['qd_fetch', '{"method":"GET"}', /`url`.*`qd_fetch`/],
    ['qd_fetch', 'new Uint8Array([1, 2, 3])', /expected a value for key `url` but got a bytes payload/],
  ];
  for (const [command, args, expected] of cases) {
    const answer = await call(command, args);
    assert.equal(answer.ok, false, command);
    assert.equal(answer.type, 'string', command);
    assert.match(answer.value, expected, command);
  }
  assert.equal(await page.evaluate(`document.title.length > 0`), true);
});

test('a thousand invocations in flight at once all answer', async () => {
  const result = await page.evaluate(`Promise.all(Array.from({ length: 1000 }, (_, i) =>
    i % 2 ? window.__shell.invoke('window.title', {}) : window.__shell.invoke('foo' + i, {}).catch((e) => e)))`);
  assert.equal(result.length, 1000);
  result.forEach((v, i) => assert.equal(v, i % 2 ? 'Zorvel Tune' : `Command foo${i} not found`));
});

test('a page of another origin gets no plug-in command, forged or not', async () => {
  const answer = await page.evaluate(`new Promise((resolve) => {
    window.addEventListener('message', (e) => resolve(e.data), { once: true });
    const frame = document.createElement('iframe');
    frame.src = 'http://127.0.0.1:${serverPort}/';
    document.body.appendChild(frame);
  })`);
  assert.equal(answer.ok, false);
  assert.match(answer.v, /not allowed/);

  // The page world cannot speak for its document's isolated half: that half's handler is out of
  // its reach, a call under a made-up token is refused, and the document's token is not handed
  // out again once the page's own scripts run.
  const forged = await page.evaluate(`(async () => {
    const handlers = window.webkit.messageHandlers;
    const made = await handlers.__shellCall
      .postMessage({ t: 'f'.repeat(32), cmd: 'window.title', args: '{}' })
      .then((v) => 'answered ' + v, (e) => String(e.message ?? e));
    const handedOut = await new Promise((resolve) => {
      document.addEventListener('__shell:token', () => resolve(true), true);
      document.dispatchEvent(new CustomEvent('__shell:token-request'));
      setTimeout(() => resolve(false), 500);
    });
    return { register: typeof handlers.__shellInvoke, made, handedOut };
  })()`);
  assert.deepEqual(forged, { register: 'undefined', made: 'invalid invoke key', handedOut: false });
});

test('the opener opens addresses in its scope with the default handler, and nothing else', async () => {
  for (const url of ['https://example.org/a?b=1', 'http://example.org/', 'mailto:a@example.org', 'tel:+49301234']) {
    assert.deepEqual(await call('opener.open_url', JSON.stringify({ url })), { ok: true, value: null }, url);
  }
  for (const url of ['file:///etc/passwd', 'javascript:alert(1)', '/relative', 'ftp://example.org/']) {
    const answer = await call('opener.open_url', JSON.stringify({ url }));
    assert.equal(answer.ok, false, url);
    assert.match(answer.value, /outside the opener's scope/);
  }
  await sleep(1500);
  assert.deepEqual(opened(home), ['https://example.org/a?b=1', 'http://example.org/', 'mailto:a@example.org', 'tel:+49301234']);
});

// Addresses below "localhost" are internal to the add-on, so these clicks reach the opener's script.
test("the opener's link script opens a ctrl-click once and leaves handled clicks alone", async () => {
  const before = opened(home).length;
  await page.evaluate(`(() => {
    const a = document.createElement('a');
    a.href = 'http://docs.localhost/ctrl';
    a.textContent = 'x';
    document.body.appendChild(a);
    a.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, ctrlKey: true, button: 0 }));
    const b = document.createElement('a');
    b.href = 'http://docs.localhost/handled';
    b.target = '_blank';
    b.addEventListener('click', (e) => e.preventDefault());
    document.body.appendChild(b);
    b.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 }));
    return true;
  })()`);
  await sleep(1500);
  assert.deepEqual(opened(home).slice(before), ['http://docs.localhost/ctrl']);
  assert.equal(await page.evaluate('location.pathname'), '/zorvel-tune/index.html');
});
