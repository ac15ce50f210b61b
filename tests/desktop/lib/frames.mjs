// The page script contexts of a page's frames, found by the frame's name, so that a test can
// run script in frames that the page itself may not reach (other origins, sandboxed frames).
import { sleep } from './program.mjs';

export async function frameContexts(inspector) {
  const contexts = new Map(); // frame id -> id of the frame's page world context
  inspector.onEvent((message) => {
    const context = message.method === 'Runtime.executionContextCreated' && message.params.context;
    if (context && context.type === 'normal') contexts.set(context.frameId, context.id);
  });
  await inspector.send('Page.enable');
  await inspector.send('Runtime.enable');

  const find = (tree, name) => {
    for (const child of tree.childFrames ?? []) {
      if (child.frame.name === name) return child.frame;
      const deeper = find(child, name);
      if (deeper) return deeper;
    }
    return null;
  };

  // The context of the frame named `name` once its document has loaded.
  return async function contextOf(name, { timeoutMs = 30000 } = {}) {
    const deadline = Date.now() + timeoutMs;
    while (Date.now() < deadline) {
      const { result } = await inspector.send('Page.getResourceTree');
      const frame = result && find(result.frameTree, name);
      const id = frame && contexts.get(frame.id);
      if (id !== undefined) {
        try {
          if ((await inspector.evaluate('document.readyState', { contextId: id })) === 'complete') return id;
        } catch {
          // the frame's document is being replaced
        }
      }
      await sleep(100);
    }
    throw new Error(`no frame named ${name} came up`);
  };
}
