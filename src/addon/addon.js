// Windows-Zusatz: the desktop add-on. The window runs it at the creation of every document, child
// frames included, before the document's own scripts. It sends external addresses to the system
// browser, relays same-origin portal requests through the native side and, in desktop mode, makes
// a page written for the web look and read like a window of this application.
(function () {
  // Each frame runs its own copy once; a second run in the same window would wrap twice.
  if (window.__zorvelWin) {
    return;
  }
  window.__zorvelWin = 1;

  // Filled in as the window is set up; the relay command checks requests against the same origin.
  const QD = "@ZORVEL_PORTAL_ORIGIN@";
  const HOME = "@ZORVEL_HOME_PAGE@";
  // The origin of the program's own pages: with the portal's, the only documents the relay serves.
  const APP = "@ZORVEL_APP_ORIGIN@";
  const wellFormed = String.prototype.toWellFormed;

  // The bridge is looked up at every call: the shell may define it after this script starts.
  const inv = (command, args) => window.__shell.invoke(command, args);

  // The absolute address when the value is a web address outside the app, else null.
  const ext = (value) => {
    let url;
    try {
      url = new URL(value, location.href);
    } catch (e) {
      return null;
    }
    if (url.protocol !== "http:" && url.protocol !== "https:") {
      return null;
    }
    const host = url.hostname;
    if (host === "localhost" || host.endsWith(".localhost")) {
      return null;
    }
    return url.href;
  };

  // Fire and forget: the page learns nothing of how the system browser fared.
  const openExt = (url) => {
    try {
      inv("opener.open_url", { url });
    } catch (e) {
      // No bridge in this document: the address simply does not open.
    }
  };

  // Pop-ups to external addresses go to the system browser; the webview makes no new window.
  const wo = window.open;
  window.open = function (url) {
    const target = ext(url);
    if (target) {
      openExt(target);
      return null;
    }
    return wo.apply(window, arguments);
  };

  // Capture phase, so the page's own listeners see the default action already prevented; the
  // shell's opener script skips such clicks, which keeps an external link from opening twice.
  document.addEventListener(
    "click",
    (event) => {
      const node = event.target;
      if (!node || typeof node.closest !== "function") {
        return;
      }
      const link = node.closest("a[href]");
      if (!link) {
        return;
      }
      const target = ext(link.getAttribute("href"));
      if (target && !link.hasAttribute("download")) {
        event.preventDefault();
        openExt(target);
      }
    },
    true,
  );

  // Portal relay: same-origin requests under /api/ and /.netlify/ are answered by the portal
  // through the native qd_fetch; everything else, and anything that fails while the request is
  // examined, goes to the page's own fetch untouched.
  const portalPath = (path) => path.startsWith("/api/") || path.startsWith("/.netlify/");

  const headerObject = (init) => {
    const out = {};
    try {
      const headers = new Headers(init);
      for (const [name] of headers) {
        // get() joins repeated names with ", ", as the header object promises.
        out[name] = headers.get(name);
      }
    } catch (e) {
      return {};
    }
    return out;
  };

  const responseOf = (answer) => {
    const text = atob(answer.body);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) {
      bytes[i] = text.charCodeAt(i);
    }
    return new Response(bytes, { status: answer.status, headers: answer.headers });
  };

  // A fetch body is a USVString: a lone surrogate goes out as U+FFFD, as a browser sends it.
  const bodyText = (body) => (typeof body === "string" ? wellFormed.call(body) : null);

  const of = window.fetch;
  const relayFetch = function (input, init) {
    try {
      let address;
      if (typeof input === "string") {
        address = input;
      } else if (input && input.url) {
        address = input.url;
      } else {
        address = String(input);
      }
      const url = new URL(address, location.href);
      if (url.origin === location.origin && portalPath(url.pathname)) {
        const options = init || {};
        const method = options.method || (input && typeof input === "object" && input.method) || "GET";
        const request = {
          url: QD + url.pathname + url.search,
          method: String(method).toUpperCase(),
          body: bodyText(options.body),
          headers: headerObject(options.headers),
        };
        return inv("qd_fetch", request).then(responseOf);
      }
    } catch (e) {
      // Fall through to the page's own fetch with its arguments unchanged.
    }
    return of.apply(this, arguments);
  };
  // Only the program's own documents and the portal's may use the relay. On any other (a page
  // the window was led to) it would be refused: the page's requests go to its own server, as in
  // a browser.
  if (location.origin === APP || location.origin === QD) {
    window.fetch = relayFetch;
  }

  // Desktop mode: the style sheet, in this order, rules first and keyframes last.
  const RULES = [
    [".back,.zk-back,.zk-wa", "display:none!important"],
    [
      "body",
      "padding:0!important;background:#1C1C1E!important;background-image:none!important;display:block!important;min-height:100vh",
    ],
    [".win", "width:100%!important;max-width:none!important;min-height:100vh;border-radius:0!important;box-shadow:none!important"],
    [".tb .l", "display:none!important"],
    [".win", "display:flex!important;flex-direction:column"],
    [".win>.body", "flex:1"],
    [".zkl", "cursor:pointer;display:inline-block;perspective:700px;line-height:0;vertical-align:middle"],
    [".zkl .flip", "display:grid;place-items:center start;transform-style:preserve-3d"],
    [".zkl .face", "grid-area:1/1;width:auto!important;max-width:none!important"],
    [".zkl .face.mark", "justify-self:center;opacity:0"],
    [".zkl.zk-spin .flip", "animation:zkspin .85s linear forwards"],
    [".zkl.zk-spin .word", "animation:zkhideA .85s linear forwards"],
    [".zkl.zk-spin .mark", "animation:zkshowA .85s linear forwards"],
    [".zkl.zk-unspin .flip", "animation:zkspinBack .85s linear forwards"],
    [".zkl.zk-unspin .word", "animation:zkshowB .85s linear forwards"],
    [".zkl.zk-unspin .mark", "animation:zkhideB .85s linear forwards"],
  ];
  const KEYFRAMES = [
    "@keyframes zkspin{from{transform:rotateY(0)}to{transform:rotateY(360deg)}}",
    "@keyframes zkspinBack{from{transform:rotateY(360deg)}to{transform:rotateY(0)}}",
    "@keyframes zkhideA{0%,24.9%{opacity:1}25%,100%{opacity:0}}",
    "@keyframes zkshowA{0%,24.9%{opacity:0}25%,100%{opacity:1}}",
    "@keyframes zkhideB{0%,74.9%{opacity:1}75%,100%{opacity:0}}",
    "@keyframes zkshowB{0%,74.9%{opacity:0}75%,100%{opacity:1}}",
  ];

  // Browser and Mac wording out, the desktop version in; applied in this order to every text node.
  const TEXT_RULES = [
    [/Version 1\.0(\.[01])?(?![.\d])/g, "Version 1.0.0"],
    [/(Version [0-9.]+) · (Web|Browser)\b/g, "$1 · Windows"],
    [/Webversion[.:]\s*/g, ""],
    [/ Die Mac-App [^.]*\./g, ""],
    [/in (diesem|deinem) Browser/g, "auf diesem PC"],
    [/ im Browser/g, " in der App"],
    [/ \(Internet oder Browser blockiert die Anfrage\)/g, " (bitte Internet prüfen)"],
    [/ und Chrome oder Safari nutzen/g, ""],
    [/\u00b7 Windows \u00b7 macOS/g, "\u00b7 Windows"],
    [/\u00b7 macOS \u00b7 Windows/g, "\u00b7 Windows"],
    [/^(\s*)(Web|Browser|macOS) \u00b7 (\d+\.\d+(\.\d+)?)(\s*)$/, "$1Windows \u00b7 1.0.0$5"],
    [/Browser-Version/g, "Windows-Version"],
    [/\s*[^.!?\n]*Mac-App[^.!?\n]*[.!?]/g, ""],
  ];
  // Every rule's match holds one of these words: a text without any of them, as most of a page's
  // texts are, is left as it is without running the thirteen rules.
  const TEXT_WORDS = /Version|Web|Mac-App|Browser|macOS|Chrome/;

  // A red window dot is this colour; a page that draws its own window gets it from the usual palette.
  const RED_DOT = "rgb(255, 95, 87)";
  const FLAT = [
    ["border-radius", "0"],
    ["box-shadow", "none"],
    ["max-width", "none"],
    ["width", "100%"],
    ["margin", "0"],
  ];

  function desktop() {
    const style = document.createElement("style");
    style.textContent = RULES.map(([selector, rules]) => selector + "{" + rules + "}")
      .concat(KEYFRAMES)
      .join("\n");
    document.head.appendChild(style);

    for (const chip of document.querySelectorAll(".chip.b")) {
      if (chip.textContent.includes("Webversion")) {
        chip.textContent = "Windows · 1.0.0";
      }
    }

    fix(document.body);

    // Texts that the page writes later are rewritten as they arrive; edits of an existing text
    // node are not observed.
    new MutationObserver((records) => {
      for (const record of records) {
        for (const node of record.addedNodes) {
          if (node.nodeType === Node.ELEMENT_NODE) {
            fix(node);
          } else if (node.nodeType === Node.TEXT_NODE && node.parentNode) {
            fix(node.parentNode);
          }
        }
      }
    }).observe(document.body, { childList: true, subtree: true });

    chrome();
    setTimeout(chrome, 600);

    document.addEventListener(
      "click",
      (event) => {
        const node = event.target;
        if (node && typeof node.closest === "function" && node.closest(".zkl")) {
          event.preventDefault();
          event.stopPropagation();
          openExt(HOME);
        }
      },
      true,
    );

    // One medium at a time. "play" does not bubble, so it is caught on its way down.
    document.addEventListener(
      "play",
      (event) => {
        const started = event.target;
        if (!started || (started.tagName !== "AUDIO" && started.tagName !== "VIDEO")) {
          return;
        }
        for (const medium of document.querySelectorAll("audio,video")) {
          if (medium !== started && !medium.paused) {
            medium.pause();
          }
        }
      },
      true,
    );

    // Word marks that a page inserts or lays out late are caught by the retries.
    logoSpin();
    setTimeout(logoSpin, 800);
    setTimeout(logoSpin, 2500);
    document.addEventListener("click", () => {
      setTimeout(logoSpin, 300);
    });
  }

  function fix(root) {
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const before = node.nodeValue;
      if (!TEXT_WORDS.test(before)) {
        continue;
      }
      let text = before;
      for (const [pattern, replacement] of TEXT_RULES) {
        text = text.replace(pattern, replacement);
      }
      if (text !== before) {
        node.nodeValue = text;
      }
    }
  }

  // Strips window-like decoration that a page draws itself: its dots and its rounded, shadowed frame.
  function chrome() {
    try {
      const body = document.body;
      const dots = [];
      for (const el of body.querySelectorAll("*")) {
        if (getComputedStyle(el).backgroundColor === RED_DOT && el.offsetWidth <= 16) {
          dots.push(el);
        }
      }
      for (const dot of dots) {
        const group = dot.parentElement;
        if (group && group.childElementCount <= 4) {
          group.style.setProperty("display", "none", "important");
        }
        for (let el = dot; el && el !== body; el = el.parentElement) {
          const cs = getComputedStyle(el);
          const framed = parseFloat(cs.borderTopLeftRadius) > 0 || cs.boxShadow !== "none";
          if (framed && el.offsetWidth > 500) {
            for (const [name, value] of FLAT) {
              el.style.setProperty(name, value, "important");
            }
          }
        }
      }
      body.style.setProperty("padding", "0", "important");
      body.style.setProperty("margin", "0", "important");
    } catch (e) {
      // Whatever was flattened so far stays; a page that trips this keeps the rest of its look.
    }
  }

  // The maker's word mark near the top becomes a logo that flips to the symbol mark on hover.
  function logoSpin() {
    if (document.querySelector(".zkl")) {
      return;
    }
    let word = null;
    for (const img of document.querySelectorAll("img")) {
      if (img.closest(".zkl,.f,footer")) {
        continue;
      }
      const box = img.getBoundingClientRect();
      if (!(box.height > 0 && box.top < 140)) {
        continue;
      }
      const src = img.getAttribute("src") || "";
      if (src.includes("logo-word-white") || (src.startsWith("data:image") && box.width > 3.5 * box.height)) {
        word = img;
        break;
      }
    }
    if (!word) {
      return;
    }
    const h = word.getBoundingClientRect().height;
    const src = word.getAttribute("src") || "";

    const wrap = document.createElement("span");
    wrap.className = "zkl";
    const flip = document.createElement("span");
    flip.className = "flip";
    const mark = document.createElement("img");
    mark.src = src.includes("logo-word-white")
      ? src.replace("logo-word-white", "logo-mark-white")
      : "/assets/logo-mark-white.png";
    mark.alt = "";
    mark.className = "face mark";
    mark.style.height = 0.72 * h + "px";

    word.parentNode.insertBefore(wrap, word);
    word.classList.add("face", "word");
    word.style.height = h + "px";
    flip.appendChild(word);
    flip.appendChild(mark);
    wrap.appendChild(flip);

    wrap.addEventListener("mouseenter", () => {
      wrap.classList.remove("zk-unspin");
      wrap.classList.add("zk-spin");
    });
    wrap.addEventListener("mouseleave", () => {
      if (!wrap.classList.contains("zk-spin")) {
        return;
      }
      wrap.classList.remove("zk-spin");
      // Reading the width forces a style pass, so the spin back starts from its beginning.
      void wrap.offsetWidth;
      wrap.classList.add("zk-unspin");
    });
  }

  // Desktop mode waits for the parsed page, whose own script may ask to keep its look.
  const startDesktop = () => {
    if (!window.__zorvelCanvasApp) {
      desktop();
    }
  };
  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", startDesktop);
  } else {
    startDesktop();
  }
})();
