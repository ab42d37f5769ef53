// @ts-check
// Containers, the pure part: their ids, the palette, reading the stored list,
// the panels each one holds, and what deleting one does to the board.
//
// A container is a named, coloured set of browsing data of its own. The
// default one (the profile every page used before containers) has no id:
// a record without `contenedor` (or with "") is in it. The host knows ids
// only; names and colours live in the shell's storage.

/** @typedef {import('./utils.js').Pantalla} Pantalla */
/** @typedef {{ id: string, nombre: string, color: string }} Contenedor */

/** The host's rule for a container id: never a path. */
export const PATRON_ID = /^[a-z0-9][a-z0-9-]{0,31}$/;
/** The longest name a container keeps. */
export const LARGO_NOMBRE = 40;

/**
 * The colours a container can take, each with its name's text key. Every one
 * keeps a contrast of at least 3:1 against the header in both themes (a node
 * test checks it), so the thin mark reads on light and on dark.
 */
export const PALETA = Object.freeze([
  Object.freeze({ color: '#3478f6', clave: 'container_color_blue' }),
  Object.freeze({ color: '#13968a', clave: 'container_color_turquoise' }),
  Object.freeze({ color: '#3c9a3c', clave: 'container_color_green' }),
  Object.freeze({ color: '#c08000', clave: 'container_color_yellow' }),
  Object.freeze({ color: '#e05d1c', clave: 'container_color_orange' }),
  Object.freeze({ color: '#e0443e', clave: 'container_color_red' }),
  Object.freeze({ color: '#d9438f', clave: 'container_color_pink' }),
  Object.freeze({ color: '#9256e8', clave: 'container_color_purple' }),
]);

/** Whether `v` is a container id (not the default container's ""). @param {unknown} v */
export function esIdContenedor(v) {
  return typeof v === 'string' && PATRON_ID.test(v);
}

/**
 * A new container id: "c" and eight base-36 characters, none of `usados`.
 * @param {Iterable<string>} usados @param {() => number} [azar] numbers in [0, 1)
 */
export function nuevoIdContenedor(usados, azar = Math.random) {
  const tomados = new Set(usados);
  for (;;) {
    let id = 'c';
    for (let i = 0; i < 8; i++) id += Math.floor(azar() * 36).toString(36);
    if (!tomados.has(id)) return id;
  }
}

/** Whether `color` is one of the palette's. @param {unknown} color */
export function esColorPaleta(color) {
  return PALETA.some((p) => p.color === color);
}

/**
 * A container's name as the user typed it: spaces trimmed and runs of them
 * made one, at most LARGO_NOMBRE characters; "" when nothing is left.
 * @param {unknown} texto
 */
export function limpiarNombre(texto) {
  if (typeof texto !== 'string') return '';
  return [...texto.replace(/\s+/g, ' ').trim()].slice(0, LARGO_NOMBRE).join('').trim();
}

/**
 * The stored list, read: entries with a valid id (each once), a name and a
 * palette colour are kept; the others are named in `omitidas`. Not a list at
 * all gives null.
 * @param {unknown} v
 * @returns {{ valor: Contenedor[], omitidas: string[] } | null}
 */
export function sanearContenedores(v) {
  if (!Array.isArray(v)) return null;
  /** @type {Contenedor[]} */
  const valor = [];
  /** @type {string[]} */
  const omitidas = [];
  const vistos = new Set();
  v.forEach((c, i) => {
    const nombre = c && typeof c === 'object' ? limpiarNombre(c.nombre) : '';
    if (!c || typeof c !== 'object' || !esIdContenedor(c.id) || vistos.has(c.id) || nombre === '' || !esColorPaleta(c.color)) {
      omitidas.push(`contenedor ${i} ilegible`);
      return;
    }
    vistos.add(c.id);
    valor.push({ id: c.id, nombre, color: c.color });
  });
  return { valor, omitidas };
}

/**
 * The container a record is in: its `contenedor` when that names a container
 * of the list, otherwise "" (the default one). A record that names a
 * container no longer listed opens in the default container.
 * @param {Pantalla|null|undefined} data @param {readonly Contenedor[]} lista
 */
export function contenedorEfectivo(data, lista) {
  const id = data && typeof data.contenedor === 'string' ? data.contenedor : '';
  return id !== '' && lista.some((c) => c.id === id) ? id : '';
}

/**
 * How many of the board's panels each container holds (by id; every listed
 * container appears, with 0 when empty). Notes hold no page and count for none.
 * @param {readonly Pantalla[]} pantallas @param {readonly Contenedor[]} lista
 * @returns {Map<string, number>}
 */
export function panelesPorContenedor(pantallas, lista) {
  const n = new Map(lista.map((c) => [c.id, 0]));
  for (const p of pantallas) {
    if (!p || p.isNote) continue;
    const id = contenedorEfectivo(p, lista);
    if (id !== '') n.set(id, (n.get(id) ?? 0) + 1);
  }
  return n;
}

/**
 * The record with its container set: the field only when not the default.
 * Changes `data` in place and answers whether it changed.
 * @param {Pantalla} data @param {string} id "" for the default container
 */
export function ponerContenedor(data, id) {
  const antes = typeof data.contenedor === 'string' ? data.contenedor : '';
  if (id === '') delete data.contenedor;
  else data.contenedor = id;
  return antes !== id;
}

/**
 * What deleting container `id` does to a board: the ids of its panels, to be
 * moved to the default container (`modo` "mover") or closed ("cerrar").
 * @param {readonly Pantalla[]} pantallas @param {string} id @param {'mover'|'cerrar'} modo
 * @returns {{ mover: string[], cerrar: string[] }}
 */
export function planBorrado(pantallas, id, modo) {
  const suyos = pantallas.filter((p) => p && !p.isNote && p.contenedor === id).map((p) => String(p.id));
  return modo === 'cerrar' ? { mover: [], cerrar: suyos } : { mover: suyos, cerrar: [] };
}

/**
 * Templates with container `id` gone from their records (they open in the
 * default container); answers whether any record changed. In place.
 * @param {Record<string, Pantalla[]>} workspaces @param {string} id
 */
export function olvidarEnPlantillas(workspaces, id) {
  let cambio = false;
  for (const lista of Object.values(workspaces)) {
    if (!Array.isArray(lista)) continue;
    for (const p of lista) {
      if (p && p.contenedor === id) {
        delete p.contenedor;
        cambio = true;
      }
    }
  }
  return cambio;
}
