// @ts-check
// What a mini-screen's web view should paint and how its page is scaled: the
// overlay list that cuts holes into clip regions, the clip region itself, the
// native zoom and the page's layout script (plain, or the crop's transform).
// Everything here reads the document or computes; the view owner
// (webviews.js) compares the results with what it last sent and sends only
// the differences. Drawing and completing a crop are in recorte.js.
import { $ } from './dom.js';
import { esRecortado, huecos, redondear } from './utils.js';
import { SCRIPT_LAYOUT_PLANO, scriptLayoutRecorte } from './paginas.js';

/** @typedef {import('./utils.js').Pantalla} Pantalla */
/** @typedef {import('./utils.js').Rect} Rect */

/** Corner radius of the clip region, CSS pixels. */
export const RADIO_WEBVIEW = 0;
/** Element id of the settings dropdown. */
export const ID_AJUSTES = 'accountDropdown';
export const DROPDOWNS = ['tabsDropdown', 'workspacesDropdown', 'favoritesDropdown', 'downloadsDropdown', 'historyDropdown', 'toolbarMoreDropdown', 'panelMoreDropdown', 'panelContainerDropdown'];
/**
 * The undo toast of auto-arrange (orden.js). It sits at the bottom centre,
 * where an arranged panel normally lies, so web views cut a hole for it while
 * it is shown.
 */
export const ID_TOAST_DESHACER = 'zt-undo-toast';
/** The toast of a finished download (descargas.js), at the bottom right: a hole too. */
export const ID_TOAST_DESCARGA = 'zt-download-toast';
/** The command palette (paleta.js), over the board while open. */
export const ID_PALETA = 'zt-palette';
/**
 * A page's question whether it may show notifications (notificaciones.js),
 * laid over that page's panel. Like the toast it takes no input away from
 * the pages.
 */
export const ID_PREGUNTA_NOTIFICACIONES = 'notifPrompt';
/** How long every view is reconciled on each animation frame after an overlay or a panel changed. */
export const VENTANA_REFRESCO = 250;

/** @param {HTMLElement|null} el */
function _mostrado(el) {
  if (!el || !el.isConnected) return false;
  return getComputedStyle(el).display !== 'none';
}

/**
 * Rectangles of the overlay list that do not depend on the panel: the
 * settings dropdown, the welcome dialog, the update download's dialog and
 * the command palette while shown, every open toolbar
 * dropdown, the undo toast and the notification prompt. (Higher panels are added per panel.) `menu`:
 * whether one of them other than the toast and the prompt is open; while one is, no page
 * takes input, so a click over a page reaches the shell, which closes what is
 * open, as a click anywhere else outside it does.
 * @returns {{ rects: Rect[], menu: boolean }}
 */
export function leerOverlays() {
  const rects = [];
  for (const elId of [ID_AJUSTES, 'langWelcomeModal', 'updateModal', ID_PALETA]) {
    const el = $(elId);
    if (_mostrado(el)) rects.push(/** @type {HTMLElement} */ (el).getBoundingClientRect());
  }
  for (const elId of DROPDOWNS) {
    const el = $(elId);
    if (el && !el.classList.contains('hidden') && _mostrado(el)) rects.push(el.getBoundingClientRect());
  }
  const menu = rects.length > 0;
  for (const elId of [ID_TOAST_DESHACER, ID_TOAST_DESCARGA, ID_PREGUNTA_NOTIFICACIONES]) {
    const el = $(elId);
    if (_mostrado(el)) rects.push(/** @type {HTMLElement} */ (el).getBoundingClientRect());
  }
  return { rects, menu };
}

/**
 * What one reading of a panel gives: its outer rectangle, its content
 * rectangle, its computed stacking value and whether it takes part in holes.
 * @typedef {{ id: string, exterior: Rect, contenido: Rect|null, z: number, mostrado: boolean, nota: boolean }} LecturaPanel
 */

/**
 * Reads every panel of the board once (no writes in between).
 * @returns {Map<string, LecturaPanel>} by record id; the first element wins when an id repeats
 */
export function leerPaneles() {
  /** @type {Map<string, LecturaPanel>} */
  const out = new Map();
  for (const el of document.querySelectorAll('.mini-pantalla')) {
    const id = el.id.startsWith('pantalla-') ? el.id.slice(9) : '';
    if (!id || out.has(id)) continue;
    const cs = getComputedStyle(el);
    const z = parseInt(cs.zIndex, 10);
    const c = el.querySelector('.iframe-wrapper');
    out.set(id, {
      id,
      exterior: el.getBoundingClientRect(),
      contenido: c ? c.getBoundingClientRect() : null,
      z: Number.isFinite(z) ? z : 1,
      // A panel lifted for a drag is drawn by the host over every page.
      mostrado: el.isConnected && cs.display !== 'none' && !el.classList.contains('levantada'),
      // A note on the board lies under the web views; an open floating note
      // lies over them and cuts its hole like any higher panel.
      nota: el.classList.contains('nota-pantalla') && !el.classList.contains('flotante'),
    });
  }
  return out;
}

/**
 * The overlay rectangles for one panel: the fixed overlays plus every shown,
 * higher panel that is not a note (its whole outer rectangle).
 * @param {LecturaPanel} propio @param {Rect[]} fijos @param {Map<string, LecturaPanel>} paneles
 */
export function overlaysDe(propio, fijos, paneles) {
  const out = [...fijos];
  for (const otro of paneles.values()) {
    if (otro === propio || otro.nota || !otro.mostrado) continue;
    if (otro.z > propio.z) out.push(otro.exterior);
  }
  return out;
}

/**
 * The clip command's arguments (without the label) for a content rectangle,
 * or null when it is narrower or lower than 2 px. The region is the content
 * area; for a cropped page whose content area has another proportion than
 * the crop (a panel held at its minimum size), only the scaled crop, so that
 * no part of the page around it shows beside it.
 * @param {Rect} r @param {Rect[]} overlays @param {number} d device pixel ratio
 * @param {Pantalla} [data] the record, for its crop
 */
export function argsClip(r, overlays, d, data) {
  if (r.width < 2 || r.height < 2) return null;
  const zona = data && esRecortado(data) ? zonaRecorte(r, data.crop) : null;
  return {
    x: zona ? redondear(zona.x * d) : 0,
    y: zona ? redondear(zona.y * d) : 0,
    w: redondear((zona ? zona.width : r.width) * d),
    h: redondear((zona ? zona.height : r.height) * d),
    radius: redondear(RADIO_WEBVIEW * d),
    holes: huecos(r, overlays, d),
    enable: true,
  };
}

/**
 * Where a crop's scaled region lies in its content rectangle (CSS pixels,
 * from the rectangle's top-left), or null when it fills the rectangle to
 * within half a pixel or cannot be computed.
 * @param {{ width: number, height: number }} r @param {{ absW: number, absH: number }} crop
 */
export function zonaRecorte(r, crop) {
  const e = escalaRecorte(r, crop);
  if (!e || (e.offX * e.s < 0.5 && e.offY * e.s < 0.5)) return null;
  return { x: e.offX * e.s, y: e.offY * e.s, width: crop.absW * e.s, height: crop.absH * e.s };
}

/**
 * The factor the host applies for `f`: one that is not a finite number above
 * 0.05 becomes 1 (the host's rule; a test holds this copy to the host's rows).
 * @param {unknown} f
 */
export function factorZoom(f) {
  return typeof f === 'number' && Number.isFinite(f) && f > 0.05 ? f : 1;
}

/**
 * Scale and centring offsets that bring a crop's region into a content
 * rectangle: the region fills it along its tighter axis, centred along the
 * other (both offsets 0 when the proportions match). Null when either is
 * smaller than 2 px.
 * @param {{ width: number, height: number }} r
 * @param {{ absW: number, absH: number }} crop
 */
export function escalaRecorte(r, crop) {
  if (r.width < 2 || r.height < 2 || !(crop.absW >= 2) || !(crop.absH >= 2)) return null;
  const s = Math.min(r.width / crop.absW, r.height / crop.absH);
  return { s, offX: (r.width / s - crop.absW) / 2, offY: (r.height / s - crop.absH) / 2 };
}

/**
 * Native zoom and layout script that a record's page should have, for its
 * content rectangle. A cropped page is never zoomed natively (the crop's
 * scale does it all); its layout is left as it is (null) while the content
 * area is too small to compute one.
 * @param {Pantalla} data @param {Rect|null} r
 * @returns {{ zoom: number, layout: string|null }}
 */
export function paginaDeseada(data, r) {
  if (esRecortado(data)) {
    const e = r ? escalaRecorte(r, data.crop) : null;
    return { zoom: 1, layout: e ? scriptLayoutRecorte(data.crop, e.s, e.offX, e.offY) : null };
  }
  return { zoom: factorZoom(typeof data.zoom === 'number' ? data.zoom : 1), layout: SCRIPT_LAYOUT_PLANO };
}

/**
 * Whether a batch of attribute changes can move an overlay: the settings
 * dropdown's or the palette's style, a toolbar dropdown's class, or a
 * panel's style.
 * @param {MutationRecord[]} cambios
 */
export function loteRelevante(cambios) {
  for (const c of cambios) {
    const el = /** @type {Element} */ (c.target);
    if (c.attributeName === 'style') {
      if (el.id === ID_AJUSTES || el.id === ID_PALETA || (el.classList && el.classList.contains('mini-pantalla'))) return true;
    } else if (c.attributeName === 'class' && DROPDOWNS.includes(el.id)) {
      return true;
    }
  }
  return false;
}

let _observador = /** @type {MutationObserver|null} */ (null);

/**
 * Watches the whole shell document for attribute changes that can move an
 * overlay and calls `alCambiar` for each relevant batch (installed once).
 * @param {() => void} alCambiar
 */
export function observarOverlays(alCambiar) {
  if (_observador) return;
  _observador = new MutationObserver((cambios) => {
    if (loteRelevante(cambios)) alCambiar();
  });
  _observador.observe(document.documentElement, { subtree: true, attributes: true, attributeFilter: ['class', 'style'] });
}

/** Stops watching the overlays (the observer can be started again). */
export function dejarDeObservarOverlays() {
  _observador?.disconnect();
  _observador = null;
}
