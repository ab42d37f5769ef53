// @ts-check
// Where panels go when the user does not place them by hand: the free-spot
// search and fitting for new panels, auto-arrange (equal and priority modes)
// with its toolbar switch and the tier chips, window-resize adaptation, the
// start-up fit of stored geometry, and the undo toast. The arithmetic is in
// orden-calculo.js; this module reads the window and writes records and
// panel elements.
import { buscarPantalla, state } from './state.js';
import { crearEl, elementoPanel } from './dom.js';
import { guardarEstado } from './storage.js';
import { ztLog } from './log.js';
import { t } from './i18n.js';
import { solicitar } from './webviews.js';
import { esRecortado } from './utils.js';
import { conPaso, marcarDeshecho } from './pasos.js';
import { mostrarToast, quitarToast } from './toast.js';
import {
  DOCK_W,
  cajaRecorteEnTeja,
  encajarEn,
  fueraDelRiel,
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
/** The window size the stored board was laid out in, as {"w": …, "h": …}. */
export const CLAVE_VENTANA = 'zt_ventana';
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
/** The latest arrangement as a step of the undo stack, while its toast can undo it. */
let _pasoOrden = /** @type {import('./pasos.js').Paso|null} */ (null);

/**
 * A panel's frame: its outer size minus its content area's, from its
 * element; null when it has none.
 * @param {Pantalla} p
 */
function _marco(p) {
  const el = elementoPanel(p.id);
  const c = el?.querySelector('.iframe-wrapper');
  if (!el || !c) return null;
  const a = el.getBoundingClientRect();
  const b = c.getBoundingClientRect();
  return { w: Math.max(0, a.width - b.width), h: Math.max(0, a.height - b.height) };
}

/**
 * A panel's box in its tile: the tile itself, or for a cropped panel the
 * crop scaled to fit the tile as a whole.
 * @param {Pantalla} p @param {Caja} teja
 */
function _cajaEnTeja(p, teja) {
  if (!esRecortado(p)) return teja;
  const marco = _marco(p);
  return marco ? cajaRecorteEnTeja(teja, p.crop, marco) : teja;
}

/**
 * The common run of both modes: snapshot, write, one save, one web-view
 * synchronisation, the toast. The arrangement is also a step of the undo
 * stack.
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
  _pasoOrden = null;
  conPaso(
    'orden',
    () => {
      const cajas = calcular(panels, _tablero());
      panels.forEach((p, i) => _escribirCaja(p, _cajaEnTeja(p, cajas[i])));
      guardarEstado();
      solicitar();
      if (_snapshot) mostrarToastDeshacer();
    },
    (paso) => (_pasoOrden = paso),
  );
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

/** Removes the undo toast, if shown, and stops its timer. */
export function quitarToastDeshacer() {
  quitarToast(ID_TOAST);
}

/**
 * (Re)builds the undo toast at the bottom centre, by default the
 * arrangement's for 6000 ms; other changes that can be undone show theirs
 * in the same place.
 * @param {string} [texto] @param {() => void} [alDeshacer] @param {number} [duracion] ms
 */
export function mostrarToastDeshacer(texto = t('order_done'), alDeshacer = deshacerOrden, duracion = DURACION_TOAST) {
  _asegurarEstiloToast();
  mostrarToast({
    id: ID_TOAST,
    clase: 'zt-undo-toast',
    partes: [crearEl('span', '', texto)],
    boton: t('btn_undo'),
    claseBoton: 'zt-undo-btn',
    alPulsar: alDeshacer,
    duracion,
  });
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
    solicitar();
  }
  if (_pasoOrden) marcarDeshecho(_pasoOrden);
  _pasoOrden = null;
  quitarToastDeshacer();
}

// --- Window resize ------------------------------------------------------------------

/** Last known window size (the window's size when the shell loaded). */
let _ultimoTamano = typeof window !== 'undefined' ? { w: window.innerWidth, h: window.innerHeight } : { w: 0, h: 0 };
let _timerRedimension = /** @type {ReturnType<typeof setTimeout>|null} */ (null);

// A manual-mode resize scales each panel from the box the user made and the
// window it was made in, not from the last scaled box: a window made smaller
// for a moment and then larger again gives the user's layout back exactly,
// and repeated resizes never pile up rounding or the size bounds. The scaled
// box is what the record holds, shows and stores; once the user moves,
// resizes or arranges a panel, its current box is the one the user made.

/** @type {Map<string, { caja: Caja, ventana: { w: number, h: number }, mostrada: Caja }>} */
const _hechas = new Map();

/** @param {any} p */
function _cajaDe(p) {
  return { x: p.x, y: p.y, width: p.width, height: p.height };
}

/** @param {Caja} a @param {Caja} b */
function _iguales(a, b) {
  return Object.is(a.x, b.x) && Object.is(a.y, b.y) && Object.is(a.width, b.width) && Object.is(a.height, b.height);
}

/**
 * The box a record's geometry is scaled from, with the window it belongs
 * to: the one the user made, while the record still holds what the last
 * resize computed from it; else the record's own box in the old window.
 * @param {Pantalla} p @param {{ w: number, h: number }} viejo
 */
function _hechaDe(p, viejo) {
  const h = _hechas.get(String(p.id));
  if (h && _iguales(_cajaDe(p), h.mostrada)) return h;
  return { caja: _cajaDe(p), ventana: viejo };
}

/**
 * A made box in another window: itself in the window it was made in, else
 * rescaled with the bounds of a manual-mode resize; null when the ratios are
 * unusable.
 * @param {{ caja: Caja, ventana: { w: number, h: number } }} h
 * @param {{ w: number, h: number }} nuevo @param {number} top
 */
function _cajaEn(h, nuevo, top) {
  if (h.ventana.w === nuevo.w && h.ventana.h === nuevo.h) return { ...h.caja };
  const r = ratios(h.ventana, nuevo, top);
  return r ? reescalarCaja(h.caja, r.rx, r.ry, nuevo, top) : null;
}

/** The window size the stored board was laid out in; null when unknown or unreadable. */
function _ventanaGuardada() {
  try {
    const v = JSON.parse(localStorage.getItem(CLAVE_VENTANA) || 'null');
    return v && Number.isFinite(v.w) && Number.isFinite(v.h) && v.w >= 10 && v.h >= 10 ? { w: v.w, h: v.h } : null;
  } catch {
    return null;
  }
}

/** @param {{ w: number, h: number }} v */
function _guardarVentana(v) {
  try {
    localStorage.setItem(CLAVE_VENTANA, JSON.stringify({ w: v.w, h: v.h }));
  } catch (e) {
    console.error('No se pudo guardar', CLAVE_VENTANA, e);
  }
}

/** Runs 140 ms after the last resize event. */
export function adaptarAlTamanoVentana() {
  const viejo = _ultimoTamano;
  const nuevo = { w: window.innerWidth, h: window.innerHeight };
  _ultimoTamano = nuevo;
  _guardarVentana(nuevo);
  if (state.pantallas.length === 0) return;
  if (autoTileActivo()) {
    _hechas.clear();
    aplicarAutoOrden();
    return;
  }
  const top = alturaBarra();
  if (!ratios(viejo, nuevo, top)) return;
  const vivos = new Set();
  for (const p of state.pantallas) {
    if (p.minimizado || p.flotante) continue;
    const id = String(p.id);
    const h = _hechaDe(p, viejo);
    const escalada = _cajaEn(h, nuevo, top);
    if (!escalada) continue;
    const caja = fueraDelRiel(escalada, nuevo.w - _reservaDerecha());
    vivos.add(id);
    _hechas.set(id, { caja: h.caja, ventana: h.ventana, mostrada: caja });
    _escribirCaja(p, caja);
  }
  for (const id of [..._hechas.keys()]) if (!vivos.has(id)) _hechas.delete(id);
  guardarEstado();
  solicitar();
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
 * Start-up fit and repair. A board stored in a window of another size (the
 * screen did not allow that size, or the window changed just before the
 * last exit) is first adapted as a resize from that size would adapt it:
 * tiled to this window with auto-arrange on, scaled without. Then every
 * panel not marked empty (minimised and floating ones included) has sizes
 * and places that are not numbers, too small, larger than the window or
 * outside it mended into the window, shown and stored. Logs "SANEO:
 * geometria corregida" when the repair changed anything.
 */
export function sanearGeometria() {
  const guardada = _ventanaGuardada();
  const actual = { w: window.innerWidth, h: window.innerHeight };
  if (guardada && actual.w > 0 && actual.h > 0 && (guardada.w !== actual.w || guardada.h !== actual.h)) {
    _ultimoTamano = guardada;
    adaptarAlTamanoVentana();
  } else if (actual.w > 0 && actual.h > 0) {
    _ultimoTamano = actual;
    _guardarVentana(actual);
  }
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
    const caja = _cajaDe(p);
    if (!sanearCaja(caja, v)) continue;
    alguno = true;
    _escribirCaja(p, caja);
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
