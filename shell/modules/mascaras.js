// @ts-check
// Zoom, layout script and clip region of a mini-screen's web view, and the
// mask-refresh observer that keeps every clip in step with menus and panels
// on the move. (Drawing and completing a crop are in recorte.js.)
import { buscarPantalla, state } from './state.js';
import { $, elementoPanel, rectContenido } from './dom.js';
import { hayHost, invocarSinFallo } from './host.js';
import { esRecortado, huecos, labelActivo, redondear } from './utils.js';
import { SCRIPT_LAYOUT_PLANO, scriptLayoutRecorte } from './paginas.js';

/** Corner radius of the clip region, CSS pixels. */
export const RADIO_WEBVIEW = 0;
/** Element id of the settings dropdown. */
export const ID_AJUSTES = 'accountDropdown';
export const DROPDOWNS = ['tabsDropdown', 'workspacesDropdown', 'favoritesDropdown', 'downloadsDropdown', 'historyDropdown', 'toolbarMoreDropdown'];
/**
 * The undo toast of auto-arrange (orden.js). It sits at the bottom centre,
 * where an arranged panel normally lies, so web views cut a hole for it while
 * it is shown.
 */
export const ID_TOAST_DESHACER = 'zt-undo-toast';
/** How long the masks are refreshed on every animation frame after a relevant change. */
export const VENTANA_REFRESCO = 250;

/** Last layout script sent to each mini-screen's web view (never stored). */
const _ultimoScript = new Map();

/** @param {string} id */
export function olvidarScript(id) {
  _ultimoScript.delete(id);
}

/** @param {HTMLElement|null} el */
function _mostrado(el) {
  if (!el || !el.isConnected) return false;
  return getComputedStyle(el).display !== 'none';
}

/** @param {Element} el */
function _z(el) {
  const z = parseInt(getComputedStyle(el).zIndex, 10);
  return Number.isFinite(z) ? z : 1;
}

/**
 * Rectangles of the overlay list for one panel: the settings dropdown and the
 * welcome dialog while shown, every open toolbar dropdown, the undo toast, and
 * every higher panel that is not a note.
 * @param {string} id
 */
export function rectsOverlay(id) {
  const out = [];
  for (const elId of [ID_AJUSTES, 'langWelcomeModal']) {
    const el = $(elId);
    if (_mostrado(el)) out.push(/** @type {HTMLElement} */ (el).getBoundingClientRect());
  }
  for (const elId of DROPDOWNS) {
    const el = $(elId);
    if (el && !el.classList.contains('hidden') && _mostrado(el)) out.push(el.getBoundingClientRect());
  }
  const toast = $(ID_TOAST_DESHACER);
  if (_mostrado(toast)) out.push(/** @type {HTMLElement} */ (toast).getBoundingClientRect());
  const propio = elementoPanel(id);
  if (propio) {
    const zPropio = _z(propio);
    for (const otro of document.querySelectorAll('.mini-pantalla')) {
      if (otro === propio || otro.classList.contains('nota-pantalla')) continue;
      if (!_mostrado(/** @type {HTMLElement} */ (otro))) continue;
      if (_z(otro) > zPropio) out.push(otro.getBoundingClientRect());
    }
  }
  return out;
}

/**
 * Clip region = the content area, minus holes for the overlay list.
 * @param {string} id
 */
export function aplicarMascaraBase(id) {
  const data = buscarPantalla(id);
  if (!data || data.isNote) return;
  const r = rectContenido(id);
  if (!r || r.width < 2 || r.height < 2) return;
  const d = window.devicePixelRatio || 1;
  invocarSinFallo('set_webview_clip', {
    label: labelActivo(data),
    x: 0,
    y: 0,
    w: redondear(r.width * d),
    h: redondear(r.height * d),
    radius: redondear(RADIO_WEBVIEW * d),
    holes: huecos(r, rectsOverlay(id), d),
    enable: true,
  });
}

/** @param {string} label @param {number} factor */
export function _setZoomNativo(label, factor) {
  const f = Number.isFinite(factor) && factor > 0.05 ? factor : 1;
  invocarSinFallo('set_webview_zoom', { label, factor: f });
}

/**
 * @param {string} id @param {string} label @param {string} js @param {boolean} forzar
 */
function _enviarLayout(id, label, js, forzar) {
  if (!forzar && _ultimoScript.get(id) === js) return;
  _ultimoScript.set(id, js);
  invocarSinFallo('execute_webview_script', { label, js });
}

/**
 * Scale and centring offsets that bring a crop's region into a content
 * rectangle: the region fills it along its tighter axis, centred along the
 * other (both offsets 0 when the proportions match). Null when either is
 * smaller than 2 px.
 * @param {{ width: number, height: number }} r
 * @param {{ absW: number, absH: number }} crop
 */
export function _escalaRecorte(r, crop) {
  if (r.width < 2 || r.height < 2 || !(crop.absW >= 2) || !(crop.absH >= 2)) return null;
  const s = Math.min(r.width / crop.absW, r.height / crop.absH);
  return { s, offX: (r.width / s - crop.absW) / 2, offY: (r.height / s - crop.absH) / 2 };
}

/**
 * Re-applies zoom, layout script and clip. `forzar` re-sends a crop layout
 * even when unchanged (the page may be a new one that never received it).
 * @param {import('./utils.js').Pantalla} data
 * @param {{ forzar?: boolean }} [opciones]
 */
export function aplicarTransformacionWebview(data, opciones = {}) {
  if (!data || !data.id || data.minimizado || data.isNote || !hayHost()) return;
  const label = labelActivo(data);
  const r = rectContenido(data.id);
  if (esRecortado(data)) {
    if (!r) return;
    const e = _escalaRecorte(r, data.crop);
    if (!e) return;
    _enviarLayout(data.id, label, scriptLayoutRecorte(data.crop, e.s, e.offX, e.offY), !!opciones.forzar);
    _setZoomNativo(label, 1);
    aplicarMascaraBase(data.id);
    return;
  }
  _setZoomNativo(label, typeof data.zoom === 'number' ? data.zoom : 1);
  _enviarLayout(data.id, label, SCRIPT_LAYOUT_PLANO, false);
  aplicarMascaraBase(data.id);
}

/** Clip (and, when cropped, layout) of every web record. */
export function actualizarTodasLasMascaras() {
  for (const p of state.pantallas) {
    if (p.isNote) continue;
    if (esRecortado(p)) aplicarTransformacionWebview(p);
    else aplicarMascaraBase(p.id);
  }
}

let _frameRefresco = /** @type {number|null} */ (null);
let _inicioRefresco = 0;

/**
 * Refreshes every mask on each animation frame until 250 ms have passed
 * since this call; a new call restarts the window.
 */
export function refrescarMascarasDurante() {
  if (_frameRefresco !== null) cancelAnimationFrame(_frameRefresco);
  _inicioRefresco = performance.now();
  const paso = () => {
    _frameRefresco = null;
    actualizarTodasLasMascaras();
    if (performance.now() - _inicioRefresco < VENTANA_REFRESCO) _frameRefresco = requestAnimationFrame(paso);
  };
  _frameRefresco = requestAnimationFrame(paso);
}

/**
 * Whether a batch of attribute changes can move an overlay: the settings
 * dropdown's style, a toolbar dropdown's class, or a panel's style.
 * @param {MutationRecord[]} cambios
 */
export function _loteRelevante(cambios) {
  for (const c of cambios) {
    const el = /** @type {Element} */ (c.target);
    if (c.attributeName === 'style') {
      if (el.id === ID_AJUSTES || (el.classList && el.classList.contains('mini-pantalla'))) return true;
    } else if (c.attributeName === 'class' && DROPDOWNS.includes(el.id)) {
      return true;
    }
  }
  return false;
}

let _observador = /** @type {MutationObserver|null} */ (null);

/** Starts the mask-refresh observer over the whole shell document (once). */
export function iniciarObservadorMascaras() {
  if (_observador) return;
  _observador = new MutationObserver((cambios) => {
    if (_loteRelevante(cambios)) refrescarMascarasDurante();
  });
  _observador.observe(document.documentElement, { subtree: true, attributes: true, attributeFilter: ['class', 'style'] });
}
