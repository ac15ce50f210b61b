// Cost line, rate line, price list load, credits line and the cost confirmation dialog.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { setup } from './lib/harness.mjs';
import { elKey, fakeRate, fakeSubscription, json, settled, subscription, until, SUBSCRIPTION_URL } from './lib/song-fakes.mjs';

const KEY = elKey('k1', 'sk_first_key_0001');
const ESTIMATE = 'Kurs geschätzt: 1 $ ≈ 0,86 € · Preisliste vom 17.10.2026';

let h;
before(async () => {
  h = await setup();
});
after(() => h.close());

const text = (page, sel) => page.locator(sel).textContent();
const pricesDone = (page) => until(page, () => document.documentElement.dataset.zkPrices);

// Counts the page's "zk-prices" events without touching the page's own names.
async function countPriceEvents(page) {
  await page.addInitScript(() => {
    let n = 0;
    document.addEventListener('zk-prices', () => {
      n += 1;
      document.documentElement.dataset.zkPrices = String(n);
    });
  });
}

describe('cost line', () => {
  test('the five lengths at the built-in price and the estimated rate', async () => {
    const ctx = await h.context();
    const page = await h.open(ctx, undefined, { keys: [KEY], before: countPriceEvents });
    await pricesDone(page);
    const rows = [
      ['15', 'ca. 0,032 € (0,037 $)'],
      ['30', 'ca. 0,065 € (0,075 $)'],
      ['60', 'ca. 0,13 € (0,15 $)'],
      ['120', 'ca. 0,26 € (0,30 $)'],
      ['180', 'ca. 0,39 € (0,45 $)'],
    ];
    for (const [len, cost] of rows) {
      await page.click(`#len button[data-v="${len}"]`);
      assert.equal(await text(page, '#cost'), `Kosten: ${cost} pro Song`, `${len} s`);
      assert.equal(await text(page, '#cost b'), cost, `${len} s: the amount is in bold`);
    }
    assert.equal(await text(page, '#fx'), ESTIMATE);
    await ctx.close();
  });

  test('money chooses the decimals before rounding and writes a decimal comma', async () => {
    const ctx = await h.context();
    const page = await h.open(ctx);
    const cases = [
      [0.0999, '0,100'],
      [0.1, '0,10'],
      [1234.5, '1234,50'],
      [0.0375, '0,037'],
      [0, '0,000'],
    ];
    for (const [v, want] of cases) {
      assert.equal(await page.evaluate((x) => money(x), v), want, String(v));
    }
    await ctx.close();
  });
});

describe('rate line', () => {
  test('estimate until the live rate arrives, then the day of the reference rate', async () => {
    const ctx = await h.context();
    let release;
    const gate = new Promise((r) => {
      release = r;
    });
    const seen = [];
    await ctx.route('https://api.frankfurter.dev/**', async (route) => {
      seen.push(route.request().url());
      await gate;
      await json(route, { amount: 1, base: 'USD', date: '2026-10-16', rates: { EUR: 0.855 } });
    });
    const page = await h.open(ctx, undefined, { keys: [KEY], before: countPriceEvents });
    await until(page, () => document.getElementById('fx').textContent !== '');
    assert.equal(await text(page, '#fx'), ESTIMATE);
    assert.equal(await text(page, '#cost b'), 'ca. 0,065 € (0,075 $)');
    release();
    await pricesDone(page);
    assert.equal(await text(page, '#fx'), '1 $ = 0,855 € (EZB, 16.10.2026) · Preisliste vom 17.10.2026');
    assert.equal(await text(page, '#cost b'), 'ca. 0,064 € (0,075 $)');
    assert.deepEqual(seen, ['https://api.frankfurter.dev/v1/latest?from=USD&to=EUR']);
    await ctx.close();
  });

  test('a live rate of 0.86 shows three decimals', async () => {
    const ctx = await h.context();
    await fakeRate(ctx, { eur: 0.86, date: '2026-10-16' });
    const page = await h.open(ctx, undefined, { keys: [KEY], before: countPriceEvents });
    await pricesDone(page);
    assert.equal(await text(page, '#fx'), '1 $ = 0,860 € (EZB, 16.10.2026) · Preisliste vom 17.10.2026');
    await ctx.close();
  });

  test('dates are midnight UTC shown in the local zone: a day earlier west of UTC', async () => {
    const ctx = await h.context({ timezoneId: 'America/New_York' });
    await fakeRate(ctx, { eur: 0.855, date: '2026-01-05' });
    const page = await h.open(ctx, undefined, { keys: [KEY], before: countPriceEvents });
    await pricesDone(page);
    assert.equal(await text(page, '#fx'), '1 $ = 0,855 € (EZB, 4.1.2026) · Preisliste vom 16.10.2026');
    await ctx.close();
  });

  test('rate answers that cannot be used keep the estimate, without an exception', async () => {
    const ctx = await h.context();
    const fx = (EUR, date = '2026-10-16') => (route) => json(route, { amount: 1, base: 'USD', date, rates: { EUR } });
    const raw = (body) => (route) => route.fulfill({ status: 200, headers: { 'access-control-allow-origin': '*', 'content-type': 'application/json' }, body });
    const answers = [
      ['EUR 0', fx(0)],
      ['no EUR', (route) => json(route, { rates: {}, date: '2026-10-16' })],
      ['JSON null', (route) => json(route, null)],
      ['not JSON', (route) => route.fulfill({ status: 200, headers: { 'access-control-allow-origin': '*' }, body: '<html>' })],
      ['status 404', (route) => json(route, { message: 'not found' }, 404)],
      ['EUR as a text', fx('0.9')],
      ['a negative EUR', fx(-0.3)],
      ['an EUR too large for a number', raw('{"date":"2026-10-16","rates":{"EUR":1e400}}')],
      ['EUR true', fx(true)],
      ['no date', (route) => json(route, { rates: { EUR: 0.9 } })],
      ['a date null', fx(0.9, null)],
      ['a date that is no day', fx(0.9, '2026-02-30')],
      ['a date in another form', fx(0.9, '16.10.2026')],
      ['a date with a time', fx(0.9, '2026-10-16T00:00:00Z')],
      ['a date as a number', fx(0.9, 20261016)],
    ];
    let answer;
    await ctx.route('https://api.frankfurter.dev/**', (route) => answer(route));
    for (const [name, a] of answers) {
      answer = a;
      const errors = [];
      const page = await h.open(ctx, undefined, {
        keys: [KEY],
        before: async (pg) => {
          pg.on('pageerror', (e) => errors.push(e.message));
          await countPriceEvents(pg);
        },
      });
      await pricesDone(page);
      assert.equal(await text(page, '#fx'), ESTIMATE, name);
      assert.equal(await text(page, '#cost b'), 'ca. 0,065 € (0,075 $)', name);
      assert.deepEqual(await page.evaluate(() => [PRICE.fx, PRICE.fxLive, PRICE.fxDate]), [0.86, false, ''], name);
      // A song's confirmation uses the same rate.
      await page.click('#go');
      assert.equal(await text(page, '.cmodal .camt'), 'ca. 0,065 €', name);
      await page.keyboard.press('Escape');
      assert.deepEqual(errors, [], name);
      await page.close();
    }
    await ctx.close();
  });
});

describe('price list load', () => {
  test('what the list answer leads to', async () => {
    const ctx = await h.context();
    let answer;
    const seen = [];
    await ctx.route('**/assets/zorvel-prices.json', (route) => {
      seen.push(route.request());
      return answer(route);
    });
    // The asset handler answers an unknown path with the start page (status 200, HTML). Node
    // does not resolve *.localhost, so the test asks the server by its loopback address.
    const missing = h.url('/assets/no-such-list.json').replace('zorvel.localhost', '127.0.0.1');
    const startPage = async (route) => route.fulfill({ response: await route.fetch({ url: missing }) });
    const cases = [
      { name: 'the shipped asset', answer: (route) => route.fallback(), builtIn: false, day: '17.10.2026', cost: '0,075' },
      { name: 'an HTML page with status 200', answer: startPage, builtIn: true, day: '17.10.2026', cost: '0,075' },
      { name: 'status 404', answer: (route) => json(route, { updated: '2026-12-01' }, 404), builtIn: true, day: '17.10.2026', cost: '0,075' },
      { name: 'JSON null', answer: (route) => json(route, null), builtIn: true, day: '17.10.2026', cost: '0,075' },
      { name: 'a request failure', answer: (route) => route.abort(), builtIn: true, day: '17.10.2026', cost: '0,075' },
      {
        name: 'another list',
        answer: (route) => json(route, { updated: '2026-11-02', elevenlabs: { music_per_minute: 0.3, updated: '2026-12-24' } }),
        builtIn: false,
        day: '2.11.2026',
        cost: '0,15',
      },
      { name: 'a list without date or prices', answer: (route) => json(route, {}), builtIn: false, day: '17.10.2026', cost: '0,075' },
      {
        name: 'a list with a zero price',
        answer: (route) => json(route, { updated: '2026-10-20', elevenlabs: { music_per_minute: 0 } }),
        builtIn: false,
        day: '20.10.2026',
        cost: '0,075',
      },
      // A price that is there but no finite number of at least 0 makes the whole list unusable.
      ...[
        ['a negative price', '-0.3'],
        ['a price as a text', '"0.3"'],
        ['a price too large for a number', '1e400'],
        ['a price true', 'true'],
        ['a price null', 'null'],
      ].map(([name, price]) => ({
        name,
        answer: (route) =>
          route.fulfill({
            status: 200,
            headers: { 'content-type': 'application/json' },
            body: `{"updated":"2026-11-02","elevenlabs":{"music_per_minute":${price}}}`,
          }),
        builtIn: true,
        day: '17.10.2026',
        cost: '0,075',
      })),
    ];
    for (const c of cases) {
      answer = c.answer;
      const page = await h.open(ctx, undefined, { keys: [KEY], before: countPriceEvents });
      await pricesDone(page);
      assert.equal(await page.evaluate(() => PRICE.list === PRICE_FALLBACK), c.builtIn, c.name);
      assert.equal(await text(page, '#fx'), `Kurs geschätzt: 1 $ ≈ 0,86 € · Preisliste vom ${c.day}`, c.name);
      assert.match(await text(page, '#cost b'), new RegExp(`\\(${c.cost} \\$\\)$`), c.name);
      await page.close();
    }
    // Relative to the generator page, asked with the cache bypassed.
    assert.equal(new URL(seen[0].url()).pathname, '/assets/zorvel-prices.json');
    await ctx.close();
  });

  test('rate and list are each asked once, the list relative to the page and past the cache', async () => {
    const ctx = await h.context();
    const page = await ctx.newPage();
    // Records the page's own fetch calls; the page keeps its fetch.
    await page.addInitScript(() => {
      const real = window.fetch;
      const calls = [];
      window.fetch = function (input, init) {
        calls.push([String(input), init ? init.cache || null : null]);
        document.documentElement.dataset.fetches = JSON.stringify(calls);
        return real.apply(this, arguments);
      };
    });
    await countPriceEvents(page);
    await page.goto(h.url('/zorvel-tune/index.html'));
    await pricesDone(page);
    const calls = JSON.parse(await page.evaluate(() => document.documentElement.dataset.fetches));
    assert.deepEqual(calls, [
      ['https://api.frankfurter.dev/v1/latest?from=USD&to=EUR', null],
      ['../assets/zorvel-prices.json', 'no-store'],
    ]);
    await ctx.close();
  });

  test('the shipped asset carries the values that the page reads', async () => {
    const ctx = await h.context();
    const page = await h.open(ctx, undefined, { before: countPriceEvents });
    await pricesDone(page);
    const list = await page.evaluate(() => PRICE.list);
    assert.equal(list.updated, '2026-10-17');
    assert.equal(list.elevenlabs.music_per_minute, 0.15);
    assert.equal(list.elevenlabs.updated, '2026-10-30');
    assert.deepEqual(Object.keys(list), ['updated', 'note', 'elevenlabs', 'openai', 'google', 'fal']);
    assert.equal(Object.keys(list.fal).length, 12);
    assert.deepEqual(Object.keys(list.elevenlabs.tiers), ['free', 'starter', 'creator', 'pro', 'scale', 'business']);
    await ctx.close();
  });

  test('"zk-prices" fires once when both requests fail, and rewrites the lines behind the setup screen', async () => {
    const ctx = await h.context();
    await ctx.route('**/assets/zorvel-prices.json', (route) => route.abort());
    // No key stored: only the event writes the cost line.
    const page = await h.open(ctx, undefined, { before: countPriceEvents });
    await pricesDone(page);
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => document.documentElement.dataset.zkPrices), '1');
    assert.equal(await page.locator('#app').isHidden(), true);
    assert.equal(await text(page, '#cost'), 'Kosten: ca. 0,065 € (0,075 $) pro Song');
    assert.equal(await text(page, '#fx'), ESTIMATE);
    await ctx.close();
  });

  test('"zk-prices" fires once when both requests succeed', async () => {
    const ctx = await h.context();
    await fakeRate(ctx, { eur: 0.9, date: '2026-10-16' });
    const page = await h.open(ctx, undefined, { before: countPriceEvents });
    await pricesDone(page);
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => document.documentElement.dataset.zkPrices), '1');
    assert.equal(await page.evaluate(() => PRICE.fxLive && PRICE.fxDate), '2026-10-16');
    await ctx.close();
  });
});

describe('credits line', () => {
  test('answers of the subscription request', async () => {
    const ctx = await h.context();
    let answer;
    const seen = await fakeSubscription(ctx, (route) => answer(route));
    const cases = [
      [subscription({ character_limit: 30000, character_count: 1000, tier: 'starter' }), 'Dein ElevenLabs-Guthaben: 29.000 von 30.000 Credits übrig · Tarif starter'],
      [subscription({ character_limit: 30000, character_count: 31000, tier: 'creator' }), 'Dein ElevenLabs-Guthaben: 0 von 30.000 Credits übrig · Tarif creator'],
      [subscription({ character_limit: 1000000, character_count: 2500 }), 'Dein ElevenLabs-Guthaben: 997.500 von 1.000.000 Credits übrig'],
      [subscription({ character_limit: 500, tier: '' }), 'Dein ElevenLabs-Guthaben: 500 von 500 Credits übrig'],
      [subscription({ character_limit: '1500.5', character_count: 0, tier: 'pro' }), 'Dein ElevenLabs-Guthaben: 1.500,5 von 1.500,5 Credits übrig · Tarif pro'],
      [subscription({ character_limit: null, character_count: 0 }), 'Dein ElevenLabs-Guthaben: 0 von 0 Credits übrig'],
      [subscription({ character_limit: 30000, character_count: '1000' }), 'Dein ElevenLabs-Guthaben: 29.000 von 30.000 Credits übrig'],
      [subscription({ character_limit: 30000, character_count: null }), 'Dein ElevenLabs-Guthaben: 30.000 von 30.000 Credits übrig'],
      // A used count that converts to no finite number cannot give a figure.
      [subscription({ character_limit: 30000, character_count: 'viele', tier: 'pro' }), 'Guthaben gerade nicht abrufbar.'],
      [subscription({ character_limit: 30000, character_count: { used: 1 } }), 'Guthaben gerade nicht abrufbar.'],
      [
        (route) =>
          route.fulfill({ status: 200, headers: { 'access-control-allow-origin': '*' }, body: '{"character_limit":30000,"character_count":1e400}' }),
        'Guthaben gerade nicht abrufbar.',
      ],
      [subscription({ detail: 'invalid key' }, 401), 'Guthaben gerade nicht abrufbar.'],
      [subscription(null), 'Guthaben gerade nicht abrufbar.'],
      [(route) => route.fulfill({ status: 200, headers: { 'access-control-allow-origin': '*' }, body: 'not json' }), 'Guthaben gerade nicht abrufbar.'],
      [(route) => route.abort(), 'Guthaben gerade nicht abrufbar.'],
    ];
    for (const [a, want] of cases) {
      answer = a;
      const page = await h.open(ctx, undefined, { keys: [KEY] });
      await until(page, () => document.getElementById('credits').textContent !== '');
      assert.equal(await text(page, '#credits'), want);
      await page.close();
    }
    assert.equal(seen.length, cases.length);
    for (const r of seen) {
      assert.equal(r.method(), 'GET');
      assert.equal(r.url(), SUBSCRIPTION_URL);
      assert.equal(r.headers()['xi-api-key'], KEY.key);
    }
    await ctx.close();
  });

  test('an answer without a numeric limit keeps the line; picking a key asks again with that key', async () => {
    const ctx = await h.context();
    const second = elKey('k2', 'sk_second_key_0002', 'Zweiter');
    const seen = await fakeSubscription(ctx, (route, req) =>
      req.headers()['xi-api-key'] === KEY.key
        ? json(route, { character_limit: 30000, character_count: 1000, tier: 'starter' })
        : json(route, { character_limit: 'unbegrenzt', tier: 'scale' }),
    );
    const page = await h.open(ctx, undefined, { keys: [KEY, second] });
    const first = 'Dein ElevenLabs-Guthaben: 29.000 von 30.000 Credits übrig · Tarif starter';
    await until(page, (t) => document.getElementById('credits').textContent === t, first);
    await page.selectOption('#keySel', 'k2');
    await settled(() => seen.length === 2);
    await page.waitForTimeout(200);
    assert.equal(seen.length, 2);
    assert.equal(seen[1].headers()['xi-api-key'], second.key);
    assert.equal(await text(page, '#credits'), first);
    await ctx.close();
  });

  test('without a key record the line is emptied and nothing is asked', async () => {
    const ctx = await h.context();
    const seen = await fakeSubscription(ctx, subscription({ character_limit: 10, character_count: 1 }));
    const page = await h.open(ctx, undefined, { keys: [KEY] });
    await until(page, () => document.getElementById('credits').textContent !== '');
    await page.evaluate(async () => {
      localStorage.setItem('zk-api-keys', '[]');
      await credits();
    });
    assert.equal(await text(page, '#credits'), '');
    assert.equal(seen.length, 1);
    await ctx.close();
  });
});

describe('requests that never answer', () => {
  // The page's clock stands still, so the test moves it past the limit instead of waiting.
  const stillClock = async (page) => {
    await page.clock.install({ time: new Date('2026-10-20T10:00:00Z') });
    await page.clock.pauseAt(new Date('2026-10-20T10:00:01Z'));
  };

  test('rate, price list and credits each give up after 15 s as a failed request does', async () => {
    const LIVE = '1 $ = 0,855 € (EZB, 16.10.2026) · Preisliste vom 17.10.2026';
    const CREDITS = 'Dein ElevenLabs-Guthaben: 29.000 von 30.000 Credits übrig';
    const cases = [
      {
        name: 'the rate',
        hang: 'https://api.frankfurter.dev/**',
        pending: (s) => s.events === '0',
        want: { fx: ESTIMATE, cost: 'ca. 0,065 € (0,075 $)', list: 'loaded', credits: CREDITS },
      },
      {
        name: 'the price list',
        hang: '**/assets/zorvel-prices.json',
        pending: (s) => s.events === '0',
        want: { fx: LIVE, cost: 'ca. 0,064 € (0,075 $)', list: 'built-in', credits: CREDITS },
      },
      {
        name: 'the credits',
        hang: SUBSCRIPTION_URL,
        pending: (s) => s.credits === '',
        want: { fx: LIVE, cost: 'ca. 0,064 € (0,075 $)', list: 'loaded', credits: 'Guthaben gerade nicht abrufbar.' },
      },
    ];
    for (const c of cases) {
      const ctx = await h.context();
      await fakeSubscription(ctx, subscription({ character_limit: 30000, character_count: 1000 }));
      await fakeRate(ctx, { eur: 0.855, date: '2026-10-16' });
      // Registered last, so it wins: the request is taken and never answered.
      const asked = [];
      await ctx.route(c.hang, (route) => {
        asked.push(route.request().url());
      });
      const page = await h.open(ctx, undefined, {
        keys: [KEY],
        before: async (pg) => {
          await countPriceEvents(pg);
          await stillClock(pg);
        },
      });
      const state = () =>
        page.evaluate(() => ({
          events: document.documentElement.dataset.zkPrices || '0',
          fx: $('fx').textContent,
          cost: $('cost').querySelector('b').textContent,
          list: PRICE.list === PRICE_FALLBACK ? 'built-in' : PRICE.list ? 'loaded' : 'none',
          credits: $('credits').textContent,
        }));
      await settled(() => asked.length === 1);
      await page.clock.runFor(14999);
      assert.ok(c.pending(await state()), `${c.name}: still waiting at 14.999 s`);
      await page.clock.runFor(1);
      await until(page, () => document.documentElement.dataset.zkPrices === '1' && $('credits').textContent !== '');
      assert.deepEqual(await state(), { events: '1', ...c.want }, c.name);
      // "zk-prices" came once, and nothing more happens later.
      await page.clock.runFor(60000);
      assert.equal((await state()).events, '1', c.name);
      assert.equal(asked.length, 1, c.name);
      await ctx.close();
    }
  });
});

describe('cost confirmation', () => {
  let ctx;
  let page;
  before(async () => {
    ctx = await h.context();
    page = await h.open(ctx, undefined, { keys: [KEY] });
  });
  after(() => ctx.close());

  const open = async () => {
    const answer = page.evaluate(() => confirmCost({ what: 'Song', usd: (30 / 60) * 0.15, live: false, prov: 'elevenlabs' }));
    await page.locator('.cmodal').waitFor();
    // Wrapped, so that awaiting open() does not wait for the answer itself.
    return { answer };
  };
  const keydownListeners = async () => {
    const cdp = await ctx.newCDPSession(page);
    const { result } = await cdp.send('Runtime.evaluate', { expression: 'document' });
    const { listeners } = await cdp.send('DOMDebugger.getEventListeners', { objectId: result.objectId });
    await cdp.detach();
    return listeners.filter((l) => l.type === 'keydown').length;
  };
  const gone = async () => {
    assert.equal(await page.locator('.cmodal, .cbox, .cyes, .cno').count(), 0);
  };

  test('a click on the main button shows the texts for a 30-second Hip-Hop song', async () => {
    await page.click('#go');
    const box = page.locator('.cmodal > .cbox');
    await box.waitFor();
    const modal = page.locator('.cmodal');
    assert.equal(await modal.getAttribute('role'), 'dialog');
    assert.equal(await modal.getAttribute('aria-modal'), 'true');
    assert.equal(await page.evaluate(() => document.body.lastElementChild.className), 'cmodal');
    const parts = await box.evaluate((b) => [...b.children].map((c) => [c.tagName, c.className, c.textContent]));
    assert.deepEqual(parts, [
      ['H3', '', 'Sind Sie sicher?'],
      ['P', 'cwhat', 'Song · Hip-Hop · 30 Sekunden'],
      ['DIV', 'camt', 'ca. 0,065 €'],
      ['P', 'hint', '0,075 $ · wird von deinem ElevenLabs-Konto abgebucht'],
      ['P', 'hint cextra', 'Bei ElevenLabs wird das von deinen Credits abgezogen.'],
      ['DIV', 'row', 'AbbrechenJa, generieren'],
    ]);
    const buttons = await box.locator('.row button').evaluateAll((bs) => bs.map((b) => [b.type, b.className, b.textContent]));
    assert.deepEqual(buttons, [
      ['button', 'btn cno', 'Abbrechen'],
      ['button', 'btn cyes', 'Ja, generieren'],
    ]);
    // The focus moves to the confirm button a moment later.
    await until(page, () => document.activeElement && document.activeElement.classList.contains('cyes'));
    // The backdrop covers the page: a point beside the box hits the backdrop itself.
    assert.equal(await page.evaluate(() => document.elementFromPoint(5, 5).className), 'cmodal');
    await page.keyboard.press('Escape');
    await gone();
  });

  test('the five ways to close, and a click on the box text that does nothing', async () => {
    const baseline = await keydownListeners();
    const ways = [
      ['Escape', false, () => page.keyboard.press('Escape')],
      ['click beside the box', false, () => page.mouse.click(5, 5)],
      ['Abbrechen', false, () => page.click('.cno')],
      ['Ja, generieren', true, () => page.click('.cyes')],
      ['Enter on the focused confirm button', true, async () => {
        await until(page, () => document.activeElement.classList.contains('cyes'));
        await page.keyboard.press('Enter');
      }],
      ['space on the focused confirm button', true, async () => {
        await until(page, () => document.activeElement.classList.contains('cyes'));
        await page.keyboard.press(' ');
      }],
    ];
    for (const [name, want, act] of ways) {
      const { answer } = await open();
      assert.equal(await keydownListeners(), baseline + 1, name);
      if (!want) {
        // Clicking the box's text moves the focus away, so the keyboard confirmations skip it.
        await page.click('.cwhat');
        await page.click('.camt');
        assert.equal(await page.locator('.cmodal').count(), 1, `${name}: a click inside the box keeps it open`);
      }
      await act();
      assert.equal(await answer, want, name);
      await gone();
      assert.equal(await keydownListeners(), baseline, `${name}: the key listener is removed`);
    }
  });

  test('the keyboard stays in the dialog, and goes back to the main button when it closes', async () => {
    const focused = () => page.evaluate(() => document.activeElement.id || document.activeElement.className || document.activeElement.tagName);
    await page.focus('#go');
    await page.keyboard.press('Enter');
    await until(page, () => document.activeElement.classList.contains('cyes'));
    const steps = [
      ['Tab', 'btn cno'],
      ['Tab', 'btn cyes'],
      ['Tab', 'btn cno'],
      ['Shift+Tab', 'btn cyes'],
      ['Shift+Tab', 'btn cno'],
    ];
    for (const [key, want] of steps) {
      await page.keyboard.press(key);
      assert.equal(await focused(), want, key);
    }
    // With the focus on nothing (a click on the box's text), Tab starts at the first button and
    // Shift+Tab at the last.
    for (const [key, want] of [['Tab', 'btn cno'], ['Shift+Tab', 'btn cyes']]) {
      await page.click('.cwhat');
      assert.equal(await focused(), 'BODY');
      await page.keyboard.press(key);
      assert.equal(await focused(), want, `${key} from nothing`);
    }
    await page.keyboard.press('Escape');
    await gone();
    assert.equal(await focused(), 'go');

    const ways = [
      ['Escape', () => page.keyboard.press('Escape')],
      ['Abbrechen', () => page.click('.cno')],
      ['click beside the box', () => page.mouse.click(5, 5)],
      ['Ja, generieren', () => page.click('.cyes')],
      ['Enter on "Abbrechen"', async () => {
        await page.keyboard.press('Tab');
        await page.keyboard.press('Enter');
      }],
    ];
    for (const [name, act] of ways) {
      await page.focus('#go');
      const answer = page.evaluate(() => confirmCost({ what: 'Song', usd: 0.075, live: false, prov: 'elevenlabs' }));
      await until(page, () => document.activeElement.classList.contains('cyes'));
      await act();
      await answer;
      await gone();
      assert.equal(await focused(), 'go', name);
    }
  });

  test('the focus moves to "Ja, generieren" 30 ms after the dialog opens', async () => {
    const c = await h.context();
    const p = await h.open(c, undefined, {
      before: async (pg) => {
        await pg.clock.install({ time: new Date('2026-10-20T10:00:00Z') });
        await pg.clock.pauseAt(new Date('2026-10-20T10:00:01Z'));
      },
    });
    await p.evaluate(() => {
      confirmCost({ what: 'Song', usd: 0.075, live: false, prov: 'elevenlabs' });
    });
    const focused = () => p.evaluate(() => document.activeElement.className);
    assert.notEqual(await focused(), 'btn cyes');
    await p.clock.runFor(29);
    assert.notEqual(await focused(), 'btn cyes');
    await p.clock.runFor(1);
    assert.equal(await focused(), 'btn cyes');
    await c.close();
  });

  test('the first answer decides; no extra line without extra', async () => {
    const answer = page.evaluate(() => {
      const p = confirmCost({ what: 'Test', usd: 1234.5, live: false, prov: 'elevenlabs', extra: '' });
      const box = document.querySelector('.cmodal');
      box.querySelector('.cyes').click();
      box.click();
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
      return p;
    });
    assert.equal(await answer, true);
    await gone();
    const shown = page.evaluate(() => confirmCost({ what: '<b>x</b>', usd: 1234.5, live: false, prov: 'elevenlabs' }));
    await page.locator('.cmodal').waitFor();
    assert.equal(await page.locator('.cextra').count(), 0);
    assert.equal(await text(page, '.cwhat'), '<b>x</b>');
    assert.equal(await text(page, '.camt'), 'ca. 1061,67 €');
    assert.equal(await text(page, '.cbox p.hint'), '1234,50 $ · wird von deinem ElevenLabs-Konto abgebucht');
    await page.click('.cno');
    assert.equal(await shown, false);
  });
});
