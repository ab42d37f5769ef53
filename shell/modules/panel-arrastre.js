// @ts-check
// Direct manipulation of a panel with the pointer: dragging it by its header
// with snapping, alignment guides and swapping, and resizing it from its
// eight handles. The geometry is pure (manipulacion.js); this module follows
// the pointer, writes records and elements, and asks the view owner to
// reconcile.
import { state } from './state.js';
import { $, elementoPanel } from './dom.js';
import { guardarEstado } from './storage.js';
import { dosFrames, esRecortado, seSolapan } from './utils.js';
import { bajar, levantar, moverLevantada, solicitar, sincronizarVisibilidadWebviews, sincronizarWebviewsThrottled } from './webviews.js';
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

/**
 * The guides as last written: a pointer move that keeps them where they are
 * writes nothing. Once shown, a guide stays in the layout: it is moved by a
 * transform and hidden by its visibility. Taking it in and out of the layout
 * (display) and moving it by its offsets took most of the shell's time in a
 * drag (bench/README.md).
 * @type {{ v: number|null, h: number|null }}
 */
const _guias = { v: null, h: null };

/** @param {'guide-v'|'guide-h'} id @param {number|null} pos */
function _ponerGuia(id, pos) {
  const clave = id === 'guide-v' ? 'v' : 'h';
  if (_guias[clave] === pos) return;
  const g = $(id);
  if (!g) return;
  _guias[clave] = pos;
  if (pos === null) {
    g.style.visibility = 'hidden';
    return;
  }
  g.style.transform = clave === 'v' ? `translateX(${pos}px)` : `translateY(${pos}px)`;
  g.style.visibility = 'visible';
  g.style.display = 'block';
}

export function hideGuides() {
  _ponerGuia('guide-v', null);
  _ponerGuia('guide-h', null);
}

/** @param {{ guiaV: number|null, guiaH: number|null }} r */
function _mostrarGuias(r) {
  _ponerGuia('guide-v', r.guiaV);
  _ponerGuia('guide-h', r.guiaH);
}

// ---------------------------------------------------------------- board

/** Usable width, window height and toolbar height (a layout read: once per drag). */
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
 * A drag in progress. `lift`: whether the panel is lifted off the board (the
 * host moves a picture of it with its page, and the shell paints nothing as
 * it moves): null until the first move, 'pendiente' while the lift is asked
 * for (the element stays where the picture is taken), 'si', or 'no' (the
 * element itself moves, as without a host).
 * @type {null | { data: Pantalla, el: HTMLElement, px: number, py: number, sx: number, sy: number,
 *   candidato: Pantalla|null, timer: any, armado: Pantalla|null, lift: null|'pendiente'|'si'|'no',
 *   pintado: Promise<void>, tablero: ReturnType<typeof _tablero> }}
 */
let _arrastre = null;

/**
 * A press on the header starts a drag. (The panel's own press handler has
 * already brought it to the front and given it its dragging look.)
 * @param {PointerEvent} e @param {Pantalla} data @param {HTMLElement} el
 */
export function iniciarArrastre(e, data, el) {
  if (e.button !== 0) return;
  e.preventDefault();
  const sx = parseFloat(el.style.left) || 0;
  const sy = parseFloat(el.style.top) || 0;
  _arrastre = {
    data,
    el,
    px: e.clientX,
    py: e.clientY,
    sx,
    sy,
    candidato: null,
    timer: null,
    armado: null,
    lift: null,
    pintado: dosFrames(),
    tablero: _tablero(),
  };
}

/**
 * Lifts the dragged panel once its dragging look is painted. Meanwhile its
 * element holds still, since the host takes the picture from what the shell
 * shows at the element's place; then the picture catches up with the record.
 * @param {NonNullable<typeof _arrastre>} a
 */
async function _levantar(a) {
  a.lift = 'pendiente';
  await a.pintado;
  const ok = _arrastre === a && (await levantar(a.data.id, a.el, () => _arrastre === a));
  if (_arrastre !== a) return;
  if (!ok) {
    a.lift = 'no';
    aplicarCaja(a.el, { x: a.data.x, y: a.data.y });
    sincronizarWebviewsThrottled();
    return;
  }
  a.lift = 'si';
  a.el.classList.add('levantada');
  document.body.classList.add('con-levantada');
  moverLevantada(a.data.x, a.data.y);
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
  let { x, y } = limitarArrastre(a.sx + e.clientX - a.px, a.sy + e.clientY - a.py, w, h, a.tablero);
  if (!data.flotante) {
    const r = imanArrastre({ x, y, width: w, height: h }, _otrosIman(data));
    x = r.x;
    y = r.y;
    _mostrarGuias(r);
  }
  data.x = x;
  data.y = y;
  if (a.lift === null) _levantar(a);
  if (a.lift === 'si') moverLevantada(x, y);
  else if (a.lift === 'no') aplicarCaja(el, { x, y });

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
  if (a.lift === 'no') sincronizarWebviewsThrottled();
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
    const elObj = elementoPanel(objetivo.id);
    if (elObj) aplicarCaja(elObj, objetivo);
  } else if (_vuelveASuSitio(a.data)) {
    // While auto-arrange is on the board is tiled: a panel dropped over others
    // without a swap goes back to its tile rather than covering them.
    a.data.x = a.sx;
    a.data.y = a.sy;
  }
  // The element (held still while lifted) takes the panel's final place;
  // a swap also gives it the target's size.
  aplicarCaja(a.el, objetivo ? a.data : { x: a.data.x, y: a.data.y });
  if (a.lift === 'si') {
    a.el.classList.remove('levantada');
    document.body.classList.remove('con-levantada');
    if (objetivo) {
      // The picture has the old size: it goes at once, and the page follows
      // the element on the next frame.
      bajar(true);
    } else {
      // The picture and the page go to the final place, and the picture
      // goes once the element shows again under it.
      moverLevantada(a.data.x, a.data.y);
      bajar();
    }
  }
  _limpiarIntercambio();
  _arrastre = null;
  guardarEstado();
  sincronizarVisibilidadWebviews();
}

// ---------------------------------------------------------------- resize

/**
 * @type {null | { data: Pantalla, el: HTMLElement, dir: string, px: number, py: number,
 *   inicio: {x: number, y: number, width: number, height: number}, marco: {w: number, h: number},
 *   tablero: ReturnType<typeof _tablero> }}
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
  _redimension = { data, el, dir, px: e.clientX, py: e.clientY, inicio, marco, tablero: _tablero() };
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
    tablero: r.tablero,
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
