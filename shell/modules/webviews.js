// @ts-check
// The child web views of the mini-screens: their registries, creation,
// placement over the panel, visibility, input (focus model), minimised state,
// reload in place and destruction. All window-layer and native failures are
// ignored here; the next placement, visibility or periodic pass sends again.
import { buscarPantalla } from './state.js';
import { elementoPanel, rectContenido } from './dom.js';
import { buscarWebview, crearWebviewNativo, invocarSinFallo } from './host.js';
import {
  esCongelado,
  esperar,
  esRecortado,
  labelActivo,
  labelsDe,
  ocultoPorEstado,
  tamanoColocacion,
  tamanoCreacion,
} from './utils.js';
import { asegurarTabs } from './tabs.js';
import { guardarEstado } from './storage.js';
import { aplicarMascaraBase, aplicarTransformacionWebview, olvidarScript } from './mascaras.js';
import { SCRIPT_RECARGA, scriptEstiloPagina } from './paginas.js';
import { ztLog } from './log.js';
import { manejarTituloWebview, programarHookPopup } from './links.js';
import { traerAlFrente } from './panel.js';

/** @typedef {import('./host.js').WebviewHandle} WebviewHandle */
/** @typedef {import('./utils.js').Pantalla} Pantalla */

/** Active-web-view registry: mini-screen id → handle of its active page. */
export const webviewsActivos = new Map();
/** @type {Map<string, Map<string, WebviewHandle>>} id → (label → handle) of every live web view. */
export const panelWv = new Map();
/** @type {Map<string, (ResizeObserver|MutationObserver)[]>} */
export const webviewObservers = new Map();
/** id → repeating re-application timer. */
export const timersPeriodicos = new Map();

/** The focused mini-screen's id, or null. */
export let focusedPantallaId = /** @type {string|null} */ (null);

/** @param {string|null} id */
export function setFocusedPantallaId(id) {
  focusedPantallaId = id;
}

export const RETARDO_INICIO = 25;
export const RETARDO_MOSTRAR = 100;
export const REAPLICAR_INICIO = [500, 2000, 5000];
export const PERIODO_REAPLICAR = 3000;

/**
 * Calls one window-layer operation on a handle, ignoring its failure.
 * @param {WebviewHandle|null|undefined} h @param {'show'|'hide'|'close'|'setPosition'|'setSize'} op
 * @param {...number} args
 * @returns {Promise<boolean>} whether it succeeded
 */
export async function _wl(h, op, ...args) {
  if (!h) return false;
  try {
    await /** @type {any} */ (h)[op](...args);
    return true;
  } catch {
    return false;
  }
}

/** Closes a web view; a failure is logged with its label. @param {WebviewHandle} h @param {string} [label] */
async function _cerrar(h, label) {
  try {
    await h.close();
    return true;
  } catch (e) {
    console.error('No se pudo cerrar el webview', label || h.label, e);
    return false;
  }
}

/** @param {string} id */
function _desconectarObservers(id) {
  const obs = webviewObservers.get(id);
  if (obs) for (const o of obs) o.disconnect();
  webviewObservers.delete(id);
}

/** @param {string} id */
export function pararTimerPeriodico(id) {
  const t = timersPeriodicos.get(id);
  if (t !== undefined) clearInterval(t);
  timersPeriodicos.delete(id);
}

/** Every 3000 ms, re-apply zoom, crop layout and clip. @param {string} id */
function _iniciarTimerPeriodico(id) {
  pararTimerPeriodico(id);
  const t = setInterval(() => {
    const d = buscarPantalla(id);
    if (!d) {
      pararTimerPeriodico(id);
      return;
    }
    aplicarTransformacionWebview(d);
  }, PERIODO_REAPLICAR);
  timersPeriodicos.set(id, t);
}

/**
 * Panel start, for every web record that is rendered: 25 ms later its web
 * view is requested; then it is re-applied at 500, 2000 and 5000 ms and every
 * 3000 ms until it closes.
 * @param {Pantalla} data @param {HTMLElement} contenido
 */
export function iniciarPanel(data, contenido) {
  const id = data.id;
  setTimeout(async () => {
    if (buscarPantalla(id) !== data || !contenido.isConnected) return;
    await actualizarWebview(id, data.url || '', contenido);
    if (!buscarPantalla(id)) return;
    for (const ms of REAPLICAR_INICIO) {
      setTimeout(() => {
        const d = buscarPantalla(id);
        if (d) aplicarTransformacionWebview(d, { forzar: true });
      }, ms);
    }
    _iniciarTimerPeriodico(id);
  }, RETARDO_INICIO);
}

/**
 * Creates the active page's web view of a mini-screen over its content area,
 * after closing what the registries hold and any leftover under its labels.
 * Completes once the web view has been requested.
 * @param {string} id @param {string} urlFallback @param {HTMLElement} contenido
 */
export async function actualizarWebview(id, urlFallback, contenido) {
  const data = buscarPantalla(id);
  if (!data) return;
  _desconectarObservers(id);
  // New tab keys name the web views; store them before any web view bears them.
  if (asegurarTabs(data)) guardarEstado();
  const label = labelActivo(data);
  const tab = /** @type {any[]} */ (data.tabs)[/** @type {number} */ (data.tabActiva)];
  const url = (tab && tab.url) || urlFallback;

  const mapa = panelWv.get(id);
  const activo = webviewsActivos.get(id);
  webviewsActivos.delete(id);
  const yaCerrados = new Set();
  if (mapa) {
    for (const [lbl, h] of [...mapa]) {
      yaCerrados.add(h);
      await _cerrar(h, lbl);
    }
    mapa.clear();
  }
  if (activo && !yaCerrados.has(activo)) await _cerrar(activo);

  let cerrados = 0;
  for (const lbl of labelsDe(data)) {
    const h = await buscarWebview(lbl);
    if (h && (await _cerrar(h, lbl))) cerrados++;
  }
  if (cerrados > 0) await esperar(50);

  // The mini-screen may have been closed or re-rendered while we waited.
  if (buscarPantalla(id) !== data || !contenido.isConnected) return;

  const g = tamanoCreacion(contenido.getBoundingClientRect(), data);
  const h = crearWebviewNativo(label, url, g);
  if (!h) return;
  if (!panelWv.has(id)) panelWv.set(id, new Map());
  /** @type {Map<string, WebviewHandle>} */ (panelWv.get(id)).set(label, h);
  webviewsActivos.set(id, h);

  setTimeout(() => {
    const d = buscarPantalla(id);
    if (d && webviewsActivos.get(id) === h && !ocultoPorEstado(d)) _wl(h, 'show');
  }, RETARDO_MOSTRAR);

  h.onTitleChanged((titulo) => manejarTituloWebview(id, label, titulo));
  h.once('error', (err) => console.error('Error del webview', label, err));
  h.once('created', () => _alCrearse(id, label, h));

  const panel = elementoPanel(id);
  const rObs = new ResizeObserver(() => solicitarColocacion(id));
  rObs.observe(contenido);
  const mObs = new MutationObserver(() => solicitarColocacion(id));
  if (panel) mObs.observe(panel, { attributes: true, attributeFilter: ['style'] });
  webviewObservers.set(id, [rObs, mObs]);
}

/**
 * The created event of a mini-screen's web view.
 * @param {string} id @param {string} label @param {WebviewHandle} h
 */
function _alCrearse(id, label, h) {
  const data = buscarPantalla(id);
  if (!data || panelWv.get(id)?.get(label) !== h) {
    // Closed or replaced while it was being created: nothing else closes it now.
    _wl(h, 'close');
    return;
  }
  if (ocultoPorEstado(data)) _wl(h, 'hide');
  else _wl(h, 'show');

  actualizarInteractividadWebview(data);
  /** @param {(d: Pantalla) => void} fn */
  const siSigue = (fn) => () => {
    const d = buscarPantalla(id);
    if (d) fn(d);
  };
  if (esCongelado(data)) {
    for (const ms of [50, 500, 1500, 3000]) {
      setTimeout(siSigue((d) => aplicarTransformacionWebview(d, { forzar: true })), ms);
    }
  } else {
    setTimeout(siSigue((d) => aplicarMascaraBase(d.id)), 50);
    if ((typeof data.zoom === 'number' ? data.zoom : 1) !== 1) {
      for (const ms of [60, 700, 2200]) {
        setTimeout(siSigue((d) => aplicarTransformacionWebview(d, { forzar: true })), ms);
      }
    }
  }
  invocarSinFallo('raise_webview', { label: labelActivo(data) });
  const el = elementoPanel(id);
  if (el) traerAlFrente(data, el);
  sincronizarVisibilidadWebviews();
  ztLog('webview creado wv-' + id);
  programarHookPopup(id);
}

/** Rectangles measured by the pending placement of each mini-screen. */
const _colocacionPendiente = new Map();

/**
 * Asks to lay the active web view over the content area on the next animation
 * frame; at most one placement per mini-screen per frame.
 * @param {string} id
 */
export function solicitarColocacion(id) {
  if (_colocacionPendiente.has(id) || !webviewsActivos.has(id)) return;
  const r = rectContenido(id);
  if (!r || r.width === 0 || r.height === 0) return;
  _colocacionPendiente.set(id, r);
  requestAnimationFrame(() => {
    _colocacionPendiente.delete(id);
    const h = webviewsActivos.get(id);
    const data = buscarPantalla(id);
    if (!h || !data) return;
    _wl(h, 'setPosition', Math.round(r.left), Math.round(r.top));
    const t = tamanoColocacion(r, data);
    _wl(h, 'setSize', t.width, t.height);
    if (t.recorte) aplicarTransformacionWebview(data);
    else aplicarMascaraBase(id);
  });
}

/** Shows or hides every active web view and re-applies its clip (background tabs untouched). */
export function sincronizarVisibilidadWebviews() {
  for (const [id, h] of webviewsActivos) {
    const data = buscarPantalla(id);
    if (!data) continue;
    if (ocultoPorEstado(data)) {
      _wl(h, 'hide');
      continue;
    }
    _wl(h, 'show');
    if (esRecortado(data)) aplicarTransformacionWebview(data);
    else aplicarMascaraBase(id);
  }
}

let _visibilidadPendiente = false;

/** One visibility pass on the next animation frame; further calls until then are ignored. */
export function sincronizarWebviewsThrottled() {
  if (_visibilidadPendiente) return;
  _visibilidadPendiente = true;
  requestAnimationFrame(() => {
    _visibilidadPendiente = false;
    sincronizarVisibilidadWebviews();
  });
}

/**
 * Focus model: only the focused, unlocked mini-screen's web view takes input;
 * every other one lets clicks through to its panel's focus overlay.
 * @param {Pantalla} data
 */
export function actualizarInteractividadWebview(data) {
  if (!data || !webviewsActivos.has(data.id)) return;
  const bloqueado = data.interactuar === false;
  const interactivo = !bloqueado && focusedPantallaId === data.id;
  const overlay = /** @type {HTMLElement|null} */ (elementoPanel(data.id)?.querySelector('.focus-overlay') ?? null);
  if (overlay) overlay.style.display = interactivo ? 'none' : '';
  const label = labelActivo(data);
  invocarSinFallo('set_webview_interactive', { label, interactive: interactivo });
  invocarSinFallo('execute_webview_script', { label, js: scriptEstiloPagina(bloqueado) });
}

/**
 * Applies the record's minimised state to its panel and its web view.
 * @param {Pantalla} data @param {HTMLElement|null} [el]
 */
export function aplicarMinimizado(data, el) {
  const panel = el || elementoPanel(data.id);
  if (panel) panel.classList.toggle('minimizada', !!data.minimizado);
  const h = webviewsActivos.get(data.id);
  if (!h) return;
  if (data.minimizado) {
    _wl(h, 'hide');
    return;
  }
  _wl(h, 'show');
  olvidarScript(data.id);
  setTimeout(() => {
    aplicarTransformacionWebview(data);
    if (!esRecortado(data)) aplicarMascaraBase(data.id);
  }, 60);
}

/**
 * Reloads the active page inside its web view; the popup hook survives.
 * @param {Pantalla} data
 */
export function recargarWebviewEnSitio(data) {
  if (!webviewsActivos.has(data.id)) return;
  invocarSinFallo('execute_webview_script', { label: labelActivo(data), js: SCRIPT_RECARGA });
  for (const ms of [700, 1600]) {
    setTimeout(() => {
      const d = buscarPantalla(data.id);
      if (!d) return;
      actualizarInteractividadWebview(d);
      if (esRecortado(d)) aplicarTransformacionWebview(d, { forzar: true });
    }, ms);
  }
}

/**
 * Closes every web view of a mini-screen that the registries hold and forgets
 * them. Completes once every close was attempted.
 * @param {string} id
 */
export async function destroyWebview(id) {
  _desconectarObservers(id);
  const mapa = panelWv.get(id);
  panelWv.delete(id);
  const activo = webviewsActivos.get(id);
  webviewsActivos.delete(id);
  const cerrados = new Set();
  if (mapa) {
    for (const [lbl, h] of mapa) {
      cerrados.add(h);
      await _cerrar(h, lbl);
    }
  }
  if (activo && !cerrados.has(activo)) await _cerrar(activo);
}

/** Hides every web view of every mini-screen; completes when all hides were answered. */
export async function ocultarTodosLosWebviews() {
  const todos = [];
  for (const mapa of panelWv.values()) for (const h of mapa.values()) todos.push(_wl(h, 'hide'));
  await Promise.all(todos);
}

/** Before the shell document unloads, close every web view it knows, without waiting. */
export function cerrarTodoAlDescargar() {
  const vistos = new Set();
  for (const mapa of panelWv.values()) {
    for (const h of mapa.values()) {
      vistos.add(h);
      _wl(h, 'close');
    }
  }
  for (const h of webviewsActivos.values()) if (!vistos.has(h)) _wl(h, 'close');
}

/** Registers the unload clean-up once. */
export function instalarCierreAlDescargar() {
  window.addEventListener('pagehide', cerrarTodoAlDescargar);
}
