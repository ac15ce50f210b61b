// The road of one song: checks before the request, the music request itself, the waiting line,
// result cards with their download, and every failure text. The music service is faked.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { setup } from './lib/harness.mjs';
import { CORS, elKey, fakeMusic, fakeSubscription, json, mp3, MUSIC_URL, settled, subscription, until } from './lib/song-fakes.mjs';

const KEY = elKey('k1', 'sk_music_key_0001');
const DEFAULT_PROMPT =
  'Hip-Hop track, energetic mood, 100 BPM, 4/4 time signature, instrumental, no vocals. ' +
  'High quality, professionally mixed and mastered, suitable for video background music.';
const NETWORK_TEXT = 'Keine Verbindung zum Dienst (Internet oder Browser blockiert die Anfrage).';
const SONG = Buffer.from([0x49, 0x44, 0x33, 0x04, 0x00, 0x00, 0xff, 0xfb, 0x90, 0x64, 0x00, 0x0d, 0x0a, 0x80, 0xc3, 0xa4]);

let h;
before(async () => {
  h = await setup();
});
after(() => h.close());

// A context whose music answer the test can swap, and whose requests it can hold back.
async function road() {
  const ctx = await h.context();
  const state = { answer: mp3(SONG), gate: null };
  const music = await fakeMusic(ctx, async (route) => {
    if (state.gate) {
      await state.gate;
    }
    return state.answer(route);
  });
  const credits = await fakeSubscription(ctx, subscription({ character_limit: 30000, character_count: 1000 }));
  const hold = () => {
    let release;
    state.gate = new Promise((r) => {
      release = r;
    });
    return () => {
      state.gate = null;
      release();
    };
  };
  return { ctx, state, music, credits, hold };
}

// Clears the status line, asks for a song and confirms it.
async function ask(page) {
  await page.evaluate(() => say($('msg'), ''));
  await page.click('#go');
  await page.click('.cmodal .cyes');
}
const finished = (page) => until(page, () => /\b(ok|err)\b/.test($('msg').className) && !$('go').disabled);
const status = (page) => page.evaluate(() => [$('msg').className, $('msg').textContent]);
const cards = (page) =>
  page.locator('#res .item').evaluateAll((items) =>
    items.map((c) => ({
      title: c.querySelector('.top b').textContent,
      meta: c.querySelector('.top span').textContent,
      name: c.querySelector('.row a.btn').download,
    })),
  );
const setTempo = (page, v) =>
  page.evaluate((x) => {
    $('bpm').value = String(x);
    $('bpm').dispatchEvent(new Event('input'));
  }, v);

describe('the music request', () => {
  test('method, address, headers and the exact body', async () => {
    const r = await road();
    const page = await h.open(r.ctx, undefined, { keys: [KEY] });
    await ask(page);
    await finished(page);
    await page.click('#len button[data-v="60"]');
    await page.click('#voc button[data-v="vocals"]');
    await page.selectOption('#model', 'music_v2_5');
    await ask(page);
    await finished(page);
    // A hand-edited prompt goes out trimmed.
    await page.fill('#prompt', '  \n Sanfter Jazz am Abend \t ');
    await ask(page);
    await finished(page);
    assert.equal(r.music.length, 3);
    for (const req of r.music) {
      assert.equal(req.method(), 'POST');
      assert.equal(req.url(), MUSIC_URL);
      assert.equal(req.headers()['xi-api-key'], KEY.key);
      assert.equal(req.headers()['content-type'], 'application/json');
    }
    assert.deepEqual(
      r.music.map((req) => req.postData()),
      [
        `{"prompt":${JSON.stringify(DEFAULT_PROMPT)},"music_length_ms":30000,"force_instrumental":true,"model_id":"music_v1"}`,
        `{"prompt":${JSON.stringify(DEFAULT_PROMPT.replace('instrumental, no vocals', 'with vocals'))},"music_length_ms":60000,"force_instrumental":false,"model_id":"music_v2_5"}`,
        '{"prompt":"Sanfter Jazz am Abend","music_length_ms":60000,"force_instrumental":false,"model_id":"music_v2_5"}',
      ],
    );
    // Every song that arrives refreshes the credits line: once at start, then once per song.
    await settled(() => r.credits.length === 4);
    await r.ctx.close();
  });

  test('the confirmation names the length, and the waiting line the time to expect', async () => {
    const r = await road();
    r.state.answer = (route) => json(route, { detail: { message: 'stopped by the test' } }, 400);
    const page = await h.open(r.ctx, undefined, { keys: [KEY] });
    const rows = [
      ['15', 'Song · Hip-Hop · 15 Sekunden', '10 bis 30 Sekunden'],
      ['30', 'Song · Hip-Hop · 30 Sekunden', '10 bis 30 Sekunden'],
      ['60', 'Song · Hip-Hop · 1 Min.', '20 bis 60 Sekunden'],
      ['120', 'Song · Hip-Hop · 2 Min.', '40 bis 120 Sekunden'],
      ['180', 'Song · Hip-Hop · 3 Min.', '60 bis 180 Sekunden'],
    ];
    for (const [len, what, wait] of rows) {
      await page.click(`#len button[data-v="${len}"]`);
      const release = r.hold();
      await page.evaluate(() => say($('msg'), 'vorher', 'ok'));
      await page.click('#go');
      assert.equal(await page.locator('.cmodal .cwhat').textContent(), what);
      await page.click('.cmodal .cyes');
      await until(page, () => $('go').disabled);
      await settled(() => r.music.length > 0 && r.state.gate);
      const line = await page.evaluate(() => ({
        cls: $('msg').getAttribute('class'),
        spin: $('msg').firstChild.nodeName + '.' + $('msg').firstChild.className,
        text: $('msg').textContent,
      }));
      assert.deepEqual(line, { cls: 'msg', spin: 'SPAN.spin', text: `Musik wird komponiert, das dauert etwa ${wait} …` }, `${len} s`);
      release();
      await finished(page);
      assert.deepEqual(await status(page), ['msg err', 'ElevenLabs meldet: stopped by the test']);
    }
    await r.ctx.close();
  });
});

describe('one song per confirmation', () => {
  // The page's clock stands still: the dialog's focus move waits, so every activation below
  // reaches the main button while the confirmation is open.
  const stillClock = async (page) => {
    await page.clock.install({ time: new Date('2026-10-20T10:00:00Z') });
    await page.clock.pauseAt(new Date('2026-10-20T10:00:01Z'));
  };

  test('another activation of the main button while the dialog is open does nothing', async () => {
    const again = [
      ['Enter', (page) => page.keyboard.press('Enter')],
      ['space', (page) => page.keyboard.press(' ')],
      ['a click', (page) => page.dispatchEvent('#go', 'click')],
    ];
    for (const [name, act] of again) {
      const r = await road();
      const page = await h.open(r.ctx, undefined, { keys: [KEY], before: stillClock });
      await page.focus('#go');
      await act(page);
      await page.locator('.cmodal').waitFor();
      await act(page);
      await act(page);
      assert.equal(await page.locator('.cmodal').count(), 1, `${name}: one dialog`);
      // The button keeps its look while the user decides.
      assert.equal(await page.evaluate(() => $('go').disabled), false, name);
      const release = r.hold();
      await page.click('.cmodal .cyes');
      await settled(() => r.music.length === 1);
      assert.equal(await page.locator('.cmodal').count(), 0, name);
      assert.equal(await page.evaluate(() => $('go').disabled), true, `${name}: disabled while the song is made`);
      release();
      await finished(page);
      await page.clock.runFor(1000);
      assert.equal(r.music.length, 1, `${name}: one request`);
      assert.equal(await page.locator('#res .item').count(), 1, name);
      // Once the dialog has closed, the button works again.
      await page.click('#go');
      assert.equal(await page.locator('.cmodal').count(), 1, `${name}: a new dialog after the first`);
      await r.ctx.close();
    }
  });

  test('the song request has no time limit of its own', async () => {
    const r = await road();
    const page = await h.open(r.ctx, undefined, { keys: [KEY], before: stillClock });
    const release = r.hold();
    await ask(page);
    await settled(() => r.music.length === 1);
    // Far beyond the limit of the other requests: still waiting for the service.
    await page.clock.runFor(10 * 60 * 1000);
    await page.waitForTimeout(200);
    assert.deepEqual(await page.evaluate(() => [$('go').disabled, !!$('msg').querySelector('.spin')]), [true, true]);
    release();
    await finished(page);
    assert.deepEqual(await status(page), ['msg ok', '✓ Fertig. Viel Spaß mit deinem Song.']);
    await r.ctx.close();
  });
});

describe('result cards', () => {
  test('title, meta line and download name; newest first; the counter counts successes only', async () => {
    const r = await road();
    const page = await h.open(r.ctx, undefined, { keys: [KEY] });
    assert.equal(await page.locator('#empty').isVisible(), true);
    await ask(page);
    await finished(page);
    assert.deepEqual(await status(page), ['msg ok', '✓ Fertig. Viel Spaß mit deinem Song.']);
    assert.equal(await page.locator('#empty').isHidden(), true);
    assert.deepEqual(await cards(page), [{ title: 'Hip-Hop · 100 BPM', meta: '30 s · Instrumental', name: 'Zorvel_Tune_Hip-Hop_100BPM_1.mp3' }]);

    await page.click('#genre button[data-v="Electronic, House"]');
    await ask(page);
    await finished(page);

    r.state.answer = (route) => json(route, { detail: { message: 'busy' } }, 503);
    await ask(page);
    await finished(page);
    assert.equal(await page.locator('#res .item').count(), 2, 'a failure adds no card');

    r.state.answer = mp3(SONG);
    await page.click('#genre button[data-v="R&B, Soul"]');
    await setTempo(page, 120);
    await page.click('#len button[data-v="60"]');
    await page.click('#voc button[data-v="vocals"]');
    await ask(page);
    await finished(page);
    assert.deepEqual(await cards(page), [
      { title: 'R&B, Soul · 120 BPM', meta: '60 s · Gesang', name: 'Zorvel_Tune_R_B_Soul_120BPM_3.mp3' },
      { title: 'Electronic, House · 100 BPM', meta: '30 s · Instrumental', name: 'Zorvel_Tune_Electronic_House_100BPM_2.mp3' },
      { title: 'Hip-Hop · 100 BPM', meta: '30 s · Instrumental', name: 'Zorvel_Tune_Hip-Hop_100BPM_1.mp3' },
    ]);
    // The placeholder stays, hidden, behind the cards.
    assert.equal(await page.evaluate(() => $('res').lastElementChild.id), 'empty');
    const card = await page.locator('#res .item').first().evaluate((c) => ({
      children: [...c.children].map((e) => e.nodeName + '.' + e.className),
      audio: [c.querySelector('audio').controls, c.querySelector('audio').preload, c.querySelector('audio').src.startsWith('blob:')],
      link: [c.querySelector('a').textContent, c.querySelector('a').href === c.querySelector('audio').src],
    }));
    assert.deepEqual(card, {
      children: ['DIV.top', 'AUDIO.', 'DIV.row'],
      audio: [true, 'metadata', true],
      link: ['MP3 herunterladen', true],
    });

    // Saving a card writes the exact bytes under the download name.
    const [download] = await Promise.all([page.waitForEvent('download'), page.locator('#res .item').last().locator('a.btn').click()]);
    assert.equal(download.suggestedFilename(), 'Zorvel_Tune_Hip-Hop_100BPM_1.mp3');
    assert.deepEqual(await readFile(await download.path()), SONG);

    // After a reload the numbering starts again.
    await page.reload();
    await ask(page);
    await finished(page);
    assert.deepEqual((await cards(page)).map((c) => c.name), ['Zorvel_Tune_Hip-Hop_100BPM_1.mp3']);
    await r.ctx.close();
  });

  test('genre, tempo and vocals changed while waiting reach the card; prompt and length do not', async () => {
    const r = await road();
    const page = await h.open(r.ctx, undefined, { keys: [KEY] });
    const release = r.hold();
    await ask(page);
    await settled(() => r.music.length === 1);
    await page.click('#genre button[data-v="Lo-Fi"]');
    await setTempo(page, 87);
    await page.click('#voc button[data-v="vocals"]');
    await page.click('#len button[data-v="180"]');
    await page.fill('#prompt', 'etwas ganz anderes');
    release();
    await finished(page);
    assert.deepEqual(await cards(page), [{ title: 'Lo-Fi · 87 BPM', meta: '30 s · Gesang', name: 'Zorvel_Tune_Lo-Fi_87BPM_1.mp3' }]);
    assert.match(r.music[0].postData(), /"music_length_ms":30000,"force_instrumental":true,/);
    await r.ctx.close();
  });

  test('a success that is no MP3 still gives a card; without a genre the song is "Musik" and "Song"', async () => {
    const r = await road();
    r.state.answer = (route) => route.fulfill({ status: 201, headers: { ...CORS, 'content-type': 'text/plain' }, body: 'kein mp3' });
    const page = await h.open(r.ctx, undefined, { keys: [KEY] });
    // No control leaves the genre group empty; the page still copes when it is.
    await page.evaluate(() => document.querySelector('#genre .on').classList.remove('on'));
    await page.click('#go');
    assert.equal(await page.locator('.cmodal .cwhat').textContent(), 'Song · Musik · 30 Sekunden');
    await page.click('.cmodal .cyes');
    await finished(page);
    assert.deepEqual(await cards(page), [{ title: 'Song · 100 BPM', meta: '30 s · Instrumental', name: 'Zorvel_Tune_Song_100BPM_1.mp3' }]);
    await r.ctx.close();
  });
});

describe('failures', () => {
  test('every row of the failure table', async () => {
    const r = await road();
    const page = await h.open(r.ctx, undefined, { keys: [KEY] });
    const plain = (status, body) => (route) => route.fulfill({ status, headers: { ...CORS, 'content-type': 'text/plain' }, body });
    const CREDIT = 'Nicht genug Guthaben im ElevenLabs-Konto.';
    const KEY_TEXT = 'Der Key wurde abgelehnt oder hat keinen Zugriff auf Music.';
    const tooLong = { type: 'string_too_long', loc: ['body', 'prompt'], msg: 'String should have at most 2000 characters', input: 'x'.repeat(2001) };
    const rows = [
      ['401', (route) => json(route, { detail: { message: 'invalid_api_key' } }, 401), KEY_TEXT],
      ['401 that mentions the quota', (route) => json(route, { detail: { message: 'quota' } }, 401), CREDIT],
      ['401 that mentions credits in its status', (route) => json(route, { detail: { status: 'no_credits_left' } }, 401), CREDIT],
      ['401 for an unknown key', (route) => json(route, { detail: { status: 'invalid_api_key', message: 'Invalid API key' } }, 401), KEY_TEXT],
      ['401 without a body', plain(401, ''), KEY_TEXT],
      [
        '401 for a key without Music',
        (route) => json(route, { detail: { status: 'missing_permissions', message: 'The API key you used is missing the permission music_generation to execute this operation.' } }, 401),
        KEY_TEXT,
      ],
      [
        '401 for an empty account',
        (route) =>
          json(
            route,
            { detail: { status: 'quota_exceeded', message: 'This request exceeds your quota of 10000. You have 0 credits remaining, while 91 credits are required for this request.' } },
            401,
          ),
        CREDIT,
      ],
      ['402', (route) => json(route, { detail: { message: 'payment required' } }, 402), CREDIT],
      ['402 without a body', plain(402, ''), CREDIT],
      ['429 with a quota status', (route) => json(route, { detail: { status: 'Quota_Exceeded' } }, 429), CREDIT],
      ['400 about credits', (route) => json(route, { detail: { message: 'Not enough CREDITS left' } }, 400), CREDIT],
      ['detail.message', (route) => json(route, { detail: { message: 'Prompt zu lang', status: 'bad_prompt' } }, 422), 'ElevenLabs meldet: Prompt zu lang'],
      ['detail.status', (route) => json(route, { detail: { status: 'invalid_length' } }, 422), 'ElevenLabs meldet: invalid_length'],
      ['detail as a list of faults', (route) => json(route, { detail: [tooLong] }, 422), 'ElevenLabs meldet: String should have at most 2000 characters'],
      [
        'detail as a list of two faults',
        (route) => json(route, { detail: [tooLong, { type: 'missing', loc: ['body', 'music_length_ms'], msg: 'Field required' }] }, 422),
        'ElevenLabs meldet: String should have at most 2000 characters; Field required',
      ],
      ['a list of faults about credits', (route) => json(route, { detail: [{ loc: ['body'], msg: 'Not enough credits' }] }, 422), CREDIT],
      ['a list with a fault without text', (route) => json(route, { detail: [{ msg: 'a' }, { type: 'x' }] }, 422), 'ElevenLabs meldet: [{"msg":"a"},{"type":"x"}]'],
      ['a list whose text is no text', (route) => json(route, { detail: [{ msg: 5 }] }, 422), 'ElevenLabs meldet: [{"msg":5}]'],
      ['a list of texts', (route) => json(route, { detail: ['a', 'b'] }, 422), 'ElevenLabs meldet: ["a","b"]'],
      ['an empty list', (route) => json(route, { detail: [] }, 422), 'ElevenLabs meldet: []'],
      ['detail as text', (route) => json(route, { detail: 'Etwas ging schief' }, 400), 'ElevenLabs meldet: "Etwas ging schief"'],
      ['detail without message or status', (route) => json(route, { detail: { code: 7 } }, 400), 'ElevenLabs meldet: {"code":7}'],
      ['no detail', (route) => json(route, { error: 'x', detail: '' }, 400), 'ElevenLabs meldet: {"error":"x","detail":""}'],
      ['500 without JSON', plain(500, 'oops'), 'ElevenLabs meldet: Internal Server Error'],
      ['503 with JSON null', (route) => json(route, null, 503), 'ElevenLabs meldet: Service Unavailable'],
      ['a detail with a network phrase', (route) => json(route, { detail: { message: 'upstream: Load Failed' } }, 502), NETWORK_TEXT],
      ['network failure', (route) => route.abort(), NETWORK_TEXT],
      ['connection refused', (route) => route.abort('connectionrefused'), NETWORK_TEXT],
    ];
    for (const [name, answer, want] of rows) {
      r.state.answer = answer;
      await ask(page);
      await finished(page);
      assert.deepEqual(await status(page), ['msg err', want], name);
    }
    assert.equal(await page.locator('#res .item').count(), 0);
    assert.equal(await page.locator('#empty').isVisible(), true);
    assert.equal(r.credits.length, 1, 'a failure does not refresh the credits');
    // The next success still is song number 1.
    r.state.answer = mp3(SONG);
    await ask(page);
    await finished(page);
    assert.deepEqual((await cards(page)).map((c) => c.name), ['Zorvel_Tune_Hip-Hop_100BPM_1.mp3']);
    await r.ctx.close();
  });

  test('fmtErr: message or the value itself, network phrases in any case', async () => {
    const ctx = await h.context();
    const page = await h.open(ctx);
    const got = await page.evaluate(() => [
      fmtErr(new TypeError('Failed to fetch')),
      fmtErr(new Error('NETWORKERROR when attempting to fetch resource.')),
      fmtErr('load failed'),
      fmtErr(new Error('')),
      fmtErr('nur Text'),
      fmtErr(null),
    ]);
    assert.deepEqual(got, [NETWORK_TEXT, NETWORK_TEXT, NETWORK_TEXT, 'Error', 'nur Text', 'null']);
    await ctx.close();
  });

  test('checks before the request: no key, empty prompt, cancelled confirmation', async () => {
    const r = await road();
    const page = await h.open(r.ctx, undefined, { keys: [KEY] });
    // The key was removed behind the page's back: the picker still names it.
    await page.evaluate(() => localStorage.setItem('zk-api-keys', '[]'));
    await page.click('#go');
    assert.deepEqual(await status(page), ['msg err', 'Bitte zuerst einen ElevenLabs-Key hinzufügen.']);
    assert.equal(await page.locator('.cmodal').count(), 0);
    await page.evaluate((k) => localStorage.setItem('zk-api-keys', JSON.stringify([k])), KEY);

    await page.fill('#prompt', ' \n\t ');
    await page.click('#go');
    assert.deepEqual(await status(page), ['msg err', 'Der Prompt ist leer.']);
    assert.equal(await page.locator('.cmodal').count(), 0);

    await page.fill('#prompt', 'ein Lied');
    await page.click('#go');
    await page.click('.cmodal .cno');
    await page.waitForTimeout(200);
    assert.deepEqual(await status(page), ['msg err', 'Der Prompt ist leer.'], 'a cancel leaves the line as it was');
    assert.equal(r.music.length, 0);
    assert.equal(await page.evaluate(() => $('go').disabled), false);
    await r.ctx.close();
  });
});

describe('the look', () => {
  test('setup view, generator with a card, and the open confirmation, for a person to look at', async () => {
    const dir = await h.screenshotsDir();
    const r = await road();
    const page = await h.open(r.ctx);
    await page.screenshot({ path: path.join(dir, 'song-setup.png'), fullPage: true });
    await page.evaluate((k) => localStorage.setItem('zk-api-keys', JSON.stringify([k])), KEY);
    await page.reload();
    await ask(page);
    await finished(page);
    await page.waitForTimeout(500);
    await page.screenshot({ path: path.join(dir, 'song-generator-card.png'), fullPage: true });
    await page.click('#go');
    await page.locator('.cmodal').waitFor();
    await page.waitForTimeout(200);
    await page.screenshot({ path: path.join(dir, 'song-confirmation.png') });
    await r.ctx.close();
  });
});
