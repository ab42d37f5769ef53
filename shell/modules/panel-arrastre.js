// @ts-check
// Direct manipulation of a panel with the pointer: dragging it by its header
// with snapping, alignment guides and swapping, and resizing it from its
// eight handles. The geometry is pure (manipulacion.js); this module follows
// the pointer, writes records and elements, and asks the view owner to
// reconcile.
import { state } from './state.js';
import { $, elementoPanel } from './dom.js';
import { guardarEstado } from './storage.js';
import { esRecortado, seSolapan } from './utils.js';
import { solicitar, sincronizarVisibilidadWebviews, sincronizarWebviewsThrottled } from './webviews.js';
import { areaUtilW, alturaBarra, autoTileActivo } from './orden.js';
import { elevar } from './frente.js';
import {
  SWAP_DWELL_MS,
  calcularRedimension,
  candidatoIntercambio,
  imanArrastre,
  imanRedimension,
  intercambiar,
  limitarArrastre,
  ratioRecorte,
} from './manipulacion.js';

/** @typedef {import('./utils.js').Pantalla} Pantalla */

// ---------------------------------------------------------------- guides

export function hideGuides() {
  for (const id of ['guide-v', 'guide-h']) {
    const g = $(id);
    if (g) g.style.display = 'none';
  }
}

/** @param {number} x */
export function showGuideV(x) {
  const g = $('guide-v');
  if (!g) return;
  g.style.left = x + 'px';
  g.style.display = 'block';
}

/** @param {number} y */
export function showGuideH(y) {
  const g = $('guide-h');
  if (!g) return;
  g.style.top = y + 'px';
  g.style.display = 'block';
}

/** @param {{ guiaV: number|null, guiaH: number|null }} r */
function _mostrarGuias(r) {
  hideGuides();
  if (r.guiaV !== null) showGuideV(r.guiaV);
  if (r.guiaH !== null) showGuideH(r.guiaH);
}

// ---------------------------------------------------------------- board

/** Usable width, window height and toolbar height. */
function _tablero() {
  return { ancho: areaUtilW(), alto: window.innerHeight, top: alturaBarra() };
}

/** Every other record that takes part in snapping (bubbles do not). @param {Pantalla} data */
function _otrosIman(data) {
  return /** @type {any[]} */ (state.pantallas.filter((p) => p !== data && !p.flotante && _tieneCaja(p)));
}

/** @param {Pantalla} p */
function _tieneCaja(p) {
  return [p.x, p.y, p.width, p.height].every((v) => typeof v === 'number' && Number.isFinite(v));
}

/** @param {HTMLElement} el @param {{x?: any, y?: any, width?: any, height?: any, [k: string]: any}} c */
export function aplicarCaja(el, c) {
  if (c.x !== undefined) el.style.left = c.x + 'px';
  if (c.y !== undefined) el.style.top = c.y + 'px';
  if (c.width !== undefined) el.style.width = c.width + 'px';
  if (c.height !== undefined) el.style.height = c.height + 'px';
}

// ---------------------------------------------------------------- header drag

/**
 * @type {null | { data: Pantalla, el: HTMLElement, px: number, py: number, sx: number, sy: number,
 *   candidato: Pantalla|null, timer: any, armado: Pantalla|null }}
 */
let _arrastre = null;

/**
 * A press on the header starts a drag. (The panel's own press handler has
 * already brought it to the front.)
 * @param {PointerEvent} e @param {Pantalla} data @param {HTMLElement} el
 */
export function iniciarArrastre(e, data, el) {
  if (e.button !== 0) return;
  e.preventDefault();
  const sx = parseFloat(el.style.left) || 0;
  const sy = parseFloat(el.style.top) || 0;
  _arrastre = { data, el, px: e.clientX, py: e.clientY, sx, sy, candidato: null, timer: null, armado: null };
}

function _limpiarIntercambio() {
  if (!_arrastre) return;
  clearTimeout(_arrastre.timer);
  _arrastre.timer = null;
  _arrastre.armado = null;
  for (const p of document.querySelectorAll('.mini-pantalla.swap-target')) p.classList.remove('swap-target');
}

/** @param {PointerEvent} e */
function _moverArrastre(e) {
  const a = _arrastre;
  if (!a) return;
  const { data, el } = a;
  const w = data.width;
  const h = data.height;
  const tab = _tablero();
  let { x, y } = limitarArrastre(a.sx + e.clientX - a.px, a.sy + e.clientY - a.py, w, h, tab);
  if (!data.flotante) {
    const r = imanArrastre({ x, y, width: w, height: h }, _otrosIman(data));
    x = r.x;
    y = r.y;
    _mostrarGuias(r);
  }
  data.x = x;
  data.y = y;
  aplicarCaja(el, { x, y });

  // A bubble collapsed into the dock has no panel on the board to swap with.
  const otros = /** @type {any[]} */ (state.pantallas.filter((p) => p !== data && _tieneCaja(p) && !(p.flotante && p.burbuja)));
  // A minimised panel stands for no place on the board: swapping it would
  // hand its collapsed height to the other panel. It never swaps.
  const candidato = data.minimizado ? null : candidatoIntercambio({ x, y, width: w, height: h }, otros);
  if (candidato !== a.candidato) {
    _limpiarIntercambio();
    a.candidato = candidato;
    if (candidato) {
      a.timer = setTimeout(() => {
        if (_arrastre !== a || a.candidato !== candidato) return;
        a.armado = candidato;
        elementoPanel(candidato.id)?.classList.add('swap-target');
      }, SWAP_DWELL_MS);
    }
  }
  sincronizarWebviewsThrottled();
}

/**
 * Whether a panel dropped without a swap returns to where its drag started:
 * auto-arrange is on, the panel is one that arrangement places, and it now
 * covers part of another such panel.
 * @param {Pantalla} data
 */
function _vuelveASuSitio(data) {
  if (!autoTileActivo() || !_arreglable(data) || !_tieneCaja(data)) return false;
  return state.pantallas.some((p) => p !== data && _arreglable(p) && _tieneCaja(p) && seSolapan(/** @type {any} */ (data), /** @type {any} */ (p)));
}

/** Panels that auto-arrange places: not minimised, not empty, not floating. @param {Pantalla} p */
function _arreglable(p) {
  return !p.minimizado && !p.isEmpty && !p.flotante;
}

function _soltarArrastre() {
  const a = _arrastre;
  if (!a) return;
  hideGuides();
  a.el.classList.remove('dragging');
  const objetivo = a.armado;
  if (objetivo) {
    intercambiar(/** @type {any} */ (a.data), { x: a.sx, y: a.sy }, /** @type {any} */ (objetivo));
    aplicarCaja(a.el, a.data);
    const elObj = elementoPanel(objetivo.id);
    if (elObj) aplicarCaja(elObj, objetivo);
  } else if (_vuelveASuSitio(a.data)) {
    // While auto-arrange is on the board is tiled: a panel dropped over others
    // without a swap goes back to its tile rather than covering them.
    a.data.x = a.sx;
    a.data.y = a.sy;
    aplicarCaja(a.el, a.data);
  }
  _limpiarIntercambio();
  _arrastre = null;
  guardarEstado();
  sincronizarVisibilidadWebviews();
}

// ---------------------------------------------------------------- resize

/**
 * @type {null | { data: Pantalla, el: HTMLElement, dir: string, px: number, py: number,
 *   inicio: {x: number, y: number, width: number, height: number}, marco: {w: number, h: number} }}
 */
let _redimension = null;

/** @param {PointerEvent} e @param {Pantalla} data @param {HTMLElement} el @param {string} dir */
export function iniciarRedimension(e, data, el, dir) {
  if (e.button !== 0) return;
  e.preventDefault();
  e.stopPropagation();
  const inicio = {
    x: parseFloat(el.style.left) || 0,
    y: parseFloat(el.style.top) || 0,
    width: el.offsetWidth,
    height: el.offsetHeight,
  };
  const c = /** @type {HTMLElement|null} */ (el.querySelector('.iframe-wrapper'));
  const marco = {
    w: Math.max(0, inicio.width - (c ? c.getBoundingClientRect().width : 0)),
    h: Math.max(0, inicio.height - (c ? c.getBoundingClientRect().height : 0)),
  };
  _redimension = { data, el, dir, px: e.clientX, py: e.clientY, inicio, marco };
  elevar(data, el);
}

/** @param {PointerEvent} e */
function _moverRedimension(e) {
  const r = _redimension;
  if (!r) return;
  const { data, el, dir } = r;
  const recortado = esRecortado(data);
  let caja = calcularRedimension({
    dir,
    inicio: r.inicio,
    dx: e.clientX - r.px,
    dy: e.clientY - r.py,
    marco: r.marco,
    ratio: recortado ? ratioRecorte(data.crop, r.inicio) : null,
    tablero: _tablero(),
  });
  if (!recortado && !data.flotante) {
    const im = imanRedimension(caja, dir, _otrosIman(data));
    _mostrarGuias(im);
    caja = { x: im.x, y: im.y, width: im.width, height: im.height };
  }
  Object.assign(data, caja);
  if (data.flotante) {
    data.burbW = caja.width;
    data.burbH = caja.height;
  }
  aplicarCaja(el, caja);
  solicitar(data.id);
}

function _soltarRedimension() {
  if (!_redimension) return;
  _redimension = null;
  hideGuides();
  guardarEstado();
  sincronizarVisibilidadWebviews();
}

// Pointer moves and releases are followed on the whole window, so a fast
// pointer that leaves the panel keeps dragging it.
if (typeof window !== 'undefined') {
  window.addEventListener('pointermove', (e) => {
    if (_arrastre) _moverArrastre(e);
    else if (_redimension) _moverRedimension(e);
  });
  const soltar = () => {
    if (_arrastre) _soltarArrastre();
    else if (_redimension) _soltarRedimension();
    for (const el of document.querySelectorAll('.mini-pantalla.dragging')) el.classList.remove('dragging');
  };
  window.addEventListener('pointerup', soltar);
  window.addEventListener('pointercancel', soltar);
}
