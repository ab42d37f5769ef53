// @ts-check
// Where panels go when the user does not place them by hand: the free-spot
// search and fitting for new panels, auto-arrange (equal and priority modes)
// with its toolbar switch and the tier chips, window-resize adaptation, the
// start-up fit of stored geometry, and the undo toast. The arithmetic is in
// orden-calculo.js; this module reads the window and writes records and
// panel elements.
import { buscarPantalla, state } from './state.js';
import { elementoPanel } from './dom.js';
import { guardarEstado, registrarAjusteAlGuardar } from './storage.js';
import { ztLog } from './log.js';
import { t } from './i18n.js';
import { sincronizarVisibilidadWebviews, solicitarDurante } from './webviews.js';
import { VENTANA_REFRESCO } from './mascaras.js';
import {
  DOCK_W,
  encajarEn,
  ordenEquitativo,
  ordenPorTiers,
  posicionLibreEn,
  ratios,
  reescalarCaja,
  sanearCaja,
  siguienteEstado,
  tierDe,
} from './orden-calculo.js';

export const ESPERA_REDIMENSION = 140;
export const DURACION_TOAST = 6000;
export const CLAVE_AUTOTILE = 'zt_autotile';
export const ID_TOAST = 'zt-undo-toast';

/**
 * @typedef {import('./orden-calculo.js').Tablero} Tablero
 * @typedef {import('./orden-calculo.js').Caja} Caja
 * @typedef {import('./utils.js').Pantalla} Pantalla
 */

function _reservaDerecha() {
  return DOCK_W;
}

export function areaUtilW() {
  return window.innerWidth - _reservaDerecha();
}

/** Measured toolbar height, 38 when it cannot be measured. */
export function alturaBarra() {
  const el = document.getElementById('controls');
  const h = el ? el.getBoundingClientRect().height : 0;
  return h > 0 ? h : 38;
}

function _tablero() {
  return { ancho: areaUtilW(), alto: window.innerHeight, top: alturaBarra() };
}

// --- Free spot and fitting ----------------------------------------------------





/** @param {number} width @param {number} height */
export function posicionLibre(width, height) {
  const ocupados = /** @type {Caja[]} */ (/** @type {unknown} */ (state.pantallas.filter((p) => !p.isEmpty && !p.minimizado)));
  return posicionLibreEn(_tablero(), ocupados, state.pantallas.length, width, height);
}

/** @param {Caja} p */
export function encajarEnTablero(p) {
  encajarEn(p, _tablero());
}

// --- The switch -----------------------------------------------------------------

/** Stored switch state: "0", "1" or "2" ("1" when absent or unknown). */
export function estadoAutoTile() {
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
  return estadoAutoTile() !== '0';
}

export function autoTileModo() {
  return estadoAutoTile() === '2' ? 'prioridad' : 'equitativo';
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
  const nuevo = siguienteEstado(estadoAutoTile());
  try {
    localStorage.setItem(CLAVE_AUTOTILE, nuevo);
  } catch (e) {
    console.error('No se pudo guardar', CLAVE_AUTOTILE, e);
  }
  actualizarBotonAutoTile();
  if (nuevo !== '0') aplicarAutoOrden();
}

// --- Arrangement ------------------------------------------------------------------







/** @param {number} tier */
export function tierLabel(tier) {
  return t(tier === 1 ? 'tier_large' : tier === 3 ? 'tier_small' : 'tier_medium');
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
  _ordenar((panels, t) => ordenEquitativo(panels.length, t));
}

/** Priority-mode arrangement. */
export function ordenarPorTiers() {
  _ordenar((panels, t) => ordenPorTiers(panels.map(tierDe), t));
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
  const tier = (tierDe(data) % 3) + 1;
  data.tier = tier;
  if (chip) _pintarChip(chip, tier);
  guardarEstado();
  if (autoTileActivo() && autoTileModo() === 'prioridad') ordenarPorTiers();
}

/** @param {HTMLElement} chip @param {number} tier */
function _pintarChip(chip, tier) {
  chip.classList.remove('tier-1', 'tier-2', 'tier-3');
  chip.classList.add('tier-' + tier);
  chip.textContent = tierLabel(tier);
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
  solicitarDurante(VENTANA_REFRESCO);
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
  solicitarDurante(VENTANA_REFRESCO);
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





// --- Geometry as the user made it ---------------------------------------------------
//
// What a window shows is fitted or scaled from the geometry the user made,
// never from the last fit: a panel keeps, by record id, the box the user
// made and the window it was made in (null: an earlier run's window, which
// is not known, so the box is only fitted into the window). While the
// record's geometry is still what was computed from it, the made box is
// what gets stored; once the user moves, resizes or arranges the panel,
// what shows is what is stored again. Going back to the window a layout was
// made in therefore gives back that layout exactly.

/** No window is larger than this (CSS pixels): geometry beyond it is absurd, not made elsewhere. */
export const MAYOR_PANTALLA = 16384;

/** @type {Map<string, { caja: Caja, ventana: { w: number, h: number }|null, mostrada: Caja }>} */
const _hechas = new Map();

/** @param {any} p */
function _cajaDe(p) {
  return { x: p.x, y: p.y, width: p.width, height: p.height };
}

/** @param {Caja} a @param {Caja} b */
function _iguales(a, b) {
  return Object.is(a.x, b.x) && Object.is(a.y, b.y) && Object.is(a.width, b.width) && Object.is(a.height, b.height);
}

/** The made box of a record, while its geometry is still computed from it. @param {Pantalla} p */
function _hechaVigente(p) {
  const h = _hechas.get(p.id);
  if (!h) return null;
  if (_iguales(_cajaDe(p), h.mostrada)) return h;
  // The user changed it since: what shows is what the user made now.
  _hechas.delete(p.id);
  return null;
}

/**
 * What is stored for a record: the box the user made while the shown one is
 * still computed from it.
 * @param {Pantalla} p
 */
export function registroParaGuardar(p) {
  const h = _hechaVigente(p);
  return h ? { ...p, ...h.caja } : p;
}

/**
 * A made box fitted into a window: scaled from the window it was made in,
 * or, when that is not known, only kept inside this one.
 * @param {{ caja: Caja, ventana: { w: number, h: number }|null }} h
 * @param {{ w: number, h: number }} nuevo @param {number} top
 */
function _mostrarEn(h, nuevo, top) {
  if (h.ventana && h.ventana.w === nuevo.w && h.ventana.h === nuevo.h) return { ...h.caja };
  if (h.ventana) {
    const r = ratios(h.ventana, nuevo, top);
    return r ? reescalarCaja(h.caja, r.rx, r.ry, nuevo, top) : null;
  }
  const c = { ...h.caja };
  sanearCaja(c, { w: nuevo.w, h: nuevo.h, top });
  return c;
}

/**
 * Shows a record at another box for this window only: what is stored stays
 * the box the user made, until the user moves, resizes or arranges it.
 * @param {Pantalla} p @param {Caja} mostrada
 */
export function mostrarAjustada(p, mostrada) {
  const h = _hechaVigente(p) || { caja: _cajaDe(p), ventana: null, mostrada: _cajaDe(p) };
  if (_iguales(mostrada, h.caja)) _hechas.delete(p.id);
  else _hechas.set(p.id, { caja: h.caja, ventana: h.ventana, mostrada });
  _escribirCaja(p, mostrada);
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
  const top = alturaBarra();
  if (!ratios(viejo, nuevo, top)) return;
  for (const p of state.pantallas) {
    if (p.minimizado || p.flotante) continue;
    const h = _hechaVigente(p) || { caja: _cajaDe(p), ventana: viejo, mostrada: _cajaDe(p) };
    const mostrada = _mostrarEn(h, nuevo, top);
    if (!mostrada) continue;
    if (_iguales(mostrada, h.caja)) _hechas.delete(p.id);
    else _hechas.set(p.id, { caja: h.caja, ventana: h.ventana, mostrada });
    _escribirCaja(p, mostrada);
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
 * Start-up repair of every panel not marked empty. Absurd values (not
 * numbers, too small, above the toolbar, left of the board) are mended and
 * stored; a panel made in a larger window is only fitted into this one for
 * display, and keeps its stored geometry until the user moves it. Logs
 * "SANEO: geometria corregida" when anything changed.
 */
export function sanearGeometria() {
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
    const guardada = _cajaDe(p);
    // Mended for any window: that much is a real repair.
    let caja = { ...guardada };
    sanearCaja(caja, { w: Infinity, h: Infinity, top: v.top });
    const mostrada = { ...caja };
    sanearCaja(mostrada, v);
    // Beyond any screen, the geometry was never made in a window: fitting it is the repair.
    if ([caja.x, caja.y, caja.width, caja.height].some((n) => n > MAYOR_PANTALLA)) caja = mostrada;
    if (_iguales(mostrada, guardada)) continue;
    alguno = true;
    if (!_iguales(mostrada, caja)) _hechas.set(p.id, { caja, ventana: null, mostrada });
    _escribirCaja(p, mostrada);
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
  registrarAjusteAlGuardar(registroParaGuardar);
}
