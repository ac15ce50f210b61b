// The opener's page script: a plain left click (no meta or alt, not already handled) on a link
// that targets "_blank", or a click with ctrl or shift, opens http, https, mailto and tel
// addresses in the system's default handler instead of the webview.
(function () {
  "use strict";
  const schemes = ["http:", "https:", "mailto:", "tel:"];
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) {
      return;
    }
    const start = event.target;
    const link = start && start.closest ? start.closest("a[href]") : null;
    if (!link || !(link.target === "_blank" || event.ctrlKey || event.shiftKey)) {
      return;
    }
    let url;
    try {
      url = new URL(link.href, document.baseURI);
    } catch (e) {
      return;
    }
    if (!schemes.includes(url.protocol) || !window.__shell) {
      return;
    }
    event.preventDefault();
    window.__shell.invoke("opener.open_url", { url: url.href }).catch(() => {});
  });
})();
