// Zoom-level indicator: shows the page's zoom level for a moment whenever it changes.
// It keeps its state in this scope and talks to nothing else of the page.
(function () {
  const LV = [25, 33, 50, 63, 67, 75, 80, 85, 90, 100, 110, 115, 125, 150, 175, 200, 250, 300, 400, 500];
  const CSS =
    ".zk-zoomhud{position:fixed;z-index:100000;top:calc(env(safe-area-inset-top,0px) + 14px);right:16px;" +
    "display:flex;align-items:center;gap:8px;padding:7px 12px 7px 10px;border-radius:999px;" +
    "background:rgba(24,24,24,.78);-webkit-backdrop-filter:saturate(180%) blur(16px);" +
    "backdrop-filter:saturate(180%) blur(16px);border:1px solid rgba(255,255,255,.12);color:#fff;" +
    'font-family:"Benzin","Helvetica Neue",Helvetica,Arial,sans-serif;font-size:11px;letter-spacing:.08em;' +
    "line-height:1.2;pointer-events:none;opacity:0;transform:translateY(-6px);" +
    "transition:opacity .3s cubic-bezier(.22,.61,.36,1),transform .3s cubic-bezier(.22,.61,.36,1)}" +
    ".zk-zoomhud.on{opacity:1;transform:none}" +
    ".zk-zoomhud i{width:6px;height:6px;border-radius:50%;background:#8567ab;display:block}" +
    '.zk-zoomhud small{font-family:-apple-system,BlinkMacSystemFont,"Helvetica Neue",Arial,sans-serif;' +
    "font-size:10px;letter-spacing:.02em;color:rgba(255,255,255,.55);text-transform:none}" +
    "@media print{.zk-zoomhud{display:none}}";

  // Only a mouse user on a wide page gets the indicator; the test is not repeated later.
  if (!matchMedia("(pointer:fine)").matches || innerWidth <= 900) {
    return;
  }

  let el = null;
  let last = 100;
  let timer = 0;

  // The nearest level; 100 goes first so that a tie with a neighbour keeps the standard size.
  function zoom() {
    const r = (outerWidth / innerWidth) * 100;
    let best = 100;
    for (const v of LV) {
      if (Math.abs(v - r) < Math.abs(best - r)) {
        best = v;
      }
    }
    return best;
  }

  function onResize() {
    const z = zoom();
    if (z === last) {
      return;
    }
    last = z;
    el.querySelector("span").textContent = z + " %";
    el.querySelector("small").textContent = z === 100 ? "Standard" : z < 100 ? "kleiner" : "größer";
    el.classList.add("on");
    clearTimeout(timer);
    timer = setTimeout(() => el.classList.remove("on"), 1800);
  }

  function init() {
    if (document.querySelector(".zk-zoomhud")) {
      return;
    }
    const style = document.createElement("style");
    style.textContent = CSS;
    document.head.appendChild(style);
    el = document.createElement("div");
    el.className = "zk-zoomhud";
    el.id = "zk-zoomhud";
    el.setAttribute("aria-live", "polite");
    el.append(document.createElement("i"), document.createElement("span"), document.createElement("small"));
    document.body.appendChild(el);
    // Under a zoomed root the indicator keeps its own size.
    try {
      const rootZoom = parseFloat(getComputedStyle(document.documentElement).zoom) || 1;
      if (rootZoom !== 1) {
        el.style.zoom = String(1 / rootZoom);
      }
    } catch {
      // Without a readable zoom the indicator simply follows the page.
    }
    last = zoom();
    timer = 0;
    addEventListener("resize", onResize);
  }

  if (document.body) {
    init();
  } else {
    document.addEventListener("DOMContentLoaded", init);
  }
})();
