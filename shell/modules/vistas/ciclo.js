// @ts-check
// The life of the mini-screens' web views: a panel's start, making its
// active page's view (or adopting the one the start plan made), listening to
// it, switching and closing tabs' views, closing all of a mini-screen's,
// hiding every view before a blocking dialog, and closing them all when the
// document unloads. Everything that makes, switches or closes a panel's
// views runs through `enColaPanel`, one operation after the other.
import { buscarPantalla } from '../state.js';
import { contenidoDe, elementoPanel } from '../dom.js';
import { buscarWebview, crearWebviewNativo, invocar } from '../host.js';
import { esperar, labelActivo, labelsDe, ocultoPorEstado, tamanoCreacion } from '../utils.js';
import { asegurarTabs } from '../tabs.js';
import { contenedorDe } from '../contenedores.js';
import { guardarEstado } from '../storage.js';
import { SCRIPT_RECARGA } from '../paginas.js';
import { ztLog } from '../log.js';
import {
  activaDe,
  anotar,
  generacionVigente,
  marcarVistaNueva,
  mini,
  miniSiHay,
  minis,
  nuevaGeneracion,
  olvidarVista,
  pila,
  registrarVista,
  soltarSiVacia,
  vistaDe,
} from './registro.js';
import { cerrar, cerrarVista, llamarCapa, opRechazable, soltarEscuchas } from './capa.js';
import { revisar, solicitar } from './pedidos.js';
import { anotarPropio, cerrarRestos, claveClip, ponerUltimoLote, restosDeAntes, tomarPreparada } from './plan-inicio.js';
import { alTerminar, paradaActiva, pintarParada, recargar } from './parada.js';

/** @typedef {import('../host.js').WebviewHandle} WebviewHandle */
/** @typedef {import('../utils.js').Pantalla} Pantalla */
/** @typedef {import('./registro.js').Vista} Vista */
/** @typedef {import('./plan-inicio.js').VistaPreparada} VistaPreparada */

const RETARDO_INICIO = 25;
const REAPLICAR_INICIO = [500, 2000, 5000];
const PERIODO_REAPLICAR = 3000;
const REAPLICAR_RECARGA = [700, 1600];

/**
 * What higher layers do when a view reports something. Registered once at
 * start-up (main.js); the view owner never imports them.
 * `pulsada`: a mouse button went down on the active page of mini-screen `id`.
 * @type {{ alCrearse: (data: Pantalla) => void, titulo: (id: string, label: string, titulo: unknown) => void,
 *   confirmada: (id: string, label: string) => void, fallo: (id: string, label: string, fallo: unknown) => void,
 *   pulsada: (id: string) => void }}
 */
const _manejadores = { alCrearse: () => {}, titulo: () => {}, confirmada: () => {}, fallo: () => {}, pulsada: () => {} };

/** @param {Partial<typeof _manejadores>} m */
export function registrarManejadoresWebview(m) {
  Object.assign(_manejadores, m);
}

/**
 * Runs `fn` after every earlier operation of this mini-screen that went
 * through here has completed: creating, switching, adding and closing its
 * web views never interleave, so no tab ends up with two web views and the
 * active view is never one another step replaced.
 * @template T @param {string} id @param {() => Promise<T>} fn @returns {Promise<T>}
 */
export function enColaPanel(id, fn) {
  const m = mini(id);
  const previa = m.cola || Promise.resolve();
  const esta = previa.then(fn, fn);
  const fin = esta.then(
    () => undefined,
    () => undefined,
  );
  m.cola = fin;
  fin.then(() => {
    const actual = miniSiHay(id);
    if (actual && actual.cola === fin) {
      actual.cola = null;
      soltarSiVacia(id);
    }
  });
  return esta;
}

// ------------------------------------------------------------ panel start

/**
 * Panels rendered in the current task, whose web views are requested
 * together. @type {{ data: Pantalla, contenido: HTMLElement }[] | null}
 */
let _lote = null;

/**
 * Panel start, for every web record that is rendered: 25 ms later its web
 * view is requested; then a pass is requested at 500, 2000 and 5000 ms, and
 * the board's check every 3000 ms looks at it until it closes. The panels rendered in one task (a whole
 * board at start-up) have their views requested in one task too, so the
 * shell lays out and paints once for all of them, not once per view.
 * @param {Pantalla} data @param {HTMLElement} contenido
 */
export function iniciarPanel(data, contenido) {
  // What an earlier shell document left is asked for now, once, so that the
  // answer is there when the view is made.
  restosDeAntes();
  if (_lote) {
    _lote.push({ data, contenido });
    return;
  }
  const lote = [{ data, contenido }];
  _lote = lote;
  queueMicrotask(() => {
    if (_lote === lote) _lote = null;
  });
  ponerUltimoLote(
    new Promise((hecho) => {
      setTimeout(() => {
        Promise.all(lote.map((p) => _iniciarVista(p.data, p.contenido))).then(
          () => hecho(),
          () => hecho(),
        );
      }, RETARDO_INICIO);
    }),
  );
}

/** @param {Pantalla} data @param {HTMLElement} contenido */
async function _iniciarVista(data, contenido) {
  const id = data.id;
  if (buscarPantalla(id) !== data || !contenido.isConnected) return;
  if (!(await actualizarWebview(id, data.url || '', contenido))) return;
  for (const ms of REAPLICAR_INICIO) setTimeout(() => solicitar(id), ms);
  _iniciarTimerPeriodico(id);
}

/**
 * The board's periodic check: one timer for every panel that takes part,
 * started with the first and stopped with the last, so a check costs one
 * pass whatever the board's size. @type {ReturnType<typeof setInterval>|null}
 */
let _timerTablero = null;

/** @param {string} id */
export function pararTimerPeriodico(id) {
  const m = miniSiHay(id);
  if (!m) return;
  m.periodica = false;
  soltarSiVacia(id);
  if (_timerTablero !== null && ![...minis()].some((x) => x.periodica)) {
    clearInterval(_timerTablero);
    _timerTablero = null;
  }
}

/** Every 3000 ms, a check: a page that rebuilt itself gets what it lacks. @param {string} id */
function _iniciarTimerPeriodico(id) {
  mini(id).periodica = true;
  if (_timerTablero === null) _timerTablero = setInterval(_revisarTablero, PERIODO_REAPLICAR);
}

function _revisarTablero() {
  for (const m of [...minis()]) if (m.periodica && !buscarPantalla(m.id)) pararTimerPeriodico(m.id);
  if (_timerTablero !== null) revisar();
}

// ------------------------------------------------------------ making views

/**
 * Creates the active page's web view of a mini-screen over its content area,
 * after closing what the registry holds and any leftover under its labels.
 * Completes once the web view has been requested; answers whether it was.
 * @param {string} id @param {string} urlFallback @param {HTMLElement} contenido
 */
export function actualizarWebview(id, urlFallback, contenido) {
  const gen = nuevaGeneracion(id);
  return enColaPanel(id, () => _actualizarWebview(id, urlFallback, contenido, gen));
}

/** @param {string} id @param {string} urlFallback @param {HTMLElement} contenido @param {number} gen */
async function _actualizarWebview(id, urlFallback, contenido, gen) {
  const data = buscarPantalla(id);
  if (!data || !generacionVigente(id, gen)) return false;
  const m = mini(id);
  m.dormida = false;
  elementoPanel(id)?.classList.remove('dormida', 'parada');
  desconectarObservers(id);
  // New tab keys name the web views; store them before any web view bears them.
  if (asegurarTabs(data)) guardarEstado();
  const label = labelActivo(data);
  const tab = /** @type {any[]} */ (data.tabs)[/** @type {number} */ (data.tabActiva)];
  const url = (tab && tab.url) || urlFallback;

  const viejas = [...m.vistas.values()];
  for (const v of viejas) olvidarVista(v);
  for (const v of viejas) await cerrarVista(v);

  const preparada = await tomarPreparada(id, label, url);
  if (!preparada && (await cerrarRestos(labelsDe(data))) > 0) await esperar(50);

  // The mini-screen may have been closed, re-rendered or asked again while we waited.
  if (!generacionVigente(id, gen) || buscarPantalla(id) !== data || !contenido.isConnected) {
    if (preparada) await cerrar(preparada.handle, label);
    return false;
  }

  const v = preparada ? _adoptar(id, preparada) : _crearVista(id, label, url, contenido);
  if (!v) return false;
  mini(id).activa = v;
  _observar(id, contenido);
  // A view made from the plan already exists: it is created now.
  if (preparada) _alCrearse(v);
  return true;
}

/**
 * Enters a view made from the start plan in the mini-screen's registry as if
 * this document had made it: the host made it at the planned place, shown,
 * taking input, with the planned zoom and clip, below every view made later.
 * Its first load may have committed already, so its page-side state is sent
 * at once (a commit after that sends it again).
 * @param {string} id @param {VistaPreparada} p
 */
function _adoptar(id, p) {
  const { label, handle: h } = p;
  const enviado = { pos: `${p.x},${p.y}`, tam: `${p.width},${p.height}`, visible: true, interactivo: true, teclado: true, zoom: p.zoom };
  const v = registrarVista(id, label, h, enviado);
  anotarPropio(label);
  if (p.clip) {
    v.enviado.clip = claveClip(p.clip);
    v.clip = p.clip;
  }
  const rangoDe = (/** @type {string} */ l) => {
    for (const m of minis()) {
      const otra = m.vistas.get(l);
      if (otra) return otra.rango ?? Infinity;
    }
    return Infinity;
  };
  let j = 0;
  while (j < pila.length && rangoDe(pila[j]) < p.rango) j++;
  pila.splice(j, 0, label);
  v.rango = p.rango;
  _escuchar(v, false);
  ztLog('webview adoptado del plan de inicio wv-' + id);
  return v;
}

/**
 * The session state kept for a label, taken out (it is given once), when it
 * was kept for this address.
 * @param {string} id @param {string} label @param {string} url
 */
function _tomarSesion(id, label, url) {
  const estados = miniSiHay(id)?.sesiones;
  const guardado = estados?.get(label);
  estados?.delete(label);
  return guardado && guardado.url === url ? guardado.estado : undefined;
}

/**
 * Requests one web view of a mini-screen under `label` at its content area,
 * enters it in the mini-screen's registry and listens to it.
 * @param {string} id @param {string} label @param {string} url @param {HTMLElement|null} contenido
 */
function _crearVista(id, label, url, contenido) {
  const data = buscarPantalla(id);
  if (!data) return null;
  const g = contenido ? tamanoCreacion(contenido.getBoundingClientRect(), data) : { x: 60, y: 60, width: 400, height: 300 };
  const h = crearWebviewNativo(label, url, g, _tomarSesion(id, label, url), contenedorDe(data));
  if (!h) return null;
  // The host makes the view at this rectangle, shown, taking clicks and keys and above
  // every view made before it: that much is already sent.
  const v = registrarVista(id, label, h, { pos: `${g.x},${g.y}`, tam: `${g.width},${g.height}`, visible: true, interactivo: true, teclado: true });
  anotarPropio(label);
  pila.push(label);
  _escuchar(v, true);
  return v;
}

/**
 * Listens to a view of a mini-screen: its title, load commits and failures,
 * the end of its web process, its sound, presses on its page and its created event.
 * @param {Vista} v
 * @param {boolean} nueva the page has not committed its first load (scripts wait for it)
 */
function _escuchar(v, nueva) {
  const { id, label, h } = v;
  const escuchas = [h.onTitleChanged((titulo) => _manejadores.titulo(id, label, titulo))];
  if (typeof h.onLoadCommitted === 'function') {
    if (nueva) v.sinPagina = true;
    escuchas.push(
      h.onLoadCommitted(() => {
        v.sinPagina = false;
        marcarVistaNueva(v);
        solicitar(id);
        _manejadores.confirmada(id, label);
      }),
    );
  }
  if (typeof h.onLoadFailed === 'function') {
    escuchas.push(h.onLoadFailed((fallo) => _manejadores.fallo(id, label, fallo)));
  }
  if (typeof h.onProcessTerminated === 'function') {
    escuchas.push(h.onProcessTerminated((motivo) => alTerminar(v, motivo, actualizarWebview)));
  }
  if (typeof h.onAudioChanged === 'function') {
    escuchas.push(
      h.onAudioChanged((sonando) => {
        if (vistaDe(id, label) === v) v.sonando = sonando === true;
      }),
    );
  }
  if (typeof h.onPressed === 'function') {
    escuchas.push(
      h.onPressed(() => {
        if (miniSiHay(id)?.activa === v) _manejadores.pulsada(id);
      }),
    );
  }
  escuchas.push(h.once('error', (err) => console.error('Error del webview', label, err)));
  if (nueva) escuchas.push(h.once('created', () => _alCrearse(v)));
  v.escuchas = escuchas.filter((f) => typeof f === 'function');
}

/** The panel's observers request a pass when it moves or resizes. @param {string} id @param {HTMLElement} contenido */
function _observar(id, contenido) {
  desconectarObservers(id);
  const panel = elementoPanel(id);
  const rObs = new ResizeObserver(() => solicitar(id));
  rObs.observe(contenido);
  const mObs = new MutationObserver(() => solicitar(id));
  if (panel) mObs.observe(panel, { attributes: true, attributeFilter: ['style', 'class'] });
  mini(id).observers = [rObs, mObs];
}

/** Stops the observers that keep a panel's view on it. @param {string} id */
export function desconectarObservers(id) {
  const m = miniSiHay(id);
  if (!m) return;
  for (const o of m.observers) o.disconnect();
  m.observers = [];
}

/**
 * The created event of a mini-screen's web view: from now on it is
 * reconciled (shown or hidden, placed, clipped, given input, raised, hooked).
 * @param {Vista} v
 */
function _alCrearse(v) {
  const { id, label, h } = v;
  const data = buscarPantalla(id);
  if (!data || vistaDe(id, label) !== v) {
    // Closed or replaced while it was being created: nothing else closes it
    // now. Closing goes by label, so not while a newer view holds that label.
    soltarEscuchas(v);
    const otro = [...minis()].some((m) => m.vistas.has(label) && m.vistas.get(label) !== v);
    if (!otro) llamarCapa(h, 'close');
    return;
  }
  v.creada = true;
  if (activaDe(id) === v && !ocultoPorEstado(data)) {
    _manejadores.alCrearse(data);
  } else {
    // A background tab stays hidden until chosen, a minimised panel's or a
    // collapsed bubble's page until it shows again.
    anotar(v, 'visible', false, opRechazable(h, 'hide'));
  }
  ztLog('webview creado wv-' + id);
  solicitar(id);
}

// ------------------------------------------------------------ tabs

/**
 * Makes the active tab's web view the mini-screen's active one, creating it
 * first when the tab has none (after closing any leftover the window layer
 * still holds under its label). Its page-side state counts as not sent, so
 * the next pass shows, places, clips and lays it out afresh. Call it inside
 * `enColaPanel`. Answers whether the tab has a web view now.
 * @param {string} id
 */
export async function activarWebviewTab(id) {
  const data = buscarPantalla(id);
  if (!data) return false;
  if (asegurarTabs(data)) guardarEstado();
  const m = mini(id);
  // A sleeping mini-screen makes its active page when it shows again.
  if (m.dormida) return false;
  const gen = m.generacion;
  const label = labelActivo(data);
  let v = vistaDe(id, label);
  if (!v) {
    // Left over from before the shell document was reloaded.
    if ((await cerrarRestos([label])) > 0) await esperar(40);
    const contenido = contenidoDe(id);
    if (!generacionVigente(id, gen) || buscarPantalla(id) !== data || labelActivo(data) !== label) return false;
    const tab = /** @type {any[]} */ (data.tabs)[/** @type {number} */ (data.tabActiva)];
    v = _crearVista(id, label, (tab && tab.url) || 'about:blank', contenido);
    if (!v) return false;
    if (contenido && mini(id).observers.length === 0) _observar(id, contenido);
    if (!mini(id).periodica) _iniciarTimerPeriodico(id);
  }
  mini(id).activa = v;
  v.ocultaDesde = null;
  marcarVistaNueva(v);
  // A tab whose page stopped in the background says so once chosen.
  pintarParada(id);
  solicitar(id);
  return true;
}

/**
 * Closes the web view of one tab: the registered handle, then whatever the
 * window layer still finds under its label. Call it inside `enColaPanel`.
 * @param {string} id @param {string} label
 */
export async function cerrarWebviewTab(id, label) {
  const m = miniSiHay(id);
  const v = m?.vistas.get(label) ?? null;
  m?.sesiones.delete(label);
  m?.tiemposParada.delete(label);
  if (v) olvidarVista(v);
  // A view that closed held the label: nothing else can be under it.
  if (v && (await cerrarVista(v))) return;
  const resto = await buscarWebview(label);
  if (resto) await cerrar(resto, label);
}

// ------------------------------------------------------------ panel operations

/**
 * Reloads the active page when it stopped (the panel's button): the view
 * gets a new web process and shows again.
 * @param {string} id
 */
export function recargarParada(id) {
  const v = paradaActiva(id);
  if (v) recargar(v, actualizarWebview);
}

/**
 * Applies the record's minimised state to its panel; the view follows on the
 * next pass (hidden while minimised).
 * @param {Pantalla} data @param {HTMLElement|null} [el]
 */
export function aplicarMinimizado(data, el) {
  const panel = el || elementoPanel(data.id);
  if (panel) panel.classList.toggle('minimizada', !!data.minimizado);
  solicitar(data.id);
}

/**
 * Reloads the active page inside its web view; the popup hook survives. The
 * page's load commit marks its page-side state as not sent.
 * @param {Pantalla} data
 */
export function recargarWebviewEnSitio(data) {
  if (!activaDe(data.id)) return;
  invocar('execute_webview_script', { label: labelActivo(data), js: SCRIPT_RECARGA }).catch(() => null);
  for (const ms of REAPLICAR_RECARGA) setTimeout(() => solicitar(data.id), ms);
}

/**
 * Closes every web view of a mini-screen that the registry holds and forgets
 * them; a creation still in flight for it stops. Everything is forgotten
 * before the first await; completes once every close was attempted.
 * @param {string} id
 */
export async function destroyWebview(id) {
  nuevaGeneracion(id);
  const m = mini(id);
  m.dormida = false;
  // A sleep still taking its state keeps it in the map it started with.
  m.sesiones = new Map();
  m.tiemposParada = new Map();
  desconectarObservers(id);
  const todas = [...m.vistas.values()];
  for (const v of todas) olvidarVista(v);
  for (const v of todas) await cerrarVista(v);
  soltarSiVacia(id);
}

/** Hides every web view of every mini-screen; completes when all hides were answered. */
export async function ocultarTodosLosWebviews() {
  const todos = [];
  for (const m of minis()) {
    for (const v of m.vistas.values()) {
      // The next pass shows again what should show.
      v.enviado.visible = false;
      todos.push(llamarCapa(v.h, 'hide'));
    }
  }
  await Promise.all(todos);
}

/** Before the shell document unloads, close every web view it knows, without waiting. */
function _cerrarTodoAlDescargar() {
  for (const m of minis()) for (const v of m.vistas.values()) llamarCapa(v.h, 'close');
}

/** Registers the unload clean-up once. */
export function instalarCierreAlDescargar() {
  window.addEventListener('pagehide', _cerrarTodoAlDescargar);
}
