// User ids for tests that run the program as someone else.
import { readdirSync, readFileSync } from 'node:fs';

// The real user ids of every task on the machine. A task that ends while it is read is skipped.
function uidsInUse() {
  const uids = new Set();
  for (const pid of readdirSync('/proc')) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      const status = readFileSync(`/proc/${pid}/status`, 'utf8');
      const line = status.split('\n').find((l) => l.startsWith('Uid:'));
      if (line) uids.add(Number(line.split(/\s+/)[1]));
    } catch {}
  }
  return uids;
}

// A user id that no task runs as, with no name in the user database: limits that count a
// user's tasks (RLIMIT_NPROC) then count only the test's own.
export function unusedUid() {
  const taken = uidsInUse();
  for (let uid = 61000 + Math.floor(Math.random() * 4000); ; uid++) {
    if (!taken.has(uid)) return uid;
  }
}
