// The script interface that the shell's view receives at document start
// (window.__ZENTILE__), built into the executable: the shell's half of the
// protocol whose host half is core/shell_channel (shell to host) and
// core/shell_notices (host to shell). Kept in sync with
// docs/HOST-INTERFACE.md and the shell's fake host (e2e/fake-host.js).
(() => {
  'use strict';
  if (window.__ZENTILE__) return;
  // WebView2 (Windows): window.chrome.webview carries each call as
  // {call, message} and brings back the host's answer, {zentile: 'answer',
  // call, ok, value | error}, and its notices, {zentile: 'notice', kind, a, b},
  // as messages; this gives it WebKit's shape, a postMessage whose promise
  // holds the answer.
  const overWebView2 = () => {
    const webview = window.chrome && window.chrome.webview;
    if (!webview || typeof webview.postMessage !== 'function') return null;
    /** @type {Map<number, { resolve: (v: any) => void, reject: (e: any) => void }>} */
    const calls = new Map();
    let nextCall = 1;
    webview.addEventListener('message', (/** @type {MessageEvent} */ e) => {
      const m = e.data;
      if (!m || typeof m !== 'object') return;
      if (m.zentile === 'answer') {
        const waiting = calls.get(m.call);
        if (!waiting) return;
        calls.delete(m.call);
        if (m.ok === true) waiting.resolve(m.value); else waiting.reject(m.error);
      } else if (m.zentile === 'notice') {
        const z = window.__ZENTILE_INTERNAL__;
        if (z) z.dispatch(m.kind, m.a, typeof m.b === 'string' ? m.b : null);
      }
    });
    return {
      postMessage: (/** @type {string} */ text) => new Promise((resolve, reject) => {
        const call = nextCall++;
        calls.set(call, { resolve, reject });
        webview.postMessage(JSON.stringify({ call, message: text }));
      }),
    };
  };
  const channel = (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zentile) ||
    overWebView2();
  if (!channel) return;

  // Web views are placed in whole logical pixels; the host refuses fractions.
  const whole = (n) => (typeof n === 'number' && Number.isFinite(n) ? Math.round(n) : n);
  const errorText = (e) => (typeof e === 'string' ? e : (e && e.message) || String(e));
  // An error the shell acts on comes as {"code", "message"}: it rejects with
  // that object (whose text is its message); any other error with its text.
  const hostError = (e) => {
    const text = errorText(e);
    if (text.startsWith('{"code":')) {
      try {
        const v = JSON.parse(text);
        if (typeof v.code === 'string' && typeof v.message === 'string') {
          return Object.freeze({ code: v.code, message: v.message, toString: () => v.message });
        }
      } catch { /* plain text after all */ }
    }
    return text;
  };
  const post = (message) =>
    channel.postMessage(JSON.stringify(message)).then(
      (text) => (text === undefined || text === null || text === '' ? null : JSON.parse(text)),
      (e) => { throw hostError(e); });

  // event name -> Set of handlers
  const eventHandlers = new Map();
  // label -> { created: Set, error: Set, title: Set, committed: Set, terminated: Set, failed: Set, audio: Set, pressed: Set }
  const viewHandlers = new Map();
  const handlersOf = (label) => {
    let h = viewHandlers.get(label);
    if (!h) {
      h = { created: new Set(), error: new Set(), title: new Set(), committed: new Set(), terminated: new Set(),
            failed: new Set(), audio: new Set(), pressed: new Set() };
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

  // Who hears of the running update download's progress.
  /** @type {((p: { received: number, total: number }) => void) | null} */
  let updateProgress = null;

  // The lifted panel the host follows, and who hears of its steps.
  /** @type {{ label: string, fn: (step: object) => void } | null} */
  let liftSteps = null;
  const rects = (list) => (Array.isArray(list) ? list : []).map((b) => [whole(b.x), whole(b.y), whole(b.width), whole(b.height)]);

  const makeHandle = (label) => {
    const op = (name, extra) => post({ kind: 'webview', op: name, label, ...extra }).then(() => undefined);
    return Object.freeze({
      label,
      show: () => op('show'),
      hide: () => op('hide'),
      // A closed view's handlers go with it, so a view made again under the
      // same label starts with none.
      close: () => {
        viewHandlers.delete(label);
        if (liftSteps && liftSteps.label === label) liftSteps = null;
        return op('close');
      },
      reload: () => op('reload'),
      focus: () => op('focus'),
      setPosition: (x, y) => op('setPosition', { x: whole(x), y: whole(y) }),
      setSize: (width, height) => op('setSize', { width: whole(width), height: whole(height) }),
      /**
       * Lifts the view's panel for a drag; with `follow`, the host moves it
       * with the pointer itself (see docs/HOST-INTERFACE.md).
       * @param {{ x: number, y: number, width: number, height: number, radius?: number,
       *   shadow?: { y?: number, blur?: number, alpha?: number } }} box
       * @param {{ press: { x: number, y: number }, start: { x: number, y: number },
       *   board: { width: number, top: number, bottom: number }, snap?: object[], swap?: object[],
       *   onStep?: (step: object) => void }} [follow]
       */
      lift: ({ x, y, width, height, radius = 0, shadow = {} }, follow) => {
        const plan = follow ? {
          follow: true, pressX: Number(follow.press.x), pressY: Number(follow.press.y),
          startX: whole(follow.start.x), startY: whole(follow.start.y),
          boardWidth: whole(follow.board.width), boardTop: whole(follow.board.top), boardBottom: whole(follow.board.bottom),
          snap: rects(follow.snap), swap: rects(follow.swap),
        } : {};
        liftSteps = follow && typeof follow.onStep === 'function' ? { label, fn: follow.onStep } : null;
        return post({ kind: 'webview', op: 'lift', label, x: whole(x), y: whole(y), width: whole(width), height: whole(height),
                      radius: whole(radius), shadowY: whole(shadow.y ?? 0), shadowBlur: whole(shadow.blur ?? 0),
                      shadowAlpha: Number(shadow.alpha ?? 0), ...plan })
          .then((v) => (v && v.follows === true ? Object.freeze({ follows: true }) : undefined));
      },
      // Base64 of the view's history and scroll positions (null: none), for create's sessionState.
      sessionState: () => post({ kind: 'webview', op: 'sessionState', label }),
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
      onProcessTerminated(handler) {
        const set = handlersOf(label).terminated;
        const wrapped = (reason) => handler(reason);
        set.add(wrapped);
        return () => set.delete(wrapped);
      },
      // handler({ url, code }) when the main document of a load failed; code
      // is "tls", "refused", "dns" or "other".
      onLoadFailed(handler) {
        const set = handlersOf(label).failed;
        const wrapped = (failure) => handler(failure);
        set.add(wrapped);
        return () => set.delete(wrapped);
      },
      // handler(playing) when the page starts or stops playing sound.
      onAudioChanged(handler) {
        const set = handlersOf(label).audio;
        const wrapped = (playing) => handler(playing);
        set.add(wrapped);
        return () => set.delete(wrapped);
      },
      // handler() when a mouse button goes down on the page (the press goes
      // on to the page as well).
      onPressed(handler) {
        const set = handlersOf(label).pressed;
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
    // null when up to date; else the offered version and the step that
    // downloads, verifies and installs it (the program is replaced on disk
    // and runs the new version from its next start). onProgress hears
    // { received, total } (total 0: not announced) as the download goes;
    // cancel() stops it, and the install then rejects with "update-cancelled".
    updater: Object.freeze({
      check: () => post({ kind: 'updater', op: 'check' }).then((offer) => {
        if (!offer) return null;
        return Object.freeze({
          version: String(offer.version),
          notes: typeof offer.notes === 'string' ? offer.notes : '',
          downloadAndInstall: (onProgress) => {
            const hear = typeof onProgress === 'function' ? onProgress : null;
            updateProgress = hear;
            const done = () => { if (updateProgress === hear) updateProgress = null; };
            return post({ kind: 'updater', op: 'install' }).then(() => { done(); }, (e) => { done(); throw e; });
          },
          cancel: () => post({ kind: 'updater', op: 'cancel' }).then(() => undefined),
        });
      }),
    }),
    webview: Object.freeze({
      /**
       * @param {string} label @param {string} url
       * @param {{ x?: number, y?: number, width?: number, height?: number, separateProcess?: boolean, sessionState?: string, container?: string }} [where]
       */
      create(label, url, { x, y, width, height, separateProcess = false, sessionState, container } = {}) {
        const handle = makeHandle(String(label));
        const restore = typeof sessionState === 'string' && sessionState !== '' ? { sessionState } : {};
        // The default container travels as no field at all.
        const inContainer = container === undefined || container === null || container === '' ? {} : { container: String(container) };
        post({ kind: 'webview', op: 'create', label: String(label), url: String(url),
               x: whole(x), y: whole(y), width: whole(width), height: whole(height),
               separate: separateProcess === true, ...restore, ...inContainer })
          .catch((e) => setTimeout(() => fireView(String(label), 'error', errorText(e)), 0));
        return handle;
      },
      getByLabel: (label) =>
        post({ kind: 'webview', op: 'get', label: String(label) }).then((found) => (found ? makeHandle(String(label)) : null)),
      labels: () => post({ kind: 'webview', op: 'labels' }).then((ls) => (Array.isArray(ls) ? ls.map(String) : [])),
      // The views the host made at start from the last start plan, each with
      // its handle; they are the caller's from now on (adopt or close them).
      // Answered once: later calls answer [].
      prepared: () =>
        post({ kind: 'webview', op: 'prepared' }).then((vs) =>
          (Array.isArray(vs) ? vs : []).map((v) => Object.freeze({ ...v, handle: makeHandle(String(v.label)) }))),
      // Moves the lifted panel's picture (and its view with it) to x, y; ends the lift.
      moveLift: (x, y) => post({ kind: 'webview', op: 'moveLift', x: whole(x), y: whole(y) }).then(() => undefined),
      dropLift: () => { liftSteps = null; return post({ kind: 'webview', op: 'dropLift' }).then(() => undefined); },
      // Keeps the views to make at the next start (see docs/HOST-INTERFACE.md).
      startPlan: (plan) => post({ kind: 'app', op: 'startPlan', plan }).then(() => undefined),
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
      } else if (kind === 'update') {
        if (a === 'progress' && updateProgress) {
          try {
            const p = JSON.parse(b);
            updateProgress({ received: Number(p.received) || 0, total: Number(p.total) || 0 });
          } catch (e) { console.error(e); }
        }
      } else if (kind === 'lift') {
        if (liftSteps && liftSteps.label === a) {
          try { liftSteps.fn(JSON.parse(b)); } catch (e) { console.error(e); }
        }
      } else if (kind === 'created' || kind === 'error' || kind === 'title' || kind === 'committed' ||
                 kind === 'terminated' || kind === 'pressed') {
        fireView(a, kind, kind === 'created' || kind === 'committed' || kind === 'pressed' ? null : b);
      } else if (kind === 'load-failed') {
        try {
          const f = JSON.parse(b);
          fireView(a, 'failed', { url: String(f.url), code: String(f.code) });
        } catch (e) { console.error(e); }
      } else if (kind === 'audio') {
        fireView(a, 'audio', b === 'playing');
      }
    },
  });

  Object.defineProperty(window, '__ZENTILE__', { value: api, enumerable: false, configurable: false, writable: false });
  Object.defineProperty(window, '__ZENTILE_INTERNAL__', { value: internal, enumerable: false, configurable: false, writable: false });
})();
