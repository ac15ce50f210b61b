// Page-test harness: serves dist/ through the project's own asset handler and drives Debian's
// Chromium through playwright-core.
//
//   import { setup } from './lib/harness.mjs';
//   const h = await setup();            // once per test file; starts server and browser
//   after(() => h.close());
//   const ctx = await h.context(opts);  // locale de-DE, timezone Europe/Berlin, viewport 1440x900;
//                                       // opts go to browser.newContext and may override these.
//                                       // Every request that leaves the app origin is aborted
//                                       // unless a test routes it (ctx.route registered later
//                                       // wins; route.fallback() passes on to the abort).
//   const page = await h.open(ctx, '/zorvel-tune/index.html', { keys, storage, before });
//                                       // keys: key records (or raw text; null removes the entry)
//                                       // stored under zk-api-keys before the page's scripts run;
//                                       // storage: 'blocked' makes every localStorage access
//                                       // throw, 'full' makes its writes throw;
//                                       // before(page): runs before the page is loaded.
//   h.url(path)                         // absolute address on the app origin
//   await h.get(path)                   // { status, headers, body: Buffer } straight from the
//                                       // server (Node does not resolve *.localhost)
//   h.origin                            // "http://zorvel.localhost:PORT"
//   await h.screenshotsDir()            // tests/pages/out (created)
//
// Environment: SERVE_ASSETS names the asset server binary (default build/serve-assets at the repo
// root); CHROMIUM the browser (default /usr/bin/chromium). The server is started with a free port
// and the harness waits for its "listening on PORT" line. XDG_CONFIG_HOME and XDG_CACHE_HOME of
// the browser point into a temporary folder that close() removes.

import { spawn } from 'node:child_process';
import { mkdtemp, mkdir, rm } from 'node:fs/promises';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '..', '..', '..');

const CHROMIUM_FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

const APP_HOST = 'zorvel.localhost';

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

async function startAssetServer() {
  const bin = process.env.SERVE_ASSETS || path.join(repoRoot, 'build', 'serve-assets');
  const port = await freePort();
  const child = spawn(bin, [String(port)], { stdio: ['ignore', 'pipe', 'pipe'] });
  const ready = new Promise((resolve, reject) => {
    let out = '';
    let err = '';
    const timer = setTimeout(() => reject(new Error(`${bin}: no "listening on" line in 10 s\n${err}`)), 10000);
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const m = /listening on (\d+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve(Number(m[1]));
      }
    });
    child.stderr.on('data', (chunk) => {
      err += chunk;
    });
    child.on('error', (e) => {
      clearTimeout(timer);
      reject(new Error(`cannot start ${bin} (build it with: cmake --build build --target serve-assets): ${e.message}`));
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`${bin} ended with ${code} before it listened\n${err}`));
    });
  });
  const actual = await ready;
  return {
    port: actual,
    stop: () =>
      new Promise((resolve) => {
        if (child.exitCode !== null) {
          resolve();
          return;
        }
        child.once('exit', () => resolve());
        child.kill('SIGTERM');
      }),
  };
}

// Replaces window.localStorage before any page script runs, for the storage failure cases.
function storageStub(mode) {
  const real = window.localStorage;
  const fail = () => {
    throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
  };
  const stub =
    mode === 'blocked'
      ? null
      : {
          getItem: (k) => real.getItem(k),
          setItem: fail,
          removeItem: (k) => real.removeItem(k),
          clear: () => real.clear(),
          key: (i) => real.key(i),
          get length() {
            return real.length;
          },
        };
  Object.defineProperty(window, 'localStorage', {
    configurable: true,
    get() {
      if (!stub) {
        throw new DOMException('Access is denied for this document.', 'SecurityError');
      }
      return stub;
    },
  });
}

export async function setup() {
  const tmp = await mkdtemp(path.join(os.tmpdir(), 'zorvel-pages-'));
  const server = await startAssetServer();
  const origin = `http://${APP_HOST}:${server.port}`;
  let browser;
  try {
    browser = await chromium.launch({
      executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
      headless: true,
      args: CHROMIUM_FLAGS,
      env: { ...process.env, XDG_CONFIG_HOME: path.join(tmp, 'config'), XDG_CACHE_HOME: path.join(tmp, 'cache') },
    });
  } catch (e) {
    await server.stop();
    await rm(tmp, { recursive: true, force: true });
    throw e;
  }

  const isApp = (u) => u.hostname === APP_HOST && u.port === String(server.port);

  return {
    browser,
    origin,
    url: (p) => origin + p,

    async context(opts = {}) {
      const ctx = await browser.newContext({
        locale: 'de-DE',
        timezoneId: 'Europe/Berlin',
        viewport: { width: 1440, height: 900 },
        ...opts,
      });
      // Nothing leaves the machine: every outside request fails unless a test answers it.
      await ctx.route((u) => !isApp(u), (route) => route.abort());
      return ctx;
    },

    async open(ctx, p = '/zorvel-tune/index.html', { keys, storage, before } = {}) {
      const page = await ctx.newPage();
      if (keys !== undefined) {
        const text = keys === null || typeof keys === 'string' ? keys : JSON.stringify(keys);
        await page.addInitScript((t) => {
          // Only the first document of this page is seeded, so reloads see what the page wrote.
          if (!sessionStorage.getItem('zk-seeded')) {
            sessionStorage.setItem('zk-seeded', '1');
            if (t === null) {
              localStorage.removeItem('zk-api-keys');
            } else {
              localStorage.setItem('zk-api-keys', t);
            }
          }
        }, text);
      }
      if (storage) {
        await page.addInitScript(storageStub, storage);
      }
      if (before) {
        await before(page);
      }
      await page.goto(origin + p);
      return page;
    },

    get(p) {
      return new Promise((resolve, reject) => {
        const req = http.get({ host: '127.0.0.1', port: server.port, path: p, headers: { host: `${APP_HOST}:${server.port}` } }, (res) => {
          const chunks = [];
          res.on('data', (c) => chunks.push(c));
          res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
          res.on('error', reject);
        });
        req.on('error', reject);
      });
    },

    async screenshotsDir() {
      const dir = path.join(here, '..', 'out');
      await mkdir(dir, { recursive: true });
      return dir;
    },

    async close() {
      await browser.close().catch(() => {});
      await server.stop();
      await rm(tmp, { recursive: true, force: true });
    },
  };
}
