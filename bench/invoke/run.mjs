// Invocation round trip page -> native -> page for a small payload: 1,000 sequential calls.
// Usage: node --experimental-websocket bench/invoke/run.mjs build/zorvel-tune   (needs a display)
import { startProgram } from '../../tests/desktop/lib/program.mjs';

const program = await startProgram({ bin: process.argv[2] ?? 'build/zorvel-tune' });
const page = await program.page();
const rounds = [];
for (let r = 0; r < 5; r++) {
  rounds.push(
    await page.evaluate(`(async () => {
      const t0 = performance.now();
      for (let i = 0; i < 1000; i++) await window.__shell.invoke('window.title', {});
      return (performance.now() - t0) / 1000;
    })()`),
  );
}
rounds.sort((a, b) => a - b);
console.log(`small call round trip: median ${rounds[2].toFixed(3)} ms (of ${rounds.map((x) => x.toFixed(3)).join(', ')})`);
await program.stop();
process.exit(0);
