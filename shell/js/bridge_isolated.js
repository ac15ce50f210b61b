// The isolated world's half of the invoke bridge. Page script cannot see this world, its key or
// the native message handler; it stamps each call with this document's own view of its origin.
// The strings exchanged with the page world's half are described there (bridge_page.js).
(function () {
  "use strict";
  const KEY = "@INVOKE_KEY@";
  const handler = window.webkit.messageHandlers.__shellInvoke;
  const doc = document;

  // From this length on a result's text goes as a bare string ahead of its answer: a string
  // crosses into the page world as it is, and a long one is not copied into another string.
  const LONG = 65536;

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
      requests.push(handler.postMessage({ key: KEY, piece: kept.token, index: i, origin: location.origin }));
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

  // "<id> <kind> <command length> <command><payload>"; anything else is ignored.
  function unpack(detail) {
    if (typeof detail !== "string") {
      return null;
    }
    const first = detail.indexOf(" ");
    const id = Number(detail.slice(0, first));
    const kind = detail[first + 1];
    const second = detail.indexOf(" ", first + 3);
    const length = Number(detail.slice(first + 3, second));
    if (first < 1 || !Number.isInteger(id) || (kind !== "j" && kind !== "b") || detail[first + 2] !== " " ||
        second < 0 || !Number.isInteger(length) || length < 0) {
      return null;
    }
    const start = second + 1;
    return {
      id: id,
      bytes: kind === "b",
      cmd: detail.slice(start, start + length),
      payload: detail.slice(start + length),
    };
  }

  doc.addEventListener(
    "__shell:call",
    (event) => {
      const call = unpack(event.detail);
      if (!call) {
        return;
      }
      const message = {
        key: KEY,
        cmd: call.cmd,
        origin: location.origin,
        top: window.top === window,
      };
      // Raw bytes stay a binary string (one character a byte) all the way to the native side.
      if (call.bytes) {
        message.bytes = call.payload;
      } else {
        message.args = call.payload;
      }
      handler.postMessage(message).then(
        (reply) => (typeof reply === "string" ? answer(call.id, true, reply) : fetchPieces(call.id, reply)),
        (error) => answer(call.id, false, failure(error))
      );
    },
    true
  );
})();
