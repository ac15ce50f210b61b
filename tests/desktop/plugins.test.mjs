// The built-in plug-ins in the real program: the granted commands of app, event, image, path,
// resources, webview and window answer from an app-origin page with what the system says, the
// event round trip, images made and read back; every granted command, menu and tray ones included,
// is served, and every ungranted one refused. Menus and tray icons have menus.test.mjs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { invoker } from './lib/invoke.mjs';
import { startProgram, makeHome, geometry, sleep } from './lib/program.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const commandTable = readFileSync(path.join(root, 'shell/include/shell/commands.hpp'), 'utf8');
const commands = [...commandTable.matchAll(/\{"([a-z_]+\.[a-z_]+)", Grant::(none|by_default)\}/g)].map(
  ([, name, grant]) => ({ name, granted: grant === 'by_default' }),
);
const mine = ['app', 'event', 'image', 'menu', 'path', 'resources', 'tray', 'webview', 'window'];

let program;
let page;
let home;

const { call, value, refusal } = invoker(() => page);

// A PNG of RGBA pixels, made here so that the test needs no image file.
function png(width, height, rgba) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, 'ascii');
    data.copy(out, 8);
    out.writeUInt32BE(crc(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const rows = [];
  for (let y = 0; y < height; y++) {
    rows.push(Buffer.from([0]), Buffer.from(rgba.slice(y * width * 4, (y + 1) * width * 4)));
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(Buffer.concat(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

before(async () => {
  home = makeHome();
  program = await startProgram({ home });
  page = await program.page();
});

after(async () => {
  await program?.stop();
});

test('the application facts', async () => {
  const cases = [
    ['app.name', 'Zorvel Tune'],
    ['app.version', '1.0.0'],
    ['app.identifier', 'com.zarnek.zorveltune'],
    ['app.shell_version', '1.0.0'],
    ['app.supports_multiple_windows', true],
    // A build folder is no installed package.
    ['app.bundle_type', 'none'],
  ];
  for (const [command, expected] of cases) {
    assert.deepEqual(await value(command), expected, command);
  }
  assert.equal(await value('app.register_listener', { event: 'back', handler: 4 }), null);
  assert.equal(await value('app.remove_listener', { event: 'back', handler: 4 }), null);
  assert.match(await refusal('app.remove_listener', { event: 'back', handler: 4 }), /no listener 4/);
});

test('base folders lie under the temporary HOME, and paths resolve against them', async () => {
  const data = path.join(home, '.local/share');
  const cases = [
    ['home', home],
    ['data', data],
    ['local_data', data],
    ['config', path.join(home, '.config')],
    ['cache', path.join(home, '.cache')],
    ['download', path.join(home, 'Downloads')],
    ['temp', process.env.TMPDIR || '/tmp'],
    ['app_data', path.join(data, 'com.zarnek.zorveltune')],
    ['app_config', path.join(home, '.config/com.zarnek.zorveltune')],
    ['app_cache', path.join(home, '.cache/com.zarnek.zorveltune')],
  ];
  for (const [directory, expected] of cases) {
    assert.equal(await value('path.base_directory', { directory }), expected, directory);
  }
  assert.equal(
    await value('path.resolve_directory', { directory: 'app_data', path: 'songs/../keys.json' }),
    path.join(data, 'com.zarnek.zorveltune/keys.json'),
  );
  assert.match(await refusal('path.base_directory', { directory: 'attic' }), /unknown directory `attic`/);
  // The test's user-dirs.dirs names only the download folder.
  assert.match(await refusal('path.base_directory', { directory: 'music' }), /music directory is not set/);
  assert.match(await refusal('path.base_directory', {}), /missing required key directory/);
});

test('path arithmetic', async () => {
  const cases = [
    ['path.join', { paths: ['/a', 'b/', '../c', 'd.mp3'] }, '/a/c/d.mp3'],
    ['path.join', { paths: ['a', '/b', 'c'] }, '/b/c'],
    ['path.normalize', { path: '/x//y/./z/..' }, '/x/y'],
    ['path.normalize', { path: '../a/../../b' }, '../../b'],
    ['path.directory_name', { path: '/music/song.mp3' }, '/music'],
    ['path.directory_name', { path: 'song.mp3' }, '.'],
    ['path.base_name', { path: '/music/song.mp3' }, 'song.mp3'],
    ['path.base_name', { path: '/music/song.mp3', ext: 'mp3' }, 'song'],
    ['path.extension', { path: '/music/song.tar.gz' }, 'gz'],
    ['path.is_absolute', { path: '/music' }, true],
    ['path.is_absolute', { path: 'music' }, false],
  ];
  for (const [command, args, expected] of cases) {
    assert.deepEqual(await value(command, args), expected, `${command} ${JSON.stringify(args)}`);
  }
  assert.match(await refusal('path.extension', { path: '/music/.hidden' }), /has no extension/);
  assert.match(await refusal('path.directory_name', { path: '/' }), /no parent/);
  assert.match(await refusal('path.join', { paths: 'a/b' }), /invalid args `paths` for command `path.join`/);
});

test('window queries agree with the X server and the page', async () => {
  assert.equal(await value('window.title'), 'Zorvel Tune');
  assert.equal(await value('window.scale_factor'), 1);
  const inner = await page.evaluate('({ width: innerWidth, height: innerHeight })');
  assert.deepEqual(await value('window.inner_size'), inner);

  const monitors = await value('window.monitors');
  assert.equal(monitors.length, 1);
  const [screen] = monitors;
  assert.deepEqual(screen.size, await page.evaluate('({ width: screen.width, height: screen.height })'));
  assert.deepEqual(screen.position, { x: 0, y: 0 });
  assert.equal(screen.scale_factor, 1);
  assert.deepEqual(await value('window.current_monitor'), screen);
  const primary = await value('window.primary_monitor');
  assert.ok(primary === null || JSON.stringify(primary) === JSON.stringify(screen));
  assert.deepEqual(await value('window.monitor_at_point', { x: 10, y: 10 }), screen);
  assert.equal(await value('window.monitor_at_point', { x: -5000, y: 10 }), null);
  assert.match(await refusal('window.monitor_at_point', { x: 'left', y: 1 }), /invalid args `x`/);

  const client = geometry(await program.windowId());
  assert.deepEqual(await value('window.inner_position'), { x: client.x, y: client.y });
  const outer = await value('window.outer_position');
  assert.ok(outer.x <= client.x && outer.y <= client.y, JSON.stringify(outer));
  const cursor = await value('window.cursor_position');
  assert.ok(Number.isInteger(cursor.x) && Number.isInteger(cursor.y));
  assert.ok(['light', 'dark'].includes(await value('window.theme')));

  const states = {
    is_always_on_top: false,
    is_always_on_bottom: false,
    is_closable: true,
    is_enabled: true,
    is_modal: false,
    is_on_all_workspaces: false,
    is_skip_taskbar: false,
    is_decorated: true,
    is_resizable: true,
    is_visible: true,
    is_minimized: false,
    is_fullscreen: false,
  };
  for (const [state, expected] of Object.entries(states)) {
    assert.equal(await value(`window.${state}`), expected, state);
  }
  assert.deepEqual(await value('window.list'), ['main']);
  assert.match(await refusal('window.title', { label: 'elsewhere' }), /no window `elsewhere`/);
});

test('webview queries', async () => {
  assert.deepEqual(await value('webview.list'), [{ label: 'main', window_label: 'main' }]);
  assert.deepEqual(
    await value('webview.size'),
    await page.evaluate('({ width: innerWidth, height: innerHeight })'),
  );
  assert.deepEqual(await value('webview.position'), { x: 0, y: 0 });
  assert.equal(await value('webview.toggle_devtools'), null);
  assert.match(await refusal('webview.size', { label: 'other' }), /no webview `other`/);
});

test('an event emitted from the page reaches its listener with the payload', async () => {
  const id = await page.evaluate(`(window.__got = [],
    window.__shellEvents.listen('song:done', (e) => window.__got.push(e)))`);
  assert.ok(Number.isInteger(id));
  const payload = { title: 'Möwe \u2028 "</script>"', n: [1, 2] };
  await value('event.emit', { event: 'song:done', payload });
  await value('event.emit_to', { target: 'main', event: 'song:done', payload: 2 });
  await value('event.emit_to', { target: 'other', event: 'song:done', payload: 3 });
  await value('event.emit', { event: 'song-other', payload: 4 });
  await sleep(300);
  assert.deepEqual(await page.evaluate('window.__got'), [
    { event: 'song:done', id, payload },
    { event: 'song:done', id, payload: 2 },
  ]);

  await page.evaluate(`window.__shellEvents.unlisten('song:done', ${id})`);
  await value('event.emit', { event: 'song:done', payload: 5 });
  await sleep(300);
  assert.equal(await page.evaluate('window.__got.length'), 2);
  assert.match(await refusal('event.unlisten', { event: 'song:done', id }), /no listener/);
  assert.match(await refusal('event.emit', { event: 'bad name!' }), /invalid args `event`/);
  assert.match(await refusal('event.listen', { event: 'x' }), /missing required key handler/);
});

test('listeners end with their document', async () => {
  await page.evaluate(`window.__shellEvents.listen('beat', () => {})`);
  await page.evaluate('(window.__old = true, setTimeout(() => location.reload(), 50), true)');
  await sleep(1000);
  page = await program.page();
  assert.equal(await page.evaluate('window.__old === undefined'), true);
  // The new document numbers its functions from 1 again: the old listener must not reach them.
  await page.evaluate(`(window.__got = [], Promise.all([1, 2, 3].map((n) =>
    window.__shellEvents.listen('beat', (e) => window.__got.push(n + e.payload)))))`);
  await value('event.emit', { event: 'beat', payload: '!' });
  await sleep(300);
  assert.deepEqual((await page.evaluate('window.__got')).sort(), ['1!', '2!', '3!']);
});

test('images from RGBA, bytes and files are read back; a closed handle is refused', async () => {
  const rgba = [255, 0, 0, 255, 0, 0, 255, 128];
  const rid = await value('image.from_rgba', { rgba, width: 2, height: 1 });
  assert.deepEqual(await value('image.size', { rid }), { width: 2, height: 1 });
  assert.deepEqual(await value('image.rgba', { rid }), rgba);

  const pixels = [1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 0];
  const encoded = png(2, 2, pixels);
  const fromBytes = await value('image.from_bytes', `new Uint8Array(${JSON.stringify([...encoded])})`);
  assert.deepEqual(await value('image.size', { rid: fromBytes }), { width: 2, height: 2 });
  assert.deepEqual(await value('image.rgba', { rid: fromBytes }), pixels);

  const file = path.join(home, 'cover.png');
  writeFileSync(file, encoded);
  const fromPath = await value('image.from_path', { path: file });
  assert.deepEqual(await value('image.rgba', { rid: fromPath }), pixels);
  assert.notEqual(fromPath, fromBytes);

  assert.equal(await value('resources.close', { rid: fromBytes }), null);
  assert.match(await refusal('image.rgba', { rid: fromBytes }), /resource \d+ does not exist: it was closed/);
  assert.match(await refusal('resources.close', { rid: fromBytes }), /does not exist/);

  const errors = [
    ['image.from_rgba', { rgba: [1, 2, 3], width: 1, height: 1 }, /1 x 1 pixels need 4 RGBA bytes, got 3/],
    ['image.from_rgba', { rgba: [300, 0, 0, 0], width: 1, height: 1 }, /invalid args `rgba`/],
    ['image.from_rgba', { rgba: [], width: 0, height: 0 }, /at least 1/],
    ['image.from_bytes', 'new Uint8Array([1, 2, 3])', /./],
    ['image.from_path', { path: path.join(home, 'missing.png') }, /cannot open .*missing.png/],
    ['image.size', { rid: 'one' }, /invalid args `rid` for command `image.size`/],
  ];
  for (const [command, args, expected] of errors) {
    assert.match(await refusal(command, args), expected, command);
  }
});

test('a picture beyond the size bounds is refused at once, from bytes and from a file', async () => {
  // 43 bytes whose logical screen is 12000 x 12000; decoded it would take over a gigabyte.
  const gif = Buffer.from('474946383961e02ee02e800000ffffff00000021f90401000000002c00000000010001000002024401003b', 'hex');
  const widest = Buffer.from(gif);
  widest.fill(0xff, 6, 10);
  const file = path.join(home, 'huge.gif');
  writeFileSync(file, gif);
  const tooLarge = (size) => new RegExp(`^image: a picture of ${size} pixels is too large \\(at most 16384 pixels a side and 67108864 pixels in all\\)`);
  const cases = [
    ['image.from_bytes', `new Uint8Array(${JSON.stringify([...gif])})`, tooLarge('12000 x 12000')],
    ['image.from_bytes', `new Uint8Array(${JSON.stringify([...widest])})`, tooLarge('65535 x 65535')],
    ['image.from_path', { path: file }, tooLarge('12000 x 12000')],
    ['image.from_path', { path: '/dev/zero' }, /^image: `\/dev\/zero` is not a regular file$/],
  ];
  for (const [command, args, expected] of cases) {
    assert.match(await refusal(command, args), expected, `${command} ${JSON.stringify(args).slice(0, 40)}`);
  }
  // The program is still there and answers.
  assert.deepEqual(await value('image.size', { rid: await value('image.from_rgba', { rgba: [0, 0, 0, 0], width: 1, height: 1 }) }), { width: 1, height: 1 });
});

test('every granted command of these plug-ins is served', async () => {
  for (const { name, granted } of commands) {
    if (!granted || !mine.includes(name.split('.')[0]) || name === 'window.toggle_maximize') {
      continue;
    }
    const answer = await call(name, {});
    assert.doesNotMatch(String(answer.value), /not found|not allowed/, name);
  }
});

test('every ungranted command is refused by the access check', async () => {
  const ungranted = commands.filter((c) => !c.granted);
  assert.ok(ungranted.length > 50);
  for (const { name } of ungranted) {
    assert.match(await refusal(name, { label: 'main' }), new RegExp(`^${name} not allowed`), name);
  }
  assert.equal(await value('window.title'), 'Zorvel Tune');
});
