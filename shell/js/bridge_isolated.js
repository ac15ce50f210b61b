// The isolated world's half of the invoke bridge. Page script cannot see this world, its key or
// the native message handler; it stamps each call with this document's own view of its origin.
(function () {
  "use strict";
  const KEY = "@INVOKE_KEY@";
  const handler = window.webkit.messageHandlers.__shellInvoke;
  const doc = document;

  // From this length on a result's text goes as a bare string ahead of its answer: a string
  // crosses into the page world as it is, an object around it is copied whole on the way.
  const LONG = 65536;

  function answer(id, ok, value) {
    if (ok && value.length >= LONG) {
      doc.dispatchEvent(new CustomEvent("__shell:answer-text", { detail: value }));
      doc.dispatchEvent(new CustomEvent("__shell:answer", { detail: { id: id, ok: true, text: true } }));
      return;
    }
    doc.dispatchEvent(new CustomEvent("__shell:answer", { detail: { id: id, ok: ok, value: value } }));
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
        doc.dispatchEvent(
          new CustomEvent("__shell:answer", { detail: { id: id, ok: true, value: pieces[0], marker: kept.long } })
        );
      },
      (error) => answer(id, false, failure(error))
    );
  }

  doc.addEventListener(
    "__shell:call",
    (event) => {
      const d = event.detail;
      if (!d || typeof d.id !== "number") {
        return;
      }
      const message = {
        key: KEY,
        cmd: String(d.cmd),
        origin: location.origin,
        top: window.top === window,
      };
      // Raw bytes stay a binary string (one character a byte) all the way to the native side.
      if (typeof d.bytes === "string") {
        message.bytes = d.bytes;
      } else {
        message.args = typeof d.args === "string" ? d.args : "null";
      }
      handler.postMessage(message).then(
        (reply) => (typeof reply === "string" ? answer(d.id, true, reply) : fetchPieces(d.id, reply)),
        (error) => answer(d.id, false, failure(error))
      );
    },
    true
  );
})();
