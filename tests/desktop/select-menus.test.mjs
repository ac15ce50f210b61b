// The drop-down menus of the pages' select elements in the real window: their texts as written
// (no markup, no mnemonics), group headings that neither keys nor clicks can choose, disabled
// options, the selected option marked, and the select's value and "change" after a choice.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { geometry, sleep, xdotool } from './lib/program.mjs';
import { accessibles, centre, startAccessible, waitForAccessibles } from './lib/a11y.mjs';

let program;
let page;
let windowId;
before(async () => {
  program = await startAccessible();
  page = await program.page();
  windowId = await program.windowId();
});
after(() => program.stop());

// Counts the select's "change" events from now on.
async function watch(selector) {
  await page.evaluate(`(() => {
    const s = document.querySelector(${JSON.stringify(selector)});
    s.changes = 0;
    s.addEventListener('change', () => s.changes++);
    return true;
  })()`);
  return () => page.evaluate(`(() => { const s = document.querySelector(${JSON.stringify(selector)}); return [s.value, s.changes]; })()`);
}

// Clicks the select open and waits for its menu; gives the menu's entries in order.
async function open(selector) {
  await page.waitFor(`!!document.querySelector(${JSON.stringify(selector)})`);
  const box = await page.evaluate(`(() => {
    const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
    return [r.x + r.width / 2, r.y + r.height / 2];
  })()`);
  const g = geometry(windowId);
  xdotool('mousemove', g.x + Math.round(box[0]), g.y + Math.round(box[1]));
  xdotool('click', 1);
  return waitForAccessibles(program, (nodes) => {
    const items = entries(nodes);
    return items.length ? items : undefined;
  }, { what: `the menu of ${selector}` });
}

// The entries of the drop-down on the screen: whatever shows them (a menu's items, a list's
// cells) in the window that pops up beside the main one.
function entries(nodes) {
  const popup = nodes.findIndex((n) => n.depth === 1 && n.role !== 'frame' && n.states.includes('showing'));
  if (popup < 0) return [];
  const within = (k) => {
    for (let p = nodes[k].parent; p >= 0; p = nodes[p].parent) if (p === popup) return true;
    return false;
  };
  return nodes.filter((n, k) => within(k) && /^(menu item|check menu item|radio menu item|table cell|list item)$/.test(n.role));
}

async function waitClosed() {
  await waitForAccessibles(program, (nodes) => (entries(nodes).length ? undefined : true), { what: 'the closed menu' });
}

// A test that failed with the menu open leaves it to the next one closed.
afterEach(async () => {
  if (entries(accessibles(program)).length) {
    xdotool('key', 'Escape');
    await sleep(500);
  }
});

const markupWarnings = () => program.stderr().split('\n').filter((l) => /markup|Pango-WARNING/i.test(l));

test('the provider list shows its group headings as written, and the arrow keys pass over them', async () => {
  const state = await watch('select.kp');
  // The texts as the page wrote them: each group's label, then its options.
  const written = await page.evaluate(`[...document.querySelectorAll('select.kp optgroup')]
    .flatMap((g) => [g.label, ...[...g.children].map((o) => o.text)])`);
  assert.ok(written.includes('Bild & Video'));
  const items = await open('select.kp');
  assert.deepEqual(items.map((n) => n.name), written);
  const headings = items.filter((n) => n.role === 'menu item').map((n) => n.name);
  assert.deepEqual(headings, ['Für diese App', 'Bild & Video', 'Stock (kostenlos)', 'Text & KI']);
  for (const heading of items.filter((n) => n.role === 'menu item')) {
    assert.ok(!heading.states.includes('enabled'), `${heading.name} cannot be chosen`);
  }
  const options = items.filter((n) => n.role !== 'menu item');
  assert.equal(options.length, 13);
  assert.deepEqual(options.filter((n) => n.states.includes('checked')).map((n) => n.name), [
    'ElevenLabs – Musik, Stimmen, Soundeffekte',
  ]);

  // From the marked ElevenLabs one step down, past "Bild & Video", to fal.ai.
  xdotool('key', 'Down');
  xdotool('key', 'Return');
  await waitClosed();
  await page.waitFor(`document.querySelector('select.kp').value === 'fal'`);
  assert.deepEqual(await state(), ['fal', 1]);
  assert.deepEqual(markupWarnings(), []);
});

test('texts stay plain, disabled options stay disabled, Escape changes nothing and a click chooses', async () => {
  await page.evaluate(`(() => {
    const s = document.createElement('select');
    s.id = 'fixture';
    s.style = 'position: fixed; left: 40px; top: 40px; width: 300px; z-index: 99';
    s.innerHTML =
      '<option value="plain">Tom &amp; Jerry</option>' +
      '<optgroup label="A &lt;b&gt;bold&lt;/b&gt; &amp; B">' +
      '<option value="markup">&lt;i&gt;kursiv&lt;/i&gt; &amp;amp;</option>' +
      '<option value="off" disabled>aus_geschaltet</option>' +
      '<option value="last">snake_case __x</option>' +
      '</optgroup>';
    document.body.append(s);
    return true;
  })()`);
  const state = await watch('#fixture');

  let items = await open('#fixture');
  assert.deepEqual(
    items.map((n) => [n.role, n.name]),
    [
      ['check menu item', 'Tom & Jerry'],
      ['menu item', 'A <b>bold</b> & B'],
      ['check menu item', '<i>kursiv</i> &amp;'],
      ['check menu item', 'aus_geschaltet'],
      ['check menu item', 'snake_case __x'],
    ],
  );
  assert.ok(items[0].states.includes('checked'), 'the selected option is marked');
  assert.ok(!items[3].states.includes('enabled'), 'the disabled option cannot be chosen');
  assert.ok(items[4].states.includes('enabled'));

  // Keys: down from the marked option skips the heading; Escape leaves the select as it was.
  xdotool('key', 'Down');
  await waitForAccessibles(program, (nodes) => (nodes.find((n) => n.name === '<i>kursiv</i> &amp;' && n.states.includes('selected')) ? true : undefined), {
    what: 'the second option under the keyboard',
  });
  xdotool('key', 'Down');
  await waitForAccessibles(program, (nodes) => (nodes.find((n) => n.name === 'snake_case __x' && n.states.includes('selected')) ? true : undefined), {
    what: 'the last option under the keyboard, past the disabled one',
  });
  xdotool('key', 'Escape');
  await waitClosed();
  await sleep(300);
  assert.deepEqual(await state(), ['plain', 0]);

  // The mouse: a click on the disabled option does nothing, one on an option chooses it.
  items = await open('#fixture');
  xdotool('mousemove', ...centre(items[3]));
  xdotool('click', 1);
  await sleep(300);
  assert.deepEqual(await state(), ['plain', 0]);
  xdotool('mousemove', ...centre(items[2]));
  xdotool('click', 1);
  await waitClosed();
  await page.waitFor(`document.querySelector('#fixture').value === 'markup'`);
  assert.deepEqual(await state(), ['markup', 1]);
  assert.deepEqual(markupWarnings(), []);
});
