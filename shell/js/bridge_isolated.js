// The isolated world's half of the invoke bridge: it vouches for its document. Page script cannot
// see this world, its key or its message handler. When the document starts, it makes a random
// token, registers it with the shell together with this document's own view of its origin and
// whether it is the top frame, and hands the token to the page world's half, whose calls carry
// it. The shell refuses a call whose token it was never given.
(function () {
  "use strict";
  const KEY = "@INVOKE_KEY@";
  const handler = window.webkit.messageHandlers.__shellInvoke;
  const doc = document;

  let token = "";
  for (const byte of crypto.getRandomValues(new Uint8Array(16))) {
    token += (byte < 16 ? "0" : "") + byte.toString(16);
  }
  // Sent ahead of any call of the page's: the shell has it before the first one.
  handler
    .postMessage({ key: KEY, token: token, origin: location.origin, top: window.top === window })
    .catch(() => {});

  // The page world's half may start before this one or after it: the token goes out now, and
  // again when that half asks for it, until it says it has it.
  let taken = false;
  const give = () => doc.dispatchEvent(new CustomEvent("__shell:token", { detail: token }));
  doc.addEventListener("__shell:token-taken", () => (taken = true), true);
  doc.addEventListener("__shell:token-request", () => taken || give(), true);
  give();
})();
