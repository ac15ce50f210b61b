(function () {
  if (window.__zorvelWin) {
    return;
  }
  window.__zorvelWin = true;
})();
