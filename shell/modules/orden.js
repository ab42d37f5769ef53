// @ts-check
// Where panels go when the user does not place them by hand: the free-spot
// search and fitting for new panels, auto-arrange (equal and priority modes)
// with its toolbar switch and the tier chips, window-resize adaptation, the
// start-up repair of absurd geometry, and the undo toast.
//
// The arithmetic lives in pure functions (`_posicionLibreEn`, `_encajarEn`,
// `_rejilla`, `_ordenEquitativo`, `_ordenPorTiers`, `_reescalarCaja`,
// `_sanearCaja`) that take the board as data, so node:test checks them to the
// pixel; the rest reads the window and writes records and panel elements.
import { buscarPantalla, state } from './state.js';
import { elementoPanel } from './dom.js';
import { guardarEstado } from './storage.js';
import { ztLog } from './log.js';
import { redondear, seSolapan } from './utils.js';
import { t } from './i18n.js';
import { sincronizarVisibilidadWebviews } from './webviews.js';
import { refrescarMascarasDurante } from './mascaras.js';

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
export const ESPERA_REDIMENSION = 140;
export const DURACION_TOAST = 6000;
export const CLAVE_AUTOTILE = 'zt_autotile';
export const ID_TOAST = 'zt-undo-toast';

/**
 * @typedef {{ ancho: number, alto: number, top: number }} Tablero
 *   ancho = usable width, alto = window inner height, top = top bar height
 * @typedef {{ x: number, y: number, width: number, height: number }} Caja
 * @typedef {import('./utils.js').Pantalla} Pantalla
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

// --- Free spot and fitting ----------------------------------------------------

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

// --- The switch -----------------------------------------------------------------

/** Stored switch state: "0", "1" or "2" ("1" when absent or unknown). */
export function _estadoAutoTile() {
  let v = null;
  try {
    v = localStorage.getItem(CLAVE_AUTOTILE);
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

/** Next switch state: "1" → "2" → "0" → "1". @param {string} estado */
export function _siguienteEstado(estado) {
  return estado === '1' ? '2' : estado === '2' ? '0' : '1';
}

/** Paints `autoTileBtn`: class `activo` while on, and the mode after a "· ". */
export function actualizarBotonAutoTile() {
  const btn = document.getElementById('autoTileBtn');
  if (!btn) return;
  const activo = autoTileActivo();
  btn.classList.toggle('activo', activo);
  const modo = btn.querySelector('.auto-modo');
  if (modo) modo.textContent = !activo ? '' : '· ' + t(autoTileModo() === 'prioridad' ? 'autotile_priority' : 'autotile_equal');
}

/** The click on `autoTileBtn`: next state, stored, painted; arranges at once unless now off. */
export function ciclarAutoTile() {
  const nuevo = _siguienteEstado(_estadoAutoTile());
  try {
    localStorage.setItem(CLAVE_AUTOTILE, nuevo);
  } catch (e) {
    console.error('No se pudo guardar', CLAVE_AUTOTILE, e);
  }
  actualizarBotonAutoTile();
  if (nuevo !== '0') aplicarAutoOrden();
}

// --- Arrangement ------------------------------------------------------------------

/**
 * Boxes for n panels laid in rows of at most `cols` inside a rectangle; a
 * shorter last row stretches its panels to the full width. Edges come first
 * and sizes from them, so neighbours share edges exactly.
 * @param {number} n @param {number} cols
 * @param {number} W width (from x 0) @param {number} top @param {number} alto
 * @returns {Caja[]}
 */
export function _rejilla(n, cols, W, top, alto) {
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
export function _ordenEquitativo(n, t) {
  if (n <= 0) return [];
  return _rejilla(n, Math.ceil(Math.sqrt(n)), t.ancho, t.top, t.alto - t.top);
}

/** The panel's tier: 1, 2 or 3; anything else counts as 2. @param {any} p */
export function _tierDe(p) {
  const v = p ? p.tier : undefined;
  return v === 1 || v === 2 || v === 3 ? v : 2;
}

/** @param {number} tier */
export function _tierLabel(tier) {
  return t(tier === 1 ? 'tier_large' : tier === 3 ? 'tier_small' : 'tier_medium');
}

/**
 * Priority mode: one horizontal band per tier present (1, 2, 3 from the top),
 * heights by weight, the last band down to the window's bottom edge; inside
 * a band at most floor(W / 200) columns. Answers one box per input, in order.
 * @param {number[]} tiers tier of each panel, in board order
 * @param {Tablero} t
 * @returns {Caja[]}
 */
export function _ordenPorTiers(tiers, t) {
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
    const cajas = _rejilla(n, Math.min(n, maxCols), t.ancho, y, alto);
    g.indices.forEach((i, j) => (out[i] = cajas[j]));
    y += alto;
  });
  return out;
}

/** Panels that arrangement moves: not minimised, not empty, not floating, in board order. */
function _arreglables() {
  return state.pantallas.filter((p) => !p.minimizado && !p.isEmpty && !p.flotante);
}

/**
 * Writes geometry into a record and, when its panel exists, into its element.
 * @param {Pantalla} p @param {Caja} c
 */
function _escribirCaja(p, c) {
  p.x = c.x;
  p.y = c.y;
  p.width = c.width;
  p.height = c.height;
  const el = elementoPanel(p.id);
  if (!el) return;
  el.style.left = c.x + 'px';
  el.style.top = c.y + 'px';
  el.style.width = c.width + 'px';
  el.style.height = c.height + 'px';
}

/** @type {{ id: string, x: number, y: number, width: number, height: number }[] | null} */
let _snapshot = null;

/**
 * The common run of both modes: snapshot, write, one save, one web-view
 * synchronisation, the toast.
 * @param {(panels: Pantalla[], t: Tablero) => Caja[]} calcular
 */
function _ordenar(calcular) {
  const panels = _arreglables();
  if (panels.length === 0) return;
  /** @type {typeof _snapshot} */
  let foto = null;
  try {
    foto = panels.map((p) => ({ id: String(p.id), x: p.x, y: p.y, width: p.width, height: p.height }));
  } catch (e) {
    console.error('No se pudo tomar la foto para deshacer', e);
    foto = null;
  }
  _snapshot = foto;
  const cajas = calcular(panels, _tablero());
  panels.forEach((p, i) => _escribirCaja(p, cajas[i]));
  guardarEstado();
  sincronizarVisibilidadWebviews();
  if (_snapshot) mostrarToastDeshacer();
}

/** Equal-mode arrangement. */
export function ordenarTablero() {
  _ordenar((panels, t) => _ordenEquitativo(panels.length, t));
}

/** Priority-mode arrangement. */
export function ordenarPorTiers() {
  _ordenar((panels, t) => _ordenPorTiers(panels.map(_tierDe), t));
}

/** Arranges in the current mode, whether auto-arrange is on or not. */
export function aplicarAutoOrden() {
  if (autoTileModo() === 'prioridad') ordenarPorTiers();
  else ordenarTablero();
}

export function autoTileSiProcede() {
  if (autoTileActivo()) aplicarAutoOrden();
}

// --- Tier chip ----------------------------------------------------------------------

/**
 * The chip's click: next tier (1 → 2 → 3 → 1), text and class, save; in
 * priority mode with auto-arrange on, re-arranges at once.
 * @param {Pantalla} data @param {HTMLElement} [chip]
 */
export function ciclarTier(data, chip) {
  const tier = (_tierDe(data) % 3) + 1;
  data.tier = tier;
  if (chip) _pintarChip(chip, tier);
  guardarEstado();
  if (autoTileActivo() && autoTileModo() === 'prioridad') ordenarPorTiers();
}

/** @param {HTMLElement} chip @param {number} tier */
function _pintarChip(chip, tier) {
  chip.classList.remove('tier-1', 'tier-2', 'tier-3');
  chip.classList.add('tier-' + tier);
  chip.textContent = _tierLabel(tier);
}

// --- Undo toast ---------------------------------------------------------------------

let _timerToast = /** @type {ReturnType<typeof setTimeout>|null} */ (null);

const _CSS_TOAST =
  `.zt-undo-toast{position:fixed;left:50%;bottom:22px;transform:translateX(-50%);z-index:2147483600;` +
  `display:flex;align-items:center;gap:12px;padding:9px 12px 9px 16px;background:var(--panel-bg);` +
  `color:var(--text-color);border:1px solid var(--border-color);border-radius:10px;` +
  `box-shadow:0 8px 30px rgba(0,0,0,.28);font-size:13px;animation:zt-undo-in .18s ease}` +
  `@keyframes zt-undo-in{from{opacity:0;transform:translate(-50%,8px)}to{opacity:1;transform:translateX(-50%)}}` +
  `.zt-undo-btn{border:none;background:var(--accent-color);color:#fff;font-size:12.5px;font-weight:600;` +
  `padding:6px 12px;border-radius:7px;cursor:pointer}.zt-undo-btn:hover{filter:brightness(1.08)}`;

function _asegurarEstiloToast() {
  if (document.getElementById('zt-undo-toast-estilo')) return;
  const s = document.createElement('style');
  s.id = 'zt-undo-toast-estilo';
  s.textContent = _CSS_TOAST;
  document.head.appendChild(s);
}

/** Removes the toast, if shown, and stops its timer. */
export function quitarToastDeshacer() {
  if (_timerToast !== null) clearTimeout(_timerToast);
  _timerToast = null;
  const previo = document.getElementById(ID_TOAST);
  if (!previo) return;
  previo.remove();
  refrescarMascarasDurante();
}

/**
 * (Re)builds the undo toast at the bottom centre for 6000 ms. While shown it
 * is on the overlay list, so every web view under it cuts a hole for it.
 */
export function mostrarToastDeshacer() {
  quitarToastDeshacer();
  _asegurarEstiloToast();
  const toast = document.createElement('div');
  toast.id = ID_TOAST;
  toast.className = 'zt-undo-toast';
  const texto = document.createElement('span');
  texto.textContent = t('order_done');
  const btn = document.createElement('button');
  btn.type = 'button';
  btn.className = 'zt-undo-btn';
  btn.textContent = t('btn_undo');
  btn.addEventListener('click', () => deshacerOrden());
  toast.append(texto, btn);
  document.body.appendChild(toast);
  _timerToast = setTimeout(quitarToastDeshacer, DURACION_TOAST);
  refrescarMascarasDurante();
}

/**
 * Undo of the latest arrangement: every snapshot entry whose panel still
 * exists gets its geometry back; closed panels are skipped.
 */
export function deshacerOrden() {
  const foto = _snapshot;
  _snapshot = null;
  if (foto) {
    for (const s of foto) {
      const p = buscarPantalla(s.id);
      if (p) _escribirCaja(p, s);
    }
    guardarEstado();
    sincronizarVisibilidadWebviews();
  }
  quitarToastDeshacer();
}

// --- Window resize ------------------------------------------------------------------

/** Last known window size (the window's size when the shell loaded). */
let _ultimoTamano = typeof window !== 'undefined' ? { w: window.innerWidth, h: window.innerHeight } : { w: 0, h: 0 };
let _timerRedimension = /** @type {ReturnType<typeof setTimeout>|null} */ (null);

/**
 * Manual-mode rescale of one panel, bounded so sizes cannot grow without
 * limit when the window is enlarged and shrunk again and again.
 * @param {Caja} p @param {number} rx @param {number} ry
 * @param {{ w: number, h: number }} nuevo window size @param {number} top
 * @returns {Caja}
 */
export function _reescalarCaja(p, rx, ry, nuevo, top) {
  return {
    width: Math.min(Math.max(MIN_W, nuevo.w), Math.max(MIN_W, redondear(p.width * rx))),
    height: Math.min(Math.max(MIN_H, nuevo.h - top), Math.max(MIN_H, redondear(p.height * ry))),
    x: redondear(p.x * rx),
    y: redondear(top + (p.y - top) * ry),
  };
}

/**
 * Ratios of a manual-mode rescale, or null when it must be skipped.
 * @param {{ w: number, h: number }} viejo @param {{ w: number, h: number }} nuevo @param {number} top
 */
export function _ratios(viejo, nuevo, top) {
  if (!(viejo.w >= 10) || !(viejo.h >= 10)) return null;
  const rx = nuevo.w / viejo.w;
  const ry = (nuevo.h - top) / Math.max(1, viejo.h - top);
  if (!Number.isFinite(rx) || !Number.isFinite(ry) || rx <= 0 || ry <= 0) return null;
  return { rx, ry };
}

/** Runs 140 ms after the last resize event. */
export function adaptarAlTamanoVentana() {
  const viejo = _ultimoTamano;
  const nuevo = { w: window.innerWidth, h: window.innerHeight };
  _ultimoTamano = nuevo;
  if (state.pantallas.length === 0) return;
  if (autoTileActivo()) {
    aplicarAutoOrden();
    return;
  }
  const top = _alturaBarra();
  const r = _ratios(viejo, nuevo, top);
  if (!r) return;
  for (const p of state.pantallas) {
    if (p.minimizado || p.flotante) continue;
    _escribirCaja(p, _reescalarCaja(/** @type {Caja} */ (/** @type {unknown} */ (p)), r.rx, r.ry, nuevo, top));
  }
  guardarEstado();
  sincronizarVisibilidadWebviews();
}

let _adaptacionInstalada = false;

/** Installs the window-resize handler (once): 140 ms after the last resize event, adapt. */
export function instalarAdaptacionVentana() {
  if (_adaptacionInstalada) return;
  _adaptacionInstalada = true;
  _ultimoTamano = { w: window.innerWidth, h: window.innerHeight };
  window.addEventListener('resize', () => {
    if (_timerRedimension !== null) clearTimeout(_timerRedimension);
    _timerRedimension = setTimeout(() => {
      _timerRedimension = null;
      adaptarAlTamanoVentana();
    }, ESPERA_REDIMENSION);
  });
}

// --- Start-up repair ------------------------------------------------------------------

/**
 * Repairs one panel's absurd geometry in place; answers whether it changed.
 * @param {any} p record or box; x, y, width, height may hold anything
 * @param {{ w: number, h: number, top: number }} v window size and top bar height
 */
export function _sanearCaja(p, v) {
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

/** Start-up repair of every panel not marked empty; logs "SANEO: geometria corregida". */
export function _sanearGeometria() {
  const el = document.getElementById('controls');
  const medido = el ? el.getBoundingClientRect().height : 0;
  const v = {
    w: window.innerWidth || 800,
    h: window.innerHeight || 600,
    top: medido > 0 ? medido : 38,
  };
  let alguno = false;
  for (const p of state.pantallas) {
    if (p.isEmpty) continue;
    if (_sanearCaja(p, v)) {
      alguno = true;
      _escribirCaja(p, /** @type {Caja} */ (/** @type {unknown} */ (p)));
    }
  }
  if (alguno) {
    guardarEstado();
    ztLog('SANEO: geometria corregida');
  }
}

// --- Wiring ---------------------------------------------------------------------------

let _iniciado = false;

/**
 * Called once at start-up: paints `autoTileBtn`, wires its click to
 * `ciclarAutoTile` and installs the window-resize adaptation.
 */
export function initOrden() {
  if (_iniciado) return;
  _iniciado = true;
  actualizarBotonAutoTile();
  document.getElementById('autoTileBtn')?.addEventListener('click', () => ciclarAutoTile());
  instalarAdaptacionVentana();
}
