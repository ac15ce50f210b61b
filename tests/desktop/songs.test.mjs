// Many songs in a row in the real program, with the music service's answer faked inside the
// page: the page's web process stays the same the whole time, so no card is lost to a reload.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startProgram, makeHome, webProcesses } from './lib/program.mjs';
import { fakeMusicAnswer, makeSong, cardCount } from './lib/songs.mjs';

const SONGS = 40;
const key = { id: 'k1', p: 'elevenlabs', key: 'sk_0123456789abcdef', label: 'Studio' };

test(`${SONGS} songs in a row keep their web process and every card`, { timeout: 600000 }, async () => {
  const home = makeHome();
  const first = await startProgram({ home });
  await (await first.page()).evaluate(`localStorage.setItem('zk-api-keys', ${JSON.stringify(JSON.stringify([key]))})`);
  await first.stop();
  const program = await startProgram({ home });
  try {
    const page = await program.page();
    await page.waitFor(`document.getElementById('keySel').value === 'k1'`);
    const web = webProcesses(program.child.pid);
    assert.equal(web.length, 1, 'one web process renders the page');
    await page.evaluate('(window.__first = true, true)');
    await fakeMusicAnswer(page);
    for (let i = 1; i <= SONGS; i++) {
      try {
        await makeSong(page);
      } catch (e) {
        assert.fail(`song ${i}: ${e.message}; web processes now ${webProcesses(program.child.pid)}, before ${web}`);
      }
    }
    assert.deepEqual(webProcesses(program.child.pid), web, 'the web process was never replaced');
    assert.equal(await page.evaluate('window.__first === true && window.__musicAsked'), SONGS, 'the first document asked for every song');
    assert.equal(await cardCount(page), SONGS);
    const names = await page.evaluate(`[...document.querySelectorAll('#res .item a')].map((a) => a.download)`);
    assert.equal(names[0], `Zorvel_Tune_Hip-Hop_100BPM_${SONGS}.mp3`, 'the newest card is first');
    assert.equal(names.at(-1), 'Zorvel_Tune_Hip-Hop_100BPM_1.mp3');
    assert.equal(program.child.exitCode, null, 'the program runs on');
  } finally {
    await program.stop();
  }
});
