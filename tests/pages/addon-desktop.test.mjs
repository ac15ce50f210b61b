// Desktop add-on: desktop mode on the generator page and on small fixture pages: style sheet,
// version label, text rules, late texts, window decoration, the flipping logo, one medium at a time.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { setup } from './lib/harness.mjs';
import { addonPage, addonText, escapeHtml, HOME, serveFixture, silentWav, until } from './lib/addon-kit.mjs';
import { elKey, fakeMusic } from './lib/song-fakes.mjs';

const GENERATOR = '/zorvel-tune/index.html';
const KEY = elKey('k1', 'sk_desktop_key_0001');

let h;
before(async () => {
  h = await setup();
});
after(() => h.close());

// A context whose fixture pages below /zorvel-tune/ find the silent sound next to them.
async function context() {
  const ctx = await h.context();
  const wav = silentWav();
  await ctx.route(h.url('/zorvel-tune/silence.wav'), (route) =>
    route.fulfill({ status: 200, contentType: 'audio/wav', body: wav }),
  );
  return ctx;
}

const css = (page, sel, prop) => page.locator(sel).first().evaluate((e, p) => getComputedStyle(e).getPropertyValue(p), prop);
const text = (page, sel) => page.locator(sel).first().evaluate((e) => e.textContent);

describe('generator page', () => {
  test('the web-site frame goes, the window fills the view and the web wording is rewritten', async () => {
    const ctx = await context();
    const g = (await addonPage(h, ctx, GENERATOR, { keys: [KEY] })).page;
    assert.equal(await css(g, '.back', 'display'), 'none');
    assert.equal(await css(g, '.tb .l', 'display'), 'none');
    const frame = await g.evaluate(() => {
      const win = document.querySelector('.win');
      const box = win.getBoundingClientRect();
      const cs = getComputedStyle(win);
      return {
        left: box.left,
        top: box.top,
        width: box.width,
        fillsHeight: box.height >= innerHeight,
        viewWidth: document.documentElement.clientWidth,
        radius: cs.borderTopLeftRadius,
        shadow: cs.boxShadow,
      };
    });
    assert.deepEqual(frame, {
      left: 0,
      top: 0,
      width: frame.viewWidth,
      fillsHeight: true,
      viewWidth: frame.viewWidth,
      radius: '0px',
      shadow: 'none',
    });
    assert.equal(await css(g, 'body', 'background-color'), 'rgb(28, 28, 30)');
    assert.equal(await css(g, 'body', 'background-image'), 'none');
    assert.equal(await text(g, '.tb .chip.b'), 'Windows · 1.0.0');
    assert.equal(await text(g, '.f span'), 'Version 1.0.0 · Windows · Final Cut Pro');
    assert.equal(
      await g.evaluate(() => [...document.querySelectorAll('#app p.hint')].at(-1).textContent),
      'Die Musik erzeugt ElevenLabs Music mit deinem eigenen Key, abgerechnet über dein ElevenLabs-Konto. Kommerzielle Nutzung gemäß deinem ElevenLabs-Tarif.',
    );
    const shown = await g.evaluate(() => document.body.innerText);
    for (const word of ['Webversion', 'Web ·', 'Browser', 'macOS']) {
      assert.ok(!shown.includes(word), word);
    }
    const screenshots = await h.screenshotsDir();
    await g.screenshot({ path: path.join(screenshots, 'addon-generator-desktop.png') });
    await ctx.close();
  });

  test('the setup screen says "auf diesem PC" and its external link opens in the system browser', async () => {
    const ctx = await context();
    const a = await addonPage(h, ctx, GENERATOR);
    const page = a.page;
    await until(page, () => !document.getElementById('setup').hidden);
    const setupText = await page.evaluate(() => document.getElementById('setup').innerText);
    assert.match(setupText, /Er bleibt nur auf diesem PC gespeichert/);
    assert.ok(!setupText.includes('Browser'));

    const address = page.url();
    await page.click('#setup a[href="https://elevenlabs.io"]');
    assert.deepEqual(a.opens(), ['https://elevenlabs.io/']);
    assert.equal(page.url(), address);
    assert.equal(ctx.pages().length, 1, 'no window of its own');
    await ctx.close();
  });

  test('the network error text gets the desktop ending', async () => {
    const ctx = await context();
    await fakeMusic(ctx, (route) => route.abort());
    const { page } = await addonPage(h, ctx, GENERATOR, { keys: [KEY] });
    await page.click('#go');
    await page.click('.cmodal .cyes');
    await until(page, () => document.querySelector('#msg.err'));
    assert.equal(await text(page, '#msg'), 'Keine Verbindung zum Dienst (bitte Internet prüfen).');
    await ctx.close();
  });

  test('songs: the download link is left alone and one song plays at a time', async () => {
    const ctx = await context();
    await fakeMusic(ctx, (route) =>
      route.fulfill({ status: 200, headers: { 'access-control-allow-origin': '*', 'content-type': 'audio/mpeg' }, body: silentWav() }),
    );
    const a = await addonPage(h, ctx, GENERATOR, { keys: [KEY] });
    const page = a.page;
    for (const n of [1, 2]) {
      await page.click('#go');
      await page.click('.cmodal .cyes');
      await until(page, (k) => document.querySelectorAll('#res .item').length === k, n);
    }
    // The card's link is a blob address with a download name: the webview downloads it.
    const prevented = await page.evaluate(() => {
      const link = document.querySelector('#res .item a');
      let seen = null;
      const look = (e) => {
        seen = e.defaultPrevented;
        e.preventDefault();
      };
      window.addEventListener('click', look);
      link.click();
      window.removeEventListener('click', look);
      return { seen, blob: link.href.startsWith('blob:'), download: link.hasAttribute('download') };
    });
    assert.deepEqual(prevented, { seen: false, blob: true, download: true });
    assert.deepEqual(a.calls, []);

    // Media started by the user's own click on the player.
    await page.evaluate(() => {
      for (const m of document.querySelectorAll('#res audio')) {
        m.muted = true;
      }
    });
    await page.evaluate(() => document.querySelectorAll('#res audio')[0].play());
    await page.evaluate(() => document.querySelectorAll('#res audio')[1].play());
    const paused = await page.evaluate(() => [...document.querySelectorAll('#res audio')].map((m) => m.paused));
    assert.deepEqual(paused, [true, false]);
    await ctx.close();
  });

  test('the title-bar word mark becomes the flipping logo, which opens the home page only', async () => {
    const ctx = await context();
    const a = await addonPage(h, ctx, GENERATOR, { keys: [KEY] });
    const g = a.page;
    await until(g, () => document.querySelector('.tb .zkl'));
    const logo = await g.evaluate(() => {
      const wrap = document.querySelector('.zkl');
      const [word, mark] = wrap.firstElementChild.children;
      return {
        count: document.querySelectorAll('.zkl').length,
        inTitleBar: wrap.parentElement.className,
        flip: wrap.firstElementChild.className,
        word: [word.getAttribute('src'), word.className, word.style.height],
        mark: [mark.getAttribute('src'), mark.className, mark.getAttribute('alt'), mark.style.height],
        footer: document.querySelector('.f img').parentElement.className,
      };
    });
    assert.deepEqual(logo, {
      count: 1,
      inTitleBar: 'tb',
      flip: 'flip',
      word: ['../assets/logo-word-white.png', 'face word', '14px'],
      mark: ['../assets/logo-mark-white.png', 'face mark', '', '10.08px'],
      footer: 'f',
    });

    // Mid-spin, for a look.
    await g.hover('.zkl');
    assert.equal(await g.evaluate(() => document.querySelector('.zkl').className), 'zkl zk-spin');
    await g.waitForTimeout(300);
    const screenshots = await h.screenshotsDir();
    await g.locator('.tb').screenshot({ path: path.join(screenshots, 'addon-logo-mid-spin.png') });
    await g.waitForTimeout(700);
    await g.locator('.tb').screenshot({ path: path.join(screenshots, 'addon-logo-after-spin.png') });
    await g.mouse.move(700, 500);
    assert.equal(await g.evaluate(() => document.querySelector('.zkl').className), 'zkl zk-unspin');

    await g.evaluate(() => {
      window.pageClicks = [];
      document.querySelector('.tb').addEventListener('click', () => pageClicks.push('tb'));
      document.addEventListener('click', () => pageClicks.push('document'));
    });
    await g.click('.zkl');
    assert.deepEqual(a.calls.map((c) => [c.command, c.args]), [['opener.open_url', { url: HOME }]]);
    assert.deepEqual(await g.evaluate(() => window.pageClicks), []);
    await ctx.close();
  });
});

describe('style sheet and version label', () => {
  test('one style element at the end of the head, rules then keyframes, in order', async () => {
    const ctx = await context();
    const a = await addonPage(h, ctx, '/zorvel-tune/plain-fixture.html', {
      fixture: { html: '<!doctype html><meta charset="utf-8"><title>x</title><style id="own"></style><body><p>x</p></body>' },
    });
    const sheet = await a.page.evaluate(() => {
      const style = document.head.lastElementChild;
      return { tag: style.tagName, rules: [...style.sheet.cssRules].map((r) => (r.selectorText ?? '@' + r.name)) };
    });
    assert.deepEqual(sheet, {
      tag: 'STYLE',
      rules: [
        '.back, .zk-back, .zk-wa',
        'body',
        '.win',
        '.tb .l',
        '.win',
        '.win > .body',
        '.zkl',
        '.zkl .flip',
        '.zkl .face',
        '.zkl .face.mark',
        '.zkl.zk-spin .flip',
        '.zkl.zk-spin .word',
        '.zkl.zk-spin .mark',
        '.zkl.zk-unspin .flip',
        '.zkl.zk-unspin .word',
        '.zkl.zk-unspin .mark',
        '@zkspin',
        '@zkspinBack',
        '@zkhideA',
        '@zkshowA',
        '@zkhideB',
        '@zkshowB',
      ],
    });
    await ctx.close();
  });

  test('only a .chip.b that says "Webversion" becomes the version label, all of its content', async () => {
    const ctx = await context();
    const html =
      '<!doctype html><meta charset="utf-8"><title>x</title><body>' +
      '<span id="c1" class="chip b"><i>Webversion</i> · 2.0</span>' +
      '<span id="c2" class="chip">Webversion · 1.0</span>' +
      '<span id="c3" class="chip b">Beta</span></body>';
    const a = await addonPage(h, ctx, '/zorvel-tune/chip-fixture.html', { fixture: { html } });
    const got = await a.page.evaluate(() => ['c1', 'c2', 'c3'].map((id) => document.getElementById(id).innerHTML));
    assert.deepEqual(got, ['Windows · 1.0.0', 'Webversion · 1.0', 'Beta']);
    await ctx.close();
  });
});

describe('text rules', () => {
  // [text before, text after]
  const cases = [
    ['Version 1.0', 'Version 1.0.0'],
    ['Version 1.0.1', 'Version 1.0.0'],
    ['Version 1.0.0', 'Version 1.0.0'],
    ['Version 1.0.2', 'Version 1.0.2'],
    ['Version 1.01', 'Version 1.01'],
    ['Version 1.0, Version 1.0.1 und Version 1.0.2', 'Version 1.0.0, Version 1.0.0 und Version 1.0.2'],
    ['Version 1.0.0 · Web · Final Cut Pro', 'Version 1.0.0 · Windows · Final Cut Pro'],
    ['Version 1.0 · Web', 'Version 1.0.0 · Windows'],
    ['Version 2.3 · Browser', 'Version 2.3 · Windows'],
    ['Version 2.3 · Webseite', 'Version 2.3 · Webseite'],
    ['Webversion: Die Musik erzeugt ElevenLabs Music.', 'Die Musik erzeugt ElevenLabs Music.'],
    ['Webversion.   Neu', 'Neu'],
    ['Webversion · 1.0', 'Webversion · 1.0'],
    ['Fertig. Die Mac-App kann mehr. Ende.', 'Fertig. Ende.'],
    ['Er bleibt nur in diesem Browser gespeichert.', 'Er bleibt nur auf diesem PC gespeichert.'],
    ['Öffne es in deinem Browser.', 'Öffne es auf diesem PC.'],
    ['Läuft im Browser', 'Läuft in der App'],
    [
      'Keine Verbindung zum Dienst (Internet oder Browser blockiert die Anfrage).',
      'Keine Verbindung zum Dienst (bitte Internet prüfen).',
    ],
    ['Ton an und Chrome oder Safari nutzen.', 'Ton an.'],
    ['Version 1.0.0 · Windows · macOS', 'Version 1.0.0 · Windows'],
    ['Version 1.0.0 · macOS · Windows', 'Version 1.0.0 · Windows'],
    ['Web · 1.0', 'Windows · 1.0.0'],
    ['  macOS · 2.4.1  ', '  Windows · 1.0.0  '],
    ['\n\tBrowser · 3.1\n', '\n\tWindows · 1.0.0\n'],
    ['Neu: Web · 1.0', 'Neu: Web · 1.0'],
    ['Neu:\nWeb · 1.0', 'Neu:\nWeb · 1.0'],
    ['Web · 1', 'Web · 1'],
    ['Browser-Version', 'Windows-Version'],
    ['Hallo. Lade die Mac-App! Ende.', 'Hallo. Ende.'],
    ['Die Mac-App gibt es auch. Hol dir die Mac-App!', ''],
    ['Erste Zeile\nHol dir die Mac-App!', 'Erste Zeile'],
  ];

  test('the thirteen rules, in order, on every text node of the body', async () => {
    const ctx = await context();
    const html =
      '<!doctype html><meta charset="utf-8"><title>in diesem Browser</title><body>' +
      cases.map(([before], i) => `<p id="t${i}">${escapeHtml(before)}</p>`).join('') +
      '<p id="split">in diesem <b>Browser</b></p>' +
      '<input id="field" placeholder="in diesem Browser" title="im Browser" value="Webversion: x">' +
      '<img id="pic" alt="Läuft im Browser" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=">' +
      '<textarea id="area">Läuft im Browser</textarea>' +
      '<script type="text/plain" id="plain">Läuft im Browser</script>' +
      '</body>';
    const a = await addonPage(h, ctx, '/zorvel-tune/text-fixture.html', { fixture: { html } });
    const got = await a.page.evaluate((n) => Array.from({ length: n }, (_, i) => document.getElementById('t' + i).textContent), cases.length);
    for (const [i, [before, after]] of cases.entries()) {
      assert.equal(got[i], after, JSON.stringify(before));
    }
    const rest = await a.page.evaluate(() => {
      const field = document.getElementById('field');
      return {
        title: document.title,
        split: document.getElementById('split').textContent,
        field: [field.placeholder, field.title, field.value],
        alt: document.getElementById('pic').alt,
        area: document.getElementById('area').value,
        plain: document.getElementById('plain').textContent,
      };
    });
    assert.deepEqual(rest, {
      title: 'in diesem Browser',
      split: 'in diesem Browser',
      field: ['in diesem Browser', 'im Browser', 'Webversion: x'],
      alt: 'Läuft im Browser',
      area: 'Läuft in der App',
      plain: 'Läuft in der App',
    });
    await ctx.close();
  });

  test('text added after load is rewritten at once; a change of an existing text node is not', async () => {
    const ctx = await context();
    const html = '<!doctype html><meta charset="utf-8"><title>x</title><body><div id="msg" class="msg"></div><p id="p">Start</p></body>';
    const a = await addonPage(h, ctx, '/zorvel-tune/late-fixture.html', { fixture: { html } });
    const got = await a.page.evaluate(async () => {
      const msg = document.getElementById('msg');
      const p = document.getElementById('p');
      const out = {};
      msg.textContent = 'Keine Verbindung zum Dienst (Internet oder Browser blockiert die Anfrage).';
      await null;
      out.status = msg.textContent;

      const box = document.createElement('div');
      box.innerHTML = '<p>in diesem Browser</p><p><b>Version 1.0</b></p>';
      document.body.append(box);
      await null;
      out.subtree = box.textContent;

      p.append(document.createTextNode(' im Browser'));
      await null;
      out.appendedText = p.textContent;

      p.firstChild.nodeValue = 'in diesem Browser';
      await null;
      out.changedText = p.firstChild.nodeValue;
      return out;
    });
    assert.deepEqual(got, {
      status: 'Keine Verbindung zum Dienst (bitte Internet prüfen).',
      subtree: 'auf diesem PCVersion 1.0.0',
      appendedText: 'Start in der App',
      changedText: 'in diesem Browser',
    });
    await ctx.close();
  });
});

describe('window decoration', () => {
  test('red dots hide their small group and flatten their wide framed ancestors', async () => {
    const ctx = await context();
    const a = await addonPage(h, ctx, '/zorvel-tune/chrome-fixture.html', { fixture: 'chrome.html' });
    const page = a.page;
    const inline = (id) =>
      page.evaluate((i) => {
        const s = document.getElementById(i).style;
        const out = {};
        for (const name of ['display', 'border-radius', 'box-shadow', 'max-width', 'width', 'margin']) {
          if (s.getPropertyValue(name)) {
            out[name] = s.getPropertyValue(name) + (s.getPropertyPriority(name) ? '!' : '');
          }
        }
        return out;
      }, id);
    const flat = { 'border-radius': '0px!', 'box-shadow': 'none!', 'max-width': 'none!', width: '100%!', margin: '0px!' };

    assert.deepEqual(await inline('three'), { display: 'none!' });
    assert.deepEqual(await inline('narrow'), { width: '400px', 'border-radius': '8px', 'box-shadow': 'rgb(0, 0, 0) 0px 0px 2px' });
    assert.deepEqual(await inline('frame'), flat);
    assert.deepEqual(await inline('five'), {});
    assert.deepEqual(await inline('frame5'), flat);
    assert.deepEqual(await inline('bigGroup'), {});
    assert.deepEqual(await inline('frameBig'), { width: '600px', 'border-radius': '10px' });
    assert.deepEqual(await inline('hiddenGroup'), { display: 'none!' });
    const body = await page.evaluate(() => {
      const s = document.body.style;
      return [s.padding, s.getPropertyPriority('padding'), s.margin, s.getPropertyPriority('margin')];
    });
    assert.deepEqual(body, ['0px', 'important', '0px', 'important']);

    // The dots that came 100 ms after load are gone after the second pass.
    await until(page, () => document.getElementById('late')?.style.display === 'none');
    assert.deepEqual(await inline('frameLate'), flat);
    await ctx.close();
  });
});

describe('logo', () => {
  const LOGO = '/zorvel-tune/logo-fixture.html';

  test('built once around the first rendered word mark near the top, never in a footer', async () => {
    const ctx = await context();
    const a = await addonPage(h, ctx, LOGO, { fixture: 'logo.html' });
    const page = a.page;
    await until(page, () => document.querySelector('.zkl'));
    const state = () =>
      page.evaluate(() => ({
        logos: document.querySelectorAll('.zkl').length,
        wrapped: [...document.querySelectorAll('.zkl .face.word')].map((i) => i.id),
        mark: document.querySelector('.zkl .mark').getAttribute('src'),
        markHeight: document.querySelector('.zkl .mark').style.height,
        bar: [...document.querySelector('.bar').children].map((e) => e.id || e.className),
        plain: ['foot', 'footer', 'gone', 'second'].map((id) => document.getElementById(id).className),
      }));
    const want = {
      logos: 1,
      wrapped: ['word'],
      mark: '/assets/logo-mark-white.png',
      markHeight: '14.4px',
      bar: ['zkl', 'second'],
      plain: ['', '', '', ''],
    };
    assert.deepEqual(await state(), want);

    // A word mark added later stays as it is, through the retries after clicks.
    await page.evaluate(() => {
      const img = document.createElement('img');
      img.id = 'later';
      img.src = '/assets/logo-word-white.png';
      img.style.height = '20px';
      document.body.prepend(img);
    });
    await page.click('#later');
    await page.waitForTimeout(400);
    assert.deepEqual(await state(), want);
    assert.equal(await page.evaluate(() => document.getElementById('later').parentElement.tagName), 'BODY');
    await ctx.close();
  });

  test('a click on the logo opens the home page and nothing else sees it', async () => {
    const ctx = await context();
    const a = await addonPage(h, ctx, LOGO, { fixture: 'logo.html' });
    await until(a.page, () => document.querySelector('.zkl'));
    await a.page.click('.zkl');
    assert.deepEqual(a.opens(), [HOME]);
    assert.deepEqual(await a.page.evaluate(() => window.clicks), []);
    // Other clicks are the page's again.
    await a.page.click('#second');
    assert.deepEqual(await a.page.evaluate(() => window.clicks), ['bar', 'document']);
    await ctx.close();
  });

  test('spin on enter, spin back on leave, restarted from its beginning each time', async () => {
    const ctx = await context();
    const a = await addonPage(h, ctx, LOGO, { fixture: 'logo.html' });
    const page = a.page;
    await until(page, () => document.querySelector('.zkl'));
    const fire = (...types) =>
      page.evaluate((ts) => {
        const wrap = document.querySelector('.zkl');
        for (const t of ts) {
          wrap.dispatchEvent(new MouseEvent(t));
        }
        const anim = wrap.querySelector('.flip').getAnimations()[0];
        return { cls: wrap.className, anim: anim ? anim.animationName : null, t: anim ? Number(anim.currentTime) : null };
      }, types);

    assert.equal((await fire('mouseleave')).cls, 'zkl', 'leaving at rest changes nothing');
    const spin = await fire('mouseenter');
    assert.deepEqual([spin.cls, spin.anim], ['zkl zk-spin', 'zkspin']);
    const back = await fire('mouseleave');
    assert.deepEqual([back.cls, back.anim], ['zkl zk-unspin', 'zkspinBack']);

    await page.waitForTimeout(400);
    // In and out within one frame: without a style pass in between, the running spin back
    // would simply go on.
    const again = await fire('mouseenter', 'mouseleave');
    assert.equal(again.cls, 'zkl zk-unspin');
    assert.equal(again.anim, 'zkspinBack');
    assert.ok(again.t < 150, `spin back restarted, at ${again.t} ms`);
    await ctx.close();
  });

  test('which images may become the logo', async () => {
    const wide = 'data:image/svg+xml;base64,' + Buffer.from('<svg xmlns="http://www.w3.org/2000/svg" width="80" height="16"/>').toString('base64');
    const narrow = 'data:image/svg+xml;base64,' + Buffer.from('<svg xmlns="http://www.w3.org/2000/svg" width="40" height="16"/>').toString('base64');
    // [name, body markup, the id of the image that becomes the logo (or null), the mark's src]
    const cases = [
      ['wide data image', `<img id="w" src="${wide}" style="height:16px">`, 'w', '/assets/logo-mark-white.png'],
      ['narrow data image', `<img id="n" src="${narrow}" style="height:16px">`, null],
      ['word mark too low', '<div style="height:150px"></div><img id="low" src="/assets/logo-word-white.png" style="height:14px">', null],
      ['word mark in a folder', '<img id="x" src="../assets/x/logo-word-white.png?v=2" style="height:14px;width:70px">', 'x', '../assets/x/logo-mark-white.png?v=2'],
      ['another picture', '<img id="o" src="/assets/appicons/zorvel-tune-180.png" style="height:14px">', null],
    ];
    const ctx = await context();
    for (const [name, body, id, mark] of cases) {
      const where = `/zorvel-tune/logo-${cases.findIndex((c) => c[0] === name)}.html`;
      const a = await addonPage(h, ctx, where, { fixture: { html: `<!doctype html><meta charset="utf-8"><title>x</title><body style="margin:0">${body}</body>` } });
      if (id) {
        await until(a.page, () => document.querySelector('.zkl'));
        const got = await a.page.evaluate(() => [document.querySelector('.zkl .word').id, document.querySelector('.zkl .mark').getAttribute('src')]);
        assert.deepEqual(got, [id, mark], name);
      } else {
        // Past the retry at 800 ms.
        await a.page.waitForTimeout(900);
        assert.equal(await a.page.evaluate(() => document.querySelector('.zkl')), null, name);
      }
      await a.page.close();
    }
    await ctx.close();
  });

  test('a word mark that a page inserts late is caught by the retry after a click', async () => {
    const ctx = await context();
    const html = '<!doctype html><meta charset="utf-8"><title>x</title><body><div id="bar"></div></body>';
    const a = await addonPage(h, ctx, '/zorvel-tune/logo-late.html', { fixture: { html } });
    const page = a.page;
    // After the retry at 2,500 ms (counted from DOMContentLoaded, with room for a late timer)
    // only a click brings another.
    await page.waitForFunction(() => {
      const nav = performance.getEntriesByType('navigation')[0];
      return nav.domContentLoadedEventStart > 0 && performance.now() > nav.domContentLoadedEventStart + 3500;
    }, undefined, { timeout: 10000 });
    await page.evaluate(() => {
      document.getElementById('bar').innerHTML = '<img id="late" src="/assets/logo-word-white.png" style="height:14px">';
    });
    await page.waitForTimeout(200);
    assert.equal(await page.evaluate(() => document.querySelector('.zkl')), null);
    await page.click('#bar');
    await until(page, () => document.querySelector('.zkl #late'));
    await ctx.close();
  });
});

describe('media', () => {
  test('one medium at a time in the document; media outside it are neither watched nor paused', async () => {
    const ctx = await context();
    const a = await addonPage(h, ctx, '/zorvel-tune/media-fixture.html', { fixture: 'media.html' });
    const page = a.page;
    const paused = () =>
      page.evaluate(() => ({ a1: a1.paused, a2: a2.paused, v1: v1.paused, loose: window.loose ? window.loose.paused : null }));

    await page.evaluate(() => a1.play());
    await page.evaluate(() => a2.play());
    assert.deepEqual(await paused(), { a1: true, a2: false, v1: true, loose: null });

    await page.evaluate(() => v1.play());
    assert.deepEqual(await paused(), { a1: true, a2: true, v1: false, loose: null });

    await page.evaluate(() => {
      window.loose = new Audio('silence.wav');
      loose.muted = true;
      loose.loop = true;
      return loose.play();
    });
    assert.deepEqual(await paused(), { a1: true, a2: true, v1: false, loose: false });
    await page.evaluate(() => a1.play());
    assert.deepEqual(await paused(), { a1: false, a2: true, v1: true, loose: false });
    await ctx.close();
  });
});

describe('pages that keep their own look', () => {
  test('__zorvelCanvasApp: no restyling, media side by side, links and relay still work', async () => {
    const ctx = await context();
    const a = await addonPage(h, ctx, '/zorvel-tune/canvas-fixture.html', { fixture: 'canvas.html' });
    const page = a.page;
    await page.waitForTimeout(900);
    const look = await page.evaluate(() => ({
      sheets: [...document.querySelectorAll('style')].length,
      back: getComputedStyle(document.querySelector('.back')).display,
      dots: getComputedStyle(document.querySelector('.l')).display,
      radius: getComputedStyle(document.querySelector('.win')).borderTopLeftRadius,
      chip: document.querySelector('.chip.b').textContent,
      text: document.getElementById('text').textContent,
      logo: document.querySelector('.zkl'),
      bodyPadding: document.body.style.padding,
    }));
    assert.deepEqual(look, {
      sheets: 0,
      back: 'block',
      dots: 'block',
      radius: '12px',
      chip: 'Webversion · 1.0',
      text: 'Er bleibt nur in diesem Browser gespeichert.',
      logo: null,
      bodyPadding: '20px',
    });

    await page.evaluate(() => a1.play());
    await page.evaluate(() => a2.play());
    assert.deepEqual(await page.evaluate(() => [a1.paused, a2.paused]), [false, false]);

    await page.click('#ext');
    a.answer = () => ({ ok: { status: 200, headers: {}, body: Buffer.from('portal').toString('base64') } });
    assert.equal(await page.evaluate(() => fetch('/api/canvas').then((r) => r.text())), 'portal');
    assert.deepEqual(
      a.calls.map((c) => [c.command, c.args.url]),
      [
        ['opener.open_url', 'https://example.org/seite'],
        ['qd_fetch', 'https://portal.test/api/canvas'],
      ],
    );
    await ctx.close();
  });

  test('run on a document that is already parsed, desktop mode starts at once', async () => {
    const ctx = await context();
    const html = '<!doctype html><meta charset="utf-8"><title>x</title><body><p id="p">in diesem Browser</p></body>';
    await serveFixture(h, ctx, '/zorvel-tune/parsed-fixture.html', { html });
    const page = await h.open(ctx, '/zorvel-tune/parsed-fixture.html');
    const got = await page.evaluate((src) => {
      window.eval(src);
      return [document.readyState, document.getElementById('p').textContent, !!document.querySelector('style')];
    }, addonText());
    assert.deepEqual(got, ['complete', 'auf diesem PC', true]);
    await ctx.close();
  });
});
