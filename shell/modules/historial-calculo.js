// @ts-check
// The history list as data: recording a visit, reading what is stored, and
// the texts of a row. Pure, so node:test covers it.

import { cabeEnLista } from './almacen-calculo.js';

export const MAX_HISTORIAL = 100;
/** The stored list takes at most this many characters; the oldest entries go first. */
export const MAX_CARACTERES_HISTORIAL = 256 * 1024;
/** When the board needs room, the history gives up all but this many newest entries. */
export const HISTORIAL_MINIMO = 10;
/** Characters of the address shown under a row's title. */
export const LARGO_DIRECCION = 46;

/** @typedef {{ url: string, ts: number }} Visita */

const _WEB = /^https?:\/\//i;

/** Whether an address is one the history keeps: http or https, any letter case. @param {unknown} url */
export function esDireccionWeb(url) {
  return typeof url === 'string' && _WEB.test(url);
}

/** Characters an entry takes in the stored list (with its comma). @param {Visita} v */
export const tamanoVisita = (v) => JSON.stringify(v).length + 1;

/**
 * The list within its bounds: at most 100 entries and MAX_CARACTERES_HISTORIAL
 * characters, newest kept; an address too long for a list is left out.
 * @param {Visita[]} lista newest first
 */
export function acotarHistorial(lista) {
  const out = [];
  let total = 2;
  for (const v of lista) {
    if (!cabeEnLista(v.url)) continue;
    if (out.length >= MAX_HISTORIAL) break;
    total += tamanoVisita(v);
    if (total > MAX_CARACTERES_HISTORIAL) break;
    out.push(v);
  }
  return out;
}

/**
 * The list after a visit: the address moves (or comes) to the top with the
 * visit's time, and the oldest entries beyond the bounds fall off. Answers
 * null when the address is not recorded at all (not http or https, or too
 * long for a list).
 * @param {Visita[]} lista newest first @param {unknown} url @param {number} ts
 * @returns {Visita[]|null}
 */
export function conVisita(lista, url, ts) {
  if (!esDireccionWeb(url) || !cabeEnLista(url)) return null;
  const u = /** @type {string} */ (url);
  return acotarHistorial([{ url: u, ts }, ...lista.filter((v) => v.url !== u)]);
}

/**
 * The list after giving up room: the oldest entries go until at least
 * `caracteres` are freed, but the `minimo` newest stay.
 * @param {Visita[]} lista newest first @param {number} caracteres @param {number} [minimo]
 * @returns {{ lista: Visita[], liberados: number }}
 */
export function recortarHistorial(lista, caracteres, minimo = HISTORIAL_MINIMO) {
  let fin = lista.length;
  let liberados = 0;
  while (fin > minimo && liberados < caracteres) {
    fin--;
    liberados += tamanoVisita(lista[fin]);
  }
  return { lista: lista.slice(0, fin), liberados };
}

/** @param {unknown} v */
function _esVisita(v) {
  return v !== null && typeof v === 'object' && typeof (/** @type {any} */ (v).url) === 'string' && Number.isFinite(/** @type {any} */ (v).ts);
}

/**
 * Reads the stored text. Absent: an empty list. Text that is not a list is
 * unreadable: the list starts empty and the text must be kept aside, never
 * written over. In a list, entries that are not `{url, ts}` are skipped
 * (`omitidas` counts them) and the rest load, within the list's bounds.
 * @param {string|null} texto
 * @returns {{ lista: Visita[], ilegible: boolean, omitidas: number }}
 */
export function leerHistorial(texto) {
  if (texto === null) return { lista: [], ilegible: false, omitidas: 0 };
  let v;
  try {
    v = JSON.parse(texto);
  } catch {
    return { lista: [], ilegible: true, omitidas: 0 };
  }
  if (!Array.isArray(v)) return { lista: [], ilegible: true, omitidas: 0 };
  const buenas = v.filter(_esVisita);
  return { lista: acotarHistorial(buenas.map((x) => ({ url: x.url, ts: x.ts }))), ilegible: false, omitidas: v.length - buenas.length };
}

/**
 * A visit's time as the row shows it, in the given (default: the system's)
 * locale: hour and minute when it lies on the same calendar day as `ahora`,
 * else the day and the short month name; "" when it cannot be formatted.
 * @param {number} ts @param {number} ahora @param {string|undefined} [locale]
 */
export function etiquetaHora(ts, ahora, locale) {
  try {
    const d = new Date(ts);
    const hoy = new Date(ahora);
    if (Number.isNaN(d.getTime())) return '';
    const mismoDia = d.getFullYear() === hoy.getFullYear() && d.getMonth() === hoy.getMonth() && d.getDate() === hoy.getDate();
    return mismoDia
      ? d.toLocaleTimeString(locale, { hour: '2-digit', minute: '2-digit' })
      : d.toLocaleDateString(locale, { day: '2-digit', month: 'short' });
  } catch {
    return '';
  }
}

/**
 * The first `n` characters of a text, never splitting a character made of
 * two UTF-16 units.
 * @param {string} s @param {number} n
 */
export function cortar(s, n) {
  const cps = Array.from(s);
  return cps.length > n ? cps.slice(0, n).join('') : s;
}

/** The address without its scheme, cut for the row's second line. @param {string} url */
export function direccionCorta(url) {
  return cortar(url.replace(_WEB, ''), LARGO_DIRECCION);
}
