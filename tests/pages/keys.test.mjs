// API-key store, key checks, key form, key list, key picker and setup screen.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { setup } from './lib/harness.mjs';

const CHECK_HOSTS = /^https:\/\/(api\.elevenlabs\.io|api\.openai\.com|generativelanguage\.googleapis\.com|api\.pexels\.com|pixabay\.com)\//;
const rec = (id, p, key, label, more = {}) => ({ id, p, key, label, ...more });

let h;
let ctx;
let page;
// What the faked providers answer: a status, { status, body } (body: JSON text or a value sent as
// JSON), 'abort' (no connection) or a promise to wait for first.
let answer;
let checks;

// The providers' answers, as `answer` says, for every page of the context.
function fakeProviders(c) {
  return c.route(CHECK_HOSTS, async (route) => {
    const r = route.request();
    const url = new URL(r.url());
    if (url.pathname === '/v1/user/subscription') {
      return route.fulfill({ status: 500, body: '', headers: { 'access-control-allow-origin': '*' } });
    }
    checks.push({ method: r.method(), url: r.url(), headers: r.headers() });
    let a = answer;
    if (a && typeof a.then === 'function') {
      a = await a;
    }
    if (a === 'abort') {
      return route.abort();
    }
    const { status, body } = typeof a === 'number' ? { status: a, body: {} } : a;
    const text = typeof body === 'string' ? body : JSON.stringify(body);
    return route.fulfill({ status, body: text, contentType: 'application/json', headers: { 'access-control-allow-origin': '*' } });
  });
}

before(async () => {
  h = await setup();
  ctx = await h.context({ reducedMotion: 'reduce' }); // no spark animation: it only costs CPU here
  await fakeProviders(ctx);
  page = await h.open(ctx, '/zorvel-tune/index.html');
});
after(() => h.close());
beforeEach(() => {
  answer = 200;
  checks = [];
});

// Loads the page afresh over the given stored text (undefined: nothing stored).
async function load(stored) {
  await page.evaluate((s) => {
    if (s === undefined) {
      localStorage.removeItem('zk-api-keys');
    } else {
      localStorage.setItem('zk-api-keys', typeof s === 'string' ? s : JSON.stringify(s));
    }
  }, stored);
  await page.reload({ waitUntil: 'domcontentloaded' });
}
const stored = () => page.evaluate(() => localStorage.getItem('zk-api-keys'));
const storedList = async () => JSON.parse(await stored());

// Fills a key form inside `scope` and submits it; resolves with the message line once it settles.
async function submit(scope, { p, key, name }) {
  if (p) {
    await page.selectOption(`${scope} .kp`, p);
  }
  if (name !== undefined) {
    await page.fill(`${scope} .kl`, name);
  }
  await page.fill(`${scope} .kk`, key);
  await page.click(`${scope} .kgo`);
  return settled(scope);
}
async function settled(scope) {
  await page.waitForFunction((s) => {
    const m = document.querySelector(`${s} .kform > :last-child`);
    return m && m.textContent !== '' && m.textContent !== 'Prüfe Key …';
  }, scope);
  return page.evaluate((s) => {
    const q = (x) => document.querySelector(`${s} ${x}`);
    return { text: q('.kform > :last-child').textContent, cls: q('.kform > :last-child').className, name: q('.kl').value, key: q('.kk').value, p: q('.kp').value };
  }, scope);
}

test('reading the store: only key records of known providers count, nothing else hides them', async () => {
  const cases = [
    { stored: undefined, ids: [] },
    { stored: '', ids: [] },
    { stored: 'kein JSON', ids: [] },
    { stored: '{"0":{"id":"a","p":"openai"}}', ids: [] },
    { stored: '"text"', ids: [] },
    { stored: 'null', ids: [] },
    // A null element must not make the whole store read as empty.
    { stored: [null, rec('a', 'elevenlabs', 'sk_123456789', 'A')], ids: ['a'] },
    {
      stored: [1, 'x', [], true, { id: 'n' }, rec('u', 'nope', 'k', 'U'), rec('t', 'toString', 'k', 'T'), rec('d', 'openai', 'sk-1', 'D'), rec('e', 'elevenlabs', 'k', 'E')],
      ids: ['d', 'e'],
    },
  ];
  for (const c of cases) {
    await page.evaluate((s) => {
      if (s === undefined) {
        localStorage.removeItem('zk-api-keys');
      } else {
        localStorage.setItem('zk-api-keys', typeof s === 'string' ? s : JSON.stringify(s));
      }
    }, c.stored);
    assert.deepEqual(await page.evaluate(() => KS.all().map((r) => r.id)), c.ids, JSON.stringify(c.stored));
  }
});

test('adding after a null element keeps every stored key', async () => {
  await load([null, rec('a', 'elevenlabs', 'sk_1111111111', 'A'), rec('b', 'pexels', 'px_22222222', 'B')]);
  // The stored key shows up in the generator view, not in the setup screen.
  assert.equal(await page.isVisible('#app'), true);
  await page.evaluate(() => KS.add('openai', 'sk-33333333', 'C'));
  assert.deepEqual((await storedList()).map((r) => r.label), ['A', 'B', 'C']);
});

test('writes keep the records as read and drop what the reading rule skips', async () => {
  const extra = rec('b', 'pexels', 'px_22222222', 'B', { made: 'andere App', n: 3 });
  await load([rec('a', 'elevenlabs', 'sk_1111111111', 'A'), 'x', rec('u', 'nope', 'k', 'U'), extra, rec('c', 'unsplash', 'us_333333', 'C')]);
  await page.evaluate(() => KS.remove('c'));
  assert.equal(await stored(), JSON.stringify([rec('a', 'elevenlabs', 'sk_1111111111', 'A'), extra]));
  await page.evaluate(() => KS.add('fal', 'fal_44444444', ''));
  const list = await storedList();
  assert.equal(list.length, 3);
  assert.deepEqual(list[1], extra);
  // A new record has its members in this order.
  assert.deepEqual(Object.keys(list[2]), ['id', 'p', 'key', 'label']);
});

test('add trims key and label, falls back to the provider name and makes a base-36 id', async () => {
  await load(undefined);
  const r = await page.evaluate(() => {
    const t0 = Date.now();
    const a = KS.add('elevenlabs', '  sk_abcdefgh  ', '  Firma  ');
    const b = KS.add('openai', 'sk-abcdefgh', '   ');
    const c = KS.add('google', 'AIzaabcdefgh');
    return { a, b, c, t0: t0.toString(36), t1: Date.now().toString(36), of: KS.of('elevenlabs').map((x) => x.id), get: KS.get(b.id), none: KS.get('nope') };
  });
  assert.equal(r.a.key, 'sk_abcdefgh');
  assert.equal(r.a.label, 'Firma');
  assert.equal(r.b.label, 'OpenAI');
  assert.equal(r.c.label, 'Google Gemini');
  for (const x of [r.a, r.b, r.c]) {
    assert.match(x.id, /^[0-9a-z]+$/);
    const time = x.id.slice(0, r.t0.length);
    assert.ok(time >= r.t0 && time <= r.t1, x.id);
    assert.ok(x.id.length <= r.t0.length + 4);
  }
  assert.deepEqual(r.of, [r.a.id]);
  assert.deepEqual(r.get, r.b);
  assert.equal(r.none, undefined);
});

test('mask: four bullets up to 10 characters, else first four, "…" and last four', async () => {
  const masks = await page.evaluate(() => ['', '12345678', '1234567890', '12345678901', 'sk_abcdefghijklmnop'].map(mask));
  assert.deepEqual(masks, ['••••', '••••', '••••', '1234…8901', 'sk_a…mnop']);
});

test('provider table: thirteen providers, their groups in order, placeholders and key pages', async () => {
  const prov = await page.evaluate(() => Object.entries(PROV).map(([id, v]) => [id, v.name, v.g, v.ph, v.url]));
  assert.deepEqual(
    prov.map((p) => p[0]),
    ['fal', 'openai', 'google', 'replicate', 'stability', 'bfl', 'runway', 'luma', 'elevenlabs', 'pexels', 'pixabay', 'unsplash', 'anthropic'],
  );
  const byId = Object.fromEntries(prov.map((p) => [p[0], p]));
  assert.equal(byId.fal[1], 'fal.ai');
  assert.equal(byId.fal[3], 'Key aus fal.ai › Dashboard › Keys');
  assert.equal(byId.bfl[3], 'Key von ' + byId.bfl[4].replace('https://', ''));
  assert.equal(byId.pexels[3], 'Key von pexels.com/api');
  assert.equal(byId.pixabay[3], 'Key von pixabay.com/api/docs');
  assert.equal(byId.unsplash[3], 'Access Key');
  assert.equal(byId.stability[3], byId.openai[3]);
  for (const id of ['openai', 'google', 'replicate', 'runway', 'luma', 'elevenlabs', 'anthropic']) {
    assert.match(byId[id][3], /^\S+…$/, id);
  }
  for (const p of prov) {
    assert.match(p[4], /^https:\/\/[a-z0-9.-]+\.[a-z]+(\/|$)/, p[0]);
  }
  assert.deepEqual([...new Set(prov.map((p) => p[2]))], ['Bild & Video', 'Musik & Stimme', 'Stock (kostenlos)', 'Text & KI']);
});

test('the provider select: "Für diese App" first, no "Musik & Stimme", ElevenLabs selected', async () => {
  await load(undefined);
  const groups = await page.$$eval('#setup .kp optgroup', (gs) => gs.map((g) => [g.label, [...g.children].map((o) => o.value)]));
  assert.deepEqual(groups, [
    ['Für diese App', ['elevenlabs']],
    ['Bild & Video', ['fal', 'openai', 'google', 'replicate', 'stability', 'bfl', 'runway', 'luma']],
    ['Stock (kostenlos)', ['pexels', 'pixabay', 'unsplash']],
    ['Text & KI', ['anthropic']],
  ]);
  const first = await page.$eval('#setup .kp', (s) => [s.value, s.options[s.selectedIndex].text, s.options[1].text]);
  assert.deepEqual(first, ['elevenlabs', 'ElevenLabs – Musik, Stimmen, Soundeffekte', 'fal.ai – FLUX, Kling, MiniMax, Luma, Recraft, Ideogram und viele mehr']);
  // With two providers in use, both lead in the order given and leave their groups.
  const other = await page.evaluate(() => provOptions(['pexels', 'elevenlabs']).map((g) => [g.label, g.children.length]));
  assert.deepEqual(other, [
    ['Für diese App', 2],
    ['Bild & Video', 8],
    ['Stock (kostenlos)', 2],
    ['Text & KI', 1],
  ]);
});

test('the form follows the provider: placeholder, key page link and who uses the key', async () => {
  await load(undefined);
  const read = () =>
    page.evaluate(() => {
      const f = document.querySelector('#setup .kform');
      const a = f.querySelector('.kh a');
      const span = f.querySelector('.kh span');
      return {
        ph: f.querySelector('.kk').placeholder,
        hint: f.querySelector('.kh').textContent,
        link: [a.href, a.target, a.rel, a.textContent],
        accent: span ? getComputedStyle(span).color : null,
      };
    });
  const el = await read();
  assert.equal(el.ph, 'sk_…');
  assert.equal(el.hint, 'Key holen: elevenlabs.io/app/settings/api-keys · wird in dieser App genutzt');
  assert.deepEqual(el.link, ['https://elevenlabs.io/app/settings/api-keys', '_blank', 'noopener noreferrer', 'elevenlabs.io/app/settings/api-keys']);
  assert.equal(el.accent, 'rgb(212, 181, 254)');
  await page.selectOption('#setup .kp', 'bfl');
  const bfl = await read();
  assert.equal(bfl.ph, 'Key von api.bfl.ai');
  assert.equal(bfl.hint, 'Key holen: api.bfl.ai · wird gespeichert und von anderen Zorvel-Apps genutzt');
  assert.equal(bfl.accent, null);
  // The form's parts, in order.
  const parts = await page.$eval('#setup .kform', (f) => ({
    kids: [...f.children].map((c) => c.className || c.firstElementChild.className),
    name: [f.querySelector('.kl').type, f.querySelector('.kl').placeholder, f.querySelector('.kl').getAttribute('aria-label')],
    key: [f.querySelector('.kk').type, f.querySelector('.kk').autocomplete, f.querySelector('.kk').getAttribute('spellcheck'), f.querySelector('.kk').getAttribute('aria-label')],
    go: [f.querySelector('.kgo').className, f.querySelector('.kgo').textContent, f.querySelector('.kgo').type],
    cancel: f.querySelector('.kx'),
    sel: f.querySelector('.kp').getAttribute('aria-label'),
  }));
  assert.deepEqual(parts.kids, ['lab', 'row', 'keyrow', 'hint kh', 'msg km']);
  assert.deepEqual(parts.name, ['text', 'Name (optional), z. B. Firma', 'Name']);
  assert.deepEqual(parts.key, ['password', 'off', 'false', 'API-Key']);
  assert.deepEqual(parts.go, ['btn kgo', 'Speichern und starten', 'button']);
  assert.equal(parts.cancel, null);
  assert.equal(parts.sel, 'Plattform');
});

test('key length: 7 characters after trimming are refused without a request, 8 pass trimmed', async () => {
  await load(undefined);
  const short = await submit('#setup', { key: '   abcdefg   ' });
  assert.equal(short.text, 'Bitte einen gültigen API-Key einfügen.');
  assert.equal(short.cls, 'msg err');
  assert.equal(checks.length, 0);
  assert.equal(await stored(), null);
  const ok = await submit('#setup', { key: ' abcdefgh ', name: '' });
  assert.equal(ok.text, '✓ ElevenLabs-Key gespeichert und geprüft.');
  assert.equal(ok.cls, 'msg ok');
  assert.deepEqual([ok.key, ok.name, ok.p], ['', '', 'elevenlabs']);
  assert.equal(checks.length, 1);
  assert.equal(checks[0].headers['xi-api-key'], 'abcdefgh');
  const [r] = await storedList();
  assert.deepEqual([r.p, r.key, r.label], ['elevenlabs', 'abcdefgh', 'ElevenLabs']);
});

test('a key with a character that a request header cannot carry is refused without a request', async () => {
  const BAD = 'Der Key enthält unzulässige Zeichen (z. B. Leerzeichen oder unsichtbare Zeichen).';
  const cases = [
    ['a zero-width space', 'sk_abcd\u200befgh', BAD],
    ['a non-breaking space inside', 'sk_abcd\u00a0efgh', BAD],
    ['a blank inside', 'sk_abcd efgh', BAD],
    ['a tab inside', 'sk_abcd\tefgh', BAD],
    ['an emoji', 'sk_abcdefgh🎵', BAD],
    ['a letter beyond ASCII', 'sk_äbcdefgh', BAD],
    ['a leading zero-width space', '\u200bsk_abcdefgh', BAD],
    // The length check comes first.
    ['too short as well', 'sk\u200bab', 'Bitte einen gültigen API-Key einfügen.'],
  ];
  for (const [name, key, want] of cases) {
    await load(undefined);
    const got = await submit('#setup', { key, name: 'Firma' });
    assert.deepEqual([got.text, got.cls], [want, 'msg err'], name);
    assert.deepEqual([got.key, got.name], [key, 'Firma'], `${name}: the inputs stay`);
    assert.equal(checks.length, 0, name);
    assert.equal(await stored(), null, name);
  }
  // Blanks of any kind at both ends are trimmed away first; what is left is a good key.
  await load(undefined);
  const ok = await submit('#setup', { key: '\u00a0 sk_abcdefgh\ufeff\n' });
  assert.equal(ok.text, '✓ ElevenLabs-Key gespeichert und geprüft.');
  assert.equal((await storedList())[0].key, 'sk_abcdefgh');
  // Every printable ASCII character is allowed.
  await load(undefined);
  const all = Array.from({ length: 94 }, (_, i) => String.fromCharCode(0x21 + i)).join('');
  assert.equal((await submit('#setup', { p: 'fal', key: all })).cls, 'msg ok');
  assert.equal((await storedList())[0].key, all);
});

test('a key check that never answers counts as undecided after 15 s', async () => {
  // A context of its own: the clock it installs stands for all of its pages.
  const still = await h.context({ reducedMotion: 'reduce' });
  await fakeProviders(still);
  const clocked = await h.open(still, '/zorvel-tune/index.html', {
    before: async (pg) => {
      await pg.clock.install({ time: new Date('2026-10-20T10:00:00Z') });
      await pg.clock.pauseAt(new Date('2026-10-20T10:00:01Z'));
    },
  });
  // Pexels first: the ElevenLabs key ends the setup screen.
  const cases = [
    ['pexels', 'pexels-schweigt', '✓ Pexels-Key gespeichert. Für diese App brauchst du noch einen Key von ElevenLabs.'],
    ['elevenlabs', 'sk_schweigt_1', '✓ ElevenLabs-Key gespeichert.'],
  ];
  for (const [p, key, want] of cases) {
    answer = new Promise(() => {}); // the provider never answers
    checks = [];
    await clocked.selectOption('#setup .kp', p);
    await clocked.fill('#setup .kk', key);
    await clocked.click('#setup .kgo');
    for (let i = 0; checks.length === 0 && i < 250; i++) {
      await new Promise((r) => setTimeout(r, 20));
    }
    const line = () => clocked.textContent('#setup .kform > :last-child');
    assert.equal(await line(), 'Prüfe Key …', p);
    await clocked.clock.runFor(14999);
    assert.equal(await line(), 'Prüfe Key …', `${p}: still checking at 14.999 s`);
    await clocked.clock.runFor(1);
    await clocked.waitForFunction(() => document.querySelector('#setup .kform > :last-child').classList.contains('ok'));
    assert.equal(await line(), want, p);
    assert.equal(checks.length, 1, p);
  }
  const kept = JSON.parse(await clocked.evaluate(() => localStorage.getItem('zk-api-keys')));
  assert.deepEqual(kept.map((r) => [r.p, r.key]), [['pexels', 'pexels-schweigt'], ['elevenlabs', 'sk_schweigt_1']]);
  await still.close();
});

test('provider checks: one GET each, accepted, rejected or undecided by status', async () => {
  const KEY = 'key-ABC/+=?&12';
  const cases = [
    { p: 'elevenlabs', url: 'https://api.elevenlabs.io/v1/user', header: ['xi-api-key', KEY], results: { 200: true, 204: true, 401: false, 403: null, 500: null } },
    { p: 'openai', url: 'https://api.openai.com/v1/models', header: ['authorization', 'Bearer ' + KEY], results: { 200: true, 401: false, 403: null } },
    { p: 'google', url: 'https://generativelanguage.googleapis.com/v1beta/models?pageSize=1', header: ['x-goog-api-key', KEY], results: { 299: true, 400: false, 403: false, 401: null } },
    { p: 'pexels', url: 'https://api.pexels.com/videos/search?query=zorvel&per_page=1', header: ['authorization', KEY], results: { 200: true, 401: false, 403: false, 400: null } },
    { p: 'pixabay', url: 'https://pixabay.com/api/?key=' + encodeURIComponent(KEY) + '&q=zorvel&per_page=3', header: null, results: { 200: true, 400: false, 401: false, 403: false, 429: null } },
  ];
  for (const c of cases) {
    for (const [status, expected] of [...Object.entries(c.results), ['abort', null]]) {
      answer = status === 'abort' ? 'abort' : Number(status);
      checks = [];
      const got = await page.evaluate(([p, k]) => validateKey(p, k), [c.p, KEY]);
      assert.equal(got, expected, `${c.p} ${status}`);
      assert.equal(checks.length, 1, `${c.p} ${status}`);
      assert.equal(checks[0].method, 'GET');
      assert.equal(checks[0].url, c.url);
      if (c.header) {
        assert.equal(checks[0].headers[c.header[0]], c.header[1], c.p);
      } else {
        assert.equal(checks[0].headers.authorization, undefined);
      }
    }
  }
});

// What the music service answers its user check for a key allowed only Music, and for a key it
// does not know.
const LACKING = { detail: { status: 'missing_permissions', message: 'The API key you used is missing the permission user_read to execute this operation.' } };
const UNKNOWN = { detail: { status: 'invalid_api_key', message: 'Invalid API key' } };

test('ElevenLabs: a 401 that names a missing permission leaves the key undecided, every other 401 rejects', async () => {
  const cases = [
    ['elevenlabs', { status: 401, body: LACKING }, null],
    ['elevenlabs', { status: 401, body: UNKNOWN }, false],
    ['elevenlabs', { status: 401, body: 'Unauthorized' }, false],
    ['elevenlabs', { status: 401, body: '' }, false],
    ['elevenlabs', { status: 401, body: null }, false],
    ['elevenlabs', { status: 401, body: { detail: 'missing_permissions' } }, false],
    ['elevenlabs', { status: 401, body: { status: 'missing_permissions' } }, false],
    ['elevenlabs', { status: 403, body: UNKNOWN }, null],
    ['elevenlabs', { status: 200, body: LACKING }, true],
    // The same words from another provider change nothing there.
    ['openai', { status: 401, body: LACKING }, false],
    ['pexels', { status: 403, body: LACKING }, false],
  ];
  for (const [p, a, want] of cases) {
    answer = a;
    const got = await page.evaluate(([id, k]) => validateKey(id, k), [p, 'sk_0123456789abcdef']);
    assert.equal(got, want, `${p} ${a.status} ${JSON.stringify(a.body)}`);
  }
});

test('a key allowed only Music gets past the set-up; an unknown key does not', async () => {
  // A context of its own: the subscription asks for the same permission as the user check.
  const own = await h.context({ reducedMotion: 'reduce' });
  let user;
  await own.route('https://api.elevenlabs.io/v1/user', (route) =>
    route.fulfill({ status: 401, contentType: 'application/json', headers: { 'access-control-allow-origin': '*' }, body: JSON.stringify(user) }),
  );
  await own.route('https://api.elevenlabs.io/v1/user/subscription', (route) =>
    route.fulfill({ status: 401, contentType: 'application/json', headers: { 'access-control-allow-origin': '*' }, body: JSON.stringify(LACKING) }),
  );
  const pg = await h.open(own, '/zorvel-tune/index.html');
  const line = '#setup .kform > :last-child';
  const settle = async () => {
    await pg.waitForFunction((s) => /\b(ok|err)\b/.test(document.querySelector(s).className), line);
    return pg.$eval(line, (m) => [m.textContent, m.className]);
  };

  user = UNKNOWN;
  await pg.fill('#setup .kk', 'sk_unbekannt_0001');
  await pg.click('#setup .kgo');
  assert.deepEqual(await settle(), ['Dieser Key wird von ElevenLabs abgelehnt. Bitte prüfen.', 'msg err']);
  assert.equal(await pg.evaluate(() => localStorage.getItem('zk-api-keys')), null);

  user = LACKING;
  await pg.fill('#setup .kk', 'sk_nur_music_0001');
  await pg.click('#setup .kgo');
  assert.deepEqual(await settle(), ['✓ ElevenLabs-Key gespeichert.', 'msg ok']);
  assert.deepEqual(
    JSON.parse(await pg.evaluate(() => localStorage.getItem('zk-api-keys'))).map((r) => [r.p, r.key]),
    [['elevenlabs', 'sk_nur_music_0001']],
  );
  await pg.waitForSelector('#app', { state: 'visible', timeout: 3000 });
  // The credits cannot be read with such a key: the line says so.
  await pg.waitForFunction(() => document.getElementById('credits').textContent !== '');
  assert.equal(await pg.textContent('#credits'), 'Guthaben gerade nicht abrufbar.');
  await own.close();
});

test('the eight providers without a check are stored at once, without a request', async () => {
  await load(undefined);
  for (const p of ['fal', 'replicate', 'stability', 'bfl', 'runway', 'luma', 'unsplash', 'anthropic']) {
    const got = await submit('#setup', { p, key: 'k-' + p + '-12345' });
    const name = await page.evaluate((id) => PROV[id].name, p);
    assert.equal(got.text, `✓ ${name}-Key gespeichert. Für diese App brauchst du noch einen Key von ElevenLabs.`, p);
    assert.equal(await page.evaluate((id) => validateKey(id, 'irgendein-key'), p), null);
  }
  assert.equal(checks.length, 0);
  assert.equal((await storedList()).length, 8);
});

test('messages: rejected keys stay in the form, undecided ones are stored without "und geprüft"', async () => {
  await load(undefined);
  answer = 401;
  const rejected = await submit('#setup', { key: 'sk_falsch123', name: 'Firma' });
  assert.equal(rejected.text, 'Dieser Key wird von ElevenLabs abgelehnt. Bitte prüfen.');
  assert.equal(rejected.cls, 'msg err');
  assert.deepEqual([rejected.key, rejected.name], ['sk_falsch123', 'Firma']);
  assert.equal(await stored(), null);

  answer = 'abort'; // offline
  const offline = await submit('#setup', { p: 'openai', key: 'sk-offline1' });
  assert.equal(offline.text, '✓ OpenAI-Key gespeichert. Für diese App brauchst du noch einen Key von ElevenLabs.');
  assert.equal(offline.p, 'openai');
  answer = 400;
  const pixabay = await submit('#setup', { p: 'pixabay', key: 'pixabay-key' });
  assert.equal(pixabay.text, 'Dieser Key wird von Pixabay abgelehnt. Bitte prüfen.');
  assert.deepEqual((await storedList()).map((r) => [r.p, r.label]), [['openai', 'Firma']]);
});

test('a Pexels key on the setup screen is stored and the setup screen stays', async () => {
  await load(undefined);
  answer = 200;
  const got = await submit('#setup', { p: 'pexels', key: 'pexels-key-1' });
  assert.equal(got.text, '✓ Pexels-Key gespeichert und geprüft. Für diese App brauchst du noch einen Key von ElevenLabs.');
  await page.waitForTimeout(900);
  assert.equal(await page.isVisible('#setup .kform'), true);
  assert.equal(await page.isVisible('#app'), false);
  assert.equal((await settled('#setup')).text, got.text);
});

test('changing the provider clears the message about the previous key', async () => {
  await load(undefined);
  const line = () => page.$eval('#setup .kform > :last-child', (m) => [m.textContent, m.className]);
  const messages = [
    ['rejected', () => submit('#setup', { key: 'sk_falsch123' }), 401, 'Dieser Key wird von ElevenLabs abgelehnt. Bitte prüfen.'],
    ['too short', () => submit('#setup', { key: 'kurz' }), 200, 'Bitte einen gültigen API-Key einfügen.'],
    ['bad characters', () => submit('#setup', { key: 'sk_ab cdefgh' }), 200, 'Der Key enthält unzulässige Zeichen (z. B. Leerzeichen oder unsichtbare Zeichen).'],
    ['stored', () => submit('#setup', { p: 'openai', key: 'sk-gespeichert1' }), 200, '✓ OpenAI-Key gespeichert und geprüft. Für diese App brauchst du noch einen Key von ElevenLabs.'],
  ];
  for (const [name, make, status, text] of messages) {
    answer = status;
    await page.selectOption('#setup .kp', 'elevenlabs');
    const got = await make();
    assert.equal(got.text, text, name);
    await page.selectOption('#setup .kp', 'pexels');
    assert.deepEqual(await line(), ['', 'msg'], name);
  }
  // Before any message the line keeps its hook class.
  await load(undefined);
  await page.selectOption('#setup .kp', 'pexels');
  assert.deepEqual(await line(), ['', 'msg km']);
});

test('the form is not locked: two submissions while a check runs store two records', async () => {
  await load(undefined);
  let release;
  answer = new Promise((resolve) => {
    release = resolve;
  });
  await page.fill('#setup .kk', 'sk_zweimal1');
  await page.click('#setup .kgo');
  await page.press('#setup .kk', 'Enter');
  const pending = await page.$eval('#setup .kform > :last-child', (m) => [m.textContent, m.className]);
  assert.deepEqual(pending, ['Prüfe Key …', 'msg']);
  release(200);
  await page.waitForFunction(() => (JSON.parse(localStorage.getItem('zk-api-keys')) || []).length === 2);
  assert.equal(checks.length, 2);
  // Enter in the name input does nothing.
  await load(undefined);
  await page.fill('#setup .kk', 'sk_nameenter');
  await page.press('#setup .kl', 'Enter');
  await page.waitForTimeout(100);
  assert.equal(await page.textContent('#setup .kform > :last-child'), '');
});

test('the first ElevenLabs key on the setup screen leads to the generator 700 ms later', async () => {
  await load(undefined);
  const got = await submit('#setup', { key: 'sk_erster_key', name: 'Mein Key' });
  assert.equal(got.text, '✓ ElevenLabs-Key gespeichert und geprüft.');
  assert.equal(await page.isVisible('#app'), false);
  await page.waitForSelector('#app', { state: 'visible', timeout: 3000 });
  assert.equal(await page.$eval('#keySel', (s) => s.options[s.selectedIndex].text), 'ElevenLabs · Mein Key (sk_e…_key)');
});

test('the setup screen: icon, heading, text, steps, form and closing hint', async () => {
  await load(undefined);
  const s = await page.$eval('#setup', (el) => {
    const w = el.firstElementChild;
    return {
      cls: w.className,
      count: el.children.length,
      kids: [...w.children].map((c) => c.tagName.toLowerCase() + (c.className ? '.' + c.className : '')),
      icon: [w.querySelector('img').getAttribute('src'), w.querySelector('img').alt, w.querySelector('img').getBoundingClientRect().width],
      h2: [w.querySelector('h2').textContent, getComputedStyle(w.querySelector('h2')).textAlign],
      intro: getComputedStyle(w.children[2]).textAlign,
      steps: w.querySelectorAll('ol li').length,
      note: w.lastElementChild.textContent,
      kbox: w.querySelector('.kbox').children[0].className,
    };
  });
  assert.equal(s.cls, 'setup setupwrap');
  assert.equal(s.count, 1);
  assert.deepEqual(s.kids, ['img.icon', 'h2', 'p.hint', 'ol', 'div.kbox', 'p.hint']);
  assert.deepEqual(s.icon, ['../assets/icons/tune.png', '', 84]);
  assert.deepEqual(s.h2, ['API-Key eingeben', 'center']);
  assert.equal(s.intro, 'center');
  assert.equal(s.steps, 3);
  assert.equal(s.note, 'Wähle oben die Plattform und füge den Key ein. Er bleibt nur in diesem Browser gespeichert und geht direkt an den Dienst, nicht an Zarnek.');
  assert.equal(s.kbox, 'kform');
});

test('the key list: app keys first, other providers dimmed after them, each part oldest first', async () => {
  await load([
    rec('a', 'openai', 'sk-aaaaaaaaaaaa', 'Agentur'),
    rec('b', 'elevenlabs', 'sk_bbbbbbbbbbbb', 'Studio'),
    rec('c', 'pexels', '1234567890', 'Stock'),
    rec('d', 'elevenlabs', 'sk_dddddddddddd', 'Privat <&">'),
  ]);
  const rows = await page.$$eval('#keys .keys > *', (els) =>
    els.map((r) =>
      r.classList.contains('krow')
        ? [r.className, ...[...r.children].map((c) => c.textContent), r.querySelector('.del').title, r.querySelector('.del').getAttribute('aria-label')]
        : [r.className, r.innerHTML],
    ),
  );
  assert.deepEqual(rows, [
    ['krow', 'ElevenLabs', 'Studio', 'sk_b…bbbb', '×', 'Key entfernen', 'Key entfernen'],
    ['krow', 'ElevenLabs', 'Privat <&">', 'sk_d…dddd', '×', 'Key entfernen', 'Key entfernen'],
    ['krow other', 'OpenAI', 'Agentur · für andere Apps', 'sk-a…aaaa', '×', 'Key entfernen', 'Key entfernen'],
    ['krow other', 'Pexels', 'Stock · für andere Apps', '••••', '×', 'Key entfernen', 'Key entfernen'],
    ['plus', '<b>+</b> Weiteren API-Key hinzufügen'],
  ]);
  assert.equal(await page.$eval('.krow.other', (r) => getComputedStyle(r).opacity), '0.6');
  // The picker strips markup characters from the label; the list shows it unchanged.
  const picker = await page.$$eval('#keySel option', (os) => os.map((o) => [o.value, o.textContent]));
  assert.deepEqual(picker, [
    ['b', 'ElevenLabs · Studio (sk_b…bbbb)'],
    ['d', 'ElevenLabs · Privat  (sk_d…dddd)'],
  ]);
});

test('deleting the selected key moves the picker to the oldest remaining one at once', async () => {
  await load([
    rec('x', 'openai', 'sk-xxxxxxxxxxxx', 'X'),
    rec('b', 'elevenlabs', 'sk_bbbbbbbbbbbb', 'B'),
    rec('c', 'elevenlabs', 'sk_cccccccccccc', 'C'),
    rec('d', 'elevenlabs', 'sk_dddddddddddd', 'D'),
    rec('u', 'nope', 'k', 'U'),
  ]);
  await page.selectOption('#keySel', 'c');
  await page.click('.krow:nth-child(2) .del');
  assert.deepEqual(await page.$$eval('#keySel option', (os) => os.map((o) => o.value)), ['b', 'd']);
  assert.equal(await page.inputValue('#keySel'), 'b');
  await page.selectOption('#keySel', 'd');
  await page.click('.krow:nth-child(1) .del');
  assert.equal(await page.inputValue('#keySel'), 'd');
  // Unknown providers vanish from storage with the first write.
  assert.deepEqual((await storedList()).map((r) => r.id), ['x', 'd']);
  assert.deepEqual(await page.$$eval('.krow .nm', (ns) => ns.map((n) => n.textContent)), ['D', 'X · für andere Apps']);
});

test('adding through the list: "+" opens the form, the list redraws 900 ms later, the picker stays', async () => {
  await load([rec('b', 'elevenlabs', 'sk_bbbbbbbbbbbb', 'B'), rec('c', 'elevenlabs', 'sk_cccccccccccc', 'C')]);
  await page.selectOption('#keySel', 'c');
  await page.click('.plus');
  assert.equal(await page.$('#keys .plus'), null);
  const form = await page.$eval('#keys .kform', (f) => [f.parentElement.className, f.querySelector('.kgo').textContent, f.querySelector('.kx').className, f.querySelector('.kx').textContent]);
  assert.deepEqual(form, ['keys', 'Hinzufügen', 'btn kx', 'Abbrechen']);
  const got = await submit('#keys', { key: 'sk_neuer_schluessel', name: 'Neu' });
  assert.equal(got.text, '✓ ElevenLabs-Key gespeichert und geprüft.');
  assert.equal(await page.$$eval('.krow', (r) => r.length), 2);
  await page.waitForSelector('#keys .plus', { timeout: 3000 });
  assert.deepEqual(await page.$$eval('.krow .nm', (ns) => ns.map((n) => n.textContent)), ['B', 'C', 'Neu']);
  assert.equal(await page.$('#keys .kform'), null);
  assert.equal(await page.$$eval('#keySel option', (os) => os.length), 3);
  assert.equal(await page.inputValue('#keySel'), 'c');
});

test('the same key twice gives two records, two rows and two picker options', async () => {
  await load([rec('b', 'elevenlabs', 'sk_doppelt_1234', 'B')]);
  await page.click('.plus');
  await submit('#keys', { key: 'sk_doppelt_1234', name: 'B' });
  await page.waitForSelector('#keys .plus', { timeout: 3000 });
  assert.equal((await storedList()).length, 2);
  assert.equal(await page.$$eval('.krow', (r) => r.length), 2);
  assert.deepEqual(await page.$$eval('#keySel option', (os) => os.map((o) => o.text)), ['ElevenLabs · B (sk_d…1234)', 'ElevenLabs · B (sk_d…1234)']);
});

test('"Abbrechen" and a delete both close the form and redraw the list', async () => {
  await load([rec('b', 'elevenlabs', 'sk_bbbbbbbbbbbb', 'B'), rec('o', 'openai', 'sk-oooooooooooo', 'O')]);
  await page.click('.plus');
  await page.click('#keys .kx');
  assert.equal(await page.$('#keys .kform'), null);
  assert.equal(await page.$$eval('#keys .plus', (p) => p.length), 1);
  await page.click('.plus');
  await page.click('.krow.other .del');
  assert.equal(await page.$('#keys .kform'), null);
  assert.deepEqual(await page.$$eval('#keys .keys > *', (els) => els.map((e) => e.className)), ['krow', 'plus']);
});

test('the picker: an empty option without keys, the remembered key when it is still there', async () => {
  await load([rec('b', 'elevenlabs', 'sk_bbbbbbbbbbbb', 'B'), rec('c', 'elevenlabs', 'sk_cccccccccccc', 'C')]);
  const r = await page.evaluate(() => {
    const sel = document.createElement('select');
    const none = keyPicker(sel, 'openai');
    const empty = [...sel.options].map((o) => [o.value, o.text]);
    const some = keyPicker(sel, 'elevenlabs');
    const first = sel.value;
    sel.value = 'c';
    let fired = 0;
    sel.addEventListener('change', () => fired++);
    keyPicker(sel, 'elevenlabs');
    return { none, empty, some, first, kept: sel.value, fired };
  });
  assert.equal(r.none, false);
  assert.deepEqual(r.empty, [['', 'Kein OpenAI-Key – unten mit + hinzufügen']]);
  assert.equal(r.some, true);
  assert.equal(r.first, 'b');
  assert.equal(r.kept, 'c');
  assert.equal(r.fired, 0);
});

test('blocked storage: the store reads empty and a save is reported as failed', async () => {
  const blocked = await h.open(ctx, '/zorvel-tune/index.html', { storage: 'blocked' });
  await blocked.waitForSelector('#setup .kform');
  assert.deepEqual(await blocked.evaluate(() => [KS.all(), KS.save([]), KS.add('openai', 'sk-12345678', 'x')]), [[], false, null]);
  await blocked.fill('#setup .kk', 'sk_gesperrt1');
  await blocked.fill('#setup .kl', 'Name');
  await blocked.click('#setup .kgo');
  await blocked.waitForFunction(() => document.querySelector('#setup .kform > :last-child').classList.contains('err'));
  assert.equal(await blocked.textContent('#setup .kform > :last-child'), 'Der Key konnte nicht gespeichert werden (Speicher voll oder gesperrt).');
  assert.deepEqual([await blocked.inputValue('#setup .kk'), await blocked.inputValue('#setup .kl')], ['sk_gesperrt1', 'Name']);
  // No success was reported, so nothing restarts the page: the message stays.
  await blocked.waitForTimeout(900);
  assert.equal(await blocked.textContent('#setup .kform > :last-child'), 'Der Key konnte nicht gespeichert werden (Speicher voll oder gesperrt).');
  await blocked.close();
});

test('full storage: an add through the list reports the failure and keeps the form', async () => {
  const keys = [rec('b', 'elevenlabs', 'sk_bbbbbbbbbbbb', 'B')];
  const full = await h.open(ctx, '/zorvel-tune/index.html', { keys, storage: 'full' });
  await full.click('.plus');
  await full.fill('#keys .kk', 'sk_voll_12345');
  await full.click('#keys .kgo');
  await full.waitForFunction(() => document.querySelector('#keys .kform > :last-child').classList.contains('err'));
  assert.equal(await full.textContent('#keys .kform > :last-child'), 'Der Key konnte nicht gespeichert werden (Speicher voll oder gesperrt).');
  await full.waitForTimeout(1000);
  assert.equal(await full.inputValue('#keys .kk'), 'sk_voll_12345');
  assert.equal(await full.$$eval('.krow', (r) => r.length), 1);
  // A delete whose write fails keeps the row and says so at the key list.
  const note = () => full.$eval('#keys > .msg', (m) => [m.hidden, m.className, m.textContent]);
  assert.deepEqual(await note(), [true, 'msg', '']);
  await full.click('.krow .del');
  assert.equal(await full.evaluate(() => KS.all().length), 1);
  assert.equal(await full.$$eval('.krow', (r) => r.length), 1);
  assert.deepEqual(await note(), [false, 'msg err', 'Der Key konnte nicht gelöscht werden (Speicher voll oder gesperrt).']);
  assert.equal(await full.isVisible('#keys > .msg'), true);
  assert.equal(await full.$eval('#keys > .msg', (m) => getComputedStyle(m).color), 'rgb(255, 138, 138)');
  assert.equal(await full.inputValue('#keySel'), 'b');
  // The next redraw of the list takes the line away.
  await full.click('#keys .kx');
  assert.equal(await full.isVisible('#keys > .msg'), false);
  await full.close();
});
