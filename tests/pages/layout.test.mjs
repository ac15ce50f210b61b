// Start page, generator page head, manifest, markup and the layout rules that matter.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setup } from './lib/harness.mjs';

const EL_KEY = { id: 'k1', p: 'elevenlabs', key: 'sk_1234567890abcdef', label: 'Studio' };

let h;
let ctx;
let page; // generator view, one ElevenLabs key stored

before(async () => {
  h = await setup();
  ctx = await h.context({ reducedMotion: 'reduce' }); // no spark animation: it only costs CPU here
  page = await h.open(ctx, '/zorvel-tune/index.html', { keys: [EL_KEY] });
});
after(() => h.close());

const box = (sel) => page.locator(sel).first().evaluate((e) => e.getBoundingClientRect().toJSON());
const css = (sel, prop, pseudo) =>
  page.locator(sel).first().evaluate((e, [p, ps]) => getComputedStyle(e, ps).getPropertyValue(p), [prop, pseudo ?? null]);

test('the start page is 176 bytes and replaces itself with the generator page', async () => {
  const res = await h.get('/index.html');
  assert.equal(res.status, 200);
  assert.equal(res.body.length, 176);
  const text = res.body.toString('utf8');
  assert.match(text, /^<!doctype html><meta charset="utf-8"><title>Zorvel Tune<\/title>/);
  assert.match(text, /<style>html,body\{margin:0;background:#181818\}<\/style>/);
  assert.match(text, /<script>location\.replace\("zorvel-tune\/index\.html"\)<\/script>\n$/);

  const p = await ctx.newPage();
  await p.goto(h.url('/'));
  await p.waitForURL(h.url('/zorvel-tune/index.html'));
  // The replacement takes the start page's history entry: back leads past it.
  await p.goBack();
  assert.equal(p.url(), 'about:blank');
  await p.goForward();
  await p.waitForURL(h.url('/zorvel-tune/index.html'));

  // The back link leads to /index.html#apps, which forwards to the generator again.
  const back = p.locator('.back a');
  assert.equal(await back.evaluate((a) => a.href), h.url('/index.html#apps'));
  assert.equal(await back.textContent(), '← quorndel');
  const seen = [];
  p.on('request', (r) => seen.push(new URL(r.url()).pathname));
  await back.click();
  await p.waitForURL(h.url('/zorvel-tune/index.html'));
  assert.ok(seen.includes('/index.html'));
  await p.close();
});

test('the head holds its elements in order', async () => {
  const head = await page.evaluate(() => ({
    doctype: document.doctype && document.doctype.name,
    lang: document.documentElement.lang,
    charset: document.characterSet,
    items: [...document.head.children].map((e) => {
      const a = {};
      for (const n of e.getAttributeNames()) {
        a[n] = e.getAttribute(n);
      }
      return [e.tagName.toLowerCase(), a];
    }),
    title: document.title,
  }));
  assert.equal(head.doctype, 'html');
  assert.equal(head.lang, 'de');
  assert.equal(head.charset, 'UTF-8');
  assert.equal(head.title, 'Zorvel Tune – Zarnek');
  assert.deepEqual(head.items, [
    ['meta', { charset: 'utf-8' }],
    ['link', { rel: 'manifest', href: 'manifest.webmanifest' }],
    ['link', { rel: 'apple-touch-icon', href: '../assets/appicons/zorvel-tune-180.png' }],
    ['link', { rel: 'icon', href: '../assets/appicons/zorvel-tune-180.png' }],
    ['meta', { name: 'apple-mobile-web-app-title', content: 'Zorvel Tune' }],
    ['meta', { name: 'application-name', content: 'Zorvel Tune' }],
    ['meta', { name: 'apple-mobile-web-app-capable', content: 'yes' }],
    ['meta', { name: 'theme-color', content: '#1C1C1E' }],
    ['meta', { name: 'viewport', content: 'width=device-width,initial-scale=1,viewport-fit=cover' }],
    ['meta', { name: 'robots', content: 'noindex, nofollow' }],
    ['title', {}],
    ['style', {}],
    // The zoom indicator adds its own style element after the page's.
    ['style', {}],
  ]);
  // The page's scripts: one inline script, then the deferred indicator, at the end of the body.
  const scripts = await page.evaluate(() =>
    [...document.scripts].map((s) => [s.src ? new URL(s.src).pathname : 'inline', s.defer]),
  );
  assert.deepEqual(scripts, [
    ['inline', false],
    ['/assets/zk-zoomhud.js', true],
  ]);
});

test('the manifest lists its members in order', async () => {
  const res = await h.get('/zorvel-tune/manifest.webmanifest');
  const m = JSON.parse(res.body.toString('utf8'));
  assert.deepEqual(Object.keys(m), [
    'name', 'short_name', 'id', 'start_url', 'scope', 'display', 'background_color', 'theme_color', 'lang', 'description', 'icons',
  ]);
  assert.deepEqual(m, {
    name: 'Zorvel Tune',
    short_name: 'Tune',
    id: '/zorvel-tune/',
    start_url: './',
    scope: './',
    display: 'standalone',
    background_color: '#0d0d10',
    theme_color: '#1C1C1E',
    lang: 'de',
    description: 'Zorvel Tune – Zarnek',
    icons: [
      { src: '../assets/appicons/zorvel-tune-512.png', sizes: '512x512', type: 'image/png', purpose: 'any' },
      { src: '../assets/appicons/zorvel-tune-180.png', sizes: '180x180', type: 'image/png' },
    ],
  });
});

test('the pictures the pages name load at their sizes', async () => {
  const sizes = await page.evaluate(async () => {
    const load = (src) =>
      new Promise((resolve) => {
        const img = new Image();
        img.onload = () => resolve([img.naturalWidth, img.naturalHeight]);
        img.onerror = () => resolve(null);
        img.src = src;
      });
    return {
      word: await load('../assets/logo-word-white.png'),
      mark: await load('../assets/logo-mark-white.png'),
      a180: await load('../assets/appicons/zorvel-tune-180.png'),
      a512: await load('../assets/appicons/zorvel-tune-512.png'),
      tune: await load('../assets/icons/tune.png'),
    };
  });
  assert.deepEqual(sizes, { word: [400, 81], mark: [291, 64], a180: [180, 180], a512: [512, 512], tune: [256, 256] });
  assert.equal(await css('.tb img', 'height'), '14px');
  assert.equal(await css('.f img', 'height'), '11px');
});

test('the choice buttons hold the values, labels and selection of the markup', async () => {
  const groups = await page.evaluate(() =>
    Object.fromEntries(
      ['genre', 'mood', 'meter', 'len', 'voc'].map((id) => [
        id,
        [...document.getElementById(id).children].map((b) => [
          b.dataset.v,
          b.textContent,
          b.classList.contains('on'),
          b.getAttribute('aria-pressed'),
        ]),
      ]),
    ),
  );
  const plain = (rows, sel) => rows.map(([v, l]) => [v, l ?? v, v === sel, null]);
  assert.deepEqual(
    groups.genre,
    plain(
      [['Hip-Hop'], ['Pop'], ['Electronic, House', 'House'], ['Techno'], ['Lo-Fi'], ['Cinematic orchestral', 'Cinematic'],
        ['Corporate'], ['Rock'], ['R&B, Soul', 'R&B'], ['Afrobeats'], ['Jazz'], ['Ambient'], ['Trap'], ['Reggaeton'],
        ['Acoustic folk', 'Akustik']],
      'Hip-Hop',
    ),
  );
  assert.deepEqual(
    groups.mood,
    plain(
      [['energetic', 'Energisch'], ['happy', 'Fröhlich'], ['epic', 'Episch'], ['emotional', 'Emotional'], ['dark', 'Düster'],
        ['chill', 'Entspannt'], ['romantic', 'Romantisch'], ['tense', 'Spannend'], ['uplifting', 'Motivierend'], ['luxurious', 'Edel']],
      'energetic',
    ),
  );
  // Only the selected button of a switch starts with aria-pressed.
  const seg = (rows, sel) => rows.map(([v, l]) => [v, l ?? v, v === sel, v === sel ? 'true' : null]);
  assert.deepEqual(groups.meter, seg([['4/4'], ['3/4'], ['6/8']], '4/4'));
  assert.deepEqual(groups.len, seg([['15', '15 s'], ['30', '30 s'], ['60', '1 min'], ['120', '2 min'], ['180', '3 min']], '30'));
  assert.deepEqual(groups.voc, seg([['inst', 'Instrumental'], ['vocals', 'Mit Gesang']], 'inst'));

  const model = await page.evaluate(() => [...document.getElementById('model').options].map((o) => [o.value, o.text, o.selected]));
  assert.deepEqual(model, [
    ['music_v1', 'Eleven Music v1', true],
    ['music_v2', 'Eleven Music v2', false],
    ['music_v2_5', 'Eleven Music v2.5', false],
  ]);
  assert.equal(await page.evaluate(() => [...document.querySelectorAll('button')].filter((b) => b.type !== 'button' || b.getAttribute('type') !== 'button').length), 0);
});

test('the markup carries the texts and the state at load', async () => {
  const fresh = await ctx.newPage();
  // Seen before the inline script runs: the parser stops at it, so look from a blocked copy.
  const served = (await h.get('/zorvel-tune/index.html')).body.toString('utf8');
  const body = served.replace(/<script>[\s\S]*?<\/script>/, '').replace(/<script src=[^>]*><\/script>/, '');
  await fresh.route(h.url('/zorvel-tune/index.html'), (route) => route.fulfill({ contentType: 'text/html', body }));
  await fresh.goto(h.url('/zorvel-tune/index.html'));
  const s = await fresh.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    return {
      keyBtn: [$('keyBtn').hidden, $('keyBtn').textContent, $('keyBtn').getAttribute('style')],
      setup: [$('setup').hidden, $('setup').childNodes.length],
      app: $('app').hidden,
      chip: document.querySelector('.tb .chip.b').textContent,
      name: document.querySelector('.tb b').innerHTML,
      bpm: [$('bpm').min, $('bpm').max, $('bpm').value, $('bpm').getAttribute('aria-label'), $('bpmV').textContent],
      extra: [$('extra').value, $('extra').placeholder, document.querySelector('label[for=extra]').textContent],
      prompt: [$('prompt').value, $('prompt').rows, $('prompt').getAttribute('spellcheck'), document.querySelector('label[for=prompt]').textContent],
      empties: ['cost', 'fx', 'credits', 'msg', 'keys'].map((id) => $(id).childNodes.length),
      go: [$('go').textContent, $('go').disabled],
      msgRole: $('msg').getAttribute('role'),
      empty: [$('empty').hidden, $('empty').textContent],
      keySel: [$('keySel').options.length, $('keySel').getAttribute('aria-label')],
      labs: [...document.querySelectorAll('.lab')].map((l) => l.textContent),
      hints: [...document.querySelectorAll('#app .hint')].map((l) => l.textContent),
      footer: [...document.querySelector('.f').children].map((e) => e.tagName + ':' + (e.getAttribute('alt') ?? e.textContent)),
    };
  });
  assert.deepEqual(s.keyBtn, [true, 'API-Key ändern', 'margin-left:10px']);
  assert.deepEqual(s.setup, [true, 0]);
  assert.equal(s.app, true);
  assert.equal(s.chip, 'Webversion · 1.0');
  assert.equal(s.name, '<span class="tw">Zorvel</span> Tune');
  assert.deepEqual(s.bpm, ['60', '180', '100', 'BPM', '100 BPM']);
  assert.deepEqual(s.extra, ['', 'z. B. Slap-Bass, 808, warme Rhodes, kein Saxofon', 'Eigene Wünsche']);
  assert.deepEqual(s.prompt, ['', 4, 'false', 'Prompt an den Musikdienst']);
  assert.deepEqual(s.empties, [0, 0, 0, 0, 0]);
  assert.deepEqual(s.go, ['Musik erzeugen', false]);
  assert.equal(s.msgRole, 'status');
  assert.deepEqual(s.empty, [false, 'Hier erscheinen deine Songs zum Anhören und als MP3.']);
  assert.deepEqual(s.keySel, [0, 'ElevenLabs-Key']);
  assert.deepEqual(s.labs, [
    'Genre', 'Stimmung', 'Tempo 100 BPM', 'Taktart', 'Länge', 'Gesang', 'Modell',
    'Eigene Wünsche', 'Prompt an den Musikdienst', 'Deine Songs', 'API-Keys',
  ]);
  assert.deepEqual(s.hints, [
    'Wird aus deiner Auswahl gebaut. Du kannst ihn auch direkt ändern.',
    '',
    'Webversion: Die Musik erzeugt ElevenLabs Music mit deinem eigenen Key, abgerechnet über dein ElevenLabs-Konto. Kommerzielle Nutzung gemäß deinem ElevenLabs-Tarif.',
  ]);
  assert.equal(s.footer[0], 'IMG:');
  assert.equal(s.footer[1], 'SPAN:Version 1.0.0 · Web · Final Cut Pro');
  assert.equal(s.footer.length, 3);
  // Until a script decides, the frame shows the title bar, an empty body and the footer.
  assert.equal(await fresh.locator('#keyBtn').isVisible(), false);
  assert.equal((await fresh.locator('.body').evaluate((e) => e.getBoundingClientRect().height)), 44);
  await fresh.close();
});

test('two columns above 820 px, one at 820 and below; footer and body padding at 480', async () => {
  const cases = [
    { w: 1440, cols: 2, pad: '22px', ownLine: false },
    { w: 821, cols: 2, pad: '22px', ownLine: false },
    { w: 820, cols: 1, pad: '22px', ownLine: false },
    { w: 481, cols: 1, pad: '22px', ownLine: false },
    { w: 480, cols: 1, pad: '14px', ownLine: true },
    { w: 360, cols: 1, pad: '14px', ownLine: true },
  ];
  for (const c of cases) {
    await page.setViewportSize({ width: c.w, height: 900 });
    const [choices, request] = await page.locator('.cols > .card').evaluateAll((els) => els.map((e) => e.getBoundingClientRect().toJSON()));
    if (c.cols === 2) {
      assert.equal(choices.width, 300, `width ${c.w}`);
      assert.equal(choices.top, request.top, `width ${c.w}`);
      assert.equal(request.left, choices.right + 16, `width ${c.w}`);
    } else {
      assert.equal(request.left, choices.left, `width ${c.w}`);
      assert.equal(request.top, choices.bottom + 16, `width ${c.w}`);
      assert.equal(request.width, choices.width, `width ${c.w}`);
    }
    assert.equal(await css('.body', 'padding-top'), c.pad, `width ${c.w}`);
    const f = await box('.f');
    const [first, last] = await page.locator('.f span').evaluateAll((els) => els.map((e) => e.getBoundingClientRect().toJSON()));
    if (c.ownLine) {
      assert.ok(last.top >= first.bottom, `width ${c.w}: rights notice on a line of its own`);
      assert.equal(last.left, f.left + 16, `width ${c.w}: left-aligned`);
    } else {
      assert.equal(last.right, f.right - 16, `width ${c.w}: at the right end`);
    }
  }
  await page.setViewportSize({ width: 1440, height: 900 });
});

test('the hidden attribute beats every display value of a class', async () => {
  const shown = await page.evaluate(() =>
    ['.cols', '.seg', '.chips', '.btn', '.mbtn', '.krow', '.keys', '.plus', '.tb', '.f', '.row', '.costline', '.magic'].map((sel) => {
      let el = document.querySelector(sel);
      const made = !el;
      if (made) {
        el = document.createElement('div');
        el.className = sel.slice(1);
        document.body.append(el);
      }
      const before = getComputedStyle(el).display;
      el.hidden = true;
      const after = getComputedStyle(el).display;
      el.hidden = false;
      if (made) {
        el.remove();
      }
      return [sel, before !== 'none', after];
    }),
  );
  for (const [sel, visible, after] of shown) {
    assert.ok(visible, sel);
    assert.equal(after, 'none', sel);
  }
});

test('the title bar: chip at the right end, the key button 22 px after it', async () => {
  const tb = await box('.tb');
  const chip = await box('.tb .chip');
  const btn = await box('#keyBtn');
  assert.equal(tb.height, 52);
  assert.equal(btn.left - chip.right, 22);
  assert.equal(btn.right, tb.right - 16);
  const dots = await page.locator('.l i').evaluateAll((els) => els.map((e) => [getComputedStyle(e).backgroundColor, e.getBoundingClientRect().width]));
  assert.deepEqual(dots, [
    ['rgb(255, 95, 87)', 12],
    ['rgb(254, 188, 46)', 12],
    ['rgb(40, 200, 64)', 12],
  ]);
  assert.equal(await css('.tw', 'color'), 'rgb(180, 138, 247)');
  assert.equal(await css('.tb .chip', 'color'), 'rgb(212, 181, 254)');
});

test('label spacing: only labels that follow other content get 16 px above them', async () => {
  const margins = await page.locator('.lab').evaluateAll((els) => els.map((e) => [e.textContent, getComputedStyle(e).marginTop]));
  assert.deepEqual(margins, [
    ['Genre', '0px'],
    ['Stimmung', '16px'],
    ['Tempo 100 BPM', '16px'],
    ['Taktart', '16px'],
    ['Länge', '16px'],
    ['Gesang', '16px'],
    ['Modell', '16px'],
    ['Eigene Wünsche', '0px'],
    ['Prompt an den Musikdienst', '0px'],
    ['Deine Songs', '0px'],
    ['API-Keys', '0px'],
  ]);
  // The label elements are inline: the field below them takes its own line.
  const lab = await box('label[for=extra]');
  const input = await box('#extra');
  assert.ok(input.top >= lab.bottom);
});

test('a key row with a long name keeps one line and cuts only the name', async () => {
  const long = 'Sehr langer Name für einen Schlüssel '.repeat(12);
  await page.evaluate((label) => {
    KS.add('elevenlabs', 'sk_abcdefghijklmnop', label);
    KS.add('elevenlabs', 'sk_abcdefghijklmnop', 'kurz');
    start();
  }, long);
  for (const w of [1440, 480]) {
    await page.setViewportSize({ width: w, height: 900 });
    const rows = await page.locator('.krow').evaluateAll((els) =>
      els.map((r) => {
        const part = (sel) => {
          const e = r.querySelector(sel);
          return { w: e.getBoundingClientRect().width, sw: e.scrollWidth, cw: e.clientWidth, h: e.getBoundingClientRect().height };
        };
        return { h: r.getBoundingClientRect().height, sw: r.scrollWidth, cw: r.clientWidth, nm: part('.nm'), pv: part('.pv'), code: part('code'), del: part('.del'), overflow: getComputedStyle(r.querySelector('.nm')).textOverflow };
      }),
    );
    const [, longRow, shortRow] = rows;
    assert.equal(longRow.h, shortRow.h, `width ${w}: one line`);
    assert.ok(longRow.sw <= longRow.cw, `width ${w}: row does not overflow`);
    assert.ok(longRow.nm.sw > longRow.nm.cw, `width ${w}: name is cut`);
    assert.equal(longRow.overflow, 'ellipsis');
    assert.equal(longRow.pv.w, shortRow.pv.w, `width ${w}: pill whole`);
    assert.equal(longRow.code.w, shortRow.code.w, `width ${w}: masked key whole`);
    assert.equal(longRow.del.w, shortRow.del.w, `width ${w}: delete button whole`);
  }
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.evaluate(() => {
    KS.save(KS.all().slice(0, 1));
    start();
  });
});

test('the disabled main button has half opacity, no glow and the default cursor, also on hover', async () => {
  // Read the end state of the shadow's transition.
  const settled = () => page.evaluate(() => document.getElementById('go').getAnimations().forEach((a) => a.finish()));
  assert.match(await css('#go', 'box-shadow'), /rgba\(143, 91, 234, 0\.55\) 0px 4px 22px/);
  await page.hover('#go');
  await settled();
  assert.match(await css('#go', 'box-shadow'), /rgba\(143, 91, 234, 0\.75\) 0px 6px 30px/);
  await page.evaluate(() => {
    document.getElementById('go').disabled = true;
  });
  await settled();
  assert.equal(await css('#go', 'opacity'), '0.5');
  assert.equal(await css('#go', 'box-shadow'), 'none');
  assert.equal(await css('#go', 'cursor'), 'default');
  await page.evaluate(() => {
    document.getElementById('go').disabled = false;
  });
  await page.mouse.move(0, 0);
});

test('focused fields, the tempo slider and the key input share the violet border and ring', async () => {
  await page.click('.plus');
  for (const sel of ['#bpm', '#extra', '#prompt', '#model', '.kform .kk', '.kform .kl']) {
    await page.focus(sel);
    assert.equal(await css(sel, 'border-top-color'), 'rgb(180, 138, 247)', sel);
    assert.equal(await css(sel, 'box-shadow'), 'rgba(180, 138, 247, 0.2) 0px 0px 0px 3px', sel);
  }
  // The password input looks like a text field, in the monospace families.
  const [kk, kl] = await page.evaluate(() =>
    ['.kk', '.kl'].map((s) => {
      const c = getComputedStyle(document.querySelector('.kform ' + s));
      return [c.backgroundColor, c.borderRadius, c.padding, c.fontSize, c.fontFamily];
    }),
  );
  assert.deepEqual(kk.slice(0, 4), kl.slice(0, 4));
  assert.equal(kk[4], 'ui-monospace, "SF Mono", Menlo, monospace');
  await page.click('.kform .kx');
});

test('drop-downs are drawn by the page as fields, not by the platform', async () => {
  await page.click('.plus');
  const look = (sel) =>
    page.locator(sel).first().evaluate((e) => {
      const c = getComputedStyle(e);
      return {
        height: e.getBoundingClientRect().height,
        appearance: c.appearance,
        bg: c.backgroundColor,
        border: c.border,
        radius: c.borderRadius,
        color: c.color,
        font: c.font,
        padLeft: c.paddingLeft,
      };
    });
  const field = await look('#extra');
  for (const sel of ['#model', '#keySel', '.kform .kp']) {
    const d = await look(sel);
    assert.equal(d.appearance, 'none', sel);
    assert.equal(d.height, field.height, `${sel}: as high as a text field`);
    assert.deepEqual({ ...d, appearance: 'none' }, { ...field, appearance: 'none' }, sel);
    // The page's own arrow, at the right end, clear of the text.
    assert.match(await css(sel, 'background-image'), /^url\("data:image\/svg\+xml,/, sel);
    assert.equal(await css(sel, 'background-position'), 'calc(100% - 11px) 50%', sel);
    assert.equal(await css(sel, 'padding-right'), '30px', sel);
  }
  await page.click('.kform .kx');
});

test('buttons and links focused from the keyboard show the violet ring', async () => {
  const ring = (sel) => page.locator(sel).first().evaluate((e) => {
    const c = getComputedStyle(e);
    return [c.outlineStyle, c.outlineColor, c.outlineWidth, c.outlineOffset];
  });
  const VIOLET = ['solid', 'rgb(180, 138, 247)', '2px', '2px'];
  for (const sel of ['#go', '#keyBtn', '.krow .del', '.plus', '.back a']) {
    // A key press first, so that the browser counts the focus as the keyboard's.
    await page.keyboard.press('Tab');
    await page.focus(sel);
    assert.deepEqual(await ring(sel), VIOLET, sel);
  }
  // A keyboard walk through the dialog: both of its buttons.
  await page.focus('#go');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.activeElement.classList.contains('cyes'));
  assert.deepEqual(await ring('.cmodal .cyes'), VIOLET);
  await page.keyboard.press('Tab');
  assert.deepEqual(await ring('.cmodal .cno'), VIOLET);
  await page.keyboard.press('Escape');
  // A click does not draw it.
  await page.click('#keyBtn');
  assert.equal((await ring('#keyBtn'))[0], 'none');
  // Fields keep their own ring and draw no outline.
  for (const sel of ['#extra', '#prompt', '#model']) {
    await page.focus(sel);
    assert.equal((await ring(sel))[0], 'none', sel);
  }
});

test('controls take the page font; the delete button keeps the platform font', async () => {
  const fonts = await page.evaluate(() => {
    const f = (sel) => getComputedStyle(document.querySelector(sel)).fontFamily;
    return { body: f('body'), seg: f('.seg button'), chip: f('.chips button'), go: f('#go'), key: f('#keyBtn'), plus: f('.plus'), field: f('#extra'), del: f('.krow .del') };
  });
  assert.equal(fonts.body, '-apple-system, BlinkMacSystemFont, "SF Pro Text", "Helvetica Neue", Arial, sans-serif');
  for (const k of ['seg', 'chip', 'go', 'key', 'plus', 'field']) {
    assert.equal(fonts[k], fonts.body, k);
  }
  assert.notEqual(fonts.del, fonts.body);
  const sizes = await page.evaluate(() =>
    ['.seg button', '.chips button', '#go', '#keyBtn', '.plus', '#extra', '.krow .del', '.krow code', '.krow .pv'].map(
      (s) => getComputedStyle(document.querySelector(s)).fontSize,
    ),
  );
  assert.deepEqual(sizes, ['12px', '12px', '14px', '12px', '12.5px', '13px', '16px', '11px', '10.5px']);
});

test('page colours, background and the fixed gradient', async () => {
  const root = await page.evaluate(() => {
    const c = getComputedStyle(document.documentElement);
    return ['--bg', '--win', '--card', '--line', '--t', '--g', '--g2', '--l1', '--l2', '--l3', '--err', '--ok', 'color-scheme'].map((p) =>
      c.getPropertyValue(p).trim(),
    );
  });
  assert.deepEqual(root, [
    '#0d0d10', '#1C1C1E', '#161618', 'rgba(255,255,255,.08)', '#F5F5F7', '#8E8E93', '#A1A1A6', '#D4B5FE', '#B48AF7', '#8F5BEA', '#FF8A8A', '#7ee2a8', 'dark',
  ]);
  assert.equal(await css('body', 'background-color'), 'rgb(13, 13, 16)');
  assert.equal(await css('body', 'background-attachment'), 'fixed');
  assert.equal(
    await css('body', 'background-image'),
    'radial-gradient(90% 70% at 70% 80%, rgb(42, 29, 66) 0%, rgb(18, 18, 22) 55%, rgb(13, 13, 16) 100%)',
  );
  assert.equal(await css('.win', 'background-color'), 'rgb(28, 28, 30)');
  assert.equal(await css('.card', 'background-color'), 'rgb(22, 22, 24)');
  assert.equal(await css('body', 'font-size'), '13px');
  assert.equal(await css('*', 'box-sizing'), 'border-box');
  // Taller content scrolls the page, the gradient stays where it is.
  await page.setViewportSize({ width: 1440, height: 500 });
  assert.ok(await page.evaluate(() => document.documentElement.scrollHeight > innerHeight));
  await page.setViewportSize({ width: 1440, height: 900 });
});

test('the confirm button keeps its gradient and shadow on hover; the overlay covers the viewport', async () => {
  await page.evaluate(() => {
    const m = document.createElement('div');
    m.className = 'cmodal';
    m.id = 'probe';
    m.innerHTML = '<div class="cbox"><h3>x</h3><div class="row"><button type="button" class="btn cno">a</button><button type="button" class="btn cyes">b</button></div></div>';
    document.body.append(m);
  });
  await page.hover('#probe .cyes');
  assert.equal(await css('#probe .cyes', 'background-image'), 'linear-gradient(rgb(180, 138, 247), rgb(143, 91, 234))');
  assert.equal(await css('#probe .cyes', 'box-shadow'), 'rgba(143, 91, 234, 0.5) 0px 2px 14px 0px');
  await page.hover('#probe .cno');
  assert.equal(await css('#probe .cno', 'background-color'), 'rgb(53, 53, 56)');
  const cover = await page.evaluate(() => {
    const m = document.getElementById('probe');
    const r = m.getBoundingClientRect();
    const b = m.firstChild.getBoundingClientRect();
    return {
      r: [r.left, r.top, r.width, r.height],
      vp: [innerWidth, innerHeight],
      top: [document.elementFromPoint(2, 2) === m, document.elementFromPoint(innerWidth - 2, innerHeight - 2) === m],
      centred: [Math.round(b.left + b.width / 2), Math.round(b.top + b.height / 2)],
      blur: getComputedStyle(m).backdropFilter,
    };
  });
  assert.deepEqual(cover.r, [0, 0, ...cover.vp]);
  assert.deepEqual(cover.top, [true, true]);
  assert.ok(Math.abs(cover.centred[0] - cover.vp[0] / 2) <= 1 && Math.abs(cover.centred[1] - cover.vp[1] / 2) <= 1);
  assert.equal(cover.blur, 'blur(6px)');
  await page.evaluate(() => document.getElementById('probe').remove());
});
