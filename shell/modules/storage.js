// @ts-check
// Saving and loading the shared state in the document's local storage.
//
// Two faults are handled beyond the plain format:
// - A stored value that is not readable (not JSON, or JSON of the wrong shape)
//   never stops the shell: its text is copied under "<key>.corrupt" and that
//   part of the state starts empty. If the copy cannot be made, the key is
//   left alone by every later save of this run, so the text is never lost.
// - A save that the store refuses (quota) is logged, and the keys already
//   written by that save are put back, so the stored state stays the previous
//   complete snapshot.
import { state } from './state.js';

export const CLAVE_PANTALLAS = 'miniPantallasState';
export const CLAVE_WORKSPACES = 'workspacesState';
export const CLAVE_FAVORITOS = 'favoritesState';
export const CLAVE_OSCURO = 'isDarkMode';
export const SUFIJO_CORRUPTO = '.corrupt';
/** Minutes a hidden web view is kept before it sleeps (0: never). */
export const CLAVE_DORMIR = 'zt_dormir_min';
/** Hidden pages stay alive unless the user chose otherwise. */
export const DORMIR_POR_DEFECTO = 0;
/** '1': every page gets its own web process; otherwise pages of one site share one. */
export const CLAVE_PROCESO_SEPARADO = 'zt_proceso_separado';

/**
 * @typedef {{ getItem(k: string): string|null, setItem(k: string, v: string): void, removeItem(k: string): void }} Almacen
 * @typedef {typeof state} Estado
 */

/** Keys whose unreadable text could not be backed up; saves skip them. */
const _protegidas = new Set();

/** @param {unknown} v */
const _esObjeto = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

/**
 * Shape checks of each key; a value failing them is treated as unreadable.
 * @type {Record<string, (v: any) => boolean>}
 */
const _VALIDAR = {
  [CLAVE_PANTALLAS]: (v) => Array.isArray(v) && v.every(_esObjeto),
  [CLAVE_WORKSPACES]: (v) => _esObjeto(v) && Object.values(v).every((l) => Array.isArray(l)),
  [CLAVE_FAVORITOS]: (v) => Array.isArray(v),
  [CLAVE_OSCURO]: (v) => typeof v === 'boolean',
};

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
 * Reads one key. Absent (or JSON null) gives `undefined`; an unreadable value
 * is backed up and also gives `undefined`.
 * @param {Almacen} store @param {string} clave @param {Set<string>} protegidas
 */
export function _leerClave(store, clave, protegidas) {
  let texto;
  try {
    texto = store.getItem(clave);
  } catch (e) {
    console.error('No se pudo leer', clave, e);
    return undefined;
  }
  if (texto === null) return undefined;
  let valor;
  let legible = true;
  try {
    valor = JSON.parse(texto);
  } catch {
    legible = false;
  }
  if (legible && valor === null) return undefined;
  if (legible && _VALIDAR[clave](valor)) return valor;
  console.error('Valor ilegible en', clave, '- se guarda una copia en', clave + SUFIJO_CORRUPTO);
  if (!_respaldarCorrupto(store, clave, texto)) protegidas.add(clave);
  return undefined;
}

/**
 * Reads all four keys of the state.
 * @param {Almacen} store @param {Set<string>} [protegidas]
 */
export function _leerEstado(store, protegidas = _protegidas) {
  return {
    pantallas: /** @type {any[]|undefined} */ (_leerClave(store, CLAVE_PANTALLAS, protegidas)),
    workspaces: /** @type {Record<string, any[]>|undefined} */ (_leerClave(store, CLAVE_WORKSPACES, protegidas)),
    favorites: /** @type {any[]|undefined} */ (_leerClave(store, CLAVE_FAVORITOS, protegidas)),
    oscuro: _leerClave(store, CLAVE_OSCURO, protegidas) === true,
  };
}

/**
 * Writes the four keys in order. On a refused write the keys written so far
 * are restored and false is answered.
 * @param {Almacen} store @param {Estado} st @param {boolean} oscuro
 * @param {Set<string>} [protegidas]
 */
export function _guardarEn(store, st, oscuro, protegidas = _protegidas) {
  /** @type {[string, string][]} */
  let pares;
  try {
    pares = [
      [CLAVE_PANTALLAS, JSON.stringify(st.pantallas)],
      [CLAVE_WORKSPACES, JSON.stringify(st.workspaces)],
      [CLAVE_FAVORITOS, JSON.stringify(st.favorites)],
      [CLAVE_OSCURO, JSON.stringify(!!oscuro)],
    ];
  } catch (e) {
    console.error('No se pudo serializar el estado', e);
    return false;
  }
  /** @type {[string, string|null][]} */
  const escritos = [];
  for (const [clave, texto] of pares) {
    if (protegidas.has(clave)) continue;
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
      return false;
    }
  }
  return true;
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

/** @type {((p: any) => any) | null} */
let _ajusteAlGuardar = null;

/**
 * Registers what a record is stored as (the board's arrangement keeps a
 * panel's made geometry while the window shows a fitted one). Once, at start.
 * @param {(p: any) => any} fn
 */
export function registrarAjusteAlGuardar(fn) {
  _ajusteAlGuardar = fn;
}

/** Saves the whole state (four keys, in order). */
export function guardarEstado() {
  const store = _almacen();
  if (!store) return false;
  const ajuste = _ajusteAlGuardar;
  const st = ajuste ? { ...state, pantallas: state.pantallas.map((p) => ajuste(p)) } : state;
  return _guardarEn(store, st, _esOscuro());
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
    : { pantallas: undefined, workspaces: undefined, favorites: undefined, oscuro: false };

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
