// The page world's half of the invoke bridge: window.__shell.invoke(command, args) -> Promise.
// Calls travel as DOM events to the shell's isolated half, which alone can reach the native side
// and which stamps every call with the document's real origin.
(function () {
  "use strict";
  if (window.__shell) {
    return;
  }
  const CALL = "__shell:call";
  const ANSWER = "__shell:answer";
  const TEXT = "__shell:answer-text";
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const PromiseCtor = Promise;
  const EventCtor = CustomEvent;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const doc = document;
  const pending = new Map();
  let sequence = 0;
  let text = null; // a long result's text, sent as a bare string just ahead of its answer

  doc.addEventListener(
    TEXT,
    (event) => {
      text = typeof event.detail === "string" ? event.detail : null;
    },
    true
  );
  doc.addEventListener(
    ANSWER,
    (event) => {
      const d = event.detail;
      const long = text;
      text = null;
      if (!d || !pending.has(d.id)) {
        return;
      }
      const call = pending.get(d.id);
      pending.delete(d.id);
      if (!d.ok) {
        call.reject(String(d.value));
        return;
      }
      let value;
      try {
        if (typeof d.marker === "string") {
          const marker = d.marker;
          value = parse(d.value, (key, item) => (item === marker ? long : item));
        } else {
          value = parse(d.text ? long : d.value);
        }
      } catch (e) {
        call.reject("the command's result is not valid JSON: " + String(e));
        return;
      }
      call.resolve(value);
    },
    true
  );

  // Raw bytes travel to the isolated half as a binary string: strings cross script worlds
  // intact, buffers do not.
  function bytesOf(args) {
    let view = null;
    if (args instanceof ArrayBuffer) {
      view = new Uint8Array(args);
    } else if (ArrayBuffer.isView(args)) {
      view = new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
    }
    if (!view) {
      return null;
    }
    let text = "";
    for (let i = 0; i < view.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, view.subarray(i, i + 0x8000));
    }
    return text;
  }

  function invoke(command, args) {
    return new PromiseCtor((resolve, reject) => {
      const id = ++sequence;
      const detail = { id: id, cmd: String(command) };
      const bytes = bytesOf(args);
      if (bytes !== null) {
        detail.bytes = bytes;
      } else {
        try {
          detail.args = stringify(args === undefined ? {} : args);
        } catch (e) {
          reject("the arguments cannot be sent: " + String(e));
          return;
        }
        if (detail.args === undefined) {
          detail.args = "null";
        }
      }
      pending.set(id, { resolve: resolve, reject: reject });
      dispatch.call(doc, new EventCtor(CALL, { detail: detail }));
    });
  }

  Object.defineProperty(window, "__shell", {
    value: Object.freeze({ invoke: invoke }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
