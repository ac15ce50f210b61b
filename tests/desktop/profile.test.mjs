// The webview's profile, where the pages keep the API keys: private folders, a clear end when
// the profile cannot be had, and paths that are file-system bytes rather than UTF-8.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdirSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { startProgram, makeHome, sleep } from './lib/program.mjs';

const id = 'com.zarnek.zorveltune';
const folders = (home) => ({
  data: path.join(home, '.local/share', id),
  cache: path.join(home, '.cache', id),
});
const mode = (p) => statSync(p).mode & 0o7777;
const abnormal = ({ code, signal }) => signal !== null || (code !== 0 && code > 128);
const asNobody = ['setpriv', '--reuid=nobody', '--regid=nogroup', '--clear-groups', '--'];

async function ended(program, ms = 30000) {
  return Promise.race([program.exited, sleep(ms).then(() => 'still running')]);
}

test('the profile folders are readable by the user alone, new ones and older ones', { timeout: 180000 }, async () => {
  for (const older of [false, true]) {
    const home = makeHome();
    const { data, cache } = folders(home);
    if (older) {
      for (const dir of [data, cache]) {
        mkdirSync(dir);
        chmodSync(dir, 0o755);
      }
    }
    const program = await startProgram({ home });
    try {
      const i = await program.page();
      await i.evaluate(`localStorage.setItem('zk-probe', 'kept')`);
      assert.deepEqual([mode(data), mode(cache)], [0o700, 0o700], older ? 'older folders' : 'new folders');
    } finally {
      await program.stop();
    }
  }
});

test('a profile that cannot be created or written ends the start through the failed setup', { timeout: 240000 }, async () => {
  const cases = [
    {
      name: 'a file in place of the data folder',
      prepare: ({ data }) => writeFileSync(data, ''),
      folder: 'data',
      reason: 'cannot be created: Not a directory',
    },
    {
      name: 'a file in place of the cache folder',
      prepare: ({ cache }) => writeFileSync(cache, ''),
      folder: 'cache',
      reason: 'cannot be created: Not a directory',
    },
    // Root passes every permission check: these run as an unprivileged user.
    {
      name: 'a data folder the user may not create',
      prepare: () => {},
      folder: 'data',
      reason: 'cannot be created: Permission denied',
      wrapper: asNobody,
    },
    {
      name: 'a data folder the user may not write to',
      prepare: ({ data }) => mkdirSync(data, { mode: 0o755 }),
      folder: 'data',
      reason: 'cannot be written: Permission denied',
      wrapper: asNobody,
    },
  ];
  for (const c of cases) {
    const home = makeHome();
    // The unprivileged user reaches into the HOME but owns nothing in it.
    chmodSync(home, 0o755);
    const dirs = folders(home);
    c.prepare(dirs);
    const program = await startProgram({ home, wrapper: c.wrapper ?? [] });
    try {
      const end = await ended(program);
      assert.ok(end !== 'still running' && abnormal(end), `${c.name}: ended with ${JSON.stringify(end)}`);
      const expected = `Failed to setup app: error encountered during setup hook: the profile folder ${dirs[c.folder]} ${c.reason}`;
      assert.ok(program.stderr().includes(expected), `${c.name}: ${program.stderr()}`);
    } finally {
      await program.stop();
    }
  }
});

test('a HOME whose path is not UTF-8 keeps its keys in its profile', { timeout: 180000 }, async () => {
  const base = makeHome();
  const home = Buffer.concat([Buffer.from(`${base}/h`), Buffer.from([0xff]), Buffer.from('ome')]);
  for (const dir of ['.local/share', '.cache', '.config']) {
    mkdirSync(Buffer.concat([home, Buffer.from(`/${dir}`)]), { recursive: true });
  }
  // Where a lost profile path would land instead.
  const cwd = path.join(base, 'cwd');
  mkdirSync(cwd);
  // The user's runtime folder, for whatever the program keeps there, gone with the test.
  const runtime = path.join(base, 'run');
  mkdirSync(runtime, { mode: 0o700 });
  // The environment that node hands on is UTF-8 text: the shell writes the byte.
  const wrapper = [
    'sh',
    '-c',
    `cd "$ZK_CWD" && h="$(printf '%s/h\\377ome' "$ZK_BASE")" && export HOME="$h" XDG_RUNTIME_DIR="$ZK_RUNTIME" XDG_DATA_HOME="$h/.local/share" XDG_CACHE_HOME="$h/.cache" XDG_CONFIG_HOME="$h/.config" && exec "$0" "$@"`,
  ];
  const env = { ZK_BASE: base, ZK_CWD: cwd, ZK_RUNTIME: runtime };

  let program = await startProgram({ home: base, wrapper, env });
  try {
    const i = await program.page();
    await i.evaluate(`localStorage.setItem('zk-probe', 'kept')`);
  } finally {
    await program.stop();
  }
  const data = Buffer.concat([home, Buffer.from(`/.local/share/${id}`)]);
  assert.ok(existsSync(data), 'the profile folder is made below the HOME');
  assert.ok(readdirSync(Buffer.concat([data, Buffer.from('/storage')])).length > 0, 'storage is kept there');
  assert.deepEqual(readdirSync(cwd), []);

  program = await startProgram({ home: base, wrapper, env });
  try {
    const i = await program.page();
    assert.equal(await i.evaluate(`localStorage.getItem('zk-probe')`), 'kept');
  } finally {
    await program.stop();
  }
});
