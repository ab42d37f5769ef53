// The script interface that the shell's view receives at document start.
// Kept in sync with docs/HOST-INTERFACE.md and the shell's fake host.
#include "platform/gtk/host_api_js.h"

namespace zt::gtk {

// Returns a string literal, so callers never free it. Each request from the page is one JSON
// string posted to the `zentile` message handler; the reply text is parsed as JSON, missing or
// empty text becomes null, and a rejected post is rethrown as its message text, not as an Error.
// Traffic the other way enters through __ZENTILE_INTERNAL__.dispatch(kind, a, b): for 'event', a
// is the event name and b the payload; for the view kinds a is the label, and handlers get b only
// for 'title' and 'error'. Other kinds are ignored.
const char* host_api_script() {
  // A second run returns at once, which keeps the handlers already registered. create() returns
  // its handle before the host answers, so the page can attach once('error') first; a refused
  // create reaches those handlers later, from a timer, not as a rejected promise. Handlers belong
  // to the label, so handles for one label share them. Each registration adds its own wrapper: a
  // function added twice runs twice, and each remover takes out one. Firing loops over a copy of
  // the set, since once() deletes its wrapper meanwhile. listen() registers only after checkEvent
  // succeeds. whole(10.6) gives 11; values that aren't finite numbers pass unchanged.
  return R"JS(
(() => {
  'use strict';
  if (window.__ZENTILE__) return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zentile;
  if (!channel) return;

  // Web views are placed in whole logical pixels; the host refuses fractions.
  const whole = (n) => (typeof n === 'number' && Number.isFinite(n) ? Math.round(n) : n);
  const errorText = (e) => (typeof e === 'string' ? e : (e && e.message) || String(e));
  const post = (message) =>
    channel.postMessage(JSON.stringify(message)).then(
      (text) => (text === undefined || text === null || text === '' ? null : JSON.parse(text)),
      (e) => { throw errorText(e); });

  // event name -> Set of handlers
  const eventHandlers = new Map();
  // label -> { created: Set, error: Set, title: Set, committed: Set }
  const viewHandlers = new Map();
  const handlersOf = (label) => {
    let h = viewHandlers.get(label);
    if (!h) {
      h = { created: new Set(), error: new Set(), title: new Set(), committed: new Set() };
      viewHandlers.set(label, h);
    }
    return h;
  };
  const fireView = (label, kind, payload) => {
    const h = viewHandlers.get(label);
    if (!h) return;
    for (const fn of [...h[kind]]) {
      try { fn(payload); } catch (e) { console.error(e); }
    }
  };

  const makeHandle = (label) => {
    const op = (name, extra) => post({ kind: 'webview', op: name, label, ...extra }).then(() => undefined);
    return Object.freeze({
      label,
      show: () => op('show'),
      hide: () => op('hide'),
      close: () => op('close'),
      setPosition: (x, y) => op('setPosition', { x: whole(x), y: whole(y) }),
      setSize: (width, height) => op('setSize', { width: whole(width), height: whole(height) }),
      once(kind, handler) {
        if (kind !== 'created' && kind !== 'error') throw new TypeError('unknown web view event ' + kind);
        const set = handlersOf(label)[kind];
        const wrapped = (payload) => { set.delete(wrapped); handler(payload); };
        set.add(wrapped);
        return () => set.delete(wrapped);
      },
      onTitleChanged(handler) {
        const set = handlersOf(label).title;
        const wrapped = (title) => handler(title);
        set.add(wrapped);
        return () => set.delete(wrapped);
      },
      onLoadCommitted(handler) {
        const set = handlersOf(label).committed;
        const wrapped = () => handler();
        set.add(wrapped);
        return () => set.delete(wrapped);
      },
    });
  };

  const api = Object.freeze({
    invoke: (command, args = {}) => post({ kind: 'invoke', cmd: String(command), args }),
    listen(event, handler) {
      return post({ kind: 'app', op: 'checkEvent', event: String(event) }).then(() => {
        let set = eventHandlers.get(event);
        if (!set) { set = new Set(); eventHandlers.set(event, set); }
        const wrapped = (e) => handler(e);
        set.add(wrapped);
        return () => { set.delete(wrapped); };
      });
    },
    version: () => post({ kind: 'app', op: 'version' }),
    updater: Object.freeze({ check: () => post({ kind: 'updater', op: 'check' }) }),
    webview: Object.freeze({
      create(label, url, { x, y, width, height } = {}) {
        const handle = makeHandle(String(label));
        post({ kind: 'webview', op: 'create', label: String(label), url: String(url),
               x: whole(x), y: whole(y), width: whole(width), height: whole(height) })
          .catch((e) => setTimeout(() => fireView(String(label), 'error', errorText(e)), 0));
        return handle;
      },
      getByLabel: (label) =>
        post({ kind: 'webview', op: 'get', label: String(label) }).then((found) => (found ? makeHandle(String(label)) : null)),
    }),
  });

  const internal = Object.freeze({
    dispatch(kind, a, b) {
      if (kind === 'event') {
        const set = eventHandlers.get(a);
        if (!set) return;
        for (const fn of [...set]) {
          try { fn({ event: a, payload: b }); } catch (e) { console.error(e); }
        }
      } else if (kind === 'created' || kind === 'error' || kind === 'title' || kind === 'committed') {
        fireView(a, kind, kind === 'created' || kind === 'committed' ? null : b);
      }
    },
  });

  Object.defineProperty(window, '__ZENTILE__', { value: api, enumerable: false, configurable: false, writable: false });
  Object.defineProperty(window, '__ZENTILE_INTERNAL__', { value: internal, enumerable: false, configurable: false, writable: false });
})();
)JS";
}

}  // namespace zt::gtk
