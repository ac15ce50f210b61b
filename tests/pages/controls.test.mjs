// Button groups, page helpers and the prompt builder of the generator page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setup } from './lib/harness.mjs';

const TAIL = '. High quality, professionally mixed and mastered, suitable for video background music.';
const DEFAULT = 'Hip-Hop track, energetic mood, 100 BPM, 4/4 time signature, instrumental, no vocals' + TAIL;

let h;
let page;

before(async () => {
  h = await setup();
  const ctx = await h.context({ reducedMotion: 'reduce' }); // no spark animation: it only costs CPU here
  page = await h.open(ctx, '/zorvel-tune/index.html', {
    keys: [{ id: 'k1', p: 'elevenlabs', key: 'sk_1234567890abcdef', label: 'Studio' }],
  });
});
after(() => h.close());

const click = (group, value) => () => page.click(`#${group} button[data-v="${value}"]`);
const fill = (sel, text) => () => page.fill(sel, text);
const key = (sel, k) => async () => {
  await page.focus(sel);
  await page.keyboard.press(k);
};
const prompt = () => page.inputValue('#prompt');

const cases = [
  { name: 'the defaults give the default prompt', steps: [], prompt: DEFAULT },
  {
    name: 'a click on the only selected mood deselects it and drops the mood part',
    steps: [click('mood', 'energetic')],
    prompt: 'Hip-Hop track, 100 BPM, 4/4 time signature, instrumental, no vocals' + TAIL,
  },
  {
    name: 'moods follow the table order, not the order of clicking',
    steps: [click('mood', 'dark'), click('mood', 'happy')],
    prompt: 'Hip-Hop track, energetic, happy, dark mood, 100 BPM, 4/4 time signature, instrumental, no vocals' + TAIL,
  },
  { name: 'a genre value with a comma goes in as it is', steps: [click('genre', 'Electronic, House')], starts: 'Electronic, House track, ' },
  { name: 'R&B goes in with its value', steps: [click('genre', 'R&B, Soul')], starts: 'R&B, Soul track, ' },
  {
    name: '"Mit Gesang" makes the vocals part "with vocals"',
    steps: [click('voc', 'vocals'), click('meter', '6/8')],
    prompt: 'Hip-Hop track, energetic mood, 100 BPM, 6/8 time signature, with vocals' + TAIL,
  },
  { name: 'wishes of white space only add nothing', steps: [fill('#extra', ' \t  ')], prompt: DEFAULT },
  {
    name: 'wishes are trimmed and added after ", " as typed',
    steps: [fill('#extra', '  Slap-Bass, 808 & <b>  ')],
    prompt: 'Hip-Hop track, energetic mood, 100 BPM, 4/4 time signature, instrumental, no vocals, Slap-Bass, 808 & <b>' + TAIL,
  },
  {
    name: 'the slider shows every value in the heading and the prompt; its ends are 60 and 180',
    steps: [key('#bpm', 'Home')],
    bpmV: '60 BPM',
    prompt: 'Hip-Hop track, energetic mood, 60 BPM, 4/4 time signature, instrumental, no vocals' + TAIL,
  },
  { name: 'the upper end of the slider', steps: [key('#bpm', 'End')], bpmV: '180 BPM', starts: 'Hip-Hop track, energetic mood, 180 BPM, ' },
  { name: 'one step of the slider', steps: [key('#bpm', 'ArrowRight')], bpmV: '101 BPM', starts: 'Hip-Hop track, energetic mood, 101 BPM, ' },
  { name: 'a hand edit stays while the model changes', steps: [fill('#prompt', 'mein Text'), () => page.selectOption('#model', 'music_v2')], prompt: 'mein Text' },
  { name: 'a length change discards a hand edit and leaves the built prompt', steps: [fill('#prompt', 'mein Text'), click('len', '60')], prompt: DEFAULT },
  { name: 'a click on the selected genre rebuilds and drops a hand edit', steps: [fill('#prompt', 'mein Text'), click('genre', 'Hip-Hop')], prompt: DEFAULT },
  { name: 'a click on the selected segment rebuilds and drops a hand edit', steps: [fill('#prompt', 'mein Text'), click('meter', '4/4')], prompt: DEFAULT },
  { name: 'own wishes replace a hand edit', steps: [fill('#prompt', 'mein Text'), fill('#extra', 'Chor')], starts: 'Hip-Hop track', ends: ', Chor' + TAIL },
  { name: 'a tempo step replaces a hand edit', steps: [fill('#prompt', 'mein Text'), key('#bpm', 'ArrowLeft')], starts: 'Hip-Hop track, energetic mood, 99 BPM, ' },
  { name: 'a mood click replaces a hand edit', steps: [fill('#prompt', 'mein Text'), click('mood', 'epic')], starts: 'Hip-Hop track, energetic, epic mood, ' },
  { name: 'a vocals click replaces a hand edit', steps: [fill('#prompt', 'mein Text'), click('voc', 'inst')], prompt: DEFAULT },
];

for (const c of cases) {
  test(`prompt: ${c.name}`, async () => {
    await page.reload({ waitUntil: 'domcontentloaded' });
    for (const step of c.steps) {
      await step();
    }
    const text = await prompt();
    if (c.prompt !== undefined) {
      assert.equal(text, c.prompt);
    }
    if (c.starts !== undefined) {
      assert.ok(text.startsWith(c.starts), text);
    }
    if (c.ends !== undefined) {
      assert.ok(text.endsWith(c.ends), text);
    }
    if (c.bpmV !== undefined) {
      assert.equal(await page.textContent('#bpmV'), c.bpmV);
    }
  });
}

test('single choice: only the clicked chip is selected and every genre chip gets aria-pressed', async () => {
  await page.reload({ waitUntil: 'domcontentloaded' });
  await click('genre', 'Pop')();
  await click('genre', 'Rock')();
  const genre = await page.$$eval('#genre button', (bs) => bs.map((b) => [b.dataset.v, b.classList.contains('on'), b.getAttribute('aria-pressed')]));
  for (const [v, on, pressed] of genre) {
    assert.equal(on, v === 'Rock', v);
    assert.equal(pressed, v === 'Rock' ? 'true' : 'false', v);
  }
});

test('multiple choice: a mood chip gets aria-pressed at its own first click only', async () => {
  await page.reload({ waitUntil: 'domcontentloaded' });
  await click('mood', 'happy')();
  await click('mood', 'energetic')();
  const mood = await page.$$eval('#mood button', (bs) => bs.map((b) => [b.dataset.v, b.classList.contains('on'), b.getAttribute('aria-pressed')]));
  assert.deepEqual(mood.slice(0, 3), [
    ['energetic', false, 'false'],
    ['happy', true, 'true'],
    ['epic', false, null],
  ]);
  assert.deepEqual(await page.evaluate(() => chipVals('mood')), ['happy']);
  await click('mood', 'happy')();
  assert.deepEqual(await page.evaluate(() => chipVals('mood')), []);
});

test('a switch: one selected button, aria-pressed on all of them', async () => {
  await page.reload({ waitUntil: 'domcontentloaded' });
  await click('len', '120')();
  const len = await page.$$eval('#len button', (bs) => bs.map((b) => [b.classList.contains('on'), b.getAttribute('aria-pressed')]));
  assert.deepEqual(len, [
    [false, 'false'],
    [false, 'false'],
    [false, 'false'],
    [true, 'true'],
    [false, 'false'],
  ]);
  assert.equal(await page.evaluate(() => segVal('len')), '120');
});

test('"change": synchronous, after the selection, not bubbling; a switch carries the value', async () => {
  await page.reload({ waitUntil: 'domcontentloaded' });
  await page.evaluate(() => {
    window.seen = [];
    document.addEventListener('change', (e) => window.seen.push(['document', e.target.id]));
    for (const id of ['len', 'genre', 'mood']) {
      document.getElementById(id).addEventListener('change', (e) =>
        window.seen.push([id, e.constructor.name, e.detail ?? null, e.bubbles, id === 'len' ? segVal(id) : chipVals(id).join('|')]),
      );
    }
  });
  await click('len', '15')();
  await click('len', '15')();
  await click('genre', 'Jazz')();
  await click('mood', 'chill')();
  assert.deepEqual(await page.evaluate(() => window.seen), [
    ['len', 'CustomEvent', '15', false, '15'],
    ['len', 'CustomEvent', '15', false, '15'],
    ['genre', 'Event', null, false, 'Jazz'],
    ['mood', 'Event', null, false, 'energetic|chill'],
  ]);
});

test('a click on the gap between the buttons of a group does nothing', async () => {
  await page.reload({ waitUntil: 'domcontentloaded' });
  await page.evaluate(() => {
    window.seen = 0;
    for (const id of ['meter', 'genre']) {
      document.getElementById(id).addEventListener('change', () => window.seen++);
    }
  });
  for (const id of ['meter', 'genre']) {
    const b = await page.locator('#' + id).boundingBox();
    await page.mouse.click(b.x + 1, b.y + 1);
  }
  assert.equal(await page.evaluate(() => window.seen), 0);
  assert.equal(await page.evaluate(() => segVal('meter')), '4/4');
});

test('helpers: $, say and the values of the groups', async () => {
  await page.reload({ waitUntil: 'domcontentloaded' });
  const r = await page.evaluate(() => {
    const el = document.getElementById('msg');
    el.classList.add('foo');
    say(el, '<b>fett</b>', 'err');
    const a = [el.className, el.textContent, el.children.length];
    say(el, 'gut', 'ok');
    const b = el.className;
    say(el, 'neutral');
    return { a, b, c: el.className, none: $('nope'), same: $('msg') === el, seg: segVal('voc'), chips: chipVals('genre') };
  });
  assert.deepEqual(r.a, ['msg err', '<b>fett</b>', 0]);
  assert.equal(r.b, 'msg ok');
  assert.equal(r.c, 'msg');
  assert.equal(r.none, null);
  assert.equal(r.same, true);
  assert.equal(r.seg, 'inst');
  assert.deepEqual(r.chips, ['Hip-Hop']);
});

test('the prompt falls back to "Pop" when no genre is selected', async () => {
  await page.reload({ waitUntil: 'domcontentloaded' });
  const text = await page.evaluate(() => {
    document.querySelector('#genre .on').classList.remove('on');
    build();
    return document.getElementById('prompt').value;
  });
  assert.ok(text.startsWith('Pop track, energetic mood, '), text);
});
