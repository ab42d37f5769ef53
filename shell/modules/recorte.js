// @ts-check
// Cropping a mini-screen to one region of its page: starting the drawing
// (the selection script that runs inside the page), completing it from the
// crop message that the page sends back, and resetting it. What a cropped
// page should have (scale, offsets, layout script) is computed in
// mascaras.js and sent by the view owner.
import { buscarPantalla } from './state.js';
import { elementoPanel, rectContenido } from './dom.js';
import { escuchar, invocarSinFallo } from './host.js';
import { cargarTokenPuente, PUERTO_PUENTE, ZT_BRIDGE_TOKEN } from './log.js';
import { guardarEstado } from './storage.js';
import { labelActivo, redondear } from './utils.js';
import { t } from './i18n.js';
import { solicitar, reconciliado } from './webviews.js';
import { areaUtilW } from './orden.js';
import { pintarBotonRecorte, pintarCandado } from './controles.js';
import { conPaso } from './pasos.js';

/** @typedef {import('./utils.js').Pantalla} Pantalla */

export const EVENTO_RECORTE = 'webview-crop-event';
export const PREFIJO_TITULO_RECORTE = 'CROP_DATA:';
/** A drawn rectangle must be larger than this, in screen pixels, each way. */
export const RECORTE_MINIMO = 15;
export const MIN_W_RECORTE = 200;
export const MIN_H_RECORTE = 150;
/** Re-applications after a crop completes (the web view grows to the crop's viewport meanwhile). */
export const REAPLICAR_RECORTE = [300, 700, 1200];
export const ESPERA_RESET = 250;

/**
 * Host-name fragments of sites that report the crop by title message: a
 * messaging site, two social networks (one under two names) and a code-hosting
 * site. All are on the stubborn list.
 */
export const FRAGMENTOS_TITULO = Object.freeze(['web.whatsapp.com', 'facebook.com', 'twitter.com', 'x.com', 'github.com']);

// --- The selection script (runs in the page) -----------------------------------------

/**
 * Runs inside the page, in the host's isolated script world: an overlay on
 * which the user draws the rectangle; Escape cancels. The crop message goes
 * by title message on the listed sites, else by `emitcrop` through the page
 * channel of the isolated world, else by a plain-text POST to the bridge.
 * Self-contained: it is sent as source text.
 * @param {string} id @param {string} token @param {string[]} fragmentos @param {string} urlCrop
 */
function _seleccionEnPagina(id, token, fragmentos, urlCrop) {
  try {
    var d = document.documentElement;
    var b = document.body;
    d.style.zoom = '1';
    var viejo = document.getElementById('mp-crop-ui');
    if (viejo) viejo.remove();
    var W = Math.max(d.scrollWidth, b ? b.scrollWidth : 0, d.clientWidth);
    var H = Math.max(d.scrollHeight, b ? b.scrollHeight : 0, d.clientHeight);
    var ui = document.createElement('div');
    ui.id = 'mp-crop-ui';
    ui.style.cssText =
      'position:absolute;left:0;top:0;margin:0;padding:0;border:0;width:' + W + 'px;height:' + H + 'px;' +
      'z-index:2147483647;cursor:crosshair;background:rgba(0,0,0,0.25);pointer-events:auto !important;';
    var caja = document.createElement('div');
    caja.style.cssText =
      'position:absolute;display:none;border:2px dashed #fff;box-sizing:border-box;' +
      'box-shadow:0 0 0 9999px rgba(0,0,0,0.35);pointer-events:none;';
    ui.appendChild(caja);
    (b || d).appendChild(ui);

    /** @type {{x:number,y:number,cx:number,cy:number}|null} */
    var inicio = null;
    /** @param {MouseEvent} e */
    var pos = function (e) {
      return { x: e.clientX + window.scrollX, y: e.clientY + window.scrollY, cx: e.clientX, cy: e.clientY };
    };
    var quitar = function () {
      ui.remove();
      document.removeEventListener('keydown', tecla, true);
      window.removeEventListener('mousemove', mover, true);
      window.removeEventListener('mouseup', soltar, true);
    };
    /** @param {KeyboardEvent} e */
    var tecla = function (e) {
      if (e.key === 'Escape' || e.key === 'Esc') quitar();
    };
    /** @param {{x:number,y:number}} a @param {{x:number,y:number}} p */
    var dibujar = function (a, p) {
      // The overlay's own origin in document coordinates (a positioned body moves it).
      var o = ui.getBoundingClientRect();
      var ox = o.left + window.scrollX;
      var oy = o.top + window.scrollY;
      caja.style.left = Math.min(a.x, p.x) - ox + 'px';
      caja.style.top = Math.min(a.y, p.y) - oy + 'px';
      caja.style.width = Math.abs(p.x - a.x) + 'px';
      caja.style.height = Math.abs(p.y - a.y) + 'px';
    };
    /** @param {MouseEvent} e */
    var mover = function (e) {
      if (!inicio) return;
      e.preventDefault();
      dibujar(inicio, pos(e));
    };
    /** @param {string} texto */
    var porPuente = function (texto) {
      if (!urlCrop) return;
      fetch(urlCrop + '?t=' + encodeURIComponent(token), { method: 'POST', body: texto }).catch(function (err) {
        console.error('No se pudo enviar el recorte al puente:', err);
      });
    };
    /** @param {string} texto */
    var enviar = function (texto) {
      var host = String(location.hostname || '').toLowerCase();
      if (fragmentos.some(function (f) { return host.indexOf(f) >= 0; })) {
        var antes = document.title;
        var msg = 'CROP_DATA:' + texto;
        var n = 0;
        document.title = msg;
        var iv = setInterval(function () {
          document.title = msg;
          if (++n >= 50) {
            clearInterval(iv);
            document.title = antes;
          }
        }, 20);
        return;
      }
      var w = /** @type {any} */ (window);
      var canal = w.webkit && w.webkit.messageHandlers && w.webkit.messageHandlers.zentile;
      if (canal && typeof canal.postMessage === 'function') {
        try {
          var r = canal.postMessage(
            JSON.stringify({ kind: 'invoke', cmd: 'emitcrop', args: { event: 'webview-crop-event', payload: texto } }),
          );
          if (r && typeof r.then === 'function') r.then(null, function () { porPuente(texto); });
          return;
        } catch (e) {
          // no channel after all: the bridge
        }
      }
      porPuente(texto);
    };
    /** @param {MouseEvent} e */
    var soltar = function (e) {
      if (!inicio) return;
      var a = inicio;
      var p = pos(e);
      inicio = null;
      quitar();
      var ancho = Math.abs(p.cx - a.cx);
      var alto = Math.abs(p.cy - a.cy);
      if (ancho <= 15 || alto <= 15) return;
      enviar(
        JSON.stringify({
          id: id,
          x: Math.min(a.x, p.x),
          y: Math.min(a.y, p.y),
          width: ancho,
          height: alto,
          absW: Math.abs(p.x - a.x),
          absH: Math.abs(p.y - a.y),
          windowWidth: window.innerWidth,
          windowHeight: window.innerHeight,
        }),
      );
    };
    ui.addEventListener('mousedown', function (e) {
      if (e.button !== 0) return;
      e.preventDefault();
      e.stopPropagation();
      inicio = pos(e);
      caja.style.display = 'block';
      dibujar(inicio, inicio);
    });
    window.addEventListener('mousemove', mover, true);
    window.addEventListener('mouseup', soltar, true);
    document.addEventListener('keydown', tecla, true);
  } catch (e) {
    // a page that refuses the overlay simply shows none
  }
}

/**
 * The crop selection script for a mini-screen, with its id, the bridge token
 * and the bridge's port (as the host tells it) written into it. With no port
 * (0) the page has no bridge address and never posts.
 * @param {string} id @param {string} token @param {number} puerto
 */
export function scriptSeleccionRecorte(id, token, puerto) {
  const urlCrop = puerto > 0 ? `http://127.0.0.1:${puerto}/crop` : '';
  const args = [id, token, FRAGMENTOS_TITULO, urlCrop].map((a) => JSON.stringify(a));
  return `(${_seleccionEnPagina.toString()})(${args.join(',')});`;
}

// --- Header controls ----------------------------------------------------------------

/** @param {string} id */
function _botonRecorte(id) {
  return elementoPanel(id)?.querySelector('.crop-toggle-btn') ?? null;
}

// --- Starting, completing and resetting a crop ------------------------------------------

/**
 * The crop button of a record without a crop: unlock, zoom 1, widen by 1 px
 * (the page lays itself out again), then the selection script.
 * @param {string} id
 */
export async function iniciarRecorte(id) {
  const data = buscarPantalla(id);
  if (!data || data.isNote) return;
  data.interactuar = true;
  pintarCandado(data);
  solicitar(data.id);

  data.zoom = 1;
  solicitar(id);
  const val = elementoPanel(id)?.querySelector('.zoom-text-val');
  if (val) val.textContent = '100%';

  const ancho = Number(data.width);
  if (Number.isFinite(ancho)) {
    data.width = ancho + 1;
    const el = elementoPanel(id);
    if (el) el.style.width = data.width + 'px';
  }
  guardarEstado();

  if (ZT_BRIDGE_TOKEN === '') await cargarTokenPuente();
  // Zoom 1 reaches the page before the drawing starts.
  await reconciliado();
  if (buscarPantalla(id) !== data) return;
  invocarSinFallo('execute_webview_script', { label: labelActivo(data), js: scriptSeleccionRecorte(id, ZT_BRIDGE_TOKEN, PUERTO_PUENTE) });
  _botonRecorte(id)?.setAttribute('title', t('tooltip_draw_crop'));
}

/**
 * Removes what form-encoded senders leave after the JSON: a trailing "=" or
 * `=""`, with white space after either.
 * @param {string} texto
 */
export function limpiarPayloadRecorte(texto) {
  return String(texto).replace(/=\s*(?:""\s*)?$/, '');
}

/**
 * The crop of a message, or null when the message is not a usable one.
 * @param {any} m
 * @returns {{ id: string, width: number, height: number, crop: { absX: number, absY: number, absW: number, absH: number, origWebviewW: number, origWebviewH: number } } | null}
 */
export function _leerMensajeRecorte(m) {
  if (!m || typeof m !== 'object' || Array.isArray(m)) return null;
  if (typeof m.id !== 'string' && typeof m.id !== 'number') return null;
  /** @param {any} v */
  const num = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : NaN);
  const x = num(m.x);
  const y = num(m.y);
  const width = num(m.width);
  const height = num(m.height);
  const vw = num(m.windowWidth);
  const vh = num(m.windowHeight);
  if (!Number.isFinite(x) || !Number.isFinite(y)) return null;
  if (!(width > 0) || !(height > 0) || !(vw > 0) || !(vh > 0)) return null;
  const absW = num(m.absW) > 0 ? num(m.absW) : width;
  const absH = num(m.absH) > 0 ? num(m.absH) : height;
  return { id: String(m.id), width, height, crop: { absX: x, absY: y, absW, absH, origWebviewW: vw, origWebviewH: vh } };
}

/**
 * Panel size after a crop: the selection plus the panel's frame, kept inside
 * the usable width and the window height from the panel's position, and never
 * below 200 × 150.
 * @param {{ width: number, height: number }} sel on-screen selection size
 * @param {{ w: number, h: number }} marco panel size minus content size
 * @param {{ x: number, y: number }} pos panel position
 * @param {{ ancho: number, alto: number }} tablero usable width, window inner height
 */
export function _tamanoTrasRecorte(sel, marco, pos, tablero) {
  const w = redondear(sel.width + marco.w);
  const h = redondear(sel.height + marco.h);
  return {
    width: Math.max(MIN_W_RECORTE, Math.min(w, tablero.ancho - pos.x)),
    height: Math.max(MIN_H_RECORTE, Math.min(h, tablero.alto - pos.y)),
  };
}

/**
 * Completes a crop from its message: the text of the "webview-crop-event"
 * (or the JSON after the "CROP_DATA:" prefix of a title message), or the
 * parsed object. `deId`, for title messages, is the mini-screen whose page
 * sent it: a page may only crop its own mini-screen.
 * @param {unknown} payload @param {string} [deId]
 */
export function procesarRecorte(payload, deId) {
  let msg = payload;
  if (typeof payload === 'string') {
    try {
      msg = JSON.parse(limpiarPayloadRecorte(payload));
    } catch (e) {
      console.error('Error parseando ' + EVENTO_RECORTE + ':', e);
      return;
    }
  }
  const m = _leerMensajeRecorte(msg);
  if (!m) {
    console.error('Mensaje de recorte no válido:', msg);
    return;
  }
  if (deId !== undefined && m.id !== deId) return;
  const data = buscarPantalla(m.id);
  if (!data || data.isNote) return;
  conPaso('recorte', () => _recortar(data, m));
}

/**
 * @param {Pantalla} data
 * @param {NonNullable<ReturnType<typeof _leerMensajeRecorte>>} m
 */
function _recortar(data, m) {
  data.crop = m.crop;
  data.modo = 'recortar';
  data.interactuar = false;
  pintarCandado(data);
  solicitar(data.id);
  // Before the panel shrinks: the web view must never get smaller than the page's viewport.
  data.freezeSize = true;

  const el = elementoPanel(data.id);
  const r = rectContenido(data.id);
  if (el) {
    if (data.origW === undefined || data.origW === null) {
      data.origW = data.width;
      data.origH = data.height;
    }
    const p = el.getBoundingClientRect();
    const marco = { w: Math.max(0, p.width - (r ? r.width : 0)), h: Math.max(0, p.height - (r ? r.height : 0)) };
    const nuevo = _tamanoTrasRecorte(m, marco, { x: Number(data.x) || 0, y: Number(data.y) || 0 }, { ancho: areaUtilW(), alto: window.innerHeight });
    data.width = nuevo.width;
    data.height = nuevo.height;
    el.style.width = nuevo.width + 'px';
    el.style.height = nuevo.height + 'px';
    pintarBotonRecorte(_botonRecorte(data.id), data);
  }
  solicitar(data.id);
  for (const ms of REAPLICAR_RECORTE) setTimeout(() => solicitar(m.id), ms);
  guardarEstado();
}

/**
 * The crop button of a cropped record: the page is whole again and the panel
 * returns to its size before the first crop. The lock state stays.
 * @param {string} id
 */
export function resetearRecorte(id) {
  const data = buscarPantalla(id);
  if (!data) return;
  conPaso('recorte', () => _resetear(id, data));
}

/** @param {string} id @param {Pantalla} data */
function _resetear(id, data) {
  data.crop = null;
  data.modo = 'adaptar';
  data.freezeSize = false;
  const el = elementoPanel(id);
  if (data.origW !== undefined && data.origW !== null) {
    data.width = data.origW;
    data.height = data.origH;
    if (el) {
      el.style.width = data.width + 'px';
      el.style.height = data.height + 'px';
    }
    data.origW = null;
    data.origH = null;
  }
  // The web view follows the panel again, also when the panel kept its size.
  solicitar(id);
  setTimeout(() => solicitar(id), ESPERA_RESET);
  pintarBotonRecorte(_botonRecorte(id), data);
  guardarEstado();
}

/** The crop button: start a crop, or reset the one in force. @param {string} id */
export function alternarRecorte(id) {
  const data = buscarPantalla(id);
  if (!data || data.isNote) return;
  if (data.crop) resetearRecorte(id);
  else iniciarRecorte(id);
}

/** Subscribes to "webview-crop-event" (bridge "/crop" and `emitcrop`). Answers the unlisten function or null. */
export function suscribirRecortes() {
  return escuchar(EVENTO_RECORTE, (e) => procesarRecorte(e.payload));
}
