// The page world's side of the shell's events: window.__shellEvents.listen(event, fn) calls fn
// with {event, id, payload} for every event the shell delivers, until unlisten. The shell
// delivers by calling deliver(handler, event) in this world.
(function () {
  "use strict";
  if (window.__shellEvents) {
    return;
  }
  const handlers = new Map();
  let next = 0;

  function invoke(command, args) {
    return window.__shell.invoke(command, args);
  }

  function listen(event, fn) {
    if (typeof fn !== "function") {
      return Promise.reject("event listener must be a function");
    }
    const handler = ++next;
    handlers.set(handler, fn);
    return invoke("event.listen", { event: event, handler: handler }).then(
      (id) => {
        return id;
      },
      (error) => {
        handlers.delete(handler);
        throw error;
      }
    );
  }

  function unlisten(event, id) {
    return invoke("event.unlisten", { event: event, id: id }).then((handler) => {
      handlers.delete(handler);
    });
  }

  function deliver(handler, event) {
    const fn = handlers.get(handler);
    if (!fn) {
      return;
    }
    try {
      fn(event);
    } catch (e) {
      setTimeout(() => {
        throw e;
      });
    }
  }

  Object.defineProperty(window, "__shellEvents", {
    value: Object.freeze({
      listen: listen,
      unlisten: unlisten,
      emit: (event, payload) => invoke("event.emit", { event: event, payload: payload }),
      emitTo: (target, event, payload) =>
        invoke("event.emit_to", { target: target, event: event, payload: payload }),
      deliver: deliver,
    }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
