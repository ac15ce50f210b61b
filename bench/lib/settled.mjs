// A fresh window for a benchmark's first call: started, its page loaded and painted, and then left
// alone for a while, so that the call does not wait on start-up work.
import { sleep } from '../../tests/desktop/lib/program.mjs';

export async function settledWindow(start, settleMs) {
  const program = await start();
  const page = await program.page();
  await page.evaluate('new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))');
  await sleep(settleMs);
  return { program, page };
}
