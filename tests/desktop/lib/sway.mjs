// A headless Wayland desktop for one test file: sway on a virtual output, software-rendered,
// without Xwayland, as an ordinary user (sway is not run as root), and wtype as the keyboard
// typed on. `startSway` gives null where sway or wtype is missing, so the file can skip.
import { spawn, spawnSync, execFileSync } from 'node:child_process';
import { chownSync, chmodSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const NOBODY = 65534;

const have = (tool) => spawnSync('sh', ['-c', `command -v ${tool}`]).status === 0;

export async function startSway() {
  if (!have('sway') || !have('wtype')) return null;
  const runtime = mkdtempSync(path.join(os.tmpdir(), 'zorvel-wayland-'));
  const config = path.join(runtime, 'config');
  writeFileSync(config, ['output HEADLESS-1 resolution 1280x800', 'default_border none', 'xwayland disable', ''].join('\n'));
  const asRoot = process.getuid() === 0;
  if (asRoot) chownSync(runtime, NOBODY, NOBODY);
  chmodSync(runtime, 0o700);
  const env = {
    PATH: process.env.PATH,
    XDG_RUNTIME_DIR: runtime,
    WLR_BACKENDS: 'headless',
    WLR_RENDERER: 'pixman',
    WLR_LIBINPUT_NO_DEVICES: '1',
  };
  const [command, ...args] = asRoot
    ? ['setpriv', `--reuid=${NOBODY}`, `--regid=${NOBODY}`, '--clear-groups', 'sway', '-c', config]
    : ['sway', '-c', config];
  let log = '';
  const sway = spawn(command, args, { env, stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  sway.stderr.on('data', (d) => (log += d));
  const stop = () => {
    try {
      process.kill(-sway.pid, 'SIGKILL');
    } catch {
      // gone already
    }
  };
  process.on('exit', () => {
    stop();
    rmSync(runtime, { recursive: true, force: true });
  });

  const deadline = Date.now() + 15000;
  let display;
  let ipc;
  while (Date.now() < deadline && !(display && ipc)) {
    if (sway.exitCode !== null) throw new Error(`sway ended at once:\n${log}`);
    const names = readdirSync(runtime);
    display = names.find((n) => /^wayland-\d+$/.test(n));
    ipc = names.find((n) => n.startsWith('sway-ipc.'));
    await new Promise((r) => setTimeout(r, 100));
  }
  if (!display || !ipc) throw new Error(`sway did not come up:\n${log}`);
  // The program runs as this process's user and finds the desktop through these.
  const programEnv = { WAYLAND_DISPLAY: display, XDG_RUNTIME_DIR: runtime, GDK_BACKEND: 'wayland', DISPLAY: '' };
  const swayEnv = { ...process.env, ...programEnv, SWAYSOCK: path.join(runtime, ipc) };

  return {
    env: programEnv,
    log: () => log,
    // Types on the desktop's keyboard: wtype's own arguments ('-k', 'Return', ...). The seat has
    // a keyboard only while wtype runs, so it waits for the window to take the keyboard before it
    // types, and keeps it until the last key has been read. wtype's key map ends with the last key
    // it names, and GTK looks key bindings up without the map's last key code: a key that is only
    // let go of, never pressed, takes that code.
    type: (...keys) =>
      execFileSync('wtype', ['-s', '500', ...keys, '-s', '500', '-p', 'F35'], { env: swayEnv }),
    // The desktop's tree of outputs and windows.
    tree: () => JSON.parse(execFileSync('swaymsg', ['-t', 'get_tree', '-r'], { env: swayEnv, encoding: 'utf8' })),
    async stop() {
      stop();
      rmSync(runtime, { recursive: true, force: true });
    },
  };
}
