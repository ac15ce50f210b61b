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

  test('rate answers without a usable EUR keep the estimate', async () => {
    const ctx = await h.context();
    const answers = [
      (route) => json(route, { rates: { EUR: 0 }, date: '2026-10-16' }),
      (route) => json(route, { rates: {}, date: '2026-10-16' }),
      (route) => json(route, null),
      (route) => route.fulfill({ status: 200, headers: { 'access-control-allow-origin': '*' }, body: '<html>' }),
      (route) => json(route, { message: 'not found' }, 404),
    ];
    let answer;
    await ctx.route('https://api.frankfurter.dev/**', (route) => answer(route));
    for (const [i, a] of answers.entries()) {
      answer = a;
      const page = await h.open(ctx, undefined, { keys: [KEY], before: countPriceEvents });
      await pricesDone(page);
      assert.equal(await text(page, '#fx'), ESTIMATE, `answer ${i}`);
      assert.equal(await page.evaluate(() => PRICE.fx), 0.86, `answer ${i}`);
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
