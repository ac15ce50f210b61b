// The invoke bridge in the real program: answers, the access check, the sender's origin, raw
// bytes, many calls at once, the opener within its scope, each frame's own rights, what a
// refused call may cost, and a page's bridge after a stay in the back/forward cache.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { readFileSync, writeFileSync } from 'node:fs';
import { startProgram, makeHome, sleep } from './lib/program.mjs';
import { installRecorder, opened } from './lib/recorder.mjs';
import { frameContexts } from './lib/frames.mjs';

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
    if (req.url === '/quiet') {
      res.end('<!doctype html><p>a page of another origin</p>');
      return;
    }
    // Documents that come and go: a frame at a time, each gone before the next one loads.
    if (req.url === '/churn') {
      res.end(`<!doctype html><body><script>
        window.churned = (async () => {
          for (let i = 0; i < 300; i++) {
            const frame = document.createElement('iframe');
            frame.src = '/quiet?' + i;
            await new Promise((r) => { frame.onload = r; document.body.appendChild(frame); });
            frame.remove();
          }
          return true;
        })();
      </script>`);
      return;
    }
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

  // A call the page world makes by hand reaches the shell only through its document's isolated
  // half, which stamps it with the document's own origin: the page cannot name another.
  const forged = await page.evaluate(`new Promise((resolve) => {
    document.addEventListener('__shell:answer', (e) => e.detail.startsWith('424242 ') && resolve(e.detail), true);
    document.dispatchEvent(new CustomEvent('__shell:args', { detail: '{}' }));
    document.dispatchEvent(new CustomEvent('__shell:call', { detail: '424242 j window.title' }));
    setTimeout(() => resolve('no answer'), 2000);
  })`);
  assert.equal(forged, '424242 v"Zorvel Tune"');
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

// What a frame's own script gets from the shell: "served" when the command ran (or failed on its
// arguments), else "refused"; and what a call the frame made as it started got.
const probe = `(async () => {
  const calls = [
    ['window.title', {}],
    ['path.base_directory', {}],
    ['opener.open_url', { url: 'ftp://example.org/' }],
    ['opener.reveal_item', { path: '/no/such/file' }],
    ['qd_fetch', {}],
  ];
  const outcome = (e) => (/^\\S+ not allowed for window|^nicht erlaubt$/.test(String(e)) ? 'refused' : 'served');
  const got = { origin: self.origin };
  for (const [command, args] of calls) {
    got[command] = await window.__shell.invoke(command, args).then(() => 'served', outcome);
  }
  if (window.early) {
    got.early = await window.early.then((title) => title, outcome);
  }
  return got;
})()`;

test("each document gets its own origin's rights: opaque documents none, same-origin frames the app's", async () => {
  const contextOf = await frameContexts(page);
  await page.evaluate(`(async () => {
    // A call as soon as the document starts, before the shell may have said what it allows.
    const early = '<script>window.early = window.__shell.invoke("window.title", {});</script>';
    const blob = URL.createObjectURL(new Blob(['<!doctype html><p>blob</p>'], { type: 'text/html' }));
    const frames = [
      ['sandboxed-blob', { sandbox: 'allow-scripts', src: blob }],
      ['sandboxed-app', { sandbox: 'allow-scripts', src: '/zorvel-tune/index.html' }],
      ['sandboxed-srcdoc', { sandbox: 'allow-scripts', srcdoc: early }],
      ['srcdoc', { srcdoc: early }],
      ['blank', {}],
    ];
    await Promise.all(frames.map(([name, attributes]) => new Promise((resolve) => {
      const frame = document.createElement('iframe');
      frame.name = name;
      for (const [key, value] of Object.entries(attributes)) frame.setAttribute(key, value);
      frame.onload = resolve;
      document.body.appendChild(frame);
    })));
    return true;
  })()`);
  const served = { 'window.title': 'served', 'path.base_directory': 'served', 'opener.open_url': 'served', 'opener.reveal_item': 'served', qd_fetch: 'served' };
  const refused = Object.fromEntries(Object.keys(served).map((command) => [command, 'refused']));
  const cases = [
    ['sandboxed-blob', { origin: 'null', ...refused }],
    ['sandboxed-app', { origin: 'null', ...refused }],
    ['sandboxed-srcdoc', { origin: 'null', ...refused, early: 'refused' }],
    ['srcdoc', { origin: 'zorvel://app.localhost', ...served, early: 'Zorvel Tune' }],
    ['blank', { origin: 'zorvel://app.localhost', ...served }],
  ];
  const got = {};
  for (const [name] of cases) {
    got[name] = await page.evaluate(probe, { contextId: await contextOf(name) });
  }
  assert.deepEqual(got, Object.fromEntries(cases));
  // The refusal names the origin the engine gave the document, not the one its address shows.
  const refusal = await page.evaluate(`window.__shell.invoke('window.title', {}).catch(String)`, {
    contextId: await contextOf('sandboxed-blob'),
  });
  assert.equal(refusal, 'window.title not allowed for window `main` and origin null');
  await page.evaluate(`(document.querySelectorAll('iframe[name]').forEach((f) => f.remove()), true)`);
});

test('a document that is gone can call nothing, not even through a function it left behind', async () => {
  const before = opened(home).length;
  const got = await page.evaluate(`(async () => {
    const frame = document.createElement('iframe');
    frame.src = '/zorvel-tune/index.html';
    await new Promise((resolve) => { frame.onload = resolve; document.body.appendChild(frame); });
    const invoke = frame.contentWindow.__shell.invoke;
    const alive = await invoke('window.title', {});
    // Replaced, not navigated: a new history entry in a frame would keep the page out of the
    // back/forward cache, which the last test needs.
    await new Promise((resolve) => { frame.onload = resolve; frame.contentWindow.location.replace('about:blank'); });
    const settled = invoke('opener.open_url', { url: 'https://example.org/from-a-gone-document' }).then(() => 'opened', String);
    const after = await Promise.race([settled, new Promise((resolve) => setTimeout(() => resolve('no answer'), 2000))]);
    frame.remove();
    return { alive, after };
  })()`);
  assert.deepEqual(got, { alive: 'Zorvel Tune', after: 'no answer' });
  await sleep(500);
  assert.deepEqual(opened(home).slice(before), []);
});

// Peak memory of the program's own process (not the webview's): reset, then read.
const peakKiB = (pid) => Number(readFileSync(`/proc/${pid}/status`, 'utf8').match(/^VmHWM:\s+(\d+)/m)[1]);
const resetPeak = (pid) => writeFileSync(`/proc/${pid}/clear_refs`, '5');

test("a refused call's arguments stay in the page, and no page world can post to the shell", async () => {
  const contextOf = await frameContexts(page);
  await page.evaluate(`new Promise((resolve) => {
    const frame = document.createElement('iframe');
    frame.name = 'elsewhere';
    frame.src = 'http://127.0.0.1:${serverPort}/quiet';
    frame.onload = () => resolve(true);
    document.body.appendChild(frame);
  })`);
  const contextId = await contextOf('elsewhere');
  const pid = program.child.pid;
  await page.evaluate(`(window.big = 'x'.repeat(64 << 20), true)`, { contextId });
  resetPeak(pid);
  const before = peakKiB(pid);
  const answer = await page.evaluate(`window.__shell.invoke('window.set_title', { title: window.big }).then(() => 'set', String)`, {
    contextId,
    timeoutMs: 120000,
  });
  const added = peakKiB(pid) - before;
  assert.equal(answer, `window.set_title not allowed for window \`main\` and origin http://127.0.0.1:${serverPort}`);
  // Not one copy of the 64 MiB title reached the program.
  assert.ok(added < 32 * 1024, `the program's peak memory grew by ${added} KiB`);

  // Neither the app page nor the other origin's page can reach a message handler of the shell.
  for (const id of [undefined, contextId]) {
    assert.deepEqual(
      await page.evaluate(`['__shellInvoke', '__shellCall'].map((name) => typeof window.webkit?.messageHandlers?.[name])`, { contextId: id }),
      ['undefined', 'undefined'],
    );
  }
  await page.evaluate(`(document.querySelector('iframe[name=elsewhere]').remove(), true)`);
});

// Runs last: it leaves the window on the app page, but as the back/forward cache restored it.
test('a page back from history keeps its bridge, however many documents came and went meanwhile', async () => {
  await page.evaluate(`(window.keptInCache = true, true)`);
  await page.evaluate(`(location.href = 'http://127.0.0.1:${serverPort}/churn', true)`).catch(() => {});
  let elsewhere = await program.inspector();
  await elsewhere.waitFor(`location.pathname === '/churn'`, { timeoutMs: 60000 });
  assert.equal(await elsewhere.evaluate('window.churned', { timeoutMs: 300000 }), true);
  await elsewhere.evaluate(`(history.back(), true)`).catch(() => {});
  page = await program.page();
  assert.equal(await page.evaluate('window.keptInCache === true'), true, 'the page came back from the cache');
  assert.deepEqual(await call('window.title'), { ok: true, value: 'Zorvel Tune' });
  const before = opened(home).length;
  await page.evaluate(`(() => {
    const a = document.createElement('a');
    a.href = 'https://example.org/after-the-cache';
    a.target = '_blank';
    a.textContent = 'x';
    document.body.appendChild(a);
    a.click();
    a.remove();
    return true;
  })()`);
  const deadline = Date.now() + 10000;
  while (opened(home).length === before && Date.now() < deadline) await sleep(200);
  assert.deepEqual(opened(home).slice(before), ['https://example.org/after-the-cache']);
});
