// The shell's download names: a link's download name with a line break in it makes the webview
// drop the download without a word, so each CR and LF of it becomes "_", as the webview writes
// every other control character, just before the link is followed, whether it is clicked in the
// document or, detached, by script. The rest of the name is left to the shell's name rules.
(function () {
  "use strict";
  const breaks = /[\r\n]/g;
  const mend = (node) => {
    const link = node instanceof Element ? node.closest("a[download], area[download]") : null;
    if (!link) {
      return;
    }
    const name = link.getAttribute("download");
    if (name.search(breaks) !== -1) {
      link.setAttribute("download", name.replace(breaks, "_"));
    }
  };
  const mendTarget = (event) => mend(event.composedPath()[0]);
  // Before the page's own handlers and after them: a handler may set the name on the way.
  window.addEventListener("click", mendTarget, true);
  window.addEventListener("click", mendTarget);
  // A link that is not in the document is clicked by script only, through these two.
  const click = HTMLElement.prototype.click;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const mended = {
    click() {
      mend(this);
      return click.call(this);
    },
    dispatchEvent(event) {
      if (event instanceof Event && event.type === "click") {
        mend(this);
      }
      return dispatch.call(this, event);
    },
  };
  for (const [proto, key] of [
    [HTMLElement.prototype, "click"],
    [EventTarget.prototype, "dispatchEvent"],
  ]) {
    const own = Object.getOwnPropertyDescriptor(proto, key);
    Object.defineProperty(proto, key, { ...own, value: mended[key] });
  }
})();
