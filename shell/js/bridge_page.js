// The page world's half of the invoke bridge: window.__shell.invoke(command, args) -> Promise.
// Calls go straight to the shell's message handler, each with the token under which this
// document's isolated half registered the document's real origin (see bridge_isolated.js): the
// page cannot name another origin, and a token it makes up is refused.
(function () {
  "use strict";
  if (window.__shell) {
    return;
  }
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.__shellCall;
  if (!handler) {
    return;
  }
  // Taken now, before any script of the page's can replace them.
  const post = handler.postMessage;
  const apply = Reflect.apply;
  const then = Promise.prototype.then;
  const all = Promise.all.bind(Promise);
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const PromiseCtor = Promise;
  const doc = document;

  let token = null;
  doc.addEventListener(
    "__shell:token",
    (event) => {
      if (token === null && typeof event.detail === "string") {
        token = event.detail;
        doc.dispatchEvent(new CustomEvent("__shell:token-taken"));
      }
    },
    true
  );
  if (token === null) {
    doc.dispatchEvent(new CustomEvent("__shell:token-request"));
  }

  const send = (message) => apply(post, handler, [message]);

  function failure(error) {
    return error && error.message !== undefined ? error.message : String(error);
  }

  function json(text) {
    try {
      return parse(text);
    } catch (e) {
      throw "the command's result is not valid JSON: " + String(e);
    }
  }

  // A big result waits on the native side; all its pieces are asked for at once, so that they
  // flow through the processes one behind the other. When its one long string travels apart,
  // piece 0 is the rest of the JSON with a marker in the string's place, and the string is
  // taken as it is, with no second parse of it.
  function pieces(kept) {
    const requests = [];
    for (let i = 0; i < kept.pieces; i++) {
      requests.push(send({ t: token, piece: kept.token, index: i }));
    }
    return apply(then, all(requests), [
      (parts) => {
        let text = "";
        for (let i = kept.long ? 1 : 0; i < parts.length; i++) {
          text += parts[i];
        }
        if (!kept.long) {
          return json(text);
        }
        const marker = kept.long;
        try {
          return parse(parts[0], (key, item) => (item === marker ? text : item));
        } catch (e) {
          throw "the command's result is not valid JSON: " + String(e);
        }
      },
      (error) => {
        throw failure(error);
      },
    ]);
  }

  // Raw bytes travel as a binary string (one character a byte), which reaches the native side
  // intact.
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

  // The message is written as a literal: assigning its members would run setters that page
  // script may have put on Object.prototype.
  function message(command, args) {
    const cmd = String(command);
    const bytes = bytesOf(args);
    if (bytes !== null) {
      return { t: token, cmd: cmd, bytes: bytes };
    }
    const text = stringify(args === undefined ? {} : args);
    return { t: token, cmd: cmd, args: text === undefined ? "null" : text };
  }

  function invoke(command, args) {
    return new PromiseCtor((resolve, reject) => {
      let call;
      try {
        call = message(command, args);
      } catch (e) {
        reject("the arguments cannot be sent: " + String(e));
        return;
      }
      apply(then, send(call), [
        (reply) => {
          if (typeof reply !== "string") {
            apply(then, pieces(reply), [resolve, reject]);
            return;
          }
          try {
            resolve(json(reply));
          } catch (e) {
            reject(e);
          }
        },
        (error) => reject(failure(error)),
      ]);
    });
  }

  Object.defineProperty(window, "__shell", {
    value: Object.freeze({ invoke: invoke }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
