// Desktop add-on: the portal relay that turns same-origin /api/ and /.netlify/ requests into
// qd_fetch invocations and their answers into responses.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { setup } from './lib/harness.mjs';
import { addonPage, PORTAL } from './lib/addon-kit.mjs';

// A page of the app origin below /zorvel-tune/, so that relative addresses resolve below it.
const PAGE = '/zorvel-tune/relay-fixture.html';
const FIXTURE = { html: '<!doctype html><meta charset="utf-8"><title>Relay</title><body></body>' };
const EMPTY_OK = { ok: { status: 200, headers: {}, body: '' } };

let h;
before(async () => {
  h = await setup();
});
after(() => h.close());

async function relayPage(opts = {}) {
  const ctx = await h.context();
  const a = await addonPage(h, ctx, PAGE, { fixture: FIXTURE, ...opts });
  a.answer = () => EMPTY_OK;
  return { ctx, a };
}

const b64 = (bytes) => Buffer.from(bytes).toString('base64');

describe('what is relayed', () => {
  // [name, page code that makes the request, the RelayRequest as JSON text]
  const cases = [
    [
      'POST example with query, fragment and one header',
      () => fetch('/api/x?y=1#z', { method: 'post', body: 'hallo', headers: { 'X-A': '1' } }),
      `{"url":"${PORTAL}/api/x?y=1","method":"POST","body":"hallo","headers":{"x-a":"1"}}`,
    ],
    [
      '/.netlify/ without init',
      () => fetch('/.netlify/functions/status'),
      `{"url":"${PORTAL}/.netlify/functions/status","method":"GET","body":null,"headers":{}}`,
    ],
    [
      'absolute same-origin address',
      () => fetch(location.origin + '/api/abs'),
      `{"url":"${PORTAL}/api/abs","method":"GET","body":null,"headers":{}}`,
    ],
    [
      'dot segments resolved, escapes kept, empty query dropped',
      () => fetch('/zorvel-tune/../api/./a%2Fb%20c?'),
      `{"url":"${PORTAL}/api/a%2Fb%20c","method":"GET","body":null,"headers":{}}`,
    ],
    [
      'request object: its method counts, its body and headers do not',
      () => fetch(new Request('/api/r?q=2', { method: 'PUT', body: 'nicht relayed', headers: { 'X-R': '1' } })),
      `{"url":"${PORTAL}/api/r?q=2","method":"PUT","body":null,"headers":{}}`,
    ],
    [
      'the init method beats the request object’s',
      () => fetch(new Request('/api/r', { method: 'PUT' }), { method: 'delete' }),
      `{"url":"${PORTAL}/api/r","method":"DELETE","body":null,"headers":{}}`,
    ],
    [
      'address object',
      () => fetch(new URL('/api/u', location.href)),
      `{"url":"${PORTAL}/api/u","method":"GET","body":null,"headers":{}}`,
    ],
    [
      'repeated names joined, names lower-cased and sorted',
      () => fetch('/api/h', { headers: [['X-B', '2'], ['x-b', '3'], ['A', '1']] }),
      `{"url":"${PORTAL}/api/h","method":"GET","body":null,"headers":{"a":"1","x-b":"2, 3"}}`,
    ],
    [
      'a Headers object, and names a browser request would refuse',
      () => fetch('/api/h', { headers: new Headers({ Cookie: 'c=1', Host: 'portal', 'Content-Type': 'text/plain' }) }),
      `{"url":"${PORTAL}/api/h","method":"GET","body":null,"headers":{"content-type":"text/plain","cookie":"c=1","host":"portal"}}`,
    ],
    [
      'headers that cannot be read leave the object empty',
      () => fetch('/api/h', { method: 'POST', body: 'b', headers: { 'kein name': '1' } }),
      `{"url":"${PORTAL}/api/h","method":"POST","body":"b","headers":{}}`,
    ],
    [
      'a header object whose getter throws',
      () =>
        fetch('/api/h', {
          headers: {
            get 'X-T'() {
              throw new Error('unreadable');
            },
          },
        }),
      `{"url":"${PORTAL}/api/h","method":"GET","body":null,"headers":{}}`,
    ],
    [
      'other init members are ignored, an aborted signal included',
      () =>
        fetch('/api/o', {
          credentials: 'include',
          mode: 'no-cors',
          cache: 'no-store',
          redirect: 'manual',
          referrer: '',
          signal: AbortSignal.abort(),
        }),
      `{"url":"${PORTAL}/api/o","method":"GET","body":null,"headers":{}}`,
    ],
  ];

  test('RelayRequest table', async () => {
    const { ctx, a } = await relayPage();
    for (const [name, request, json] of cases) {
      const n = a.calls.length;
      const status = await a.page.evaluate(`(${request})().then((r) => r.status)`);
      assert.equal(status, 200, name);
      assert.deepEqual(
        a.calls.slice(n).map((c) => [c.command, c.json]),
        [['qd_fetch', json]],
        name,
      );
    }
    assert.deepEqual(await a.own('fetch'), [], 'nothing relayed reached the page’s own fetch');
    await ctx.close();
  });

  test('bodies that are no text are relayed as null', async () => {
    const { ctx, a } = await relayPage();
    const kinds = await a.page.evaluate(async () => {
      const bodies = {
        form: () => {
          const f = new FormData();
          f.append('a', '1');
          return f;
        },
        blob: () => new Blob(['x']),
        params: () => new URLSearchParams('a=1'),
        buffer: () => new ArrayBuffer(4),
        bytes: () => new Uint8Array([1, 2]),
        stream: () => new ReadableStream(),
        number: () => 7,
      };
      for (const make of Object.values(bodies)) {
        await fetch('/api/b', { method: 'POST', body: make(), duplex: 'half' });
      }
      return Object.keys(bodies);
    });
    assert.equal(a.calls.length, kinds.length);
    for (const [i, call] of a.calls.entries()) {
      assert.deepEqual(call.args, { url: `${PORTAL}/api/b`, method: 'POST', body: null, headers: {} }, kinds[i]);
    }
    await ctx.close();
  });
});

describe('what is not relayed', () => {
  test('other paths and origins go to the page’s own fetch with the same this and arguments', async () => {
    const { ctx, a } = await relayPage();
    const addresses = [
      '/API/x',
      '/apix',
      '/api',
      '/.netlifyx/f',
      'api/x',
      '/zorvel-tune/../assets/zorvel-prices.json',
      'https://other.test/api/x',
      'http://example.org:99999/api/x',
    ];
    for (const address of addresses) {
      const same = await a.page.evaluate(async (u) => {
        const init = { method: 'POST', body: 'b' };
        const own = window.__addonTestOwn.fetch;
        const n = own.length;
        await fetch(u, init).catch(() => {});
        const got = own.slice(n);
        return got.length === 1 && got[0].self && got[0].args.length === 2 && got[0].args[0] === u && got[0].args[1] === init;
      }, address);
      assert.ok(same, address);
    }
    // A request object reaches the page's own fetch as that very object.
    const sameRequest = await a.page.evaluate(async () => {
      const req = new Request('/API/r');
      await fetch(req);
      const last = window.__addonTestOwn.fetch.at(-1);
      return last.args.length === 1 && last.args[0] === req;
    });
    assert.ok(sameRequest);
    assert.deepEqual(a.calls, []);
    await ctx.close();
  });

  test('without the bridge a portal request goes to the page’s own fetch unchanged', async () => {
    const { ctx, a } = await relayPage({ bridge: false });
    await ctx.route(h.url('/api/x'), (route) => route.fulfill({ status: 200, body: 'vom Server' }));
    const got = await a.page.evaluate(async () => {
      const init = { method: 'POST', body: 'b', headers: { 'X-A': '1' } };
      const r = await fetch('/api/x', init);
      const last = window.__addonTestOwn.fetch.at(-1);
      return { text: await r.text(), same: last.args[0] === '/api/x' && last.args[1] === init };
    });
    assert.deepEqual(got, { text: 'vom Server', same: true });

    // A bridge that appears later is used from then on.
    await a.page.evaluate(() => {
      window.__shell = { invoke: (c, args) => window.__addonTestInvoke(c, JSON.stringify(args)).then((r) => r.ok) };
    });
    assert.equal(await a.page.evaluate(() => fetch('/api/x').then((r) => r.status)), 200);
    assert.deepEqual(
      a.calls.map((c) => c.command),
      ['qd_fetch'],
    );
    await ctx.close();
  });
});

describe('answers', () => {
  test('a 404 answer is an ordinary response with the portal’s bytes', async () => {
    const { ctx, a } = await relayPage();
    const bytes = [0, 255, 1, 128, 0x47, 0x72, 0xc3, 0xbc];
    a.answer = () => ({ ok: { status: 404, headers: { 'content-type': 'application/octet-stream', 'x-portal': 'ja' }, body: b64(bytes) } });
    const got = await a.page.evaluate(async () => {
      const r = await fetch('/api/missing');
      return {
        ok: r.ok,
        status: r.status,
        statusText: r.statusText,
        url: r.url,
        redirected: r.redirected,
        type: r.headers.get('content-type'),
        portal: r.headers.get('x-portal'),
        bytes: [...new Uint8Array(await r.arrayBuffer())],
      };
    });
    assert.deepEqual(got, {
      ok: false,
      status: 404,
      statusText: '',
      url: '',
      redirected: false,
      type: 'application/octet-stream',
      portal: 'ja',
      bytes,
    });
    await ctx.close();
  });

  test('the body is decoded to bytes, so text reads back as UTF-8', async () => {
    const { ctx, a } = await relayPage();
    a.answer = () => ({ ok: { status: 200, headers: { 'content-type': 'application/json' }, body: b64(Buffer.from('{"gruß":"Grüße"}')) } });
    assert.deepEqual(await a.page.evaluate(() => fetch('/api/j').then((r) => r.json())), { gruß: 'Grüße' });
    await ctx.close();
  });

  test('rejections pass through as the same text; bodiless or odd statuses reject', async () => {
    const { ctx, a } = await relayPage();
    const cases = [
      [{ err: 'nicht erlaubt' }, { string: true, text: 'nicht erlaubt' }],
      [{ err: 'error sending request for url (https://portal.test/api/x)' }, { string: true, text: 'error sending request for url (https://portal.test/api/x)' }],
      [{ ok: { status: 204, headers: {}, body: '' } }, { string: false, text: 'TypeError' }],
      [{ ok: { status: 304, headers: {}, body: '' } }, { string: false, text: 'TypeError' }],
      [{ ok: { status: 600, headers: {}, body: '' } }, { string: false, text: 'RangeError' }],
    ];
    for (const [answer, want] of cases) {
      a.answer = () => answer;
      const got = await a.page.evaluate(() =>
        fetch('/api/x').then(
          () => 'resolved',
          (e) => (typeof e === 'string' ? { string: true, text: e } : { string: false, text: e.name }),
        ),
      );
      assert.deepEqual(got, want, JSON.stringify(answer));
    }
    await ctx.close();
  });

  test('several requests in flight answer in any order, each with its own answer', async () => {
    const { ctx, a } = await relayPage();
    const waiting = [];
    a.answer = (call) =>
      new Promise((resolve) => {
        waiting.push(() => resolve({ ok: { status: 200, headers: {}, body: b64(Buffer.from(call.args.url)) } }));
        if (waiting.length === 3) {
          waiting.reverse().forEach((go) => go());
        }
      });
    const texts = await a.page.evaluate(() => Promise.all(['/api/1', '/api/2', '/api/3'].map((u) => fetch(u).then((r) => r.text()))));
    assert.deepEqual(texts, [`${PORTAL}/api/1`, `${PORTAL}/api/2`, `${PORTAL}/api/3`]);
    await ctx.close();
  });
});
