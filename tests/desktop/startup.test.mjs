// How the real program ends when start-up cannot go on: each fatal error reaches standard error
// and the process ends abnormally, with no window.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startProgram, makeHome, sleep, geometry } from './lib/program.mjs';
import { unusedUid } from './lib/users.mjs';

const abnormal = ({ code, signal }) => signal !== null || (code !== 0 && code > 128);

test('without a display the shell cannot be built', async () => {
  const program = await startProgram({ env: { DISPLAY: '', WAYLAND_DISPLAY: '' } });
  const end = await program.exited;
  assert.ok(abnormal(end), `ended with ${JSON.stringify(end)}`);
  assert.match(program.stderr(), /Zorvel App konnte nicht gestartet werden: .+/);
});

test('without an 8 MiB stack for the context thread nothing opens', async () => {
  // The webview library starts one thread of its own while it loads; a limit of two threads for
  // an unprivileged user leaves none for the context thread. The limit counts all of that
  // user's tasks on the machine, so the user is one that nothing else runs as.
  const home = makeHome();
  const uid = unusedUid();
  chmodSync(home, 0o777);
  // Whatever else runs on the machine, as `nobody` for instance, takes none of those two.
  const other = spawn('setpriv', ['--reuid=nobody', '--regid=nogroup', '--clear-groups', 'sleep', '60'], {
    stdio: 'ignore',
  });
  after(() => other.kill());
  const program = await startProgram({
    home,
    wrapper: ['setpriv', `--reuid=${uid}`, `--regid=${uid}`, '--clear-groups', 'prlimit', '--nproc=2', '--'],
  });
  const end = await program.exited;
  assert.ok(abnormal(end), `ended with ${JSON.stringify(end)}`);
  assert.match(program.stderr(), /unable to create thread with 8MiB stack: .*EAGAIN/);
  assert.doesNotMatch(program.stderr(), /Zorvel App konnte nicht/);
});

test('without the webview helpers the error dialog shows and setup fails', { timeout: 60000 }, async () => {
  const dir = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1';
  // A private mount namespace hides the helpers from this process only.
  const program = await startProgram({
    wrapper: ['unshare', '--mount', '--', 'sh', '-c', `mount -t tmpfs none ${dir} && exec "$0" "$@"`],
  });
  try {
    let dialog = '';
    const deadline = Date.now() + 20000;
    while (Date.now() < deadline && !dialog) {
      try {
        dialog = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Error$'], { encoding: 'utf8' }).trim();
      } catch {
        await sleep(200);
      }
    }
    assert.ok(dialog, 'the error dialog appeared');
    const win = dialog.split('\n')[0];
    // Beside the text an error icon, the one red thing in the dialog.
    await sleep(500);
    const shot = path.join(os.tmpdir(), `zorvel-error-dialog-${process.pid}.png`);
    execFileSync('import', ['-window', win, shot]);
    try {
      const red = Number(
        execFileSync('convert', [shot, '-fx', 'r > 0.6 && g < 0.35 && b < 0.35', '-format', '%[fx:mean]', 'info:'], { encoding: 'utf8' }),
      );
      const { width, height } = geometry(win);
      assert.ok(red * width * height > 300, `red pixels of an error icon: ${Math.round(red * width * height)}`);
    } finally {
      rmSync(shot, { force: true });
    }
    execFileSync('xdotool', ['windowactivate', '--sync', win]);
    execFileSync('xdotool', ['key', 'Return']);
    const end = await program.exited;
    assert.ok(abnormal(end), `ended with ${JSON.stringify(end)}`);
    assert.match(program.stderr(), /Failed to setup app: error encountered during setup hook: no webview runtime found/);
  } finally {
    await program.stop();
  }
});

test('local storage survives a restart', async () => {
  const home = makeHome();
  let program = await startProgram({ home });
  let i = await program.page();
  await i.evaluate(`localStorage.setItem('zk-probe', 'kept')`);
  await program.stop();
  program = await startProgram({ home });
  try {
    i = await program.page();
    assert.equal(await i.evaluate(`localStorage.getItem('zk-probe')`), 'kept');
  } finally {
    await program.stop();
  }
});
