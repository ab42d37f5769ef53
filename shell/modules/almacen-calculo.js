// @ts-check
// What the shell stores, as data: the bounds on texts that come from pages
// and the desktop browser, what a write costs, and reading stored lists so
// that a damaged entry is skipped while the readable ones load. Pure, so
// node:test covers it.

/** Room the document's local storage gives the shell's origin, in characters of keys and values. */
export const PRESUPUESTO_ALMACEN = 5 * 1024 * 1024;
/**
 * An address longer than this still opens and stays its panel's own
 * address, but is not copied into the history or the favorites.
 */
export const LARGO_MAX_DIRECCION_LISTA = 8 * 1024;
/** A page's title (and a browser tab's) is cut to this many characters. */
export const LARGO_MAX_TITULO = 1000;
/** A browser tab's address beyond this is no address a page can open: the tab is skipped. */
export const LARGO_MAX_DIRECCION = 2 * 1024 * 1024;
/** A browser tab's icon address beyond this (an inline image) is dropped: the tab shows the default icon. */
export const LARGO_MAX_ICONO = 8 * 1024;
/** At most this many browser tabs are kept from one list. */
export const MAX_PESTANAS_NAVEGADOR = 500;
/** A note holds at most this many characters. */
export const LARGO_MAX_NOTA = 200_000;
/** A template's name holds at most this many characters. */
export const LARGO_MAX_NOMBRE_PLANTILLA = 120;

/** @param {unknown} v */
export const esObjeto = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

/**
 * A title as it is kept: trimmed and cut to LARGO_MAX_TITULO characters
 * (never splitting a character made of two UTF-16 units).
 * @param {string} titulo
 */
export function acotarTitulo(titulo) {
  const s = String(titulo);
  if (s.length <= LARGO_MAX_TITULO) return s;
  const cps = Array.from(s);
  return cps.length > LARGO_MAX_TITULO ? cps.slice(0, LARGO_MAX_TITULO).join('') : s;
}

/** Whether an address may be copied into the history or the favorites. @param {unknown} url */
export function cabeEnLista(url) {
  return typeof url === 'string' && url.length <= LARGO_MAX_DIRECCION_LISTA;
}

/**
 * What writing `pares` costs, in characters: the new texts (and keys that are
 * new) less what they replace. Negative when the store shrinks.
 * @param {(clave: string) => string|null} leer the stored text of a key
 * @param {[string, string][]} pares
 */
export function costeEscritura(leer, pares) {
  let n = 0;
  for (const [clave, texto] of pares) {
    const antes = leer(clave);
    n += antes === null ? clave.length + texto.length : texto.length - antes.length;
  }
  return n;
}

/**
 * @typedef {{ valor: any, omitidas: string[] }} Saneado
 *   the readable part of a stored value, and one line per entry left out
 */

/** @param {unknown} v */
function _describir(v) {
  try {
    const s = JSON.stringify(v);
    return s === undefined ? String(v) : s.length > 80 ? s.slice(0, 80) + '…' : s;
  } catch {
    return String(v);
  }
}

/**
 * The readable tabs of a record: objects with a text address (a bare
 * address is a tab of older versions). The active index follows its tab; it
 * is left as stored when that tab was the one left out.
 * @param {any} p @param {string[]} omitidas @param {string} donde
 */
function _sanearTabs(p, omitidas, donde) {
  if (!Array.isArray(p.tabs)) return p;
  const buenas = /** @type {unknown[]} */ ([]);
  let activa = p.tabActiva;
  p.tabs.forEach((/** @type {unknown} */ t, /** @type {number} */ i) => {
    const legible = typeof t === 'string' || (esObjeto(t) && typeof (/** @type {any} */ (t).url) === 'string');
    if (!legible) {
      omitidas.push(`${donde}: pestaña ${i} ilegible ${_describir(t)}`);
      return;
    }
    if (i === p.tabActiva) activa = buenas.length;
    buenas.push(t);
  });
  if (buenas.length === p.tabs.length) return p;
  return { ...p, tabs: buenas, tabActiva: activa };
}

/**
 * Records of a board or a template: objects with a text id not seen before
 * in the list, and a text address when they have one; their tabs likewise.
 * @param {unknown[]} lista @param {string[]} omitidas @param {string} donde
 */
function _sanearRegistros(lista, omitidas, donde) {
  const ids = new Set();
  const out = /** @type {any[]} */ ([]);
  lista.forEach((p, i) => {
    const r = /** @type {any} */ (p);
    if (!esObjeto(p) || typeof r.id !== 'string' || r.id === '' || ids.has(r.id) || (r.url !== undefined && r.url !== null && typeof r.url !== 'string')) {
      omitidas.push(`${donde}: registro ${i} ilegible ${_describir(p)}`);
      return;
    }
    ids.add(r.id);
    out.push(_sanearTabs(r, omitidas, `${donde} ${r.id}`));
  });
  return out;
}

/**
 * The board's records as stored (`miniPantallasState`): null when the value
 * is not a list at all.
 * @param {unknown} v
 * @returns {Saneado|null}
 */
export function sanearPantallas(v) {
  if (!Array.isArray(v)) return null;
  const omitidas = /** @type {string[]} */ ([]);
  return { valor: _sanearRegistros(v, omitidas, 'tablero'), omitidas };
}

/**
 * The templates as stored (`workspacesState`): null when the value is not a
 * name-to-list object. A name whose value is no list is left out whole.
 * @param {unknown} v
 * @returns {Saneado|null}
 */
export function sanearWorkspaces(v) {
  if (!esObjeto(v)) return null;
  const omitidas = /** @type {string[]} */ ([]);
  /** @type {[string, any[]][]} */
  const pares = [];
  for (const [nombre, lista] of Object.entries(/** @type {object} */ (v))) {
    if (!Array.isArray(lista)) {
      omitidas.push(`plantilla ${_describir(nombre)} ilegible ${_describir(lista)}`);
      continue;
    }
    pares.push([nombre, _sanearRegistros(lista, omitidas, `plantilla ${_describir(nombre)}`)]);
  }
  /** @type {Record<string, any[]>} */
  const valor = {};
  for (const [nombre, lista] of pares) {
    Object.defineProperty(valor, nombre, { value: lista, writable: true, enumerable: true, configurable: true });
  }
  return { valor, omitidas };
}

/**
 * The favorites as stored (`favoritesState`): entries with a text address;
 * null when the value is not a list.
 * @param {unknown} v
 * @returns {Saneado|null}
 */
export function sanearFavoritos(v) {
  if (!Array.isArray(v)) return null;
  const omitidas = /** @type {string[]} */ ([]);
  const valor = v.filter((f, i) => {
    const ok = esObjeto(f) && typeof f.url === 'string' && f.url !== '';
    if (!ok) omitidas.push(`favorito ${i} ilegible ${_describir(f)}`);
    return ok;
  });
  return { valor, omitidas };
}

/**
 * The templates' names in the order they were first stored: the stored
 * order's names that are templates (each once), then any template it does
 * not name, in the map's own order. Tolerates a missing or partial order.
 * @param {Record<string, unknown>} mapa @param {unknown} orden
 * @returns {string[]}
 */
export function nombresEnOrden(mapa, orden) {
  const vistos = new Set();
  const out = [];
  if (Array.isArray(orden)) {
    for (const n of orden) {
      if (typeof n !== 'string' || vistos.has(n) || !Object.hasOwn(mapa, n)) continue;
      vistos.add(n);
      out.push(n);
    }
  }
  for (const n of Object.keys(mapa)) if (!vistos.has(n)) out.push(n);
  return out;
}
