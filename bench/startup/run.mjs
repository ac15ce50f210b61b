// Start-up benchmark: exec -> the generator page's load event, and peak memory (proportional set
// size of the program and its web processes), median of five runs.
// Usage: node --experimental-websocket bench/startup/run.mjs build/zorvel-tune   (needs a display)
import { readFileSync, readdirSync } from 'node:fs';
import { startProgram } from '../../tests/desktop/lib/program.mjs';

const bin = process.argv[2] ?? 'build/zorvel-tune';
const runs = Number(process.argv[3] ?? 5);

function children(pid) {
  const out = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) out.push(Number(entry), ...children(Number(entry)));
    } catch {
      // gone
    }
  }
  return out;
}

function pssKiB(pid) {
  try {
    const m = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const times = [];
const peaks = [];
for (let r = 0; r < runs; r++) {
  const t0 = Date.now();
  const program = await startProgram({ bin });
  let peak = 0;
  const sampler = setInterval(() => {
    const pids = [program.child.pid, ...children(program.child.pid)];
    peak = Math.max(peak, pids.reduce((sum, p) => sum + pssKiB(p), 0));
  }, 25);
  const page = await program.page();
  const loadEnd = await page.evaluate('performance.timing.loadEventEnd');
  await new Promise((res) => setTimeout(res, 1000));
  clearInterval(sampler);
  await program.stop();
  times.push(loadEnd - t0);
  peaks.push(peak);
  console.log(`run ${r + 1}: ${loadEnd - t0} ms to the load event, peak ${(peak / 1024).toFixed(1)} MiB PSS`);
}
console.log(`median: ${median(times)} ms, peak memory ${(median(peaks) / 1024).toFixed(1)} MiB PSS`);
process.exit(0);
