// Programs started for a click in the page come up in front: the browser, the mail program and the
// file manager are each given a startup id that carries the click's X server time, which the
// window manager's focus-stealing guard compares with the user's last input. The file manager gets
// it over D-Bus; when it cannot show the item, the folder opens instead, raised the same way.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync, appendFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { startProgram, makeHome, sleep, geometry, xdotool, xprop } from './lib/program.mjs';
import { installRecorder, launches } from './lib/recorder.mjs';

const fileManager = path.join(path.dirname(process.env.ZORVEL_BIN), 'zorvel-test-file-manager');

let program;
let page;
let home;
let windowId;

const lines = (file) => (existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean) : []);

before(async () => {
  home = makeHome();
  installRecorder(home, { startupNotify: true });
  // Folders open in a recorder too, one that asks for startup notification as file managers do.
  const script = path.join(home, '.local/folders.sh');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\t%s\\n' "$1" "$DESKTOP_STARTUP_ID" >> "${path.join(home, 'folders.txt')}"\n`);
  chmodSync(script, 0o755);
  writeFileSync(
    path.join(home, '.local/share/applications/folders.desktop'),
    ['[Desktop Entry]', 'Type=Application', 'Name=Folders', `Exec=${script} %u`, 'MimeType=inode/directory;', 'StartupNotify=true', 'NoDisplay=true', ''].join('\n'),
  );
  appendFileSync(path.join(home, '.config/mimeapps.list'), 'inode/directory=folders.desktop\n');
  // The file manager on the program's session bus, started by the bus when it is first asked.
  const services = path.join(home, '.local/share/dbus-1/services');
  mkdirSync(services, { recursive: true });
  writeFileSync(
    path.join(services, 'org.freedesktop.FileManager1.service'),
    ['[D-BUS Service]', 'Name=org.freedesktop.FileManager1', `Exec=${fileManager} ${path.join(home, 'shown.txt')}`, ''].join('\n'),
  );
  program = await startProgram({ home });
  page = await program.page();
  windowId = await program.windowId();
});

after(async () => {
  await program?.stop();
});

// The X server time of the window's last key or button press, as GDK announces it.
function userTime() {
  const time = xprop(windowId, '_NET_WM_USER_TIME').match(/= (\d+)/);
  assert.ok(time, 'the window announces no user time');
  return Number(time[1]);
}

// Puts the element of `html` over the whole page and clicks it with the real pointer; gives the
// time of that click.
async function click(html) {
  await page.evaluate(`(() => {
    const holder = document.createElement('div');
    holder.innerHTML = ${JSON.stringify(html)};
    const target = holder.firstElementChild;
    target.id = 'target';
    target.style.cssText = 'position:fixed;inset:0;display:block;z-index:2147483647;background:#fff';
    document.body.append(target);
    return true;
  })()`);
  const { x, y, width, height } = geometry(windowId);
  try {
    xdotool('mousemove', x + Math.round(width / 2), y + Math.round(height / 2));
    xdotool('click', 1);
    await sleep(300);
    return userTime();
  } finally {
    await page.evaluate(`(document.getElementById('target').remove(), true)`);
  }
}

async function until(what, read) {
  const deadline = Date.now() + 10000;
  while (Date.now() < deadline) {
    const got = read();
    if (got) return got;
    await sleep(100);
  }
  assert.fail(`timed out waiting for ${what}`);
}

// The X server time that a startup id carries.
function timeOf(startupId) {
  const time = /_TIME(\d+)$/.exec(startupId);
  assert.ok(time, `a startup id with a time: ${JSON.stringify(startupId)}`);
  return Number(time[1]);
}

test('the browser and the mail program get a startup id with the time of the click', async () => {
  const cases = [
    // The add-on hands an external link to the opener.
    ['<a href="https://example.org/raised">Seite</a>', 'https://example.org/raised'],
    // The navigation policy hands a mail address to the default handler.
    ['<a href="mailto:team@example.org">Mail</a>', 'mailto:team@example.org'],
  ];
  for (const [html, url] of cases) {
    const before = launches(home).length;
    const time = await click(html);
    const [launch] = await until(url, () => launches(home).length > before && launches(home).slice(before));
    assert.equal(launch.url, url);
    assert.equal(timeOf(launch.startupId), time, url);
  }
});

test('the file manager is asked over D-Bus to show the file, with the time of the click', async () => {
  const song = path.join(home, 'Downloads', 'song.mp3');
  writeFileSync(song, 'ID3');
  const time = await click(`<button onclick='window.__shell.invoke("opener.reveal_item", { path: ${JSON.stringify(song)} })'>Zeigen</button>`);
  const [shown] = await until('the file manager', () => lines(path.join(home, 'shown.txt')));
  const [uris, startupId] = shown.split('\t');
  assert.equal(uris, pathToFileURL(song).href);
  assert.equal(timeOf(startupId), time);
});

test('a file that the file manager cannot show has its folder opened, with the time of the click', async () => {
  const folder = path.join(home, 'refused');
  mkdirSync(folder);
  const song = path.join(folder, 'song.mp3');
  writeFileSync(song, 'ID3');
  const time = await click(`<button onclick='window.__shell.invoke("opener.reveal_item", { path: ${JSON.stringify(song)} })'>Zeigen</button>`);
  const [opened] = await until('the folder', () => lines(path.join(home, 'folders.txt')));
  const [where, startupId] = opened.split('\t');
  // GIO hands a local folder over as a path.
  assert.equal(where.startsWith('file:') ? fileURLToPath(where) : where, folder);
  assert.equal(timeOf(startupId), time);
  // The file manager was asked first.
  assert.equal(lines(path.join(home, 'shown.txt')).filter((l) => l.includes('/refused/')).length, 1);
});
