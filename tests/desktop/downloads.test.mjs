// Downloads that the page starts, in the real program: where they land and under which name,
// what a broken one leaves behind, and the notice in the window.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import { spawn } from 'node:child_process';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startProgram, makeHome, geometry, sleep, xdotool } from './lib/program.mjs';
import { startAccessible, waitForAccessibles } from './lib/a11y.mjs';

// The bytes of a test song: a pattern that differs per seed.
function songBytes(seed, length) {
  const bytes = Buffer.alloc(length);
  for (let k = 0; k < length; k++) bytes[k] = (k * 31 + seed * 7) & 255;
  return bytes;
}

// Clicks `<a download=name>` on a blob of songBytes(seed, length) for each entry, in one go; in
// the document, or left out of it when the entry says "detached".
function clickDownloads(inspector, entries) {
  return inspector.evaluate(`(() => {
    for (const [name, seed, length, detached] of ${JSON.stringify(entries)}) {
      const bytes = new Uint8Array(length);
      for (let k = 0; k < length; k++) bytes[k] = (k * 31 + seed * 7) & 255;
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([bytes], { type: 'audio/mpeg' }));
      a.download = name;
      if (detached) {
        a.click();
        continue;
      }
      document.body.append(a);
      a.click();
      a.remove();
    }
    return true;
  })()`);
}

// Waits until the folder holds exactly these names: nothing half-written, nothing extra.
async function waitForFolder(dir, names, timeoutMs = 20000) {
  const want = [...names].sort();
  const list = () => (existsSync(dir) ? readdirSync(dir).sort() : []);
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline && JSON.stringify(list()) !== JSON.stringify(want)) {
    await sleep(100);
  }
  assert.deepEqual(list(), want);
}

// The strip at the top middle of the window, where the notice shows.
function noticeStrip(windowId, file) {
  const g = geometry(windowId);
  const width = 900;
  const x = g.x + Math.round((g.width - width) / 2);
  execFileSync('import', ['-window', 'root', '-crop', `${width}x80+${x}+${g.y}`, '+repage', file]);
  return file;
}

function differentPixels(a, b) {
  // compare prints the count on stderr and exits 1 when the images differ.
  try {
    return Number(execFileSync('compare', ['-metric', 'AE', '-fuzz', '10%', a, b, 'null:'], { stdio: 'pipe' }));
  } catch (e) {
    return Number(String(e.stderr).trim());
  }
}

// A stable picture of the strip, unchanged over a second: the page fades in after loading.
async function stableStrip(windowId, name) {
  let last = noticeStrip(windowId, shotPath(`${name}-0`));
  let same = 0;
  for (let k = 1; k < 80; k++) {
    await sleep(250);
    const next = noticeStrip(windowId, shotPath(`${name}-${k}`));
    same = differentPixels(last, next) === 0 ? same + 1 : 0;
    if (same === 4) return next;
    last = next;
  }
  throw new Error('the window did not settle');
}

const shotPath = (name) => path.join(os.tmpdir(), `zorvel-downloads-${process.pid}-${name}.png`);

// Polls until the strip differs from (or matches) the baseline by the given rule.
async function waitForStrip(windowId, baseline, rule, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  let diff;
  let k = 0;
  while (Date.now() < deadline) {
    diff = differentPixels(baseline, noticeStrip(windowId, shotPath(`poll-${k++}`)));
    if (rule(diff)) return diff;
    await sleep(150);
  }
  throw new Error(`the notice strip did not change as expected (${diff} pixels differ)`);
}
const shown = (diff) => diff > 400;
const gone = (diff) => diff < 40;

// A recording default handler for folders in the temporary HOME: what the system is asked to
// open as a folder is appended to a file instead of starting a file manager.
function installFolderRecorder(home) {
  const record = path.join(home, '.local/opened-folders.txt');
  const script = path.join(home, '.local/record-folder.sh');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> "${record}"\n`);
  chmodSync(script, 0o755);
  writeFileSync(
    path.join(home, '.local/share/applications/record-folder.desktop'),
    ['[Desktop Entry]', 'Type=Application', 'Name=Folder recorder', `Exec=${script} %u`, 'MimeType=inode/directory;', 'NoDisplay=true', ''].join('\n'),
  );
  writeFileSync(path.join(home, '.config/mimeapps.list'), '[Default Applications]\ninode/directory=record-folder.desktop\n');
  return () => (existsSync(record) ? readFileSync(record, 'utf8').split('\n').filter(Boolean) : []);
}

// The notice's bounding box within the strip: where it differs from the baseline.
function noticeBox(baseline, shot) {
  const box = execFileSync(
    'convert',
    [baseline, shot, '-compose', 'difference', '-composite', '-colorspace', 'gray', '-threshold', '4%', '-format', '%@', 'info:'],
    { encoding: 'utf8' },
  );
  const [, w, h, x, y] = box.match(/(\d+)x(\d+)\+(\d+)\+(\d+)/).map(Number);
  return { x, y, width: w, height: h };
}

describe('a page download with a download folder in place', () => {
  let program;
  let inspector;
  let folder;
  let openedFolders;
  before(async () => {
    const home = makeHome();
    openedFolders = installFolderRecorder(home);
    program = await startProgram({ home });
    inspector = await program.page();
    folder = path.join(program.home, 'Downloads');
  });
  after(() => program.stop());

  test('lands with the exact bytes, and the same name again gets a number, never replacing', async () => {
    await clickDownloads(inspector, [['song.mp3', 1, 300000]]);
    await waitForFolder(folder, ['song.mp3']);
    assert.ok(readFileSync(path.join(folder, 'song.mp3')).equals(songBytes(1, 300000)));

    await clickDownloads(inspector, [['song.mp3', 2, 1000]]);
    await waitForFolder(folder, ['song.mp3', 'song (2).mp3']);
    assert.ok(readFileSync(path.join(folder, 'song (2).mp3')).equals(songBytes(2, 1000)));
    assert.ok(readFileSync(path.join(folder, 'song.mp3')).equals(songBytes(1, 300000)));

  });

  test('a suggested name is reduced to a plain file name inside the folder', async () => {
    const before = readdirSync(folder);
    const cases = [
      ['../evil.mp3', 'evil.mp3'],
      ['../../../../tmp/deep.mp3', 'deep.mp3'],
      ['a/b/c.mp3', 'c.mp3'],
      ['..', 'download'],
      ['.hidden.mp3', 'hidden.mp3'],
      ['ctl\u0001x.mp3', 'ctl_x.mp3'],
      // Line breaks, which the webview cannot start a download with, go like the others.
      ['line\r\nbreak.mp3', 'line__break.mp3'],
      ['lf\nonly.mp3', 'lf_only.mp3', 'detached'],
      ['cr\ronly.mp3', 'cr_only.mp3', 'detached'],
    ];
    let added = [];
    for (const [k, [name, , detached]] of cases.entries()) {
      await clickDownloads(inspector, [[name, 10 + k, 64, detached]]);
      const deadline = Date.now() + 20000;
      while (Date.now() < deadline) {
        added = readdirSync(folder).filter((n) => !before.includes(n));
        if (added.length === k + 1 && !added.some((n) => n.startsWith('.'))) break;
        await sleep(100);
      }
      assert.equal(added.length, k + 1, `${JSON.stringify(name)} gave no file: ${JSON.stringify(added)}`);
    }
    for (const [suggested, want] of cases) {
      if (want) assert.ok(added.includes(want), `${JSON.stringify(suggested)} → ${want}: ${JSON.stringify(added)}`);
    }
    for (const name of added) {
      assert.doesNotMatch(name, /[/\\\u0000-\u001f\u007f]|^\./, `plain name: ${JSON.stringify(name)}`);
    }
    assert.deepEqual(readdirSync(program.home).filter((n) => !n.startsWith('.')), ['Downloads']);
    assert.ok(!existsSync(path.join(program.home, '..', 'evil.mp3')));
    assert.ok(!existsSync('/tmp/deep.mp3'));
  });

  test('a notice shows in the window when a download has finished, and goes after a few seconds', async () => {
    const id = await program.windowId();
    // Any notice of the tests before has gone by now or goes while the strip settles.
    await sleep(6500);
    const baseline = await stableStrip(id, 'baseline');
    const started = Date.now();
    await clickDownloads(inspector, [['notice.mp3', 20, 5000]]);
    await waitForStrip(id, baseline, shown, 10000);
    assert.ok(existsSync(path.join(folder, 'notice.mp3')));
    await sleep(Math.max(0, started + 3000 - Date.now()));
    assert.ok(shown(differentPixels(baseline, noticeStrip(id, shotPath('still')))), 'still shown after 3 s');
    await waitForStrip(id, baseline, gone, 10000);
  });

  test('the button of the notice shows the download folder and closes the notice', async () => {
    const id = await program.windowId();
    const baseline = await stableStrip(id, 'button-baseline');
    await clickDownloads(inspector, [['reveal.mp3', 21, 100]]);
    await waitForStrip(id, baseline, shown, 10000);
    await sleep(500); // the notice has slid in completely
    const box = noticeBox(baseline, noticeStrip(id, shotPath('button')));
    // The button sits to the left of the close button at the notice's right end.
    const g = geometry(id);
    const stripX = Math.round((g.width - 900) / 2);
    xdotool('mousemove', '--window', id, stripX + box.x + box.width - 120, box.y + Math.round(box.height / 2));
    xdotool('click', 1);
    const deadline = Date.now() + 10000;
    while (Date.now() < deadline && openedFolders().length === 0) await sleep(100);
    const asPath = (u) => (u.startsWith('file:') ? fileURLToPath(u) : u);
    assert.deepEqual(openedFolders().map(asPath), [folder]);
    await waitForStrip(id, baseline, gone, 3000);
  });
});

describe('a page download without a download folder', () => {
  let program;
  let server;
  let inspector;
  let folder;
  before(async () => {
    const home = makeHome();
    folder = path.join(home, 'Downloads');
    rmSync(folder, { recursive: true });
    server = http.createServer((req, res) => {
      const slow = req.url.match(/^\/slow\/(\d+)$/);
      const length = slow ? 200000 : 1 << 20;
      res.writeHead(200, {
        'content-type': 'application/octet-stream',
        'content-disposition': `attachment; filename="${slow ? 'same.mp3' : 'broken.mp3'}"`,
        'content-length': String(length),
      });
      if (!slow) {
        // Announces a megabyte, sends a little, then drops the connection.
        res.write(Buffer.alloc(65536, 1));
        setTimeout(() => res.socket.destroy(), 300);
        return;
      }
      // Takes about a second and a half, so that two of these are under way at once.
      const bytes = songBytes(Number(slow[1]), length);
      const quarter = length / 4;
      for (let k = 0; k < 4; k++) {
        setTimeout(() => {
          res.write(bytes.subarray(k * quarter, (k + 1) * quarter));
          if (k === 3) res.end();
        }, 400 * k);
      }
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    program = await startProgram({ home });
    inspector = await program.page();
  });
  after(async () => {
    await program.stop();
    server.close();
  });

  test('a broken download leaves no file and shows a notice; the next one makes the folder', async () => {
    const id = await program.windowId();
    const baseline = await stableStrip(id, 'empty-baseline');
    const { port } = server.address();
    await inspector.evaluate(`(() => {
      const frame = document.createElement('iframe');
      frame.style.display = 'none';
      frame.src = 'http://127.0.0.1:${port}/broken.mp3';
      document.body.append(frame);
      return true;
    })()`);
    const deadline = Date.now() + 15000;
    while (Date.now() < deadline && !/downloads: /.test(program.stderr())) await sleep(100);
    assert.match(program.stderr(), /downloads: /, 'the failure is reported');
    await waitForStrip(id, baseline, shown, 5000);
    await waitForFolder(folder, []);

    await clickDownloads(inspector, [['broken.mp3', 30, 4096]]);
    await waitForFolder(folder, ['broken.mp3']);
    assert.ok(readFileSync(path.join(folder, 'broken.mp3')).equals(songBytes(30, 4096)));
  });

  test('two downloads of one name under way at once get two names', async () => {
    const { port } = server.address();
    await inspector.evaluate(`(() => {
      for (const seed of [41, 42]) {
        const frame = document.createElement('iframe');
        frame.style.display = 'none';
        frame.src = 'http://127.0.0.1:${port}/slow/' + seed;
        document.body.append(frame);
      }
      return true;
    })()`);
    await waitForFolder(folder, ['broken.mp3', 'same.mp3', 'same (2).mp3']);
    const got = ['same.mp3', 'same (2).mp3'].map((n) => readFileSync(path.join(folder, n)));
    const want = [songBytes(41, 200000), songBytes(42, 200000)];
    assert.ok(
      (got[0].equals(want[0]) && got[1].equals(want[1])) || (got[0].equals(want[1]) && got[1].equals(want[0])),
      'each file holds one whole download',
    );
  });
});

// A server of downloads that break off, or that take their time.
function downloadServer() {
  const server = http.createServer((req, res) => {
    const slow = req.url === '/slow.mp3';
    res.writeHead(200, {
      'content-type': 'application/octet-stream',
      'content-disposition': `attachment; filename="${slow ? 'slow.mp3' : 'broken.mp3'}"`,
      'content-length': String(1 << 20),
    });
    res.write(Buffer.alloc(65536, 1));
    // The slow one sends nothing more until the program is gone; the broken one drops the line.
    if (!slow) setTimeout(() => res.socket.destroy(), 300);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

function startDownload(inspector, port, file) {
  return inspector.evaluate(`(() => {
    const frame = document.createElement('iframe');
    frame.style.display = 'none';
    frame.src = 'http://127.0.0.1:${port}/${file}';
    document.body.append(frame);
    return true;
  })()`);
}

// The notice's widgets as a screen reader finds them, once they show.
function noticeShowing(program, text) {
  return waitForAccessibles(program, (nodes) => {
    const label = nodes.findIndex((n) => n.role === 'label' && n.name === text && n.states.includes('showing'));
    if (label < 0) return undefined;
    const row = nodes.filter((n) => n.parent === nodes[label].parent);
    const buttons = row.filter((n) => n.role === 'push button' && n.states.includes('showing'));
    return { buttons: buttons.map((n) => n.name || n.description) };
  }, { what: `the notice "${text}"`, timeoutMs: 15000 });
}

describe('the notice speaks the language of the user', () => {
  const cases = [
    {
      locale: 'de_DE.UTF-8',
      done: '\u201EMein_Song.mp3\u201C heruntergeladen',
      broken: 'Download fehlgeschlagen: broken.mp3 (Verbindung abgebrochen)',
      buttons: ['Im Ordner anzeigen', 'Schlie\u00DFen'],
    },
    {
      locale: 'C.UTF-8',
      done: 'Downloaded Mein_Song.mp3',
      broken: 'Download failed: broken.mp3 (connection lost)',
      buttons: ['Show in folder', 'Close'],
    },
  ];
  let server;
  before(async () => {
    server = await downloadServer();
  });
  after(() => server.close());

  for (const { locale, done, broken, buttons } of cases) {
    test(`under ${locale}, for a saved and for a broken download`, async () => {
      const program = await startAccessible({ env: { LANG: locale, LC_ALL: locale } });
      try {
        const inspector = await program.page();
        // A name with a line break in it is saved too, and told.
        await clickDownloads(inspector, [['Mein\nSong.mp3', 50, 2000]]);
        const saved = await noticeShowing(program, done);
        assert.deepEqual(saved.buttons, buttons);
        assert.ok(readFileSync(path.join(program.home, 'Downloads', 'Mein_Song.mp3')).equals(songBytes(50, 2000)));

        await startDownload(inspector, server.address().port, 'broken.mp3');
        const failed = await noticeShowing(program, broken);
        assert.deepEqual(failed.buttons, buttons.slice(1), 'a failed download has nothing to show');
      } finally {
        await program.stop();
      }
    });
  }
});

describe('what a save cut off by the end of the program leaves', () => {
  let server;
  before(async () => {
    server = await downloadServer();
  });
  after(() => server.close());

  test('goes at the next start, and nothing else does', async () => {
    const home = makeHome();
    const folder = path.join(home, 'Downloads');
    const hidden = () => readdirSync(folder).filter((n) => n.startsWith('.zorvel-download-')).sort();

    let program = await startProgram({ home });
    const inspector = await program.page();
    await startDownload(inspector, server.address().port, 'slow.mp3');
    const deadline = Date.now() + 15000;
    while (Date.now() < deadline && hidden().length === 0) await sleep(100);
    assert.ok(hidden().length > 0, 'the download under way writes into a hidden file');
    // The program ends with all its processes at once, as when the session ends under it.
    process.kill(-program.child.pid, 'SIGKILL');
    await program.exited;
    await program.stop();
    assert.ok(hidden().length > 0, 'the end of the program leaves it');

    // Beside it: what a program still running holds, what changed after the start, and names
    // that are not the program's own.
    const held = path.join(folder, '.zorvel-download-Held01');
    mkdirSync(held);
    writeFileSync(path.join(held, 'download'), 'under way');
    const holder = spawn('flock', ['--nonblock', held, 'sleep', '600'], { stdio: 'ignore' });
    const fresh = path.join(folder, '.zorvel-download-Fresh1');
    writeFileSync(fresh, '');
    const later = new Date(Date.now() + 3600 * 1000);
    utimesSync(fresh, later, later);
    const others = ['.zorvel-download-toolong1', '.zorvel-download-abc', 'zorvel-download-Abc123', 'song.mp3'];
    for (const name of others) writeFileSync(path.join(folder, name), 'mine');
    // A hidden file of the kind an earlier version of the program wrote into the folder itself.
    writeFileSync(path.join(folder, '.zorvel-download-Old123'), '');
    writeFileSync(path.join(folder, '.zorvel-download-Old123.wkdownload'), 'half');
    const earlier = new Date(Date.now() - 3600 * 1000);
    for (const name of ['.zorvel-download-Old123', '.zorvel-download-Old123.wkdownload']) {
      utimesSync(path.join(folder, name), earlier, earlier);
    }
    await sleep(1100); // the held and fresh ones are older than the next start by the clock

    try {
      program = await startProgram({ home });
      await program.page();
      assert.deepEqual(
        readdirSync(folder).sort(),
        ['.zorvel-download-Fresh1', '.zorvel-download-Held01', ...others].sort(),
      );
      assert.equal(readFileSync(path.join(held, 'download'), 'utf8'), 'under way');
      await program.stop();
    } finally {
      holder.kill('SIGKILL');
    }
  });
});

describe('a home folder whose path is not UTF-8', () => {
  test('gets its download saved, with nothing hidden left over', async () => {
    const base = makeHome();
    const home = Buffer.concat([Buffer.from(`${base}/Gr`), Buffer.from([0xfc, 0xdf, 0xff])]);
    const under = (...parts) => Buffer.concat([home, Buffer.from(`/${parts.join('/')}`)]);
    for (const dir of ['Downloads', '.local/share/applications', '.cache', '.config']) {
      mkdirSync(under(dir), { recursive: true });
    }
    writeFileSync(under('.config/user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
    // The environment gets the path's bytes as they are through the shell: node would write the
    // text as UTF-8. The program runs in the temporary folder, so that nothing it might make
    // relative to where it runs lands elsewhere.
    const wrapper = [
      'sh',
      '-c',
      `d="$(printf '%s/Gr\\374\\337\\377' "$ZORVEL_BASE")"; export HOME="$d" XDG_DATA_HOME="$d/.local/share" ` +
        `XDG_CACHE_HOME="$d/.cache" XDG_CONFIG_HOME="$d/.config"; cd "$ZORVEL_BASE" && exec "$0" "$@"`,
    ];
    const program = await startProgram({ home: base, wrapper, env: { ZORVEL_BASE: base } });
    try {
      const inspector = await program.page();
      await clickDownloads(inspector, [['song.mp3', 60, 70000]]);
      const list = () => readdirSync(under('Downloads'), { encoding: 'buffer' }).map(String);
      const deadline = Date.now() + 20000;
      while (Date.now() < deadline && JSON.stringify(list()) !== '["song.mp3"]') await sleep(100);
      assert.deepEqual(list(), ['song.mp3']);
      assert.ok(readFileSync(under('Downloads/song.mp3')).equals(songBytes(60, 70000)));
    } finally {
      await program.stop();
    }
  });
});
