// The program on a Wayland desktop (headless sway): what Wayland does not tell a window, the window
// plug-in does not make up; a tray icon, for which Wayland has no tray, is made quietly; a program
// started for the page gets an activation token; a menu without a place pops up where the pointer
// is. Skipped where sway is not installed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { invoker } from './lib/invoke.mjs';
import { startProgram, makeHome, sleep, until } from './lib/program.mjs';
import { installRecorder, launches } from './lib/recorder.mjs';
import { startSway } from './lib/sway.mjs';

const sway = await startSway();
const skip = sway ? false : 'sway and wtype are not installed';

let program;
let page;
let home;

const { value, refusal } = invoker(() => page);

before(async () => {
  if (!sway) return;
  home = makeHome();
  installRecorder(home, { startupNotify: true });
  program = await startProgram({ home, env: sway.env });
  page = await program.page();
  await page.evaluate(`(window.__events = [], window.__shellEvents.listen('menu:click', (e) => window.__events.push(e)))`);
});

after(async () => {
  await program?.stop();
  await sway?.stop();
});

test('where Wayland cannot tell, the window plug-in says so', { skip }, async () => {
  const unknown = [
    ['window.inner_position', 'Wayland does not tell a window where it is on the screen'],
    ['window.outer_position', 'Wayland does not tell a window where it is on the screen'],
    ['window.cursor_position', 'Wayland does not tell a window where the pointer is on the screen'],
    ['window.primary_monitor', 'Wayland has no primary monitor'],
  ];
  for (const [command, text] of unknown) {
    assert.equal(await refusal(command), `${command}: ${text}`);
  }
  // What Wayland does tell still comes.
  const monitor = await value('window.current_monitor');
  assert.deepEqual(monitor.size, { width: 1280, height: 800 });
  assert.deepEqual(await value('window.monitors'), [monitor]);
  assert.deepEqual(await value('window.inner_size'), await page.evaluate('({ width: innerWidth, height: innerHeight })'));
});

test('a tray icon is made without a tray to show it, and quietly', { skip }, async () => {
  const said = program.stderr().length;
  const icon = await value('tray.new', { id: 'wayland', tooltip: 'Zorvel Tune', icon_name: 'audio-x-generic' });
  assert.deepEqual(icon, { rid: icon.rid, id: 'wayland' });
  assert.equal(await value('tray.is_embedded', { rid: icon.rid }), false);
  assert.equal(await value('tray.rect', { rid: icon.rid }), null);
  for (const [command, args] of [
    ['tray.set_tooltip', { tooltip: 'Neu' }],
    ['tray.set_icon', {}],
    ['tray.set_icon_name', { name: 'audio-x-generic' }],
    ['tray.set_visible', { visible: true }],
  ]) {
    assert.equal(await value(command, { rid: icon.rid, ...args }), null, command);
  }
  assert.deepEqual(await value('tray.find', { id: 'wayland' }), icon);
  assert.equal(await value('tray.remove', { rid: icon.rid }), null);
  await sleep(300);
  assert.doesNotMatch(program.stderr().slice(said), /CRITICAL|WARNING/);
});

test('a program started for a link in the page gets an activation token', { skip }, async () => {
  const before = launches(home).length;
  await page.evaluate(`(() => {
    const a = document.createElement('a');
    a.href = 'https://example.org/wayland';
    a.textContent = 'Seite';
    document.body.append(a);
    a.focus();
    return true;
  })()`);
  sway.type('-k', 'Return');
  const [launch] = await until(() => launches(home).length > before && launches(home).slice(before), { timeoutMs: 10000, what: 'the launch' });
  assert.equal(launch.url, 'https://example.org/wayland');
  assert.notEqual(launch.token, '');
  // The same token under both names, for programs that read either.
  assert.equal(launch.startupId, launch.token);
});

test('a menu without a place pops up at the pointer and is picked', { skip }, async () => {
  const first = await value('menu.new_item', { id: 'first', text: 'Eins' });
  const second = await value('menu.new_item', { id: 'second', text: 'Zwei' });
  const menu = await value('menu.new_menu', { items: [first.rid, second.rid] });
  // A key in the page asks for the menu, as a page's context-menu key would.
  await page.evaluate(`(document.addEventListener('keydown', (e) => {
    if (e.key !== 'F2') return;
    window.__popup = window.__shell.invoke('menu.popup', { rid: ${menu.rid} }).then(() => 'shown', String);
  }), true)`);
  sway.type('-k', 'F2', '-s', '700', '-k', 'Down', '-k', 'Down', '-k', 'Return');
  assert.equal(await page.evaluate('window.__popup'), 'shown');
  const [picked] = await until(
    () => page.evaluate(`window.__events.filter((e) => e.event === 'menu:click')`).then((got) => got.length && got),
    { timeoutMs: 10000, intervalMs: 100, what: 'the pick' },
  );
  assert.deepEqual(picked.payload, { id: 'second', rid: second.rid });
});
