// Drives the real program's page through WebKit's own remote inspector, which the webview
// library opens when WEBKIT_INSPECTOR_HTTP_SERVER is set. Nothing of the program's own is used.
export class Inspector {
  #ws;
  #next = 1;
  #innerNext = 1;
  #pending = new Map();
  #pendingTarget = new Map();
  #targets = [];
  #targetWaiters = [];
  #listeners = new Set();
  // Node's WebSocket does not keep the event loop alive on its own while we wait for the page.
  #keepAlive = setInterval(() => {}, 1000);

  // Waits until the inspector lists the page, then connects to it. The server's index page names
  // the socket of each inspectable page; a connection made before the page exists hears nothing.
  static async connect(port, { timeoutMs = 60000 } = {}) {
    const deadline = Date.now() + timeoutMs;
    let last = 'no answer';
    while (Date.now() < deadline) {
      try {
        const html = await (await fetch(`http://127.0.0.1:${port}/`)).text();
        const sockets = [...html.matchAll(/\/socket\/\d+\/\d+\/WebPage/g)].map((m) => m[0]);
        if (sockets.length) {
          const inspector = new Inspector();
          await inspector.#open(`ws://127.0.0.1:${port}${sockets[sockets.length - 1]}`);
          return inspector;
        }
        last = 'no page listed';
      } catch (e) {
        last = String(e);
      }
      await new Promise((r) => setTimeout(r, 200));
    }
    throw new Error(`inspector on port ${port} not reachable: ${last}`);
  }

  #open(url) {
    return new Promise((resolve, reject) => {
      const ws = new WebSocket(url);
      ws.onopen = () => {
        this.#ws = ws;
        resolve();
      };
      ws.onerror = (e) => reject(new Error(e.message || 'websocket error'));
      ws.onmessage = (m) => this.#onMessage(JSON.parse(m.data));
    });
  }

  #onMessage(msg) {
    if (msg.method === 'Target.targetCreated') {
      this.#targets.push(msg.params.targetInfo);
      for (const w of this.#targetWaiters.splice(0)) w();
      return;
    }
    if (msg.method === 'Target.targetDestroyed') {
      this.#targets = this.#targets.filter((t) => t.targetId !== msg.params.targetId);
      // The document went away (a navigation): its calls will never be answered.
      for (const [id, { reject }] of this.#pending) {
        if (this.#pendingTarget.get(id) === msg.params.targetId) {
          this.#pending.delete(id);
          reject(new Error('the page navigated away'));
        }
      }
      return;
    }
    if (msg.method === 'Target.dispatchMessageFromTarget') {
      const inner = JSON.parse(msg.params.message);
      if (inner.id && this.#pending.has(inner.id)) {
        const { resolve } = this.#pending.get(inner.id);
        this.#pending.delete(inner.id);
        resolve(inner);
      } else {
        for (const l of this.#listeners) l(inner, msg.params.targetId);
      }
    }
  }

  onEvent(listener) {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  // The page's target; a page that has none yet (its web process is starting) may get one.
  async #target(method, timeoutMs) {
    const deadline = Date.now() + timeoutMs;
    while (this.#targets.length === 0) {
      const left = deadline - Date.now();
      if (left <= 0) throw new Error(`${method} timed out: the page has no target`);
      let timer;
      await new Promise((r) => {
        this.#targetWaiters.push(r);
        timer = setTimeout(r, left);
      });
      clearTimeout(timer);
    }
    return this.#targets[this.#targets.length - 1].targetId;
  }

  // Sends one protocol command to the page target and returns its answer.
  async send(method, params = {}, { timeoutMs = 60000 } = {}) {
    const targetId = await this.#target(method, timeoutMs);
    const id = this.#innerNext++;
    let timer;
    const answer = new Promise((resolve, reject) => {
      this.#pending.set(id, { resolve, reject });
      this.#pendingTarget.set(id, targetId);
      timer = setTimeout(() => {
        if (this.#pending.delete(id)) reject(new Error(`${method} timed out`));
      }, timeoutMs);
    });
    // A timer left behind would hold the test file's process open for its whole length.
    answer.finally(() => clearTimeout(timer)).catch(() => {});
    this.#ws.send(
      JSON.stringify({
        id: this.#next++,
        method: 'Target.sendMessageToTarget',
        params: { targetId, message: JSON.stringify({ id, method, params }) },
      }),
    );
    return answer;
  }

  // Evaluates an expression in the page, or in the script context `contextId` (a frame's, as
  // Runtime.executionContextCreated names it); awaits promises; returns the value (JSON-able) or
  // throws with the page's exception text.
  async evaluate(expression, { timeoutMs = 60000, contextId } = {}) {
    const wrapped = `(async () => { return await (${expression}); })()`;
    const params = { expression: wrapped, ...(contextId === undefined ? {} : { contextId }) };
    const first = await this.send('Runtime.evaluate', params, { timeoutMs });
    if (first.error) throw new Error(JSON.stringify(first.error));
    if (first.result.wasThrown) {
      throw new Error(`page threw: ${first.result.result?.description}`);
    }
    const awaited = await this.send(
      'Runtime.awaitPromise',
      { promiseObjectId: first.result.result.objectId, returnByValue: true },
      { timeoutMs },
    );
    if (awaited.error) throw new Error(JSON.stringify(awaited.error));
    const result = awaited.result;
    if (result.wasThrown) {
      throw new Error(`page threw: ${result.result?.description ?? JSON.stringify(result.result)}`);
    }
    return result.result?.value;
  }

  // Polls `expression` until it is truthy.
  async waitFor(expression, { timeoutMs = 30000, intervalMs = 100 } = {}) {
    const deadline = Date.now() + timeoutMs;
    let last;
    while (Date.now() < deadline) {
      try {
        last = await this.evaluate(expression, { timeoutMs: 10000 });
        if (last) return last;
      } catch (e) {
        last = e;
      }
      await new Promise((r) => setTimeout(r, intervalMs));
    }
    throw new Error(`timed out waiting for ${expression}; last: ${last}`);
  }

  close() {
    clearInterval(this.#keepAlive);
    this.#ws?.close();
  }
}
