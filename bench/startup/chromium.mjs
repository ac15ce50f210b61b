// Chromium in app mode (a window with the page and no browser frame) on a fresh profile, driven
// through its DevTools protocol on a loopback port that it picks itself.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A fresh home of its own, as the program's runs get: caches and settings start empty.
function freshHome() {
  const home = mkdtempSync(path.join(os.tmpdir(), 'zorvel-chromium-home-'));
  return {
    home,
    env: {
      HOME: home,
      XDG_DATA_HOME: path.join(home, '.local/share'),
      XDG_CACHE_HOME: path.join(home, '.cache'),
      XDG_CONFIG_HOME: path.join(home, '.config'),
    },
  };
}

export async function startChromium({ url, bin = '/usr/bin/chromium' }) {
  const profile = mkdtempSync(path.join(os.tmpdir(), 'zorvel-chromium-'));
  const { home, env } = freshHome();
  const args = [
    `--app=${url}`,
    `--user-data-dir=${profile}`,
    '--start-maximized',
    '--no-first-run',
    '--no-default-browser-check',
    '--password-store=basic',
    '--remote-debugging-port=0',
  ];
  // Its sandbox refuses to run as root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const child = spawn(bin, args, {
    env: { ...process.env, ...env },
    stdio: ['ignore', 'ignore', 'ignore'],
    detached: true,
  });
  const exited = new Promise((resolve) => child.on('exit', resolve));

  let socket;
  let next = 1;
  const pending = new Map();
  async function connect() {
    const portFile = path.join(profile, 'DevToolsActivePort');
    for (let i = 0; i < 600 && !existsSync(portFile); i++) await sleep(50);
    const port = Number(readFileSync(portFile, 'utf8').split('\n')[0]);
    for (;;) {
      const targets = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
      const page = targets.find((t) => t.type === 'page');
      if (page) {
        socket = new WebSocket(page.webSocketDebuggerUrl);
        await new Promise((resolve, reject) => {
          socket.onopen = resolve;
          socket.onerror = () => reject(new Error('DevTools connection failed'));
        });
        socket.onmessage = (m) => {
          const msg = JSON.parse(m.data);
          pending.get(msg.id)?.(msg);
          pending.delete(msg.id);
        };
        return;
      }
      await sleep(50);
    }
  }

  return {
    child,
    // Evaluates an expression in the page and returns its value (JSON-able).
    async evaluate(expression) {
      if (!socket) await connect();
      const id = next++;
      const answer = new Promise((resolve) => pending.set(id, resolve));
      socket.send(JSON.stringify({ id, method: 'Runtime.evaluate', params: { expression, returnByValue: true } }));
      const msg = await answer;
      if (msg.error || msg.result.exceptionDetails) throw new Error(JSON.stringify(msg.error ?? msg.result.exceptionDetails));
      return msg.result.result.value;
    },
    async stop() {
      socket?.close();
      try {
        process.kill(-child.pid, 'SIGKILL');
      } catch {
        // gone already
      }
      await exited;
      rmSync(profile, { recursive: true, force: true });
      rmSync(home, { recursive: true, force: true });
    },
  };
}
