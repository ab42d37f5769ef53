// @ts-check
// Saving and loading the shared state in the document's local storage.
//
// Faults handled beyond the plain format:
// - A stored value that is not readable at all (not JSON, or JSON of the
//   wrong kind) never stops the shell: its text is copied under
//   "<key>.corrupt" and that part of the state starts empty.
// - A stored list with some damaged entries loads its readable entries; what
//   was skipped is logged. Its stored text is left as it is until that part
//   of the state changes, and is copied under "<key>.corrupt" before it is
//   first written over. A key whose text could not be copied is never
//   written: a save that would change it fails instead.
// - Before a write its cost is known; when it would not fit, or the store
//   refuses it, the registered freeing steps (the history) make room and the
//   write is tried again. A save that still does not fit puts back the keys
//   it had written, so the stored state stays the previous complete
//   snapshot, and answers false; whoever listens (the notice in the
//   toolbar) hears that saving stopped, and again when it works.
import { state } from './state.js';
import {
  PRESUPUESTO_ALMACEN,
  costeEscritura,
  nombresEnOrden,
  sanearFavoritos,
  sanearPantallas,
  sanearWorkspaces,
} from './almacen-calculo.js';

export const CLAVE_PANTALLAS = 'miniPantallasState';
export const CLAVE_WORKSPACES = 'workspacesState';
/** The templates' names in the order they were first stored (beside the map, which older versions read). */
export const CLAVE_ORDEN_WORKSPACES = 'zt_workspaces_orden';
export const CLAVE_FAVORITOS = 'favoritesState';
export const CLAVE_OSCURO = 'isDarkMode';
export const SUFIJO_CORRUPTO = '.corrupt';
/** Minutes a hidden web view is kept before it sleeps (0: never). */
export const CLAVE_DORMIR = 'zt_dormir_min';
/** Hidden pages stay alive unless the user chose otherwise. */
export const DORMIR_POR_DEFECTO = 0;
/** '1': every page gets its own web process; otherwise pages of one site share one. */
export const CLAVE_PROCESO_SEPARADO = 'zt_proceso_separado';
/** '1': a click on a page in the back only brings its panel forward; otherwise it also reaches the page. */
export const CLAVE_CLIC_SOLO_AL_FRENTE = 'zt_clic_solo_al_frente';

/**
 * @typedef {{ getItem(k: string): string|null, setItem(k: string, v: string): void, removeItem(k: string): void,
 *   length?: number, key?: (i: number) => string|null }} Almacen
 * @typedef {typeof state} Estado
 * @typedef {{ texto: string, firma: string }} Original
 *   a stored text that must not be written over unchanged: `firma` is what
 *   the state held of it when it was read; while a save would write exactly
 *   that, the key is left alone
 * @typedef {Map<string, Original>} Originales
 */

/** Keys whose stored text is kept until their part of the state changes. */
const _originales = /** @type {Originales} */ (new Map());

/**
 * Each key: what it reads as when unreadable or absent, and the reading of
 * its readable part (null: not readable at all).
 * @type {Record<string, { vacio: any, sanear: (v: any) => { valor: any, omitidas: string[] }|null }>}
 */
const _LECTURA = {
  [CLAVE_PANTALLAS]: { vacio: [], sanear: sanearPantallas },
  [CLAVE_WORKSPACES]: { vacio: {}, sanear: sanearWorkspaces },
  [CLAVE_ORDEN_WORKSPACES]: { vacio: [], sanear: (v) => (Array.isArray(v) ? { valor: v.filter((n) => typeof n === 'string'), omitidas: [] } : null) },
  [CLAVE_FAVORITOS]: { vacio: [], sanear: sanearFavoritos },
  [CLAVE_OSCURO]: { vacio: false, sanear: (v) => (typeof v === 'boolean' ? { valor: v, omitidas: [] } : null) },
};

/** @type {(linea: string) => void} */
let _diario = (linea) => console.error(linea);

/**
 * Where lines about skipped entries and refused saves go (the shell's log,
 * wired at start); the console until then.
 * @param {(linea: string) => void} fn
 */
export function registrarDiario(fn) {
  _diario = fn;
}

/**
 * Keeps an unreadable stored text under "<key>.corrupt" (or a numbered variant
 * when an earlier different backup is already there).
 * @param {Almacen} store @param {string} clave @param {string} texto
 * @returns {boolean} whether the text is safe in a backup key
 */
export function _respaldarCorrupto(store, clave, texto) {
  let destino = clave + SUFIJO_CORRUPTO;
  try {
    const previo = store.getItem(destino);
    if (previo === texto) return true;
    if (previo !== null) destino = `${destino}.${Date.now()}`;
    store.setItem(destino, texto);
    return true;
  } catch (e) {
    console.error('No se pudo respaldar el valor ilegible de', clave, e);
    return false;
  }
}

/**
 * Reads one key. Absent (or JSON null) gives `undefined`. An unreadable value
 * is backed up and also gives `undefined`; a list with damaged entries gives
 * its readable part. Either way the stored text is remembered in `originales`
 * until it may be written over.
 * @param {Almacen} store @param {string} clave @param {Originales} originales
 */
export function _leerClave(store, clave, originales) {
  let texto;
  try {
    texto = store.getItem(clave);
  } catch (e) {
    console.error('No se pudo leer', clave, e);
    return undefined;
  }
  if (texto === null) return undefined;
  const { vacio, sanear } = _LECTURA[clave];
  let valor;
  let legible = true;
  try {
    valor = JSON.parse(texto);
  } catch {
    legible = false;
  }
  if (legible && valor === null) return undefined;
  const leido = legible ? sanear(valor) : null;
  if (leido) {
    if (leido.omitidas.length === 0) return leido.valor;
    for (const linea of leido.omitidas) _diario(`almacen: ${clave}: se omite ${linea}`);
    originales.set(clave, { texto, firma: JSON.stringify(leido.valor) });
    return leido.valor;
  }
  _diario(`almacen: valor ilegible en ${clave}; se guarda una copia en ${clave + SUFIJO_CORRUPTO}`);
  if (!_respaldarCorrupto(store, clave, texto)) originales.set(clave, { texto, firma: JSON.stringify(vacio) });
  return undefined;
}

/**
 * Reads the keys of the state.
 * @param {Almacen} store @param {Originales} [originales]
 */
export function _leerEstado(store, originales = _originales) {
  return {
    pantallas: /** @type {any[]|undefined} */ (_leerClave(store, CLAVE_PANTALLAS, originales)),
    workspaces: /** @type {Record<string, any[]>|undefined} */ (_leerClave(store, CLAVE_WORKSPACES, originales)),
    ordenWorkspaces: /** @type {string[]|undefined} */ (_leerClave(store, CLAVE_ORDEN_WORKSPACES, originales)),
    favorites: /** @type {any[]|undefined} */ (_leerClave(store, CLAVE_FAVORITOS, originales)),
    oscuro: _leerClave(store, CLAVE_OSCURO, originales) === true,
  };
}

/**
 * Characters the store holds now (keys and values); 0 when it cannot tell.
 * @param {Almacen} store
 */
export function usoAlmacen(store) {
  let n = 0;
  try {
    const total = typeof store.length === 'number' && typeof store.key === 'function' ? store.length : 0;
    for (let i = 0; i < total; i++) {
      const k = /** @type {(i: number) => string|null} */ (store.key)(i);
      if (k !== null) n += k.length + (store.getItem(k)?.length ?? 0);
    }
  } catch {
    return 0;
  }
  return n;
}

/**
 * What the store holds, as last counted and since kept up to date by the
 * saves of this module (the other keys change little between counts, so the
 * figure is rough); counted afresh every so many saves and after any room
 * was freed, so a save never reads the whole store each time.
 * @type {WeakMap<object, { n: number, saves: number }>}
 */
const _uso = new WeakMap();
const SAVES_ENTRE_CUENTAS = 50;

/** @param {Almacen} store */
function _usoAproximado(store) {
  const u = _uso.get(store);
  if (u && u.saves < SAVES_ENTRE_CUENTAS) {
    u.saves++;
    return u.n;
  }
  const n = usoAlmacen(store);
  _uso.set(store, { n, saves: 0 });
  return n;
}

/**
 * Steps that free room when the state does not fit, in the order they are
 * tried; each is asked for a number of characters and answers how many it
 * freed.
 * @type {((caracteres: number) => number)[]}
 */
const _liberadores = [];

/** Adds a step that frees room (once, at start). @param {(caracteres: number) => number} fn */
export function registrarLiberador(fn) {
  _liberadores.push(fn);
}

/** @param {number} n characters wanted @returns {number} characters freed */
function _liberar(n) {
  let libre = 0;
  for (const fn of _liberadores) {
    if (libre >= n) break;
    try {
      libre += Math.max(0, fn(n - libre) || 0);
    } catch (e) {
      console.error('No se pudo liberar espacio', e);
    }
  }
  return libre;
}

class _Rechazo extends Error {}

/**
 * One attempt: the backups of texts about to be written over, then the keys
 * in the given order. On a refusal the keys written are put back.
 * @param {Almacen} store @param {[string, string][]} pares @param {[string, string][]} respaldos
 */
function _escribir(store, pares, respaldos) {
  for (const [clave, texto] of respaldos) {
    if (!_respaldarCorrupto(store, clave, texto)) throw new _Rechazo('respaldo de ' + clave);
  }
  /** @type {[string, string|null][]} */
  const escritos = [];
  for (const [clave, texto] of pares) {
    let antes = null;
    try {
      antes = store.getItem(clave);
      store.setItem(clave, texto);
      escritos.push([clave, antes]);
    } catch (e) {
      console.error('No se pudo guardar el estado (' + clave + '):', e);
      for (const [k, v] of escritos.reverse()) {
        try {
          if (v === null) store.removeItem(k);
          else store.setItem(k, v);
        } catch (e2) {
          console.error('No se pudo restaurar', k, e2);
        }
      }
      throw new _Rechazo(clave);
    }
  }
}

/**
 * Writes the keys of the state. Keys whose stored text must be kept are
 * skipped while unchanged, and backed up before they are written over. When
 * the write would pass the budget, or the store refuses it, room is freed and
 * it is tried again (keys that shrink go first then). Answers whether the
 * whole state is stored; when not, the store holds the previous snapshot.
 * @param {Almacen} store @param {Estado} st @param {boolean} oscuro
 * @param {Originales} [originales] @param {(n: number) => number} [liberar]
 */
export function _guardarEn(store, st, oscuro, originales = _originales, liberar = _liberar) {
  /** @type {[string, string][]} */
  let todos;
  try {
    todos = [
      [CLAVE_PANTALLAS, JSON.stringify(st.pantallas)],
      [CLAVE_WORKSPACES, JSON.stringify(st.workspaces)],
      [CLAVE_ORDEN_WORKSPACES, JSON.stringify(nombresEnOrden(st.workspaces, st.ordenWorkspaces))],
      [CLAVE_FAVORITOS, JSON.stringify(st.favorites)],
      [CLAVE_OSCURO, JSON.stringify(!!oscuro)],
    ];
  } catch (e) {
    console.error('No se pudo serializar el estado', e);
    return false;
  }
  /** @type {[string, string][]} */
  const respaldos = [];
  const pares = todos.filter(([clave, texto]) => {
    const o = originales.get(clave);
    if (!o) return true;
    if (texto === o.firma) return false;
    respaldos.push([clave, o.texto]);
    return true;
  });
  const leer = (/** @type {string} */ k) => {
    try {
      return store.getItem(k);
    } catch {
      return null;
    }
  };
  const coste =
    costeEscritura(leer, pares) +
    respaldos.reduce((n, [clave, texto]) => n + (leer(clave + SUFIJO_CORRUPTO) === texto ? 0 : clave.length + SUFIJO_CORRUPTO.length + texto.length), 0);
  const uso = _usoAproximado(store);
  if (uso > 0 && uso + coste > PRESUPUESTO_ALMACEN) {
    _uso.delete(store);
    liberar(uso + coste - PRESUPUESTO_ALMACEN);
  }

  let orden = pares;
  for (let intento = 0; ; intento++) {
    try {
      _escribir(store, orden, respaldos);
      for (const [clave] of respaldos) originales.delete(clave);
      const u = _uso.get(store);
      if (u) u.n += coste;
      return true;
    } catch (e) {
      if (!(e instanceof _Rechazo)) throw e;
      _uso.delete(store);
      // Room for at least what this write adds, more on each try.
      if (intento >= 8 || liberar(Math.max(coste, 1024) * 2 ** intento) <= 0) {
        console.error(`almacen: no cabe el estado (${e.message}); ${coste} caracteres mas`);
        return false;
      }
      const delta = (/** @type {[string, string]} */ [k, v]) => v.length - (leer(k)?.length ?? -k.length);
      orden = [...pares].sort((a, b) => delta(a) - delta(b));
    }
  }
}

/** The document's local storage, or null outside a document. */
function _almacen() {
  try {
    return /** @type {Almacen|null} */ (globalThis.localStorage ?? null);
  } catch {
    return null;
  }
}

function _esOscuro() {
  return !!globalThis.document?.body?.classList.contains('dark-mode');
}

/** Whether the last save stored the whole state. */
let _guardando = true;
/** @type {((guarda: boolean) => void)[]} */
const _oyentesGuardado = [];

/** Whether saving works: the last save stored the whole state. */
export function guardadoActivo() {
  return _guardando;
}

/**
 * Hears when saving stops working and when it works again.
 * @param {(guarda: boolean) => void} fn
 */
export function alCambiarGuardado(fn) {
  _oyentesGuardado.push(fn);
}

/** @param {boolean} ok */
function _anotarGuardado(ok) {
  if (ok === _guardando) return;
  _guardando = ok;
  _diario(ok ? 'almacen: se vuelve a guardar' : 'almacen: el estado no cabe; los cambios no se estan guardando');
  for (const fn of _oyentesGuardado) {
    try {
      fn(ok);
    } catch (e) {
      console.error('Aviso de guardado', e);
    }
  }
}

/** Saves the whole state; answers whether it is stored. */
export function guardarEstado() {
  const store = _almacen();
  if (!store) return false;
  const ok = _guardarEn(store, state, _esOscuro());
  _anotarGuardado(ok);
  return ok;
}

/**
 * Loads the stored state into `state`, in place and keeping the identity of
 * records already in memory; renders each record whose panel does not exist.
 * @param {(p: any) => void} [callbackRender]
 * @param {() => void} [callbackEmptyState]
 */
export function cargarEstado(callbackRender, callbackEmptyState) {
  const store = _almacen();
  const leido = store
    ? _leerEstado(store)
    : { pantallas: undefined, workspaces: undefined, ordenWorkspaces: undefined, favorites: undefined, oscuro: false };

  if (leido.pantallas && leido.pantallas.length > 0) {
    const enMemoria = new Map(state.pantallas.map((p) => [p.id, p]));
    state.pantallas.length = 0;
    for (const guardado of leido.pantallas) {
      const previo = enMemoria.get(guardado.id);
      if (previo) {
        Object.assign(previo, guardado);
        state.pantallas.push(previo);
      } else {
        state.pantallas.push(guardado);
      }
    }
    if (callbackRender) {
      for (const p of state.pantallas) {
        if (globalThis.document?.getElementById('pantalla-' + p.id)) continue;
        try {
          callbackRender(p);
        } catch (e) {
          console.error('No se pudo dibujar la mini-pantalla', p.id, e);
        }
      }
    }
  }

  for (const k of Object.keys(state.workspaces)) delete state.workspaces[k];
  // Template names are the user's text: "__proto__" is a name like any other,
  // so each is written as an own property (an assignment would set the
  // object's prototype instead).
  for (const [k, v] of Object.entries(leido.workspaces || {})) {
    Object.defineProperty(state.workspaces, k, { value: v, writable: true, enumerable: true, configurable: true });
  }
  state.ordenWorkspaces.length = 0;
  state.ordenWorkspaces.push(...nombresEnOrden(state.workspaces, leido.ordenWorkspaces));

  state.favorites.length = 0;
  state.favorites.push(...(leido.favorites || []));

  if (leido.oscuro) globalThis.document?.body?.classList.add('dark-mode');

  if (callbackEmptyState) callbackEmptyState();
}

/**
 * Minutes after which a hidden web view sleeps: the stored setting; 0 (never)
 * when absent or unreadable.
 */
export function minutosParaDormir() {
  let v = null;
  try {
    v = globalThis.localStorage?.getItem(CLAVE_DORMIR) ?? null;
  } catch {
    v = null;
  }
  const n = v === null ? NaN : Number(v);
  return Number.isFinite(n) && n >= 0 ? n : DORMIR_POR_DEFECTO;
}

/** Stores the sleep setting (a whole number of minutes, 0 or more). @param {number} min */
export function guardarMinutosParaDormir(min) {
  const n = Number.isFinite(min) && min >= 0 ? Math.round(min) : DORMIR_POR_DEFECTO;
  try {
    globalThis.localStorage?.setItem(CLAVE_DORMIR, String(n));
  } catch (e) {
    console.error('No se pudo guardar', CLAVE_DORMIR, e);
  }
  return n;
}

/**
 * Whether a click on a page in the back only brings its panel forward (off
 * unless the user chose it): the page itself takes clicks once focused.
 */
export function clicSoloAlFrente() {
  try {
    return globalThis.localStorage?.getItem(CLAVE_CLIC_SOLO_AL_FRENTE) === '1';
  } catch {
    return false;
  }
}

/**
 * Stores the back-page click setting. Answers whether it was stored.
 * @param {boolean} soloAlFrente
 */
export function guardarClicSoloAlFrente(soloAlFrente) {
  try {
    globalThis.localStorage?.setItem(CLAVE_CLIC_SOLO_AL_FRENTE, soloAlFrente ? '1' : '0');
    return true;
  } catch (e) {
    console.error('No se pudo guardar el ajuste del clic en páginas del fondo', e);
    return false;
  }
}

/** Whether every page should get a web process of its own (off unless the user chose it). */
export function procesoSeparado() {
  try {
    return globalThis.localStorage?.getItem(CLAVE_PROCESO_SEPARADO) === '1';
  } catch {
    return false;
  }
}

/** Stores the separate-process setting. @param {boolean} separado */
export function guardarProcesoSeparado(separado) {
  try {
    globalThis.localStorage?.setItem(CLAVE_PROCESO_SEPARADO, separado ? '1' : '0');
  } catch (e) {
    console.error('No se pudo guardar el ajuste de procesos', e);
  }
}
