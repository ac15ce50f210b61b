// Page start: which view shows, what each view holds, and the moves between them.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { setup } from './lib/harness.mjs';
import { EL_HOST, elKey, fakeSubscription, json, settled, subscription, until } from './lib/song-fakes.mjs';

let h;
before(async () => {
  h = await setup();
});
after(() => h.close());

const shown = (page) =>
  page.evaluate(() => ({ setup: !$('setup').hidden, app: !$('app').hidden, keyBtn: !$('keyBtn').hidden }));
const SETUP_VIEW = { setup: true, app: false, keyBtn: false };
const GENERATOR_VIEW = { setup: false, app: true, keyBtn: true };
const stored = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('zk-api-keys') || '[]'));

describe('setup view', () => {
  test('without a key: icon, heading, introduction, three steps, and no key button', async () => {
    const ctx = await h.context();
    const page = await h.open(ctx);
    assert.deepEqual(await shown(page), SETUP_VIEW);
    assert.equal(await page.locator('#keyBtn').isVisible(), false);
    const screen = page.locator('#setup .setup.setupwrap');
    assert.equal(await screen.locator('img.icon').getAttribute('src'), '../assets/icons/tune.png');
    assert.equal(await screen.locator('img.icon').evaluate((i) => i.complete && i.naturalWidth), 256);
    assert.equal(await screen.locator('h2').textContent(), 'API-Key eingeben');
    assert.equal(await screen.locator('h2 + p.hint').textContent(), 'Zorvel Tune erzeugt GEMA-freie Musik mit ElevenLabs Music.');
    assert.deepEqual(await screen.locator('ol > li').allTextContents(), [
      'Bei elevenlabs.io anmelden (Music braucht einen bezahlten Tarif).',
      'Profil › API Keys › „Create API Key“, Zugriff auf Music erlauben.',
      'Key hier einfügen, fertig.',
    ]);
    const link = screen.locator('ol > li:first-child a');
    assert.deepEqual(
      await link.evaluate((a) => [a.getAttribute('href'), a.target, a.rel, a.textContent]),
      ['https://elevenlabs.io', '_blank', 'noopener noreferrer', 'elevenlabs.io'],
    );
    // Only ElevenLabs counts for this page's form.
    assert.deepEqual(
      await screen.locator('.kp optgroup').first().evaluate((g) => [g.label, [...g.children].map((o) => o.value)]),
      ['Für diese App', ['elevenlabs']],
    );
    assert.equal(await screen.locator('.kgo').textContent(), 'Speichern und starten');
    await ctx.close();
  });

  test('stored text that the store cannot use reads as empty: the setup view', async () => {
    const ctx = await h.context();
    for (const keys of ['{"not":"a list"}', 'kaputt', JSON.stringify([{ id: 'x', p: 'pexels', key: 'px_0123456789', label: 'P' }])]) {
      const page = await h.open(ctx, undefined, { keys });
      assert.deepEqual(await shown(page), SETUP_VIEW, keys);
      await page.close();
    }
    await ctx.close();
  });
});

describe('moves between the views', () => {
  test('the first ElevenLabs key shows the generator 700 ms later, with that key picked', async () => {
    const ctx = await h.context();
    await ctx.route(`${EL_HOST}/v1/user`, (route) => json(route, { subscription: {} }));
    const asked = await fakeSubscription(ctx, subscription({ character_limit: 30000, character_count: 1000, tier: 'starter' }));
    const page = await h.open(ctx, undefined, {
      before: (p) => p.clock.install({ time: new Date('2026-10-20T10:00:00Z') }),
    });
    await page.clock.pauseAt(new Date('2026-10-20T10:00:10Z'));
    assert.deepEqual(await shown(page), SETUP_VIEW);
    await page.fill('#setup .kk', '  sk_new_first_key_42  ');
    await page.click('#setup .kgo');
    await until(page, () => document.querySelector('#setup .kform .msg').textContent.startsWith('✓'));
    assert.equal(await page.locator('#setup .kform .msg').textContent(), '✓ ElevenLabs-Key gespeichert und geprüft.');
    await page.clock.runFor(699);
    assert.deepEqual(await shown(page), SETUP_VIEW, 'not before 700 ms');
    assert.equal(asked.length, 0);
    await page.clock.runFor(1);
    assert.deepEqual(await shown(page), GENERATOR_VIEW);
    const [rec] = await stored(page);
    assert.equal(rec.key, 'sk_new_first_key_42');
    assert.equal(await page.locator('#keySel').inputValue(), rec.id);
    assert.equal(await page.locator('#cost').textContent(), 'Kosten: ca. 0,065 € (0,075 $) pro Song');
    assert.match(await page.locator('#fx').textContent(), /^Kurs geschätzt: 1 \$ ≈ 0,86 € · Preisliste vom 17\.10\.2026$/);
    await settled(() => asked.length === 1);
    assert.equal(asked[0].headers()['xi-api-key'], 'sk_new_first_key_42');
    await until(page, () => $('credits').textContent.includes('29.000'));
    assert.equal(await page.locator('#keys .krow').count(), 1);
    await ctx.close();
  });

  test('a key of another provider on the setup screen keeps the setup view', async () => {
    const ctx = await h.context();
    const page = await h.open(ctx);
    await page.selectOption('#setup .kp', 'fal');
    await page.fill('#setup .kk', 'fal_key_0123456789');
    await page.click('#setup .kgo');
    await until(page, () => document.querySelector('#setup .kform .msg').textContent.startsWith('✓'));
    await page.waitForTimeout(900);
    assert.deepEqual(await shown(page), SETUP_VIEW);
    assert.equal((await stored(page)).length, 1);
    await ctx.close();
  });

  test('at load the picker selects the oldest ElevenLabs key and asks for its credits', async () => {
    const ctx = await h.context();
    const asked = await fakeSubscription(ctx, subscription({ character_limit: 100, character_count: 1 }));
    const keys = [
      { id: 'px', p: 'pexels', key: 'px_0123456789abc', label: 'Fotos' },
      elKey('old', 'sk_oldest_key_0001', 'Alt'),
      elKey('new', 'sk_newest_key_0002', 'Neu'),
    ];
    const page = await h.open(ctx, undefined, { keys });
    assert.deepEqual(await shown(page), GENERATOR_VIEW);
    assert.equal(await page.locator('#keySel').inputValue(), 'old');
    assert.deepEqual(await page.locator('#keySel option').evaluateAll((os) => os.map((o) => o.value)), ['old', 'new']);
    await settled(() => asked.length === 1);
    assert.equal(asked[0].headers()['xi-api-key'], 'sk_oldest_key_0001');
    await ctx.close();
  });

  test('deleting the last ElevenLabs key shows the setup view at once and keeps the other keys', async () => {
    const ctx = await h.context();
    await ctx.route(`${EL_HOST}/v1/user`, (route) => json(route, {}));
    const keys = [
      elKey('a', 'sk_first_key_00001', 'Erster'),
      { id: 'px', p: 'pexels', key: 'px_0123456789abc', label: 'Fotos' },
      elKey('b', 'sk_second_key_0002', 'Zweiter'),
    ];
    const page = await h.open(ctx, undefined, { keys });
    assert.equal(await page.locator('#keySel').inputValue(), 'a');
    // One of two: the generator stays, the picker moves to the remaining key.
    await page.locator('#keys .krow', { hasText: 'Erster' }).locator('.del').click();
    assert.deepEqual(await shown(page), GENERATOR_VIEW);
    assert.equal(await page.locator('#keySel').inputValue(), 'b');
    // The last one: the setup view, without waiting.
    await page.locator('#keys .krow', { hasText: 'Zweiter' }).locator('.del').click();
    assert.deepEqual(await shown(page), SETUP_VIEW);
    assert.deepEqual((await stored(page)).map((r) => r.id), ['px']);
    // A new ElevenLabs key brings the generator back, with the other key listed again.
    await page.fill('#setup .kk', 'sk_third_key_00003');
    await page.click('#setup .kgo');
    await until(page, () => !$('app').hidden);
    assert.deepEqual(await page.locator('#keys .krow .pv').allTextContents(), ['ElevenLabs', 'Pexels']);
    await ctx.close();
  });

  test('the key button brings the key list into view, centred', async () => {
    const ctx = await h.context({ viewport: { width: 1440, height: 600 } });
    const page = await h.open(ctx, undefined, { keys: [elKey('a')] });
    assert.equal(await page.evaluate(() => scrollY), 0);
    await page.click('#keyBtn');
    // Smooth scrolling: wait until the page has stopped moving for a while (a loaded machine
    // can pause a smooth scroll for longer than one frame).
    await until(page, () => new Promise((r) => {
      const y = scrollY;
      setTimeout(() => r(y > 0 && scrollY === y), 600);
    }));
    const { mid, y, max } = await page.evaluate(() => {
      const r = $('keys').getBoundingClientRect();
      return { mid: r.top + r.height / 2, y: scrollY, max: document.documentElement.scrollHeight - innerHeight };
    });
    if (y < max) {
      assert.ok(Math.abs(mid - 300) <= 1, `centre of the key list at ${mid}`);
    } else {
      assert.ok(mid > 300, 'scrolled to the end of the page');
    }
    await ctx.close();
  });
});
