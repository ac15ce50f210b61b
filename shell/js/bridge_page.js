// The page world's half of the invoke bridge: window.__shell.invoke(command, args) -> Promise.
// Calls travel as DOM events to the shell's isolated half, which alone can reach the native side
// and which stamps every call with the document's real origin.
//
// Each event's detail is one string, which crosses between script worlds as it is (an object
// would be copied through a structured clone each way):
//   call:   the arguments as "__shell:args", then "<id> <kind> <command>" as "__shell:call";
//           kind "j" for JSON arguments, "b" for raw bytes as a binary string;
//   answer: "<id> <kind><rest>", kind "v" for a JSON result in rest, "e" for an error text, "t"
//           for a JSON result sent just ahead as a bare string, "m" for a JSON result in rest,
//           "<marker length> <marker><json>", whose marker string stands for the string sent
//           just ahead.
(function () {
  "use strict";
  if (window.__shell) {
    return;
  }
  const CALL = "__shell:call";
  const ARGS = "__shell:args";
  const ANSWER = "__shell:answer";
  const TEXT = "__shell:answer-text";
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const PromiseCtor = Promise;
  const EventCtor = CustomEvent;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const indexOf = String.prototype.indexOf;
  const slice = String.prototype.slice;
  const doc = document;
  const pending = new Map();
  let sequence = 0;
  let text = null; // a long result's text, sent as a bare string just ahead of its answer

  function result(kind, rest, long) {
    if (kind === "v") {
      return parse(rest);
    }
    if (kind === "t") {
      return parse(long);
    }
    const space = indexOf.call(rest, " ");
    const length = Number(slice.call(rest, 0, space));
    const marker = slice.call(rest, space + 1, space + 1 + length);
    return parse(slice.call(rest, space + 1 + length), (key, item) => (item === marker ? long : item));
  }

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
      if (typeof d !== "string") {
        return;
      }
      const space = indexOf.call(d, " ");
      const id = Number(slice.call(d, 0, space));
      const call = pending.get(id);
      if (space < 1 || !call) {
        return;
      }
      pending.delete(id);
      const kind = d[space + 1];
      const rest = slice.call(d, space + 2);
      if (kind === "e") {
        call.reject(rest);
        return;
      }
      let value;
      try {
        value = result(kind, rest, long);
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
      const name = String(command);
      let kind = "b";
      let payload = bytesOf(args);
      if (payload === null) {
        kind = "j";
        try {
          payload = stringify(args === undefined ? {} : args);
        } catch (e) {
          reject("the arguments cannot be sent: " + String(e));
          return;
        }
        if (payload === undefined) {
          payload = "null";
        }
      }
      pending.set(id, { resolve: resolve, reject: reject });
      dispatch.call(doc, new EventCtor(ARGS, { detail: payload }));
      dispatch.call(doc, new EventCtor(CALL, { detail: id + " " + kind + " " + name }));
    });
  }

  Object.defineProperty(window, "__shell", {
    value: Object.freeze({ invoke: invoke }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
