// @ts-check
// The view owner's registry: one object per mini-screen that has (or had a
// moment ago) a web view, and in it one object per live web view, by label.
// Everything the owner knows about a view lives in its object, so forgetting
// a view is dropping its object; everything about a mini-screen's views lives
// in the mini-screen's object.
//
// The registry also keeps the few things that span views: the native
// stacking order as far as it is known, the lifted panel, the focused
// mini-screen, and a count of sends (the start plan is looked at again when
// it moves).

/** @typedef {import('../host.js').WebviewHandle} WebviewHandle */

/**
 * What was last sent to one web view. An absent field was never sent (or its
 * send failed, or the page it reached is gone).
 * @typedef {{ visible?: boolean, pos?: string, tam?: string, interactivo?: boolean, teclado?: boolean, estilo?: string,
 *   zoom?: number, layout?: string, clip?: string, hook?: boolean }} Enviado
 */

/**
 * One live web view of a mini-screen.
 * @typedef {{
 *   id: string, label: string, h: WebviewHandle,
 *   enviado: Enviado,
 *   clip: Record<string, any>|null,
 *   creada: boolean,
 *   sinPagina: boolean,
 *   ocultaDesde: number|null,
 *   sonando: boolean,
 *   parada: boolean,
 *   rango: number|null,
 *   escuchas: (() => void)[],
 * }} Vista
 * `clip`: the clip arguments last sent (what the start plan gives the view);
 * `creada`: its created event arrived; `sinPagina`: its page has not
 * committed its first load, so scripts wait (hosts that report commits only);
 * `ocultaDesde`: when (Date.now()) it was first reconciled as hidden;
 * `parada`: its web process ended and it was not reloaded since; `rango`:
 * its place in the start plan when it was made from it (below every view
 * made later); `escuchas`: what unlistens each handler put on its handle.
 */

/**
 * One mini-screen's views and what keeps them.
 * @typedef {{
 *   id: string,
 *   vistas: Map<string, Vista>,
 *   activa: Vista|null,
 *   observers: (ResizeObserver|MutationObserver)[],
 *   periodica: boolean,
 *   generacion: number,
 *   cola: Promise<void>|null,
 *   dormida: boolean,
 *   sesiones: Map<string, { estado: string, url: string }>,
 *   tiemposParada: Map<string, number[]>,
 * }} Mini
 * `generacion`: closing or re-creating stops a creation in flight; `cola`:
 * the tail of its chain of view operations; `dormida`: its view sleeps;
 * `sesiones`: session states of sleeping pages, in memory only (label → the
 * state and the address it was asleep on), each given once to the next view
 * made under its label for that address; `tiemposParada`: label → when its
 * page stopped, the recent quick stops only.
 */

/** @type {Map<string, Mini>} */
const _minis = new Map();

/** Labels bottom → top as the host stacks the views whose order is known. */
export let pila = /** @type {string[]} */ ([]);

/** @param {string[]} nueva */
export function ponerPila(nueva) {
  pila = nueva;
}

/**
 * The panel lifted for a drag, if any, with its view's place against the
 * panel's box.
 * @type {null | { id: string, label: string, dx: number, dy: number }}
 */
export let levantada = null;

/** @param {typeof levantada} l */
export function ponerLevantada(l) {
  levantada = l;
}

/** The focused mini-screen's id, or null. */
export let focusedPantallaId = /** @type {string|null} */ (null);

/** @param {string|null} id */
export function setFocusedPantallaId(id) {
  focusedPantallaId = id;
}

let _generaciones = 0;

/** The mini-screen's object, made when missing. @param {string} id @returns {Mini} */
export function mini(id) {
  let m = _minis.get(id);
  if (!m) {
    m = {
      id,
      vistas: new Map(),
      activa: null,
      observers: [],
      periodica: false,
      generacion: 0,
      cola: null,
      dormida: false,
      sesiones: new Map(),
      tiemposParada: new Map(),
    };
    _minis.set(id, m);
  }
  return m;
}

/** The mini-screen's object, if the registry has one. @param {string} id */
export function miniSiHay(id) {
  return _minis.get(id) ?? null;
}

/** Every mini-screen's object. */
export function minis() {
  return _minis.values();
}

/** The active view of a mini-screen, or null. @param {string} id */
export function activaDe(id) {
  return _minis.get(id)?.activa ?? null;
}

/** The view registered under this label in this mini-screen, or null. @param {string} id @param {string} label */
export function vistaDe(id, label) {
  return _minis.get(id)?.vistas.get(label) ?? null;
}

/** Whether any mini-screen has views or sleeps (otherwise a pass has nothing to do). */
export function hayVistas() {
  for (const m of _minis.values()) if (m.vistas.size > 0 || m.dormida) return true;
  return false;
}

/**
 * A new creation generation for the mini-screen: creations of an older one
 * stop. Unique across mini-screens, so a mini-screen dropped and made again
 * never meets an old number. @param {string} id
 */
export function nuevaGeneracion(id) {
  const g = ++_generaciones;
  mini(id).generacion = g;
  return g;
}

/** Whether `gen` is still the mini-screen's generation. @param {string} id @param {number} gen */
export function generacionVigente(id, gen) {
  return _minis.get(id)?.generacion === gen;
}

/**
 * Enters a new view in its mini-screen under its label; a view registered
 * there before under that label is forgotten (its handle is the caller's).
 * @param {string} id @param {string} label @param {WebviewHandle} h @param {Enviado} enviado
 * @returns {Vista}
 */
export function registrarVista(id, label, h, enviado) {
  const m = mini(id);
  const vieja = m.vistas.get(label);
  if (vieja) olvidarVista(vieja);
  _olvidarLabel(label);
  /** @type {Vista} */
  const v = {
    id,
    label,
    h,
    enviado,
    clip: null,
    creada: false,
    sinPagina: false,
    ocultaDesde: null,
    sonando: false,
    parada: false,
    rango: null,
    escuchas: [],
  };
  m.vistas.set(label, v);
  _cambios++;
  return v;
}

/**
 * Forgets a view: its object leaves its mini-screen (and the active place),
 * the known stacking and the lift. Its handle and listeners are the caller's.
 * @param {Vista} v
 */
export function olvidarVista(v) {
  const m = _minis.get(v.id);
  if (m && m.vistas.get(v.label) === v) m.vistas.delete(v.label);
  if (m && m.activa === v) m.activa = null;
  if (Object.keys(v.enviado).length > 0) _cambios++;
  _olvidarLabel(v.label);
}

/** What spans views under a label: its place in the stacking and the lift. @param {string} label */
function _olvidarLabel(label) {
  if (pila.includes(label)) pila = pila.filter((l) => l !== label);
  if (levantada?.label === label) levantada = null;
}

/**
 * Drops a mini-screen's object when nothing is left in it (no view, no
 * sleep, no session, no observer, timer or operation running).
 * @param {string} id
 */
export function soltarSiVacia(id) {
  const m = _minis.get(id);
  if (m && _vacia(m) && m.cola === null && m.tiemposParada.size === 0) _minis.delete(id);
}

/** @param {Mini} m */
function _vacia(m) {
  return m.vistas.size === 0 && !m.dormida && m.sesiones.size === 0 && m.observers.length === 0 && !m.periodica;
}

// ------------------------------------------------------------ what was sent

let _cambios = 0;

/** How many times what was sent changed (the start plan follows it). */
export function cambios() {
  return _cambios;
}

/**
 * Marks a field as sent with `valor`; if the send fails, and nothing newer
 * was sent meanwhile, the field counts as not sent again.
 * @template {keyof Enviado} K
 * @param {Vista} v @param {K} campo @param {Enviado[K]} valor @param {Promise<any>} envio
 */
export function anotar(v, campo, valor, envio) {
  v.enviado[campo] = valor;
  _cambios++;
  envio.catch(() => {
    if (v.enviado[campo] === valor) delete v.enviado[campo];
  });
}

/**
 * The page of this view is a new one: its page-side state (the style and
 * layout scripts) was not sent to it. The zoom belongs to the view and
 * outlives its pages.
 * @param {Vista|null|undefined} v
 */
export function marcarVistaNueva(v) {
  if (!v) return;
  delete v.enviado.estilo;
  delete v.enviado.layout;
}

/**
 * The page under this label is a new one (a bubble's page reloaded, a load
 * committed).
 * @param {string} label
 */
export function marcarPaginaNueva(label) {
  for (const m of _minis.values()) {
    const v = m.vistas.get(label);
    if (v) marcarVistaNueva(v);
  }
}

// ------------------------------------------------------------ the reader

/**
 * What the owner holds for a mini-screen, as plain data: null when it holds
 * nothing (no view, no sleep, no session, no observer or timer).
 * @param {string} id
 * @returns {null | {
 *   activa: string|null, dormida: boolean, observada: boolean, periodica: boolean,
 *   vistas: Record<string, { creada: boolean, parada: boolean, sinPagina: boolean, enviado: Enviado }>,
 *   sesiones: Record<string, string>,
 * }} `sesiones`: label → the address each kept session state is for
 */
export function estadoDe(id) {
  const m = _minis.get(id);
  if (!m || _vacia(m)) return null;
  /** @type {Record<string, { creada: boolean, parada: boolean, sinPagina: boolean, enviado: Enviado }>} */
  const vistas = {};
  for (const [label, v] of m.vistas) {
    vistas[label] = { creada: v.creada, parada: v.parada, sinPagina: v.sinPagina, enviado: { ...v.enviado } };
  }
  /** @type {Record<string, string>} */
  const sesiones = {};
  for (const [label, s] of m.sesiones) sesiones[label] = s.url;
  return {
    activa: m.activa ? m.activa.label : null,
    dormida: m.dormida,
    observada: m.observers.length > 0,
    periodica: m.periodica,
    vistas,
    sesiones,
  };
}

/**
 * The active handles by mini-screen id, read-only, for tools that drive the
 * shell from outside (integration tests, benchmarks).
 */
export const webviewsActivos = {
  /** @param {string} id */
  get: (id) => activaDe(id)?.h,
  /** @param {string} id */
  has: (id) => activaDe(id) !== null,
  *values() {
    for (const m of _minis.values()) if (m.activa) yield m.activa.h;
  },
  *entries() {
    for (const m of _minis.values()) if (m.activa) yield /** @type {[string, WebviewHandle]} */ ([m.id, m.activa.h]);
  },
};
