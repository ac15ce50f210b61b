// Desktop add-on: run-once guard, external addresses, window.open and the link handler.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { setup } from './lib/harness.mjs';
import { addonPage } from './lib/addon-kit.mjs';

const LINKS = '/zorvel-tune/links-fixture.html';

let h;
before(async () => {
  h = await setup();
});
after(() => h.close());

describe('run once', () => {
  test('a second run in the same window installs nothing', async () => {
    const ctx = await h.context();
    const a = await addonPage(h, ctx, LINKS, { fixture: 'links.html', runs: 2 });
    assert.equal(await a.page.evaluate(() => window.__zorvelWin), 1);

    assert.equal(await a.page.evaluate(() => window.open('https://example.org/pop')), null);
    await a.page.click('#picimg');
    a.answer = () => ({ ok: { status: 200, headers: {}, body: '' } });
    await a.page.evaluate(() => fetch('/api/once'));
    assert.deepEqual(
      a.calls.map((c) => c.command),
      ['opener.open_url', 'opener.open_url', 'qd_fetch'],
      'one invocation for each, not two',
    );
    // Desktop mode ran once too: one style sheet of its own.
    const sheets = await a.page.evaluate(() => [...document.querySelectorAll('style')].filter((s) => s.textContent.includes('zkspin')).length);
    assert.equal(sheets, 1);
    await ctx.close();
  });
});

describe('window.open', () => {
  // [address, the external address handed on, or null when the page's own open gets the call]
  const cases = [
    ['http://localhost/x', null],
    ['http://localhost:8080/x', null],
    ['HTTP://LocalHost/', null],
    ['https://app.localhost/', null],
    ['http://a.b.localhost:9/p', null],
    ['/zorvel-tune/index.html', null],
    ['andere.html', null],
    ['mailto:hallo@example.org', null],
    ['tel:+4930123456', null],
    ['data:text/plain,x', null],
    ['javascript:void 0', null],
    ['ftp://example.org/datei', null],
    ['blob:http://zorvel.localhost/0000', null],
    ['http://example.org:99999/', null],
    ['https://[::1/', null],
    ['https://notlocalhost/x', 'https://notlocalhost/x'],
    ['http://localhost.example.org/', 'http://localhost.example.org/'],
    ['https://example.org/a b?q=1#frag', 'https://example.org/a%20b?q=1#frag'],
    ['HTTPS://Example.ORG', 'https://example.org/'],
    ['//example.org/ohne-schema', 'http://example.org/ohne-schema'],
    ['http://127.0.0.1:1/', 'http://127.0.0.1:1/'],
  ];

  test('external addresses go to the system browser, all others to the page’s own open', async () => {
    const ctx = await h.context();
    const a = await addonPage(h, ctx, LINKS, { fixture: 'links.html' });
    for (const [address, external] of cases) {
      const before = a.calls.length;
      const got = await a.page.evaluate((u) => {
        const own = window.__addonTestOwn.open;
        const n = own.length;
        const result = window.open(u, 'name', 'popup');
        const reached = own.slice(n);
        return { result, reached: reached.map((c) => ({ self: c.self, args: c.args })) };
      }, address);
      const sent = a.calls.slice(before);
      if (external) {
        assert.equal(got.result, null, address);
        assert.deepEqual(got.reached, [], `${address}: nothing opens inside the webview`);
        assert.deepEqual(sent, [{ command: 'opener.open_url', args: { url: external }, json: JSON.stringify({ url: external }) }], address);
      } else {
        assert.equal(got.result, 'own-open', address);
        assert.deepEqual(got.reached, [{ self: true, args: [address, 'name', 'popup'] }], `${address}: own open, same arguments`);
        assert.deepEqual(sent, [], address);
      }
    }
    await ctx.close();
  });

  test('an address object converts to its text; no address goes to the page’s own open', async () => {
    const ctx = await h.context();
    const a = await addonPage(h, ctx, LINKS, { fixture: 'links.html' });
    const got = await a.page.evaluate(() => {
      const own = window.__addonTestOwn.open;
      return {
        object: window.open(new URL('https://example.org/objekt')),
        none: window.open(),
        reached: own.map((c) => c.args.length),
      };
    });
    assert.deepEqual(got, { object: null, none: 'own-open', reached: [0] });
    assert.deepEqual(a.opens(), ['https://example.org/objekt']);
    await ctx.close();
  });
});

describe('link handler', () => {
  test('external links open once in the system browser; the others are left alone', async () => {
    const ctx = await h.context();
    const a = await addonPage(h, ctx, LINKS, { fixture: 'links.html' });
    const page = a.page;
    const address = page.url();
    // [what is clicked, modifiers, opened addresses, prevented]
    const cases = [
      ['#picimg', [], ['https://example.org/bild?x=1#oben'], true],
      ['#picimg', ['Control'], ['https://example.org/bild?x=1#oben'], true],
      ['#picimg', ['Shift'], ['https://example.org/bild?x=1#oben'], true],
      ['#dl', [], [], false],
      ['#blob', [], [], false],
      ['#inner', [], [], false],
      ['#rel', [], [], false],
      ['#mail', [], [], false],
      ['#nohref', [], [], false],
      ['#plain', [], [], false],
    ];
    for (const [sel, modifiers, opened, prevented] of cases) {
      const n = a.calls.length;
      await page.evaluate(() => {
        window.seen = [];
      });
      await page.click(sel, { modifiers });
      const label = `${sel} ${modifiers.join('+')}`;
      assert.deepEqual(
        a.calls.slice(n).map((c) => c.args.url),
        opened,
        label,
      );
      // The page's own document listener comes after the add-on's; propagation goes on.
      assert.deepEqual(
        await page.evaluate(() => window.seen),
        [
          { at: 'document', prevented },
          { at: 'window', prevented },
        ],
        label,
      );
    }
    assert.equal(page.url(), address);
    await ctx.close();
  });

  test('the bridge is looked up at each call; without one nothing breaks', async () => {
    const ctx = await h.context();
    const a = await addonPage(h, ctx, LINKS, { fixture: 'links.html', bridge: false });
    const errors = [];
    a.page.on('pageerror', (e) => errors.push(e.message));
    await a.page.click('#picimg');
    assert.deepEqual(await a.page.evaluate(() => window.seen.map((s) => s.prevented)), [true, true]);
    assert.equal(await a.page.evaluate(() => window.open('https://example.org/pop')), null);

    await a.page.evaluate(() => {
      window.lateCalls = [];
      window.__shell = {
        invoke: (command, args) => {
          window.lateCalls.push([command, args]);
          return Promise.resolve(null);
        },
      };
    });
    await a.page.click('#picimg');
    assert.deepEqual(await a.page.evaluate(() => window.lateCalls), [['opener.open_url', { url: 'https://example.org/bild?x=1#oben' }]]);
    assert.deepEqual(errors, []);
    await ctx.close();
  });
});
