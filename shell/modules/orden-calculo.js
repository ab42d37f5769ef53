// @ts-check
// The arithmetic of arrangement, free spots, fitting, window-resize rescale
// and start-up repair: the board comes in as data, boxes come out, so
// node:test checks all of it to the pixel (orden.js reads the window and
// writes records and panels).
import { redondear, seSolapan } from './utils.js';

export const DOCK_W = 44;
export const MARGEN = 12;
export const PASO_BUSQUEDA = 30;
export const PASO_CASCADA = 28;
export const MIN_W = 200;
export const MIN_H = 150;
/** Narrowest column of a band in priority mode. */
export const MIN_COL_PRIORIDAD = 200;
/** Relative band heights by tier in priority mode. */
export const PESO_TIER = Object.freeze({ 1: 3, 2: 2, 3: 1 });

/**
 * @typedef {{ ancho: number, alto: number, top: number }} Tablero
 *   ancho = usable width, alto = window inner height, top = top bar height
 * @typedef {{ x: number, y: number, width: number, height: number }} Caja
 */

/**
 * First free spot on the 30-pixel grid, else a cascade by the record count.
 * @param {Tablero} t @param {Caja[]} ocupados @param {number} n records on the board
 * @param {number} width @param {number} height
 */
export function posicionLibreEn(t, ocupados, n, width, height) {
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
export function encajarEn(p, t) {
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

/** Next switch state: "1" → "2" → "0" → "1". @param {string} estado */
export function siguienteEstado(estado) {
  return estado === '1' ? '2' : estado === '2' ? '0' : '1';
}

/**
 * Boxes for n panels laid in rows of at most `cols` inside a rectangle; a
 * shorter last row stretches its panels to the full width. Edges come first
 * and sizes from them, so neighbours share edges exactly.
 * @param {number} n @param {number} cols
 * @param {number} W width (from x 0) @param {number} top @param {number} alto
 * @returns {Caja[]}
 */
export function rejilla(n, cols, W, top, alto) {
  /** @type {Caja[]} */
  const out = [];
  if (n <= 0) return out;
  const filas = Math.ceil(n / cols);
  const rowH = alto / filas;
  for (let i = 0; i < n; i++) {
    const fila = Math.floor(i / cols);
    const col = i % cols;
    const enFila = Math.min(cols, n - fila * cols);
    const colW = W / enFila;
    const izq = redondear(col * colW);
    const der = redondear((col + 1) * colW);
    const arr = redondear(top + fila * rowH);
    const aba = redondear(top + (fila + 1) * rowH);
    out.push({ x: izq, y: arr, width: der - izq, height: aba - arr });
  }
  return out;
}

/**
 * Equal mode: ceil(√n) columns, every row the same height.
 * @param {number} n @param {Tablero} t
 */
export function ordenEquitativo(n, t) {
  if (n <= 0) return [];
  return rejilla(n, Math.ceil(Math.sqrt(n)), t.ancho, t.top, t.alto - t.top);
}

/** The panel's tier: 1, 2 or 3; anything else counts as 2. @param {any} p */
export function tierDe(p) {
  const v = p ? p.tier : undefined;
  return v === 1 || v === 2 || v === 3 ? v : 2;
}

/**
 * Priority mode: one horizontal band per tier present (1, 2, 3 from the top),
 * heights by weight, the last band down to the window's bottom edge; inside
 * a band at most floor(W / 200) columns. Answers one box per input, in order.
 * @param {number[]} tiers tier of each panel, in board order
 * @param {Tablero} t
 * @returns {Caja[]}
 */
export function ordenPorTiers(tiers, t) {
  /** @type {Caja[]} */
  const out = new Array(tiers.length);
  const grupos = [1, 2, 3]
    .map((tier) => ({ tier, indices: tiers.map((x, i) => (x === tier ? i : -1)).filter((i) => i >= 0) }))
    .filter((g) => g.indices.length > 0);
  if (grupos.length === 0) return [];
  const H = t.alto - t.top;
  const total = grupos.reduce((s, g) => s + PESO_TIER[/** @type {1|2|3} */ (g.tier)], 0);
  const maxCols = Math.max(1, Math.floor(t.ancho / MIN_COL_PRIORIDAD));
  let y = t.top;
  grupos.forEach((g, k) => {
    const ultima = k === grupos.length - 1;
    const alto = ultima ? t.alto - y : redondear((H * PESO_TIER[/** @type {1|2|3} */ (g.tier)]) / total);
    const n = g.indices.length;
    const cajas = rejilla(n, Math.min(n, maxCols), t.ancho, y, alto);
    g.indices.forEach((i, j) => (out[i] = cajas[j]));
    y += alto;
  });
  return out;
}

/**
 * The box a cropped panel takes in its tile: the crop keeps its proportion
 * and is scaled to fit the tile as a whole, the panel (its content area plus
 * its frame) is centred in the tile, and never smaller than the panel's
 * minimum nor larger than the tile. A crop without a usable size, or a tile
 * with no room for any content, leaves the tile as it is.
 * @param {Caja} teja @param {{ absW?: unknown, absH?: unknown }|null|undefined} crop
 * @param {{ w: number, h: number }} marco panel size minus content size
 * @returns {Caja}
 */
export function cajaRecorteEnTeja(teja, crop, marco) {
  const aw = Number(crop?.absW);
  const ah = Number(crop?.absH);
  const cw = teja.width - marco.w;
  const ch = teja.height - marco.h;
  if (!(aw > 0) || !(ah > 0) || !(cw > 0) || !(ch > 0)) return { ...teja };
  const s = Math.min(cw / aw, ch / ah);
  const width = Math.min(teja.width, Math.max(MIN_W, redondear(aw * s + marco.w)));
  const height = Math.min(teja.height, Math.max(MIN_H, redondear(ah * s + marco.h)));
  return {
    x: teja.x + redondear((teja.width - width) / 2),
    y: teja.y + redondear((teja.height - height) / 2),
    width,
    height,
  };
}

/**
 * Manual-mode rescale of one panel, bounded so sizes cannot grow without
 * limit when the window is enlarged and shrunk again and again.
 * @param {Caja} p @param {number} rx @param {number} ry
 * @param {{ w: number, h: number }} nuevo window size @param {number} top
 * @returns {Caja}
 */
export function reescalarCaja(p, rx, ry, nuevo, top) {
  return {
    width: Math.min(Math.max(MIN_W, nuevo.w), Math.max(MIN_W, redondear(p.width * rx))),
    height: Math.min(Math.max(MIN_H, nuevo.h - top), Math.max(MIN_H, redondear(p.height * ry))),
    x: redondear(p.x * rx),
    y: redondear(top + (p.y - top) * ry),
  };
}

/**
 * A box that reaches under the dock's rail moves left until it ends where the
 * usable width ends (never left of 0), since no panel lies under the rail; a
 * window made narrower scales right edges less than the rail's 44 pixels.
 * @param {Caja} c @param {number} ancho usable width
 * @returns {Caja}
 */
export function fueraDelRiel(c, ancho) {
  return c.x + c.width > ancho ? { ...c, x: Math.max(0, ancho - c.width) } : c;
}

/**
 * Ratios of a manual-mode rescale, or null when it must be skipped.
 * @param {{ w: number, h: number }} viejo @param {{ w: number, h: number }} nuevo @param {number} top
 */
export function ratios(viejo, nuevo, top) {
  if (!(viejo.w >= 10) || !(viejo.h >= 10)) return null;
  const rx = nuevo.w / viejo.w;
  const ry = (nuevo.h - top) / Math.max(1, viejo.h - top);
  if (!Number.isFinite(rx) || !Number.isFinite(ry) || rx <= 0 || ry <= 0) return null;
  return { rx, ry };
}

/**
 * Repairs one panel's absurd geometry in place; answers whether it changed.
 * @param {any} p record or box; x, y, width, height may hold anything
 * @param {{ w: number, h: number, top: number }} v window size and top bar height
 */
export function sanearCaja(p, v) {
  const antes = [p.x, p.y, p.width, p.height];
  if (!Number.isFinite(p.width) || p.width < 150) p.width = 400;
  if (!Number.isFinite(p.height) || p.height < 100) p.height = 300;
  p.width = Math.min(p.width, v.w);
  p.height = Math.min(p.height, v.h);
  if (!Number.isFinite(p.x)) p.x = 20;
  if (!Number.isFinite(p.y)) p.y = v.top + 10;
  p.x = Math.min(Math.max(p.x, 0), Math.max(0, v.w - 80));
  p.y = Math.min(Math.max(p.y, v.top), Math.max(v.top, v.h - 60));
  const despues = [p.x, p.y, p.width, p.height];
  return despues.some((val, i) => !Object.is(val, antes[i]));
}
