// The desktop add-on as the build embeds it, a page-world stand-in for the shell's invoke bridge,
// and small fixture helpers that the add-on tests share.
//
//   const a = await addonPage(h, ctx, '/zorvel-tune/index.html', { bridge, runs, fixture, keys });
//   a.page       the page, navigated
//   a.calls      every invocation: { command, args, json } (json is the argument text as sent)
//   a.answer     (call) => { ok: value } | { err: text } | a promise of one; default { ok: null }
//   a.own(kind)  what reached the page's own fetch or open: [{ self, args }] (self: this === window)

import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { repoRoot } from './harness.mjs';

// Test values for the two build-time values; neither host exists, and every request to them is
// answered or aborted by the harness.
export const PORTAL = 'https://portal.test';
export const HOME = 'https://home.test';

const here = path.dirname(fileURLToPath(import.meta.url));
const fixturesDir = path.join(here, '..', 'fixtures', 'addon');

// The same substitution as CMake's configure_file(@ONLY): @NAME@ becomes the variable's value,
// an unknown name the empty text.
export function addonText(values = { ZORVEL_PORTAL_ORIGIN: PORTAL, ZORVEL_HOME_PAGE: HOME }) {
  const raw = readFileSync(path.join(repoRoot, 'src', 'addon', 'addon.js'), 'utf8');
  return raw.replace(/@([A-Za-z0-9_.+-]+)@/g, (_, name) => values[name] ?? '');
}

// Installed first: the bridge stub and recorders of the page's own fetch and open. Rejections
// are plain strings, as the shell's bridge gives them; an exposed function alone would turn
// them into Error objects.
function pageStub(withBridge) {
  const own = { fetch: [], open: [] };
  Object.defineProperty(window, '__addonTestOwn', { value: own });
  const nativeFetch = window.fetch;
  window.fetch = function (...args) {
    own.fetch.push({ self: this === window, args });
    return nativeFetch.apply(window, args);
  };
  window.open = function (...args) {
    own.open.push({ self: this === window, args });
    return 'own-open';
  };
  if (!withBridge) {
    return;
  }
  window.__shell = {
    invoke(command, args) {
      return window.__addonTestInvoke(command, JSON.stringify(args)).then((r) => ('err' in r ? Promise.reject(r.err) : r.ok));
    },
  };
}

export async function addonPage(h, ctx, where = '/zorvel-tune/index.html', { bridge = true, runs = 1, fixture, keys } = {}) {
  const state = {
    calls: [],
    answer: () => ({ ok: null }),
  };
  if (fixture !== undefined) {
    await serveFixture(h, ctx, where, fixture);
  }
  const page = await h.open(ctx, where, {
    keys,
    before: async (p) => {
      await p.exposeFunction('__addonTestInvoke', async (command, json) => {
        const call = { command, args: json === undefined ? undefined : JSON.parse(json), json };
        state.calls.push(call);
        return state.answer(call);
      });
      await p.addInitScript(pageStub, bridge);
      const text = addonText({ ZORVEL_PORTAL_ORIGIN: PORTAL, ZORVEL_HOME_PAGE: HOME, ZORVEL_APP_ORIGIN: h.origin });
      for (let i = 0; i < runs; i++) {
        await p.addInitScript({ content: text });
      }
    },
  });
  return {
    page,
    get calls() {
      return state.calls;
    },
    set answer(fn) {
      state.answer = fn;
    },
    opens: () => state.calls.filter((c) => c.command === 'opener.open_url').map((c) => c.args.url),
    own: (kind) =>
      page.evaluate((k) => window.__addonTestOwn[k].map((c) => ({ self: c.self, args: c.args.map((a) => String(a)) })), kind),
  };
}

// Serves a fixture page at `where` on the app origin: a file name under fixtures/addon, or
// { html } for markup built by the test.
export async function serveFixture(h, ctx, where, fixture) {
  const body = typeof fixture === 'string' ? readFileSync(path.join(fixturesDir, fixture)) : fixture.html;
  await ctx.route(h.url(where), (route) => route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body }));
}

// A looping second of silence as a WAV file, for the media tests.
export function silentWav() {
  const rate = 8000;
  const data = Buffer.alloc(rate, 0x80);
  const head = Buffer.alloc(44);
  head.write('RIFF', 0);
  head.writeUInt32LE(36 + data.length, 4);
  head.write('WAVEfmt ', 8);
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20);
  head.writeUInt16LE(1, 22);
  head.writeUInt32LE(rate, 24);
  head.writeUInt32LE(rate, 28);
  head.writeUInt16LE(1, 32);
  head.writeUInt16LE(8, 34);
  head.write('data', 36);
  head.writeUInt32LE(data.length, 40);
  return Buffer.concat([head, data]);
}

export const escapeHtml = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

// Polls fn in the page until it returns a truthy value, which it returns.
export async function until(page, fn, arg) {
  const handle = await page.waitForFunction(fn, arg, { timeout: 10000 });
  return handle.jsonValue();
}
