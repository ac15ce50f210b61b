// The context menu's link, seen from an isolated world that page script cannot reach. When a
// menu is about to open, the shell learns which link it belongs to and whether that link is in
// the top document; when the menu's "Open Link" is chosen, the shell has the link clicked here,
// so that it does what a left click on it does.
(function () {
  "use strict";
  const handler = window.webkit.messageHandlers.__shellContextLink;
  const top = window.top === window;
  let link = null;

  window.addEventListener(
    "contextmenu",
    (event) => {
      const start = event.target;
      const found = start && start.closest ? start.closest("a[href], area[href]") : null;
      link = found && typeof found.href === "string" ? found : null;
      handler.postMessage({ href: link ? link.href : null, top: top });
    },
    true,
  );

  // Called by the shell, with the address of the menu's link.
  self.openContextLink = (href) => {
    if (link && link.isConnected && link.href === href) {
      link.click();
    }
  };
})();
