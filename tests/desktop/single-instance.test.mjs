// One running program per profile: a later start on the same profile shows the running window
// and ends, opening none of its own and touching no storage; other profiles run side by side.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { startProgram, makeHome, xprop, sleep } from './lib/program.mjs';

const noBus = { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/bus' };

function visibleWindows() {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Zorvel Tune$'], { encoding: 'utf8' })
      .split('\n')
      .filter(Boolean);
  } catch {
    return [];
  }
}

async function ended(program, ms = 20000) {
  const timeout = sleep(ms).then(() => 'still running');
  return Promise.race([program.exited, timeout]);
}

async function storedKeys(home) {
  const program = await startProgram({ home });
  try {
    const i = await program.page();
    return await i.evaluate(`[localStorage.getItem('zk-first'), localStorage.getItem('zk-later')]`);
  } finally {
    await program.stop();
  }
}

test('a second start brings the running window to the front and ends with 0', { timeout: 180000 }, async () => {
  const home = makeHome();
  const first = await startProgram({ home });
  try {
    const i = await first.page();
    const win = await first.windowId();
    await i.evaluate(`localStorage.setItem('zk-first', 'A')`);
    execFileSync('xdotool', ['windowminimize', '--sync', win]);
    assert.match(xprop(win, '_NET_WM_STATE'), /_NET_WM_STATE_HIDDEN/);

    const second = await startProgram({
      home,
      bus: first.bus,
      env: { DESKTOP_STARTUP_ID: 'zorvel-test-second-start_TIME0' },
    });
    try {
      assert.deepEqual(await ended(second), { code: 0, signal: null });
      assert.equal(second.stderr(), '');
    } finally {
      await second.stop();
    }
    let state = '';
    const deadline = Date.now() + 10000;
    do {
      await sleep(200);
      state = xprop(win, '_NET_WM_STATE');
    } while (/_NET_WM_STATE_HIDDEN/.test(state) && Date.now() < deadline);
    assert.doesNotMatch(state, /_NET_WM_STATE_HIDDEN/, 'the window is shown again');
    assert.equal(execFileSync('xdotool', ['getactivewindow'], { encoding: 'utf8' }).trim(), win);
    // Shown with the startup id that the desktop gave the second start.
    assert.match(xprop(win, '_NET_STARTUP_ID'), /= "zorvel-test-second-start_TIME0"$/m);
    assert.deepEqual(visibleWindows(), [win]);

    await i.evaluate(`localStorage.setItem('zk-later', 'B')`);
  } finally {
    await first.stop();
  }
  assert.deepEqual(await storedKeys(home), ['A', 'B']);
});

test('without a session bus a second start says why and ends with 1', { timeout: 180000 }, async () => {
  const home = makeHome();
  const first = await startProgram({ home, env: noBus });
  try {
    const i = await first.page();
    const win = await first.windowId();
    await i.evaluate(`localStorage.setItem('zk-first', 'A')`);

    const second = await startProgram({ home, env: noBus });
    try {
      assert.deepEqual(await ended(second), { code: 1, signal: null });
      assert.match(
        second.stderr(),
        /^Zorvel Tune is already running with the profile \/.+\/\.local\/share\/com\.zarnek\.zorveltune, and it cannot be reached over a session bus to show its window: this start ends\.\n$/,
      );
    } finally {
      await second.stop();
    }
    assert.deepEqual(visibleWindows(), [win]);
    await i.evaluate(`localStorage.setItem('zk-later', 'B')`);
  } finally {
    await first.stop();
  }
  assert.deepEqual(await storedKeys(home), ['A', 'B']);
});

test('programs of two profiles on one session bus run side by side', { timeout: 180000 }, async () => {
  const one = await startProgram();
  await one.page();
  // The bus name is the first program's now; the other profile's program runs all the same.
  const other = await startProgram({ bus: one.bus });
  try {
    await other.page();
    const windows = await Promise.all([one.windowId(), other.windowId()]);
    assert.notEqual(windows[0], windows[1]);
    // A later start on the first profile reaches its program; one on the other profile must not
    // take the first program for its own.
    const again = await startProgram({ home: one.home, bus: one.bus });
    const later = await startProgram({ home: other.home, bus: one.bus });
    try {
      assert.deepEqual(await ended(again), { code: 0, signal: null });
      assert.equal((await ended(later)).code, 1);
      assert.match(later.stderr(), /is already running with the profile/);
    } finally {
      await Promise.all([again.stop(), later.stop()]);
    }
    assert.equal(one.child.exitCode, null);
    assert.equal(other.child.exitCode, null);
  } finally {
    await Promise.all([one.stop(), other.stop()]);
  }
});
