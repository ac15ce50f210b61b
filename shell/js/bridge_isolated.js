// The isolated world's half of the invoke bridge. Page script cannot see this world, its key or
// the native message handler; it stamps each call with this document's own view of its origin.
(function () {
  "use strict";
  const KEY = "@INVOKE_KEY@";
  const handler = window.webkit.messageHandlers.__shellInvoke;
  const doc = document;

  function answer(id, ok, value) {
    doc.dispatchEvent(new CustomEvent("__shell:answer", { detail: { id: id, ok: ok, value: value } }));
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
        (json) => answer(d.id, true, json),
        (error) => answer(d.id, false, error && error.message !== undefined ? error.message : String(error))
      );
    },
    true
  );
})();
