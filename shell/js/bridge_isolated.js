// The isolated world's half of the invoke bridge. Page script cannot see this world, its key or
// the native message handler, which no other world can reach. It stamps each call with what the
// engine says this document's origin is, read from this world's own untouched globals: an opaque
// document (a sandboxed frame, a data address) is "null" whatever its address says, and a frame
// that shares its parent's origin (about:blank, srcdoc) has that origin.
//
// When the document starts, this half asks the shell which commands the document may call. The
// arguments of any other call stay in the page: the shell gets only the name, and refuses it.
// The strings exchanged with the page world's half are described there (bridge_page.js).
(function () {
  "use strict";
  const KEY = "@INVOKE_KEY@";
  const handler = window.webkit.messageHandlers.__shellInvoke;
  const doc = document;
  const origin = self.origin;
  const top = window.top === window;

  // From this length on a result's text goes as a bare string ahead of its answer: a string
  // crosses into the page world as it is, and a long one is not copied into another string.
  const LONG = 65536;
  // Longer names belong to no command; the shell refuses them on their first characters.
  const LONGEST_NAME = 256;

  let callable = null; // the commands the shell lets this document call, once it has said so
  const waiting = [];
  let payload = null; // the arguments of the call whose name comes next

  function send(detail) {
    doc.dispatchEvent(new CustomEvent("__shell:answer", { detail: detail }));
  }

  function answer(id, ok, value) {
    if (!ok) {
      send(id + " e" + value);
    } else if (value.length >= LONG) {
      doc.dispatchEvent(new CustomEvent("__shell:answer-text", { detail: value }));
      send(id + " t");
    } else {
      send(id + " v" + value);
    }
  }

  function failure(error) {
    return error && error.message !== undefined ? error.message : String(error);
  }

  // A big result waits on the native side; all its pieces are asked for at once, so that they
  // flow through the processes one behind the other.
  function fetchPieces(id, kept) {
    const requests = [];
    for (let i = 0; i < kept.pieces; i++) {
      requests.push(handler.postMessage({ key: KEY, origin: origin, piece: kept.token, index: i }));
    }
    Promise.all(requests).then(
      (pieces) => {
        let text = "";
        for (let i = kept.long ? 1 : 0; i < pieces.length; i++) {
          text += pieces[i];
        }
        if (!kept.long) {
          answer(id, true, text);
          return;
        }
        // The long string stands apart from the rest of the JSON, which holds a marker in
        // its place: the page takes the string as it is, with no second parse of it.
        doc.dispatchEvent(new CustomEvent("__shell:answer-text", { detail: text }));
        send(id + " m" + kept.long.length + " " + kept.long + pieces[0]);
      },
      (error) => answer(id, false, failure(error))
    );
  }

  function call(id, bytes, name, args) {
    const message = {
      key: KEY,
      origin: origin,
      top: top,
      cmd: name.length > LONGEST_NAME ? name.slice(0, LONGEST_NAME + 1) : name,
    };
    // Raw bytes stay a binary string (one character a byte) all the way to the native side.
    if (args !== null && callable.has(name)) {
      if (bytes) {
        message.bytes = args;
      } else {
        message.args = args;
      }
    }
    handler.postMessage(message).then(
      (reply) => (typeof reply === "string" ? answer(id, true, reply) : fetchPieces(id, reply)),
      (error) => answer(id, false, failure(error))
    );
  }

  handler.postMessage({ key: KEY, origin: origin, top: top, callable: true }).then(
    (names) => (callable = new Set(Array.isArray(names) ? names : [])),
    () => (callable = new Set())
  ).then(() => {
    for (const c of waiting.splice(0)) {
      call(c.id, c.bytes, c.name, c.args);
    }
  });

  doc.addEventListener(
    "__shell:args",
    (event) => {
      payload = typeof event.detail === "string" ? event.detail : null;
    },
    true
  );

  // "<id> <kind> <command>", kind "j" for JSON arguments, "b" for raw bytes; the arguments came
  // just ahead. Anything else is ignored.
  doc.addEventListener(
    "__shell:call",
    (event) => {
      const args = payload;
      payload = null;
      const detail = event.detail;
      if (typeof detail !== "string") {
        return;
      }
      const space = detail.indexOf(" ");
      const id = Number(detail.slice(0, space));
      const kind = detail[space + 1];
      if (space < 1 || !Number.isInteger(id) || (kind !== "j" && kind !== "b") || detail[space + 2] !== " ") {
        return;
      }
      const c = { id: id, bytes: kind === "b", name: detail.slice(space + 3), args: args };
      if (callable === null) {
        waiting.push(c);
      } else {
        call(c.id, c.bytes, c.name, c.args);
      }
    },
    true
  );
})();
