// Starts the real program for a desktop test: a temporary HOME with its XDG folders, WebKit's
// remote inspector on a free loopback port, and helpers to look at its window from outside.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { Inspector } from './inspector.mjs';

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// A fresh HOME with the XDG folders the program and GIO look at.
export function makeHome() {
  const home = mkdtempSync(path.join(os.tmpdir(), 'zorvel-home-'));
  for (const dir of ['.local/share/applications', '.cache', '.config', 'Downloads']) {
    mkdirSync(path.join(home, dir), { recursive: true });
  }
  writeFileSync(
    path.join(home, '.config/user-dirs.dirs'),
    'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n',
  );
  return home;
}

export function homeEnv(home) {
  return {
    HOME: home,
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_CONFIG_HOME: path.join(home, '.config'),
  };
}

export async function startProgram({
  home = makeHome(),
  env = {},
  args = [],
  bin = process.env.ZORVEL_BIN,
  wrapper = [],
} = {}) {
  const port = await freePort();
  const command = wrapper.length ? wrapper[0] : bin;
  const argv = wrapper.length ? [...wrapper.slice(1), bin, ...args] : args;
  const child = spawn(command, argv, {
    env: {
      ...process.env,
      ...homeEnv(home),
      NO_AT_BRIDGE: '1',
      WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}`,
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
    // Its own process group, so that stopping it also ends the webview's helper processes,
    // which would otherwise hold its output pipes open for a while.
    detached: true,
  });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  child.stdout.on('data', () => {});
  const exited = new Promise((resolve) =>
    child.on('exit', (code, signal) => resolve({ code, signal })),
  );
  let inspector;
  const program = {
    child,
    home,
    port,
    exited,
    stderr: () => stderr,
    async inspector() {
      inspector ??= await Inspector.connect(port);
      return inspector;
    },
    // Waits until the window shows the page with this path, fully loaded.
    async page(pathname = '/zorvel-tune/index.html') {
      const i = await program.inspector();
      await i.waitFor(
        `location.pathname === ${JSON.stringify(pathname)} && document.readyState === 'complete'`,
        { timeoutMs: 60000 },
      );
      return i;
    },
    async windowId() {
      const deadline = Date.now() + 30000;
      while (Date.now() < deadline) {
        try {
          const out = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(child.pid), '--name', 'Zorvel Tune'], {
            encoding: 'utf8',
          }).trim();
          const ids = out.split('\n').filter(Boolean);
          if (ids.length) return ids[ids.length - 1];
        } catch {
          // not mapped yet
        }
        await sleep(200);
      }
      throw new Error('the window did not appear');
    },
    async stop() {
      inspector?.close();
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
      await exited;
      // The web processes notice the end on their own and save local storage on the way out;
      // give them a moment before ending what is left of the group.
      await sleep(1500);
      try {
        process.kill(-child.pid, 'SIGKILL');
      } catch {
        // the group is gone already
      }
      child.stdout.destroy();
      child.stderr.destroy();
    },
  };
  return program;
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function xprop(windowId, property) {
  return execFileSync('xprop', ['-id', windowId, property], { encoding: 'utf8' });
}

export function xdotool(...args) {
  return execFileSync('xdotool', args.map(String), { encoding: 'utf8' });
}

// Client-area geometry of a window, from the X server.
export function geometry(windowId) {
  const out = execFileSync('xwininfo', ['-id', windowId], { encoding: 'utf8' });
  const num = (label) => Number(out.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  return { width: num('Width'), height: num('Height'), x: num('Absolute upper-left X'), y: num('Absolute upper-left Y') };
}
