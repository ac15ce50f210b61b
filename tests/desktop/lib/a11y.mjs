// The program's own widgets as the accessibility tree shows them (what a screen reader reads):
// role, name, description, states and screen extents of each, read by zorvel-a11y-tree on the
// program's session bus. Programs must be started by `startAccessible`.
import { execFileSync } from 'node:child_process';
import { sleep, startProgram } from './program.mjs';

// Starts the program with GTK talking to the accessibility bus, which the harness turns off by
// default. The accessibility bus of a program before it left its address on the display's root
// window, where GTK would look first and find no one: it goes, so that the program asks its own
// session bus as the reader does.
export function startAccessible(options = {}) {
  execFileSync('xprop', ['-root', '-remove', 'AT_SPI_BUS']);
  return startProgram({ ...options, env: { ...options.env, NO_AT_BRIDGE: undefined } });
}

// The program's accessibles now, depth first; each knows its parent's index.
export function accessibles(program) {
  const out = execFileSync(process.env.ZORVEL_A11Y_TREE, [String(program.child.pid)], {
    encoding: 'utf8',
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: program.busAddress },
    timeout: 20000,
  });
  const nodes = out.split('\n').filter(Boolean).map((line) => JSON.parse(line));
  const open = [];
  for (const [k, node] of nodes.entries()) {
    open.length = node.depth;
    node.parent = node.depth ? open[node.depth - 1] : -1;
    open.push(k);
  }
  return nodes;
}

// Waits until `find(nodes)` gives something other than undefined, and returns it.
export async function waitForAccessibles(program, find, { timeoutMs = 10000, what = 'the accessibles' } = {}) {
  const deadline = Date.now() + timeoutMs;
  let nodes = [];
  for (;;) {
    nodes = accessibles(program);
    const found = find(nodes);
    if (found !== undefined) return found;
    if (Date.now() > deadline) {
      const seen = nodes.map((n) => `${'  '.repeat(n.depth)}${n.role} ${JSON.stringify(n.name)} [${n.states}]`);
      throw new Error(`${what} did not show:\n${seen.join('\n')}`);
    }
    await sleep(200);
  }
}

// The centre of an accessible on the screen.
export const centre = (node) => [node.extents[0] + node.extents[2] / 2, node.extents[1] + node.extents[3] / 2].map(Math.round);
