// @ts-check
// Undo and redo on the board: Ctrl+Z takes back the last move, resize,
// close (of a panel or a tab), crop, arrangement or template load, several
// steps deep, and Ctrl+Shift+Z (or Ctrl+Y) does it again. Ctrl+Shift+T
// brings back the newest close on the same stack, so an undo and a
// reopening never bring one thing back twice. Closing a panel and loading a
// template also show an Undo toast. The steps and what undoing one changes
// are computed in deshacer-calculo.js; this module takes the pictures of
// the board, listens to the keyboard and the pointer, and draws what a step
// changes (panels taken off, put back, moved or redrawn), saving the board
// like any change.
import { buscarPantalla, state } from './state.js';
import { elementoPanel } from './dom.js';
import { guardarEstado } from './storage.js';
import { t } from './i18n.js';
import { ztLog } from './log.js';
import { solicitar } from './webviews.js';
import { pintarBotonRecorte, pintarCandado } from './controles.js';
import { textoZoom } from './zoom.js';
import { renderPantalla } from './panel.js';
import { renderBurbujas } from './burbujas.js';
import { actualizarEmptyState, crearPantalla, desmontarPantalla } from './pantallas.js';
import { quitarTab, reponerTab } from './tabs-panel.js';
import { autoTileSiProcede, mostrarToastDeshacer, quitarToastDeshacer } from './orden.js';
import { registrarPasos } from './pasos.js';
import {
  CAMPOS_GEOMETRIA,
  PASOS_MAX,
  aplicarPlan,
  apilar,
  crearPila,
  foto,
  pasoDeGesto,
  pasoDeTab,
  pasoEntre,
  planDe,
  planDeReapertura,
  tomarCierre,
  tomarParaDeshacer,
  tomarParaRehacer,
} from './deshacer-calculo.js';

/**
 * @typedef {import('./deshacer-calculo.js').Paso} Paso
 * @typedef {import('./deshacer-calculo.js').Plan} Plan
 * @typedef {import('./deshacer-calculo.js').TabCerrada} TabCerrada
 * @typedef {import('./utils.js').Pantalla} Pantalla
 */

/** How long the Undo toast of a close or a template load stays. */
export const DURACION_TOAST_PASO = 12000;

/** The text of the toast that a step shows, by its label; steps without one show none. */
const _TOAST_DE = /** @type {Record<string, string>} */ ({
  cerrar: 'toast_panel_closed',
  plantilla: 'toast_board_replaced',
  plantilla_anadir: 'toast_board_added',
});

const _pila = crearPila(PASOS_MAX);
/** Steps running now (a change made while one runs is part of the outermost). */
let _profundidad = 0;
/** Counts the steps begun, so that a pointer gesture during which one began is not a step of its own. */
let _comenzados = 0;
/** The undo or redo being drawn: they run one after the other. */
let _cola = /** @type {Promise<unknown>} */ (Promise.resolve());
let _aplicando = false;
/** Panels an undo or a redo drew again, until their web view is created: they keep their stacking. */
const _redibujadas = new Set();

/**
 * @template T @param {string} etiqueta @param {() => T} fn @param {(paso: Paso) => void} [alRegistrar]
 * @returns {T}
 */
function _conPaso(etiqueta, fn, alRegistrar) {
  if (_profundidad > 0 || _aplicando) return fn();
  _comenzados++;
  const antes = foto(state.pantallas);
  _profundidad++;
  const fin = () => {
    _profundidad--;
    _registrar(etiqueta, antes, alRegistrar);
  };
  let r;
  try {
    r = fn();
  } catch (e) {
    fin();
    throw e;
  }
  if (r && typeof (/** @type {any} */ (r).then) === 'function') {
    return /** @type {T} */ (/** @type {unknown} */ (/** @type {Promise<unknown>} */ (/** @type {unknown} */ (r)).finally(fin)));
  }
  fin();
  return r;
}

/** @param {string} etiqueta @param {Pantalla[]} antes @param {(paso: Paso) => void} [alRegistrar] */
function _registrar(etiqueta, antes, alRegistrar) {
  const paso = pasoEntre(antes, foto(state.pantallas), etiqueta);
  if (!paso) return;
  apilar(_pila, paso);
  alRegistrar?.(paso);
  const clave = _TOAST_DE[etiqueta];
  if (clave) mostrarToastDeshacer(t(clave), () => deshacerHasta(paso), DURACION_TOAST_PASO);
}

/** A tab closing outside any other step is a step of its own. @param {TabCerrada} cerrada */
function _tabCerrada(cerrada) {
  if (_profundidad > 0 || _aplicando) return;
  _comenzados++;
  apilar(_pila, pasoDeTab(cerrada));
}

/** @param {Paso} paso */
function _marcarDeshecho(paso) {
  if (_pila.hechos[_pila.hechos.length - 1] === paso) tomarParaDeshacer(_pila);
}

// --- Drawing a step ------------------------------------------------------------------

/**
 * Gives a shown panel the fields an undo set, without drawing it again.
 * @param {Pantalla} data @param {string[]} campos
 */
function _enSitio(data, campos) {
  const el = elementoPanel(data.id);
  if (el) {
    if (campos.some((k) => CAMPOS_GEOMETRIA.includes(k))) {
      el.style.left = data.x + 'px';
      el.style.top = data.y + 'px';
      el.style.width = data.width + 'px';
      if (!data.minimizado) el.style.height = data.height + 'px';
    }
    if (campos.includes('zIndex') && typeof data.zIndex === 'number') el.style.zIndex = String(data.zIndex);
    if (campos.includes('crop')) pintarBotonRecorte(el.querySelector('.crop-toggle-btn'), data);
    if (campos.includes('interactuar')) pintarCandado(data, el);
    const val = el.querySelector('.zoom-text-val');
    if (campos.includes('zoom') && val) val.textContent = textoZoom(data.zoom);
  }
  if (campos.includes('interactuar')) solicitar(data.id);
  solicitar(data.id);
}

/**
 * Brings the board to one side of a step: panels taken off are closed,
 * records put back are drawn with their web views, changed ones are updated
 * in place or drawn again; then the board is saved. A closed tab goes back
 * into its panel's strip or leaves it again. Answers the panel the step
 * brought back or put a tab back into, if any.
 * @param {Paso} paso @param {'deshacer'|'rehacer'} sentido
 * @returns {Promise<Pantalla|null>}
 */
async function _aplicar(paso, sentido) {
  if (paso.tab) return _aplicarTab(paso.tab, sentido);
  return (await _dibujar(planDe(state.pantallas, paso, sentido)))[0] ?? null;
}

/**
 * A closed tab back in its panel (undo) or closed again (redo). When its
 * panel is gone, the undo opens the tab's page as a new mini-screen.
 * @param {TabCerrada} cerrada @param {'deshacer'|'rehacer'} sentido
 * @returns {Promise<Pantalla|null>}
 */
async function _aplicarTab(cerrada, sentido) {
  _aplicando = true;
  try {
    const data = buscarPantalla(cerrada.id);
    if (sentido === 'rehacer') {
      if (data) await quitarTab(data, cerrada.tab.wid);
      return null;
    }
    if (data && !data.isNote) return (await reponerTab(data, cerrada)) ? data : null;
    return crearPantalla(cerrada.tab.url);
  } finally {
    _aplicando = false;
  }
}

/**
 * Carries a plan out on the board and draws it. Answers the records put on.
 * @param {Plan} plan
 * @returns {Promise<Pantalla[]>}
 */
async function _dibujar(plan) {
  _aplicando = true;
  try {
    const redibujar = plan.cambiar.filter((c) => c.redibujar).map((c) => c.id);
    // Every web view that goes is closed before a new one with the same label is asked for.
    await Promise.all([...plan.quitar, ...redibujar].map((id) => desmontarPantalla(id)));
    const puestos = aplicarPlan(state.pantallas, plan);
    for (const c of plan.cambiar) {
      const data = buscarPantalla(c.id);
      if (data && !c.redibujar) _enSitio(data, Object.keys(c.valores));
    }
    for (const data of [...redibujar.map((id) => buscarPantalla(id)), ...puestos]) {
      if (!data) continue;
      if (!data.isNote) _redibujadas.add(String(data.id));
      try {
        renderPantalla(data);
      } catch (e) {
        console.error('No se pudo dibujar la mini-pantalla', data.id, e);
      }
    }
    if (!guardarEstado()) ztLog('deshacer: el tablero no se pudo guardar');
    actualizarEmptyState();
    renderBurbujas();
    solicitar();
    return puestos;
  } finally {
    _aplicando = false;
  }
}

/**
 * Queues an undo or a redo behind the one being drawn; answers whether a
 * step was there to take.
 * @param {() => Paso|null} tomar @param {'deshacer'|'rehacer'} sentido
 */
function _encolar(tomar, sentido) {
  return _enCola(async () => {
    const paso = tomar();
    if (!paso) return false;
    await _aplicar(paso, sentido);
    return true;
  }, sentido).then((r) => r === true);
}

/**
 * @template T @param {() => Promise<T>} fn @param {string} que what it does, for the log
 * @returns {Promise<T>}
 */
function _enCola(fn, que) {
  const r = _cola.then(fn);
  _cola = r.catch((e) => console.error('No se pudo ' + que, e));
  return r;
}

/**
 * Ctrl+Shift+T: brings back the newest panel or tab closed, from the undo
 * stack. When it was the last step this is an undo; when other steps came
 * after it, only the closed panel comes back (after the panel that came
 * before it) and those steps stay. Either way it moves to the redo side, so
 * it comes back once. Answers the panel it brought back or put the tab back
 * into, or null when no close is left.
 * @returns {Promise<Pantalla|null>}
 */
export function reabrirCerrado() {
  quitarToastDeshacer();
  return _enCola(async () => {
    const cierre = tomarCierre(_pila);
    if (!cierre) return null;
    const { paso, arriba } = cierre;
    if (arriba || paso.tab) return _aplicar(paso, 'deshacer');
    const [data] = await _dibujar(planDeReapertura(state.pantallas, paso));
    autoTileSiProcede();
    return data ?? null;
  }, 'reabrir');
}

/** Undoes the last step. */
export function deshacer() {
  quitarToastDeshacer();
  return _encolar(() => tomarParaDeshacer(_pila), 'deshacer');
}

/** Redoes the last step undone. */
export function rehacer() {
  quitarToastDeshacer();
  return _encolar(() => tomarParaRehacer(_pila), 'rehacer');
}

/**
 * The toast's Undo: undoes steps until this one is undone (nothing when it
 * is no longer on the undo side).
 * @param {Paso} paso
 */
export function deshacerHasta(paso) {
  return _encolar(() => (_pila.hechos.includes(paso) ? tomarParaDeshacer(_pila) : null), 'deshacer').then(async (hecho) => {
    if (hecho && _pila.deshechos[_pila.deshechos.length - 1] !== paso) await deshacerHasta(paso);
  });
}

/**
 * Whether a panel's web view, just created, belongs to a panel that an undo
 * or a redo drew again (asked once per drawing): such a panel keeps the
 * stacking it had rather than coming to the front, so the board is back as
 * it was, an open bubble above the panels included.
 * @param {string} id
 */
export function tomarRedibujada(id) {
  return _redibujadas.delete(String(id));
}

/** How many steps can be undone and redone now. */
export function pasosDisponibles() {
  return { deshacer: _pila.hechos.length, rehacer: _pila.deshechos.length };
}

// --- Keyboard and pointer --------------------------------------------------------------

/** A text field of the shell keeps its own Ctrl+Z. @param {EventTarget|Element|null} el */
function _esCampoDeTexto(el) {
  if (!(el instanceof Element)) return false;
  if (el instanceof HTMLTextAreaElement || el instanceof HTMLSelectElement) return true;
  if (el instanceof HTMLInputElement) return !['button', 'checkbox', 'radio', 'range', 'submit', 'reset', 'color', 'file'].includes(el.type);
  return el instanceof HTMLElement && el.isContentEditable;
}

/** @param {KeyboardEvent} e */
function _tecla(e) {
  if (!(e.ctrlKey || e.metaKey) || e.altKey || e.isComposing) return;
  const k = e.key.toLowerCase();
  const atras = k === 'z' && !e.shiftKey;
  const adelante = (k === 'z' && e.shiftKey) || (k === 'y' && !e.shiftKey);
  if (!atras && !adelante) return;
  if (_esCampoDeTexto(e.target) || _esCampoDeTexto(document.activeElement)) return;
  e.preventDefault();
  if (atras) deshacer();
  else rehacer();
}

/** The board when a pointer went down on a panel, while that gesture lasts. */
let _gesto = /** @type {{ antes: Pantalla[], comenzados: number }|null} */ (null);

/** @param {PointerEvent} e */
function _alPulsar(e) {
  const el = e.target instanceof Element ? e.target.closest('.mini-pantalla') : null;
  _gesto = el && !_aplicando ? { antes: foto(state.pantallas), comenzados: _comenzados } : null;
}

/** A move or a resize is a step once the pointer is released. */
function _alSoltar() {
  const g = _gesto;
  _gesto = null;
  if (!g || _profundidad > 0 || _aplicando || g.comenzados !== _comenzados) return;
  const paso = pasoDeGesto(g.antes, foto(state.pantallas));
  if (paso) apilar(_pila, paso);
}

let _iniciado = false;

/** Once at start-up: steps are recorded from now on, and the keys and the pointer are followed. */
export function initDeshacer() {
  if (_iniciado) return;
  _iniciado = true;
  registrarPasos({ conPaso: _conPaso, marcarDeshecho: _marcarDeshecho, tabCerrada: _tabCerrada });
  document.addEventListener('keydown', _tecla);
  window.addEventListener('pointerdown', _alPulsar, true);
  // After the drag's own release handler, which is installed first.
  window.addEventListener('pointerup', _alSoltar);
  window.addEventListener('pointercancel', _alSoltar);
}
