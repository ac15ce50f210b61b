// Songs made through the real generator page, with the music service's answer faked inside the
// page: its `fetch` answers the music request with a silent MP3 of the requested length (MPEG-1
// layer III frames at 128 kbit/s whose side information is all zero, which decoders play as
// silence). Every other request goes on to the page's own `fetch`.

// Installs the fake answer in the page's current document.
export function fakeMusicAnswer(page) {
  return page.evaluate(`(() => {
    const own = window.fetch;
    const frame = new Uint8Array(417);
    frame.set([0xff, 0xfb, 0x90, 0xc4]);
    const silence = (ms) => {
      const frames = Math.ceil((ms / 1000) * 44100 / 1152);
      const bytes = new Uint8Array(frames * frame.length);
      for (let i = 0; i < frames; i++) bytes.set(frame, i * frame.length);
      return bytes;
    };
    window.__musicAsked = 0;
    window.fetch = (input, init) => {
      if (!String(input).includes('/v1/music')) return own(input, init);
      window.__musicAsked += 1;
      const { music_length_ms } = JSON.parse(init.body);
      return Promise.resolve(new Response(silence(music_length_ms), { status: 200, headers: { 'Content-Type': 'audio/mpeg' } }));
    };
    return true;
  })()`);
}

export const cardCount = (page) => page.evaluate(`document.querySelectorAll('#res .item').length`);

// One song: a click on the main button, the cost confirmed, and the new card awaited.
export async function makeSong(page, { timeoutMs = 30000 } = {}) {
  const before = await cardCount(page);
  await page.evaluate(`(document.getElementById('go').click(), 1)`);
  await page.waitFor(`!!document.querySelector('.cmodal .cyes')`, { timeoutMs, intervalMs: 20 });
  await page.evaluate(`(document.querySelector('.cmodal .cyes').click(), 1)`);
  await page.waitFor(
    `document.querySelectorAll('#res .item').length === ${before + 1} && !document.getElementById('go').disabled`,
    { timeoutMs, intervalMs: 20 },
  );
}
