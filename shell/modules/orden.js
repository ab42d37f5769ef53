// @ts-check
// Board geometry for new panels: the free-spot search, fitting into the board,
// and the auto-arrange switch. (The arrangement itself is not built yet.)
import { state } from './state.js';
import { seSolapan } from './utils.js';

export const DOCK_W = 44;
export const MARGEN = 12;
export const PASO_BUSQUEDA = 30;
export const PASO_CASCADA = 28;
export const MIN_W = 200;
export const MIN_H = 150;

/**
 * @typedef {{ ancho: number, alto: number, top: number }} Tablero
 *   ancho = usable width, alto = window inner height, top = top bar height
 * @typedef {{ x: number, y: number, width: number, height: number }} Caja
 */

export function _reservaDerecha() {
  return DOCK_W;
}

export function _areaUtilW() {
  return window.innerWidth - _reservaDerecha();
}

/** Measured toolbar height, 38 when it cannot be measured. */
export function _alturaBarra() {
  const el = document.getElementById('controls');
  const h = el ? el.getBoundingClientRect().height : 0;
  return h > 0 ? h : 38;
}

function _tablero() {
  return { ancho: _areaUtilW(), alto: window.innerHeight, top: _alturaBarra() };
}

/**
 * First free spot on the 30-pixel grid, else a cascade by the record count.
 * @param {Tablero} t @param {Caja[]} ocupados @param {number} n records on the board
 * @param {number} width @param {number} height
 */
export function _posicionLibreEn(t, ocupados, n, width, height) {
  for (let y = t.top + MARGEN; y + height <= t.alto - MARGEN; y += PASO_BUSQUEDA) {
    for (let x = MARGEN; x + width <= t.ancho - MARGEN; x += PASO_BUSQUEDA) {
      const c = { x, y, width, height };
      if (!ocupados.some((o) => seSolapan(c, o))) return { x, y };
    }
  }
  const maxX = Math.max(MARGEN, t.ancho - width - MARGEN);
  const maxY = Math.max(t.top + MARGEN, t.alto - height - MARGEN);
  return {
    x: Math.min(maxX, MARGEN + ((PASO_CASCADA * n) % Math.max(1, maxX - MARGEN))),
    y: Math.min(maxY, t.top + MARGEN + ((PASO_CASCADA * n) % Math.max(1, maxY - t.top - MARGEN))),
  };
}

/**
 * Clamps a new panel's size and position into the board (changes `p`).
 * @param {Caja} p @param {Tablero} t
 */
export function _encajarEn(p, t) {
  const maxW = Math.max(MIN_W, t.ancho - 2 * MARGEN);
  const maxH = Math.max(MIN_H, t.alto - t.top - 2 * MARGEN);
  if (p.width > maxW) p.width = maxW;
  if (p.height > maxH) p.height = maxH;
  if (p.y + p.height > t.alto - MARGEN) p.y = t.alto - MARGEN - p.height;
  if (p.x + p.width > t.ancho - MARGEN) p.x = t.ancho - MARGEN - p.width;
  if (p.y < t.top + MARGEN) p.y = t.top + MARGEN;
  if (p.x < MARGEN) p.x = MARGEN;
  p.x = Math.round(p.x);
  p.y = Math.round(p.y);
  p.width = Math.round(p.width);
  p.height = Math.round(p.height);
}

/** @param {number} width @param {number} height */
export function posicionLibre(width, height) {
  const ocupados = /** @type {Caja[]} */ (/** @type {unknown} */ (state.pantallas.filter((p) => !p.isEmpty && !p.minimizado)));
  return _posicionLibreEn(_tablero(), ocupados, state.pantallas.length, width, height);
}

/** @param {Caja} p */
export function encajarEnTablero(p) {
  _encajarEn(p, _tablero());
}

/** Stored switch state: "0", "1" or "2" ("1" when absent or unknown). */
export function _estadoAutoTile() {
  let v = null;
  try {
    v = localStorage.getItem('zt_autotile');
  } catch {
    v = null;
  }
  if (v === '0' || v === 'false') return '0';
  if (v === '2') return '2';
  return '1';
}

export function autoTileActivo() {
  return _estadoAutoTile() !== '0';
}

export function autoTileModo() {
  return _estadoAutoTile() === '2' ? 'prioridad' : 'equitativo';
}

/**
 * Arranges the board in the current mode. Not built yet: panels keep the
 * places they were given.
 */
export function aplicarAutoOrden() {}

export function autoTileSiProcede() {
  if (autoTileActivo()) aplicarAutoOrden();
}
