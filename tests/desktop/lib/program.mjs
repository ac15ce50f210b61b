// Starts the real program for a desktop test: a temporary HOME with its XDG folders, a session
// bus of its own, WebKit's remote inspector on a free loopback port, and helpers to look at its
// window from outside. Whatever a test leaves running or lying about ends with the test's process.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, rmSync, readFileSync, readdirSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { Inspector } from './inspector.mjs';

// Process groups still running and HOMEs still on disk, for the last clean-up.
const groups = new Set();
const homes = new Set();

function endGroup(pid) {
  try {
    process.kill(-pid, 'SIGKILL');
  } catch {
    // the group is gone already
  }
  groups.delete(pid);
}

function removeHome(home) {
  rmSync(home, { recursive: true, force: true });
  homes.delete(home);
}

function cleanUp() {
  for (const pid of [...groups]) endGroup(pid);
  for (const home of [...homes]) removeHome(home);
}
process.on('exit', cleanUp);
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.once(signal, () => {
    cleanUp();
    process.kill(process.pid, signal);
  });
}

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
// It is removed when the test's process ends; a program's own HOME already when it stops.
export function makeHome() {
  const home = mkdtempSync(path.join(os.tmpdir(), 'zorvel-home-'));
  homes.add(home);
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

// A session bus for one program, in a process group of its own with the helpers it starts for
// the program (the accessibility bus among them), so that all of them can be ended together. A
// watcher in the group ends it, too, should this process end without its clean-up.
function startSessionBus(env) {
  const watched = `dbus-daemon --session --nofork --nosyslog --print-address &
    while kill -0 ${process.pid} 2>/dev/null; do sleep 1; done
    kill -s KILL 0`;
  const bus = spawn('sh', ['-c', watched], {
    env,
    stdio: ['ignore', 'pipe', 'ignore'],
    detached: true,
  });
  groups.add(bus.pid);
  // Ended by its program's stop, or at the latest with the test's process: never waited for.
  bus.unref();
  return new Promise((resolve, reject) => {
    let out = '';
    bus.once('error', reject);
    bus.once('exit', (code) => reject(new Error(`the session bus ended with ${code} before it listened`)));
    bus.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) {
        bus.removeAllListeners('exit');
        bus.stdout.destroy();
        resolve({ address: out.trim(), pid: bus.pid });
      }
    });
  });
}

// `bus` is the session bus of another program to share; it stays with that program.
export async function startProgram({
  home,
  env = {},
  args = [],
  bin = process.env.ZORVEL_BIN,
  wrapper = [],
  bus: sharedBus,
} = {}) {
  const ownHome = home === undefined;
  home ??= makeHome();
  const bus = sharedBus ?? (await startSessionBus({ ...process.env, ...homeEnv(home) }));
  const port = await freePort();
  const command = wrapper.length ? wrapper[0] : bin;
  const argv = wrapper.length ? [...wrapper.slice(1), bin, ...args] : args;
  const child = spawn(command, argv, {
    env: {
      ...process.env,
      ...homeEnv(home),
      DBUS_SESSION_BUS_ADDRESS: bus.address,
      NO_AT_BRIDGE: '1',
      WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}`,
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
    // Its own process group, so that stopping it also ends the webview's helper processes,
    // which would otherwise hold its output pipes open for a while.
    detached: true,
  });
  groups.add(child.pid);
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
    bus,
    busAddress: bus.address,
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
          const out = execFileSync('xdotool', ['search', '--all', '--onlyvisible', '--pid', String(child.pid), '--name', 'Zorvel Tune'], {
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
      endGroup(child.pid);
      if (!sharedBus) endGroup(bus.pid);
      child.stdout.destroy();
      child.stderr.destroy();
      if (ownHome) removeHome(home);
    },
  };
  return program;
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Waits until `check()` gives a true value and returns it: a loaded machine takes its time, a
// state that never comes fails after `timeoutMs`.
export async function until(check, { timeoutMs = 15000, intervalMs = 50, what = 'the state' } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`${what} did not come within ${timeoutMs} ms`);
    await sleep(intervalMs);
  }
}

// The web processes among a process's descendants.
export function webProcesses(root) {
  const found = [];
  const walk = (pid) => {
    for (const entry of readdirSync('/proc')) {
      if (!/^\d+$/.test(entry)) continue;
      try {
        const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
        if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) !== pid) continue;
        if (stat.includes('(WebKitWebProces)')) found.push(Number(entry));
        walk(Number(entry));
      } catch {
        // gone meanwhile
      }
    }
  };
  walk(root);
  return found;
}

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
