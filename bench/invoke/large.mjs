// Invocation round trip for a large result: a 64 MiB portal answer through qd_fetch, about 90 MB
// of JSON with its Base64 body, with the peak memory of the program and its web processes.
// Usage: ZORVEL_PORTAL_BIN=build/tests/desktop/zorvel-tune-portal-test \
//        node --experimental-websocket bench/invoke/large.mjs     (needs a display)
import { randomBytes } from 'node:crypto';
import { readFileSync, readdirSync } from 'node:fs';
import { startPortal, startPortalProgram, PORTAL_ORIGIN } from '../../tests/desktop/lib/portal.mjs';

const body = randomBytes(64 * 1024 * 1024);
const portal = await startPortal((req, _body, res) => {
  res.writeHead(200, { 'content-type': 'application/octet-stream' });
  res.end(body);
});

function tree(pid) {
  const out = [pid];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === pid) out.push(...tree(Number(entry)));
    } catch {
      // gone
    }
  }
  return out;
}
const pss = (pid) => {
  try {
    return Number(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m)[1]);
  } catch {
    return 0;
  }
};
const total = (pid) => tree(pid).reduce((s, p) => s + pss(p), 0);

const program = await startPortalProgram();
const page = await program.page();
const call = () =>
  page.evaluate(`(async () => {
    const t0 = performance.now();
    const r = await window.__shell.invoke('qd_fetch', { url: '${PORTAL_ORIGIN}/big', method: 'GET' });
    return { ms: performance.now() - t0, length: r.body.length, status: r.status };
  })()`, { timeoutMs: 300000 });

// Time and memory in runs of their own: reading the processes' memory maps every 20 ms holds
// their memory locks and slows the very page faults being measured.
for (let run = 0; run < 3; run++) {
  const result = await call();
  console.log(`time run ${run + 1}: ${result.ms.toFixed(0)} ms for ${result.length} Base64 characters (status ${result.status})`);
}
for (let run = 0; run < 3; run++) {
  const before = total(program.child.pid);
  let peak = before;
  const sampler = setInterval(() => (peak = Math.max(peak, total(program.child.pid))), 20);
  const result = await call();
  clearInterval(sampler);
  console.log(`memory run ${run + 1}: added peak ${((peak - before) / 1024).toFixed(0)} MiB PSS (${result.ms.toFixed(0)} ms while sampled)`);
}
await program.stop();
await portal.close();
process.exit(0);
