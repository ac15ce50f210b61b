// Menus and tray icons in the real program: a menu set as the window's menu bar, picked with the
// mouse, the keyboard and its accelerator, changed while it shows, popped up over the page at a
// point and at the pointer; a tray icon in a real system tray (trayer), clicked, with its menu, and
// removed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { invoker } from './lib/invoke.mjs';
import { startProgram, makeHome, geometry, sleep, xdotool } from './lib/program.mjs';

let program;
let page;
let windowId;

const { value, refusal } = invoker(() => page);

// Waits for the page to have received `count` events of `name`, and gives them back.
async function events(name, count) {
  const deadline = Date.now() + 10000;
  let got = [];
  while (Date.now() < deadline) {
    got = await page.evaluate(`window.__events.filter((e) => e.event === ${JSON.stringify(name)})`);
    if (got.length >= count) return got;
    await sleep(100);
  }
  assert.fail(`${count} ${name} events expected, got ${JSON.stringify(got)}`);
}
const clearEvents = () => page.evaluate('(window.__events.length = 0, true)');

async function until(what, check) {
  const deadline = Date.now() + 10000;
  while (Date.now() < deadline) {
    const result = await check();
    if (result) return result;
    await sleep(100);
  }
  assert.fail(`timed out waiting for ${what}`);
}

function focusWindow() {
  execFileSync('xdotool', ['windowactivate', '--sync', windowId]);
}

before(async () => {
  program = await startProgram({ home: makeHome() });
  page = await program.page();
  windowId = await program.windowId();
  await page.evaluate(`(window.__events = [], Promise.all(['menu:click', 'tray:click'].map((name) =>
    window.__shellEvents.listen(name, (e) => window.__events.push(e)))))`);
});

after(async () => {
  await program?.stop();
});

// File ▸ New (Ctrl+Shift+N), Loop (a check item) | Help
let ids;
test('a menu set as the window menu shows above the page and is picked by mouse and key', async () => {
  const fresh = await value('menu.new_item', { id: 'new', text: 'Neu', accelerator: 'Ctrl+Shift+N' });
  const loop = await value('menu.new_check_item', { id: 'loop', text: 'Wiederholen' });
  const line = await value('menu.new_separator');
  const file = await value('menu.new_submenu', { id: 'file', text: 'Datei', items: [fresh.rid, line.rid, loop.rid] });
  const help = await value('menu.new_item', { id: 'help', text: 'Hilfe' });
  const bar = await value('menu.new_menu', { id: 'bar', items: [file.rid] });
  await value('menu.append', { rid: bar.rid, items: [help.rid] });
  ids = { fresh, loop, line, file, help, bar };
  assert.deepEqual(fresh, { rid: fresh.rid, id: 'new', kind: 'normal' });
  assert.equal(line.kind, 'separator');
  assert.deepEqual(await value('menu.items', { rid: bar.rid }), [file, help]);
  assert.deepEqual(await value('menu.find', { rid: bar.rid, id: 'loop' }), loop);
  assert.equal(await value('menu.find', { rid: bar.rid, id: 'nothing' }), null);

  const before = await value('window.inner_size');
  assert.deepEqual(await value('webview.position'), { x: 0, y: 0 });
  assert.equal(await value('menu.set_as_window_menu', { rid: bar.rid }), null);
  const top = await until('the menu bar', async () => {
    const at = await value('webview.position');
    return at.y > 0 && at.y;
  });
  // As on other desktops, the client area is what lies below the menu bar.
  const inner = { width: before.width, height: before.height - top };
  assert.deepEqual(await value('window.inner_size'), inner);
  assert.deepEqual(await value('webview.size'), inner);
  assert.deepEqual(await page.evaluate('({ width: innerWidth, height: innerHeight })'), inner);

  const client = geometry(windowId);
  assert.deepEqual(await value('window.inner_position'), { x: client.x, y: client.y + top });

  // Open "Datei" with the mouse and pick its first item with the keyboard.
  focusWindow();
  xdotool('mousemove', client.x + 20, client.y + Math.round(top / 2));
  xdotool('click', 1);
  await sleep(500);
  xdotool('key', 'Down', 'Return');
  const [picked] = await events('menu:click', 1);
  assert.deepEqual(picked.payload, { id: 'new', rid: fresh.rid });

  // The accelerator, while the page has the focus.
  await clearEvents();
  focusWindow();
  xdotool('mousemove', client.x + 400, client.y + 400);
  xdotool('click', 1);
  xdotool('key', 'ctrl+shift+n');
  assert.deepEqual((await events('menu:click', 1))[0].payload, { id: 'new', rid: fresh.rid });

  // The check item flips when picked, and says so.
  await clearEvents();
  xdotool('mousemove', client.x + 20, client.y + Math.round(top / 2));
  xdotool('click', 1);
  await sleep(500);
  xdotool('key', 'Down', 'Down', 'Return');
  assert.deepEqual((await events('menu:click', 1))[0].payload, { id: 'loop', rid: loop.rid, checked: true });
  assert.equal(await value('menu.is_checked', { rid: loop.rid }), true);
});

test('items change while their menu shows', async () => {
  const { fresh, loop, line, file, help, bar } = ids;
  const cases = [
    ['menu.set_text', { rid: help.rid, text: 'Über' }, 'menu.text', { rid: help.rid }, 'Über'],
    ['menu.set_enabled', { rid: fresh.rid, enabled: false }, 'menu.is_enabled', { rid: fresh.rid }, false],
    ['menu.set_checked', { rid: loop.rid, checked: false }, 'menu.is_checked', { rid: loop.rid }, false],
  ];
  for (const [setter, args, getter, getArgs, expected] of cases) {
    assert.equal(await value(setter, args), null, setter);
    assert.equal(await value(getter, getArgs), expected, getter);
  }
  // A disabled item does not answer its key.
  await clearEvents();
  focusWindow();
  xdotool('key', 'ctrl+shift+n');
  await sleep(700);
  assert.deepEqual(await page.evaluate('window.__events'), []);
  await value('menu.set_enabled', { rid: fresh.rid, enabled: true });
  await value('menu.set_accelerator', { rid: fresh.rid, accelerator: 'Ctrl+F5' });
  await sleep(300);
  focusWindow();
  xdotool('key', 'ctrl+F5');
  assert.equal((await events('menu:click', 1))[0].payload.id, 'new');

  assert.deepEqual(await value('menu.remove_at', { rid: file.rid, position: 1 }), line);
  assert.equal(await value('menu.remove_at', { rid: file.rid, position: 7 }), null);
  await value('menu.prepend', { rid: file.rid, items: [line.rid] });
  await value('menu.remove', { rid: file.rid, item: line.rid });
  await value('menu.insert', { rid: file.rid, items: [line.rid], position: 2 });
  assert.deepEqual((await value('menu.items', { rid: file.rid })).map((i) => i.id), ['new', 'loop', line.id]);

  const errors = [
    ['menu.append', { rid: file.rid, items: [file.rid] }, /cannot be put inside itself/],
    ['menu.append', { rid: fresh.rid, items: [line.rid] }, /is a normal menu item, expected a menu or a submenu/],
    ['menu.insert', { rid: file.rid, items: [line.rid], position: 9 }, /invalid args `position`.*past the end/],
    ['menu.remove', { rid: bar.rid, item: line.rid }, /is not in this menu/],
    ['menu.set_checked', { rid: help.rid, checked: true }, /is not a check item/],
    ['menu.set_text', { rid: line.rid, text: 'x' }, /is a separator/],
    ['menu.set_accelerator', { rid: fresh.rid, accelerator: 'Hyper+Q' }, /unknown modifier `Hyper`/],
    ['menu.set_accelerator', { rid: fresh.rid, accelerator: 'Ctrl+Nope' }, /unknown key `Nope`/],
    ['menu.new_item', {}, /missing required key text/],
    ['menu.set_as_window_menu', { rid: fresh.rid }, /expected `menu`/],
    ['menu.set_as_window_menu', { rid: bar.rid, label: 'other' }, /there is no window `other`/],
    ['menu.popup', { rid: bar.rid, x: 3 }, /invalid args `y`/],
  ];
  for (const [command, args, expected] of errors) {
    assert.match(await refusal(command, args), expected, command);
  }
  // Closing an item's handle leaves it in its menus, but the handle is gone.
  await value('resources.close', { rid: help.rid });
  assert.match(await refusal('menu.text', { rid: help.rid }), /does not exist/);
  assert.equal((await value('menu.items', { rid: bar.rid })).length, 2);
});

test('a menu pops up over the page and its items are picked', async () => {
  await clearEvents();
  focusWindow();
  assert.equal(await value('menu.popup', { rid: ids.file.rid, x: 200, y: 150 }), null);
  await sleep(500);
  xdotool('key', 'Down', 'Return');
  assert.equal((await events('menu:click', 1))[0].payload.id, 'new');
});

test('a menu without a place pops up at the pointer', async () => {
  await clearEvents();
  focusWindow();
  const client = geometry(windowId);
  xdotool('mousemove', client.x + 300, client.y + 250);
  // Asked from the page, long after GTK handled any input event.
  assert.equal(await value('menu.popup', { rid: ids.file.rid }), null);
  await sleep(500);
  // Its first item lies just below and to the right of the pointer.
  xdotool('mousemove', client.x + 330, client.y + 262);
  xdotool('click', 1);
  assert.equal((await events('menu:click', 1))[0].payload.id, 'new');
  // Neither pop-up, at a point or at the pointer, went up without the event GTK grabs for.
  assert.doesNotMatch(program.stderr(), /no trigger event|Gtk-CRITICAL/);
});

test('the application menu is the bar of a window without its own', async () => {
  const only = await value('menu.new_item', { id: 'only', text: 'Einzig' });
  const menu = await value('menu.new_menu', { items: [only.rid] });
  assert.equal(await value('menu.set_as_app_menu', { rid: menu.rid }), null);
  // The window keeps its own menu bar.
  assert.ok((await value('webview.position')).y > 0);
});

test('a tray icon sits in the system tray, is clicked, opens its menu and is removed', async () => {
  const tray = spawn('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'request', '--height', '32'], {
    stdio: 'ignore',
  });
  try {
    const pixels = Array.from({ length: 16 * 16 }, () => [200, 40, 90, 255]).flat();
    const image = await value('image.from_rgba', { rgba: pixels, width: 16, height: 16 });
    const icon = await value('tray.new', {
      id: 'player',
      icon: image,
      tooltip: 'Zorvel Tune',
      menu: ids.bar.rid,
      show_menu_on_left_click: false,
    });
    assert.deepEqual(icon, { rid: icon.rid, id: 'player' });
    assert.deepEqual(await value('tray.find', { id: 'player' }), icon);
    assert.equal(await value('tray.find', { id: 'none' }), null);

    await until('the icon in the tray', () => value('tray.is_embedded', { rid: icon.rid }));
    const rect = await value('tray.rect', { rid: icon.rid });
    assert.ok(rect.size.width > 0 && rect.size.height > 0, JSON.stringify(rect));

    const setters = [
      ['tray.set_tooltip', { rid: icon.rid, tooltip: 'Neu' }],
      ['tray.set_title', { rid: icon.rid, title: 'Zorvel Tune' }],
      ['tray.set_icon', { rid: icon.rid }],
      ['tray.set_icon', { rid: icon.rid, icon: image }],
      ['tray.set_icon_name', { rid: icon.rid, name: 'audio-x-generic' }],
      ['tray.set_menu', { rid: icon.rid, menu: ids.bar.rid }],
      ['tray.set_show_menu_on_left_click', { rid: icon.rid, enabled: false }],
      ['tray.set_visible', { rid: icon.rid, visible: true }],
    ];
    for (const [command, args] of setters) {
      assert.equal(await value(command, args), null, command);
    }

    // A left click is only an event; a right click opens the menu: "Datei" ▸ "Neu".
    await clearEvents();
    const cx = rect.position.x + Math.floor(rect.size.width / 2);
    const cy = rect.position.y + Math.floor(rect.size.height / 2);
    xdotool('mousemove', cx, cy);
    xdotool('click', 1);
    const [left] = await events('tray:click', 1);
    assert.deepEqual({ id: left.payload.id, rid: left.payload.rid, button: left.payload.button }, {
      id: 'player',
      rid: icon.rid,
      button: 1,
    });
    xdotool('click', 3);
    await events('tray:click', 2);
    await sleep(500);
    xdotool('key', 'Down', 'Right', 'Return');
    assert.equal((await events('menu:click', 1))[0].payload.id, 'new');

    assert.match(await refusal('tray.set_menu', { rid: icon.rid, menu: image }), /expected `menu`/);
    assert.match(await refusal('tray.new', { icon: ids.bar.rid }), /expected `image`/);
    assert.equal(await value('tray.remove', { rid: icon.rid }), null);
    assert.equal(await value('tray.find', { id: 'player' }), null);
    assert.match(await refusal('tray.is_embedded', { rid: icon.rid }), /does not exist/);
  } finally {
    // Gone before the next test, which needs a desktop without a tray.
    if (tray.exitCode === null && tray.signalCode === null) {
      const gone = new Promise((resolve) => tray.once('exit', resolve));
      tray.kill();
      await gone;
    }
  }
});

test('without a system tray an icon is made but not shown anywhere', async () => {
  const icon = await value('tray.new', { id: 'lonely' });
  assert.equal(await value('tray.is_embedded', { rid: icon.rid }), false);
  assert.equal(await value('tray.rect', { rid: icon.rid }), null);
  assert.equal(await value('resources.close', { rid: icon.rid }), null);
  assert.equal(await value('tray.find', { id: 'lonely' }), null);
});
