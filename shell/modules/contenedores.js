// @ts-check
// The containers the user made: their names and colours in the shell's
// storage (`zt_contenedores`), read once and kept in memory. The host knows
// only the ids. A list whose text cannot be read is copied under
// "zt_contenedores.corrupt" first and starts empty; a change that cannot be
// stored is undone in memory and reported to the caller (false), so nothing
// says it was kept when it was not.
//
// Also here: the container a record's views are made in, and the mark an
// element of a non-default container carries (a class and its colour as
// `--zt-contenedor`).
import { _respaldarCorrupto } from './storage.js';
import { contenedorEfectivo, esColorPaleta, limpiarNombre, nuevoIdContenedor, sanearContenedores } from './contenedores-calculo.js';

/** @typedef {import('./contenedores-calculo.js').Contenedor} Contenedor */
/** @typedef {import('./utils.js').Pantalla} Pantalla */

export const CLAVE_CONTENEDORES = 'zt_contenedores';
/** The class of an element marked with its container's colour. */
export const CLASE_MARCA = 'con-contenedor';

/** @type {Contenedor[]|null} */
let _lista = null;
/** Who hears that the list changed (a name, a colour, one added or gone). @type {(() => void)[]} */
const _oyentes = [];

function _almacen() {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** @returns {Contenedor[]} */
function _leer() {
  const store = _almacen();
  if (!store) return [];
  let texto = null;
  try {
    texto = store.getItem(CLAVE_CONTENEDORES);
  } catch (e) {
    console.error('No se pudo leer', CLAVE_CONTENEDORES, e);
    return [];
  }
  if (texto === null) return [];
  let v;
  try {
    v = JSON.parse(texto);
  } catch {
    v = undefined;
  }
  const leido = sanearContenedores(v);
  if (!leido || leido.omitidas.length > 0) {
    // Kept as it was before anything is written over it.
    _respaldarCorrupto(store, CLAVE_CONTENEDORES, texto);
    console.error(`contenedores: ${leido ? leido.omitidas.join(', ') : 'lista ilegible'}; copia en ${CLAVE_CONTENEDORES}.corrupt`);
  }
  return leido ? leido.valor : [];
}

function _cargada() {
  if (_lista === null) _lista = _leer();
  return _lista;
}

/** @param {Contenedor[]} lista @returns {boolean} whether it was stored */
function _guardar(lista) {
  const store = _almacen();
  if (!store) return false;
  try {
    store.setItem(CLAVE_CONTENEDORES, JSON.stringify(lista));
    return true;
  } catch (e) {
    console.error('No se pudo guardar', CLAVE_CONTENEDORES, e);
    return false;
  }
}

/** Stores `nueva` as the list; answers whether it was stored (if not, the list stays as it was). @param {Contenedor[]} nueva */
function _cambiar(nueva) {
  if (!_guardar(nueva)) return false;
  _lista = nueva;
  for (const fn of _oyentes) {
    try {
      fn();
    } catch (e) {
      console.error('Aviso de contenedores', e);
    }
  }
  return true;
}

/** @param {() => void} fn */
export function alCambiarContenedores(fn) {
  _oyentes.push(fn);
}

/** The containers, in the order they were made (copies). */
export function listaContenedores() {
  return _cargada().map((c) => ({ ...c }));
}

/** The container with this id, or null (also for the default container's ""). @param {unknown} id */
export function buscarContenedor(id) {
  const c = _cargada().find((x) => x.id === id);
  return c ? { ...c } : null;
}

/**
 * The container a record's views are made in: "" for the default one, and
 * for a record that names a container no longer listed.
 * @param {Pantalla|null|undefined} data
 */
export function contenedorDe(data) {
  return contenedorEfectivo(data, _cargada());
}

/**
 * A new container. Answers it, or null when the name is empty, the colour is
 * not the palette's, or it could not be stored.
 * @param {string} nombre @param {string} color
 */
export function crearContenedor(nombre, color) {
  const limpio = limpiarNombre(nombre);
  if (limpio === '' || !esColorPaleta(color)) return null;
  const lista = _cargada();
  const c = { id: nuevoIdContenedor(lista.map((x) => x.id)), nombre: limpio, color };
  return _cambiar([...lista, c]) ? { ...c } : null;
}

/**
 * Renames and recolours a container (either may stay). Answers whether the
 * change is stored.
 * @param {string} id @param {{ nombre?: string, color?: string }} cambios
 */
export function cambiarContenedor(id, cambios) {
  const lista = _cargada();
  const i = lista.findIndex((c) => c.id === id);
  if (i < 0) return false;
  const nombre = cambios.nombre === undefined ? lista[i].nombre : limpiarNombre(cambios.nombre);
  const color = cambios.color === undefined ? lista[i].color : cambios.color;
  if (nombre === '' || !esColorPaleta(color)) return false;
  const nueva = lista.map((c, k) => (k === i ? { ...c, nombre, color } : c));
  return _cambiar(nueva);
}

/** Takes a container off the list; answers whether that is stored. @param {string} id */
export function quitarContenedor(id) {
  const lista = _cargada();
  if (!lista.some((c) => c.id === id)) return true;
  return _cambiar(lista.filter((c) => c.id !== id));
}

/**
 * Marks an element with the container's colour (the class CLASE_MARCA and
 * `--zt-contenedor`), or takes the mark away for the default container.
 * Answers the container, or null.
 * @param {Element|null|undefined} el @param {string} id
 */
export function marcarElemento(el, id) {
  const c = id ? buscarContenedor(id) : null;
  if (!(el instanceof HTMLElement)) return c;
  el.classList.toggle(CLASE_MARCA, !!c);
  if (c) {
    el.style.setProperty('--zt-contenedor', c.color);
    el.dataset.contenedor = c.id;
  } else {
    el.style.removeProperty('--zt-contenedor');
    delete el.dataset.contenedor;
  }
  return c;
}
