// Fake native host for the shell's browser tests.
//
// Evaluated as a classic script before the shell's modules run, it installs
// `window.__ZENTILE__` with exactly the shape documented in
// docs/HOST-INTERFACE.md, plus `window.__FAKE_HOST__`, which records every
// command and window-layer call and lets a test drive the host:
//
//   __FAKE_HOST__.calls            [{ seq, t, kind: 'invoke'|'webview'|'app', op, label, args }]
//   __FAKE_HOST__.config           { createdDelay: ms or null (null: only by hand), commitOnCreate,
//                                    version, token, bridgePort, update: null | { version,
//                                    installError?, hold? } }
//   __FAKE_HOST__.updateProgress(received, total) / .updateDone(error?)
//                                  with config.update.hold, downloadAndInstall() stays
//                                  pending: these report the download's progress to its
//                                  onProgress and settle it (error: rejects with that
//                                  text). The offer's cancel() rejects a pending one with
//                                  "update-cancelled", as the host does
//   __FAKE_HOST__.views()          { label: { url, x, y, width, height, visible, interactive, keyboard } } of open views
//                                  (keyboard: keys reach the page, as for a view just made)
//   __FAKE_HOST__.emit(event, payload)
//   __FAKE_HOST__.shortcut(name)   emits "shortcut" {"name"}: the host took that key press
//   __FAKE_HOST__.focused()        label of the view a handle's focus() went to last ('main' too)
//   __FAKE_HOST__.download(label, ruta, url, documento) / .downloadState(ruta, estado)
//                                  emit "descarga-iniciada" / "descarga-estado" with
//                                  the host's JSON payloads; the file counts as on
//                                  disk (see files) until .removeFile(ruta). `documento`
//                                  (whether the view had shown a page of its own) is,
//                                  unless given, whether a load of that view committed
//   __FAKE_HOST__.popup(label, url, gesto, pestana)
//                                  emits "crear-minipantalla-popup" with the host's JSON
//                                  payload: the view `label` asked for `url`, after a
//                                  click of the user when `gesto`, as a new tab (a
//                                  middle or Ctrl+click on a link) when `pestana`
//   __FAKE_HOST__.notificationPermission(label, site) / .notificationShown(label, title, desktop)
//                                  / .notificationClicked(label)
//                                  emit the host's notification events with its JSON payloads
//                                  (the permission request carries the view's container, ""
//                                  for the default one); .notificationAnswers(container) is
//                                  { site: allowed } as the shell answered for that container
//                                  (set_notification_permission; no container: the default
//                                  one); a view's
//                                  set_webview_notifications lands in views()[label].notifications
//   __FAKE_HOST__.files()          paths that exist: mostrar_en_carpeta refuses any
//                                  other with the host's coded error { code: "file-gone",
//                                  message: "El archivo ya no existe" }
//   __FAKE_HOST__.noFileManager(on) while on, mostrar_en_carpeta refuses a file that exists
//                                  with the host's coded error { code: "no-file-manager" }:
//                                  no program to show it with could be started
//   .downloadState(ruta, estado, bytes) also carries the finished file's size when given
//   __FAKE_HOST__.created(label) / .error(label, text) / .title(label, text)
//                                  / .committed(label) (the view's page committed a load;
//                                  created(label) commits the first load too, as a real
//                                  page would, unless config.commitOnCreate is false)
//                                  / .terminated(label, reason) (the view's web process
//                                  ended; reload() commits a new load unless
//                                  config.commitOnCreate is false)
//                                  / .audio(label, playing) (the page started or stopped
//                                  playing sound)
//                                  / .loadFailed(label, url, code) (the main document of a
//                                  load of `url` failed; code "tls", "refused", "dns" or "other")
//                                  playing sound) / .pressed(label) (a mouse button went
//                                  down on the page)
//   __FAKE_HOST__.setSessionState(label, text)
//                                  what the view's sessionState() answers (by default
//                                  "fake-state <label> <url>" in base64; null: none);
//                                  a view made with a sessionState keeps it in
//                                  views()[label].restoredFrom
//   __FAKE_HOST__.plan()           the last start plan the shell handed over (null: none)
//   containers: a view made with `container` keeps it in views()[label].container
//                                  (start-plan views too, and prepared() answers it); a bad
//                                  id is refused with the host's text. remove_container
//                                  refuses the default container, a bad id, and a container
//                                  with an open view, with the host's texts, and then
//                                  forgets that container's notification answers;
//                                  .removedContainers() lists the ids it removed
//   __FAKE_HOST__.lifted()         the panel lifted for a drag: { label, x, y, width, height,
//                                  radius, shadow, dx, dy, follows } (dx, dy: its view against
//                                  the box; moveLift moves both), or null. A lift with a
//                                  follow plan is followed like the real host does: pointer
//                                  moves with the primary button down stop at the window and
//                                  move the panel by the shell's own drag rules, and the
//                                  plan's onStep hears of the first place and of each change
//                                  of a guide or swap candidate (config.liftFollows = false:
//                                  a host that lifts but does not follow)
//   __FAKE_HOST__.liftSteps()      the steps told to the current or last followed lift
//   config.startPlan               a plan from an earlier run: on this tab's first load,
//                                  when the window has the plan's size, its views exist
//                                  already (created, shown, with their zoom and clip), and
//                                  webview.prepared() hands them over once
//   __FAKE_HOST__.fail(key, text)  makes `key` reject with `text` until cleared;
//                                  key = a command name ('hook_popup'), or
//                                  'webview.<op>' (create, getByLabel, labels, show, hide,
//                                  close, reload, focus, setPosition, setSize, sessionState,
//                                  prepared, startPlan, lift, moveLift)
//                                  (config.failures: the same { key: text } from the start)
//   __FAKE_HOST__.clearFailures(), .clearCalls(), .listenerCount(event)
//
// Open web views outlive a reload of the shell document, as in the real host:
// the view table is kept in sessionStorage, so a reloaded shell finds the
// previous instance's views with getByLabel. Configuration may be given
// beforehand in `window.__FAKE_HOST_CONFIG__`; the host's command table comes
// in `window.__FAKE_HOST_TABLES__` (e2e/harness.js's FAKE_HOST script sets it
// from e2e/command-table.json and then runs this file).
(function () {
  'use strict';

  var STORE_KEY = '__FAKE_HOST_VIEWS__';
  var LABEL_RE = /^[A-Za-z0-9\-/:_]+$/;
  // The host's own command table (name -> [[key, type, optional], ...] in
  // decoding order), from e2e/command-table.json, which the harness puts in
  // window.__FAKE_HOST_TABLES__ ahead of this script; a native unit test
  // checks that file against the host's table.
  var TABLES = window.__FAKE_HOST_TABLES__ || null;
  var COMMANDS = TABLES ? TABLES.commands : null;

  // The host's argument decoder, with its error texts word for word.
  var WHOLE = 'a whole number that fits a signed 32-bit value';
  function describe(v) {
    if (v === null) return 'null';
    if (typeof v === 'boolean') return 'boolean `' + v + '`';
    if (typeof v === 'number') return (Number.isInteger(v) ? 'integer `' : 'floating point `') + JSON.stringify(v) + '`';
    if (typeof v === 'string') return 'string ' + JSON.stringify(v);
    if (Array.isArray(v)) return 'an array';
    if (typeof v === 'object') return 'an object';
    return 'an unsupported value';
  }
  function isWhole(v) {
    return typeof v === 'number' && Number.isInteger(v) && v >= -2147483648 && v <= 2147483647;
  }
  function tupleError(v, n, what) {
    if (v === null) return null;
    if (!Array.isArray(v)) return 'invalid type: ' + describe(v) + ', expected null or a list of [' + what + '] whole numbers';
    for (var i = 0; i < v.length; i++) {
      var item = v[i];
      if (!Array.isArray(item) || item.length !== n) {
        return 'item ' + i + ': ' + describe(item) + ', expected an array of ' + n + ' whole numbers [' + what + ']';
      }
      for (var k = 0; k < n; k++) {
        if (!isWhole(item[k])) return 'item ' + i + ': invalid value: ' + describe(item[k]) + ', expected ' + WHOLE;
      }
    }
    return null;
  }
  function valueError(v, type) {
    switch (type) {
      case 'text': return typeof v === 'string' ? null : 'invalid type: ' + describe(v) + ', expected a string';
      case 'whole':
        if (isWhole(v)) return null;
        return (typeof v === 'number' ? 'invalid value: ' : 'invalid type: ') + describe(v) + ', expected ' + WHOLE;
      case 'real': return typeof v === 'number' ? null : 'invalid type: ' + describe(v) + ', expected a number';
      case 'flag': return typeof v === 'boolean' ? null : 'invalid type: ' + describe(v) + ', expected a boolean';
      case 'rects': return tupleError(v, 4, 'x, y, w, h');
      case 'circles': return tupleError(v, 3, 'cx, cy, r');
    }
    return 'unknown argument type';
  }

  var userConfig = window.__FAKE_HOST_CONFIG__ || {};
  var config = {
    createdDelay: 'createdDelay' in userConfig ? userConfig.createdDelay : 10,
    version: userConfig.version || '1.0.14',
    token: userConfig.token || '0123456789abcdef0123456789abcdef',
    bridgePort: userConfig.bridgePort || 14233,
    update: userConfig.update || null,
    commitOnCreate: 'commitOnCreate' in userConfig ? userConfig.commitOnCreate : true,
    startPlan: userConfig.startPlan || null,
    liftFollows: 'liftFollows' in userConfig ? userConfig.liftFollows : true,
  };

  var calls = [];
  var seq = 0;
  var files = {}; // path -> true: files that exist on the fake disk
  // The host's coded error, as its interface script hands it over: the code
  // and text, and the text when made a string.
  var FILE_GONE = Object.freeze({ code: 'file-gone', message: 'El archivo ya no existe', toString: function () { return 'El archivo ya no existe'; } });
  var NO_FILE_MANAGER_TEXT = 'Failed to execute child process \u201cxdg-open\u201d (No such file or directory)';
  var NO_FILE_MANAGER = Object.freeze({ code: 'no-file-manager', message: NO_FILE_MANAGER_TEXT, toString: function () { return NO_FILE_MANAGER_TEXT; } });
  var fileManager = true;
  var shownDocument = {}; // label -> true: a load of that view committed
  // The host's code for an install stopped by the offer's cancel().
  var UPDATE_CANCELLED = 'update-cancelled';
  /** @type {{ resolve: Function, reject: Function, onProgress: Function|null } | null} the held install */
  var pendingUpdate = null;
  function settleUpdate(error) {
    var p = pendingUpdate;
    if (!p) return false;
    pendingUpdate = null;
    if (error === null) p.resolve();
    else p.reject(error);
    return true;
  }
  var failures = Object.assign({}, userConfig.failures || {});
  var eventHandlers = {}; // event -> array of handlers
  var viewListeners = {}; // label -> { created: [], error: [], title: [] }
  var handlesHere = {}; // label -> handle object made in this document

  function loadViews() {
    try {
      return JSON.parse(sessionStorage.getItem(STORE_KEY) || '{}') || {};
    } catch (e) {
      return {};
    }
  }
  var views = loadViews();
  var focusedLabel = null;
  function saveViews() {
    try {
      sessionStorage.setItem(STORE_KEY, JSON.stringify(views));
    } catch (e) {
      /* ignore */
    }
  }

  // The views made from config.startPlan, as the host makes them at start:
  // only on the tab's first load (a reload of the shell finds them as views).
  var preparedViews = [];
  var lastPlan = null;
  // The panel lifted for a drag: { label, x, y, width, height, radius, shadow, dx, dy }
  // (dx, dy: the view's place against the box), or null.
  var lifted = null;
  // A followed lift: { label, plan, onStep, told }, and the steps told to the last one.
  var following = null;
  var toldSteps = [];
  // Where the pointer last was: a followed lift starts there.
  var pointer = null;
  window.addEventListener('pointermove', function (e) {
    pointer = { x: e.clientX, y: e.clientY };
    if (!following || !(e.buttons & 1)) return;
    e.stopImmediatePropagation();
    followTo(e.clientX, e.clientY, false);
  }, true);
  // The release ends the following (the shell drops the lift later).
  window.addEventListener('pointerup', function () {
    following = null;
  }, true);
  function followTo(px, py, tell) {
    var f = following;
    var step = f.geometry.pasoArrastre(f.plan, px, py);
    var v = views[f.label];
    if (!lifted || !v) return;
    lifted.x = Math.round(step.x);
    lifted.y = Math.round(step.y);
    v.x = lifted.x + lifted.dx;
    v.y = lifted.y + lifted.dy;
    saveViews();
    var told = { x: step.x, y: step.y, guideV: step.guiaV, guideH: step.guiaH, swap: step.intercambio };
    var last = f.told;
    if (tell || !last || last.guideV !== told.guideV || last.guideH !== told.guideH || last.swap !== told.swap) {
      toldSteps.push(told);
      if (typeof f.onStep === 'function') f.onStep(told);
    }
    f.told = told;
  }
  (function prepare() {
    var plan = config.startPlan;
    if (!plan || sessionStorage.getItem('__FAKE_HOST_STARTED__')) return;
    sessionStorage.setItem('__FAKE_HOST_STARTED__', '1');
    if (!plan.window || plan.window.width !== window.innerWidth || plan.window.height !== window.innerHeight) return;
    for (var i = 0; i < plan.views.length; i++) {
      var v = plan.views[i];
      views[v.label] = {
        url: v.url, x: v.x, y: v.y, width: v.width, height: v.height, visible: true, interactive: true, keyboard: true,
        created: true, zoom: v.zoom, prepared: true,
      };
      if (v.clip) views[v.label].clip = v.clip;
      if (typeof v.container === 'string' && v.container !== '') views[v.label].container = v.container;
      preparedViews.push(JSON.parse(JSON.stringify(v)));
    }
    saveViews();
  })();

  function planError(plan) {
    if (!plan || typeof plan !== 'object' || Array.isArray(plan)) return 'start plan: expected an object';
    var w = plan.window;
    if (!w || typeof w !== 'object') return 'start plan: `window` must be {width, height}';
    if (!Number.isInteger(w.width) || !Number.isInteger(w.height) || w.width < 1 || w.height < 1) {
      return 'start plan: `window` must be {width, height} in whole pixels';
    }
    if (!Array.isArray(plan.views)) return 'start plan: `views` must be a list';
    for (var i = 0; i < plan.views.length; i++) {
      if (!/^https?:\/\/./.test(String(plan.views[i].url))) {
        return 'start plan view ' + i + ': only http and https addresses are made at start';
      }
      var bad = containerError(plan.views[i].container);
      if (bad !== null) return 'start plan view ' + i + ': ' + bad;
    }
    return null;
  }

  // Boxes go to the host in whole pixels.
  function roundBox(b) {
    return { x: Math.round(b.x), y: Math.round(b.y), width: Math.round(b.width), height: Math.round(b.height) };
  }

  function clone(v) {
    try {
      return v === undefined ? undefined : JSON.parse(JSON.stringify(v));
    } catch (e) {
      return String(v);
    }
  }

  function record(kind, op, label, args) {
    calls.push({ seq: ++seq, t: performance.now(), kind: kind, op: op, label: label, args: clone(args) });
  }

  // The longest session state the host gives or takes (docs/HOST-INTERFACE.md).
  var MAX_SESSION_STATE = 2097152;

  function failure(key) {
    return Object.prototype.hasOwnProperty.call(failures, key) ? failures[key] : null;
  }

  // The host's rule for a site: the origin of an http(s) address, lower
  // case, without a default port, and written that way.
  function isSite(text) {
    if (typeof text !== 'string' || text === '') return false;
    var u;
    try { u = new URL(text); } catch (e) { return false; }
    if ((u.protocol !== 'http:' && u.protocol !== 'https:') || !u.hostname) return false;
    return (u.protocol + '//' + u.host).toLowerCase() === text;
  }
  // The answers the shell gave per (container, site), as the host keeps
  // them: container id ("" for the default one) -> { site: allowed }.
  var notificationAnswers = {};
  // The host's rule for a container id, and its refusals (exact texts).
  var CONTAINER_RE = /^[a-z0-9][a-z0-9-]{0,31}$/;
  var BAD_CONTAINER = "a container id is 1 to 32 lowercase letters, digits or '-', starting with a letter or digit";
  var DEFAULT_CONTAINER = 'the default container cannot be removed';
  var removedContainers = [];
  function containerError(id) {
    return id === undefined || id === '' || CONTAINER_RE.test(String(id)) ? null : BAD_CONTAINER;
  }

  function notFound(label) {
    return 'Webview ' + label + ' not found';
  }

  function listenersOf(label) {
    if (!viewListeners[label]) viewListeners[label] = { created: [], error: [], title: [], committed: [], terminated: [], failed: [], audio: [], pressed: [] };
    return viewListeners[label];
  }

  function fire(label, kind, payload) {
    if (kind === 'committed' && views[label]) shownDocument[label] = true;
    var l = listenersOf(label);
    var list = l[kind].slice();
    if (kind === 'created' || kind === 'error') l[kind] = [];
    for (var i = 0; i < list.length; i++) {
      try {
        list[i](payload);
      } catch (e) {
        console.error('fake host: handler failed', e);
      }
    }
    return list.length;
  }

  // A handle operation: recorded, may be configured to fail, fails on a
  // closed view like the real layer.
  function viewOp(label, op, args, apply) {
    record('webview', op, label, args);
    var f = failure('webview.' + op);
    if (f !== null) return Promise.reject(f);
    // The shell's own view is no child view; it only takes the focus.
    if (label === 'main' && op === 'focus') {
      apply(null);
      return Promise.resolve(undefined);
    }
    if (!views[label]) return Promise.reject(notFound(label));
    apply(views[label]);
    saveViews();
    return Promise.resolve(undefined);
  }

  function makeHandle(label) {
    var handle = {
      label: label,
      show: function () {
        return viewOp(label, 'show', [], function (v) {
          v.visible = true;
        });
      },
      hide: function () {
        return viewOp(label, 'hide', [], function (v) {
          v.visible = false;
        });
      },
      close: function () {
        // Like the real host: the label's handlers go with the request.
        delete viewListeners[label];
        return viewOp(label, 'close', [], function () {
          delete views[label];
          delete shownDocument[label];
          if (lifted && lifted.label === label) lifted = null;
          if (following && following.label === label) following = null;
          if (handlesHere[label] === handle) delete handlesHere[label];
        });
      },
      reload: function () {
        return viewOp(label, 'reload', [], function () {
          if (config.commitOnCreate) {
            setTimeout(function () {
              if (views[label]) fire(label, 'committed', null);
            }, 0);
          }
        });
      },
      focus: function () {
        return viewOp(label, 'focus', [], function () {
          focusedLabel = label;
        });
      },
      setPosition: function (x, y) {
        return viewOp(label, 'setPosition', [x, y], function (v) {
          v.x = x;
          v.y = y;
        });
      },
      setSize: function (width, height) {
        return viewOp(label, 'setSize', [width, height], function (v) {
          v.width = width;
          v.height = height;
        });
      },
      lift: function (box, follow) {
        record('webview', 'lift', label, follow ? [box, clone(follow)] : [box]);
        var f = failure('webview.lift');
        if (f !== null) return Promise.reject(f);
        if (!views[label]) return Promise.reject(notFound(label));
        var b = box || {};
        if (!(b.width >= 1 && b.height >= 1)) return Promise.reject('a lifted panel needs a size of 1 to 16384 pixels a side');
        var r = b.radius || 0;
        if (r < 0 || 2 * r > Math.min(b.width, b.height)) {
          return Promise.reject("a lifted panel's corner radius must lie between 0 and half its shorter side");
        }
        if (follow && !(follow.board.width >= 1 && follow.board.bottom > follow.board.top)) {
          return Promise.reject('a followed lift needs a board of at least one pixel (boardWidth, boardTop, boardBottom)');
        }
        var v = views[label];
        lifted = {
          label: label, x: Math.round(b.x), y: Math.round(b.y), width: Math.round(b.width), height: Math.round(b.height),
          radius: Math.round(r), shadow: clone(b.shadow || null), dx: v.x - Math.round(b.x), dy: v.y - Math.round(b.y),
          follows: false,
        };
        following = null;
        if (!follow || !config.liftFollows) return Promise.resolve(undefined);
        // The host's rules are the shell's (one table of cases checks both).
        return import(new URL('modules/manipulacion.js', document.baseURI).href).then(function (geometry) {
          if (!lifted || lifted.label !== label) return;
          lifted.follows = true;
          toldSteps = [];
          following = {
            label: label, geometry: geometry, onStep: follow.onStep, told: null,
            plan: {
              px: follow.press.x, py: follow.press.y, sx: follow.start.x, sy: follow.start.y,
              width: lifted.width, height: lifted.height,
              tablero: { ancho: follow.board.width, top: follow.board.top, alto: follow.board.bottom },
              iman: (follow.snap || []).map(roundBox), intercambio: (follow.swap || []).map(roundBox),
            },
          };
          followTo(pointer ? pointer.x : follow.press.x, pointer ? pointer.y : follow.press.y, true);
          return { follows: true };
        });
      },
      sessionState: function () {
        var estado = null;
        return viewOp(label, 'sessionState', [], function (v) {
          estado = v.sessionState === undefined ? btoa('fake-state ' + label + ' ' + v.url) : v.sessionState;
          // Like the real host: a state past the bound is not given.
          if (typeof estado === 'string' && estado.length > MAX_SESSION_STATE) estado = null;
        }).then(function () {
          return estado;
        });
      },
      once: function (kind, handler) {
        record('webview', 'once', label, [kind]);
        return subscribe(listenersOf(label)[kind === 'error' ? 'error' : 'created'], handler);
      },
      onTitleChanged: function (handler) {
        record('webview', 'onTitleChanged', label, []);
        return subscribe(listenersOf(label).title, handler);
      },
      onLoadCommitted: function (handler) {
        record('webview', 'onLoadCommitted', label, []);
        return subscribe(listenersOf(label).committed, handler);
      },
      onProcessTerminated: function (handler) {
        record('webview', 'onProcessTerminated', label, []);
        return subscribe(listenersOf(label).terminated, handler);
      },
      onLoadFailed: function (handler) {
        record('webview', 'onLoadFailed', label, []);
        return subscribe(listenersOf(label).failed, handler);
      },
      onAudioChanged: function (handler) {
        record('webview', 'onAudioChanged', label, []);
        return subscribe(listenersOf(label).audio, handler);
      },
      onPressed: function (handler) {
        record('webview', 'onPressed', label, []);
        return subscribe(listenersOf(label).pressed, handler);
      },
    };
    return handle;
  }

  // Adds `handler` to `list`; answers the function that takes it out again.
  function subscribe(list, handler) {
    list.push(handler);
    return function () {
      var i = list.indexOf(handler);
      if (i >= 0) list.splice(i, 1);
    };
  }

  function checkArgs(command, args) {
    if (!COMMANDS) return 'the fake host was loaded without the command table: load it as e2e/harness.js does (FAKE_HOST)';
    if (!Object.prototype.hasOwnProperty.call(COMMANDS, command)) return 'command ' + command + ' not found';
    if (args === null || args === undefined) args = {};
    if (typeof args !== 'object' || Array.isArray(args)) {
      return 'invalid args for command `' + command + '`: ' + describe(args) + ', expected an object of named arguments';
    }
    var params = COMMANDS[command];
    for (var i = 0; i < params.length; i++) {
      var key = params[i][0], type = params[i][1];
      // undefined is dropped on the way to the real host, like a missing key.
      if (!(key in args) || args[key] === undefined) {
        if (params[i][2]) continue;
        return 'command ' + command + ' missing required key ' + key;
      }
      var err = valueError(args[key], type);
      if (err !== null) return 'invalid args `' + key + '` for command `' + command + '`: ' + err;
    }
    if (params.length && params[0][0] === 'label' && args.label !== 'main' && !views[args.label]) return notFound(args.label);
    return null;
  }

  var zentile = {
    invoke: function (command, args) {
      args = args || {};
      record('invoke', command, args.label, args);
      var f = failure(command);
      if (f !== null) return Promise.reject(f);
      var err = checkArgs(command, args);
      if (err !== null) return Promise.reject(err);
      if (command === 'get_bridge_token') return Promise.resolve(config.token);
      if (command === 'get_bridge_port') return Promise.resolve(config.bridgePort);
      if (command === 'set_webview_interactive' && views[args.label]) {
        views[args.label].interactive = args.interactive;
        views[args.label].keyboard = args.interactive === true && args.keyboard !== false;
        saveViews();
      }
      if (command === 'set_notification_permission') {
        if (!isSite(args.site)) {
          return Promise.reject('`' + args.site + '` is not a site: give an origin such as https://mail.example');
        }
        var en = args.container || '';
        if (containerError(en) !== null) return Promise.reject(BAD_CONTAINER);
        (notificationAnswers[en] = notificationAnswers[en] || {})[args.site] = args.allowed;
      }
      if (command === 'remove_container') {
        if (args.id === '') return Promise.reject(DEFAULT_CONTAINER);
        if (containerError(args.id) !== null) return Promise.reject(BAD_CONTAINER);
        for (var l in views) {
          if (views[l].container === args.id) return Promise.reject('container ' + args.id + ' still has open views');
        }
        delete notificationAnswers[args.id];
        removedContainers.push(args.id);
      }
      if (command === 'set_webview_notifications' && views[args.label]) {
        views[args.label].notifications = { name: args.name, muted: args.muted };
        saveViews();
      }
      if (command === 'mostrar_en_carpeta' && !Object.prototype.hasOwnProperty.call(files, args.ruta)) {
        return Promise.reject(FILE_GONE);
      }
      if (command === 'mostrar_en_carpeta' && !fileManager) return Promise.reject(NO_FILE_MANAGER);
      return Promise.resolve(null);
    },
    listen: function (event, handler) {
      record('app', 'listen', undefined, [event]);
      (eventHandlers[event] = eventHandlers[event] || []).push(handler);
      return Promise.resolve(function () {
        var l = eventHandlers[event] || [];
        var i = l.indexOf(handler);
        if (i >= 0) l.splice(i, 1);
      });
    },
    version: function () {
      record('app', 'version', undefined, []);
      return Promise.resolve(config.version);
    },
    updater: {
      check: function () {
        record('app', 'updater.check', undefined, []);
        if (!config.update) return Promise.resolve(null);
        return Promise.resolve({
          version: config.update.version,
          notes: config.update.notes || '',
          downloadAndInstall: function (onProgress) {
            record('app', 'updater.downloadAndInstall', undefined, []);
            // config.update.installError: the download or the signature check fails.
            if (config.update.installError) return Promise.reject(String(config.update.installError));
            if (!config.update.hold) return Promise.resolve();
            return new Promise(function (resolve, reject) {
              pendingUpdate = { resolve: resolve, reject: reject, onProgress: typeof onProgress === 'function' ? onProgress : null };
            });
          },
          cancel: function () {
            record('app', 'updater.cancel', undefined, []);
            settleUpdate(UPDATE_CANCELLED);
            return Promise.resolve();
          },
        });
      },
    },
    webview: {
      create: function (label, url, rect) {
        rect = rect || {};
        var creado = { url: url, x: rect.x, y: rect.y, width: rect.width, height: rect.height };
        if (rect.separateProcess === true) creado.separateProcess = true;
        // Like the real interface: only a non-empty text is passed on.
        var restaurado = typeof rect.sessionState === 'string' && rect.sessionState !== '' ? rect.sessionState : null;
        if (restaurado !== null) creado.sessionState = restaurado;
        var contenedor = typeof rect.container === 'string' && rect.container !== '' ? rect.container : null;
        if (contenedor !== null) creado.container = contenedor;
        record('webview', 'create', label, creado);
        var handle = makeHandle(label);
        var f = failure('webview.create');
        var bad = !LABEL_RE.test(String(label))
          ? 'invalid label ' + label
          : views[label]
            ? 'a webview with label ' + label + ' already exists'
            : restaurado !== null && restaurado.length > MAX_SESSION_STATE
              ? 'a session state is at most ' + MAX_SESSION_STATE + ' characters'
              : containerError(rect.container) || f;
        if (bad) {
          setTimeout(function () {
            fire(label, 'error', bad);
          }, 0);
          return handle;
        }
        // Like the real host: a new view shows at once, above the views made before it.
        views[label] = { url: url, x: rect.x, y: rect.y, width: rect.width, height: rect.height, visible: true, interactive: true, keyboard: true, created: false };
        if (restaurado !== null) views[label].restoredFrom = restaurado;
        if (contenedor !== null) views[label].container = contenedor;
        handlesHere[label] = handle;
        saveViews();
        if (typeof config.createdDelay === 'number') {
          setTimeout(function () {
            if (views[label] && !views[label].created) fakeHost.created(label);
          }, config.createdDelay);
        }
        return handle;
      },
      getByLabel: function (label) {
        record('webview', 'getByLabel', label, []);
        var f = failure('webview.getByLabel');
        if (f !== null) return Promise.reject(f);
        if (!views[label] && label !== 'main') return Promise.resolve(null);
        if (!handlesHere[label]) handlesHere[label] = makeHandle(label);
        return Promise.resolve(handlesHere[label]);
      },
      labels: function () {
        record('webview', 'labels', null, []);
        var f = failure('webview.labels');
        if (f !== null) return Promise.reject(f);
        return Promise.resolve(Object.keys(views).sort());
      },
      prepared: function () {
        record('webview', 'prepared', null, []);
        var f = failure('webview.prepared');
        if (f !== null) return Promise.reject(f);
        var out = preparedViews
          .filter(function (v) {
            return !!views[v.label];
          })
          .map(function (v) {
            if (!handlesHere[v.label]) handlesHere[v.label] = makeHandle(v.label);
            return Object.assign({ separate: false }, v, { handle: handlesHere[v.label] });
          });
        preparedViews = [];
        return Promise.resolve(out);
      },
      moveLift: function (x, y) {
        record('webview', 'moveLift', null, [x, y]);
        var f = failure('webview.moveLift');
        if (f !== null) return Promise.reject(f);
        if (!lifted) return Promise.reject('no panel is lifted');
        var v = views[lifted.label];
        if (!v) {
          var gone = lifted.label;
          lifted = null;
          return Promise.reject(notFound(gone));
        }
        lifted.x = Math.round(x);
        lifted.y = Math.round(y);
        v.x = lifted.x + lifted.dx;
        v.y = lifted.y + lifted.dy;
        saveViews();
        return Promise.resolve(undefined);
      },
      dropLift: function () {
        record('webview', 'dropLift', null, []);
        lifted = null;
        following = null;
        return Promise.resolve(undefined);
      },
      startPlan: function (plan) {
        record('webview', 'startPlan', null, plan);
        var f = failure('webview.startPlan');
        if (f !== null) return Promise.reject(f);
        var err = planError(plan);
        if (err !== null) return Promise.reject(err);
        lastPlan = clone(plan);
        return Promise.resolve(undefined);
      },
    },
  };

  var fakeHost = {
    calls: calls,
    config: config,
    updateProgress: function (received, total) {
      if (!pendingUpdate || !pendingUpdate.onProgress) return false;
      pendingUpdate.onProgress({ received: received, total: total });
      return true;
    },
    updateDone: function (error) {
      return settleUpdate(error === undefined ? null : String(error));
    },
    views: function () {
      return clone(views);
    },
    plan: function () {
      return clone(lastPlan);
    },
    lifted: function () {
      return clone(lifted);
    },
    liftSteps: function () {
      return clone(toldSteps);
    },
    // A shortcut the host took from the keyboard (native/core/shortcuts.h).
    shortcut: function (name) {
      return fakeHost.emit('shortcut', JSON.stringify({ name: name }));
    },
    // The label of the view that last took the keyboard focus ('main': the shell's).
    focused: function () {
      return focusedLabel;
    },
    emit: function (event, payload) {
      var l = (eventHandlers[event] || []).slice();
      for (var i = 0; i < l.length; i++) l[i]({ event: event, payload: payload });
      return l.length;
    },
    download: function (label, ruta, url, documento) {
      files[ruta] = true;
      var doc = typeof documento === 'boolean' ? documento : shownDocument[label] === true;
      return fakeHost.emit('descarga-iniciada', JSON.stringify({ ruta: ruta, url: url || '', label: label, documento: doc }));
    },
    // A page of view `label` asks to show notifications / showed one
    // (`desktop`: it went to the desktop) / its desktop notification was clicked.
    notificationPermission: function (label, site) {
      var container = (views[label] && views[label].container) || '';
      return fakeHost.emit('notification-permission-requested', JSON.stringify({ label: label, site: site, container: container }));
    },
    notificationShown: function (label, title, desktop) {
      return fakeHost.emit('notification-shown', JSON.stringify({ label: label, title: title, desktop: desktop === true }));
    },
    notificationClicked: function (label) {
      return fakeHost.emit('notification-clicked', JSON.stringify({ label: label }));
    },
    notificationAnswers: function (container) {
      return clone(notificationAnswers[container || ''] || {});
    },
    removedContainers: function () {
      return removedContainers.slice();
    },
    popup: function (label, url, gesto, pestana) {
      return fakeHost.emit('crear-minipantalla-popup',
        JSON.stringify({ url: url, label: label, gesto: gesto === true, pestana: pestana === true }));
    },
    downloadState: function (ruta, estado, bytes) {
      var payload = { ruta: ruta, estado: estado };
      if (typeof bytes === 'number') payload.bytes = bytes;
      return fakeHost.emit('descarga-estado', JSON.stringify(payload));
    },
    noFileManager: function (on) {
      fileManager = on === false;
    },
    files: function () {
      return Object.keys(files);
    },
    removeFile: function (ruta) {
      delete files[ruta];
    },
    created: function (label) {
      if (!views[label]) return 0;
      views[label].created = true;
      saveViews();
      var n = fire(label, 'created', null);
      if (config.commitOnCreate) fire(label, 'committed', null);
      return n;
    },
    error: function (label, text) {
      return fire(label, 'error', text);
    },
    title: function (label, text) {
      return fire(label, 'title', text);
    },
    committed: function (label) {
      return fire(label, 'committed', null);
    },
    setSessionState: function (label, text) {
      if (!views[label]) return false;
      views[label].sessionState = text;
      saveViews();
      return true;
    },
    terminated: function (label, reason) {
      return fire(label, 'terminated', reason === undefined ? 'crashed' : reason);
    },
    audio: function (label, playing) {
      return fire(label, 'audio', playing === true);
    },
    loadFailed: function (label, url, code) {
      return fire(label, 'failed', { url: url, code: code });
    },
    pressed: function (label) {
      return fire(label, 'pressed', null);
    },
    fail: function (key, text) {
      failures[key] = text === undefined ? 'fake failure' : text;
    },
    clearFailures: function () {
      failures = {};
    },
    clearCalls: function () {
      calls.length = 0;
    },
    listenerCount: function (event) {
      return (eventHandlers[event] || []).length;
    },
  };

  window.__ZENTILE__ = zentile;
  window.__FAKE_HOST__ = fakeHost;
})();
