// @ts-check
// The history list as data: recording a visit, reading what is stored, and
// the texts of a row. Pure, so node:test covers it.

export const MAX_HISTORIAL = 100;
/** Characters of the address shown under a row's title. */
export const LARGO_DIRECCION = 46;

/** @typedef {{ url: string, ts: number }} Visita */

const _WEB = /^https?:\/\//i;

/** Whether an address is one the history keeps: http or https, any letter case. @param {unknown} url */
export function esDireccionWeb(url) {
  return typeof url === 'string' && _WEB.test(url);
}

/**
 * The list after a visit: the address moves (or comes) to the top with the
 * visit's time, and the oldest entries beyond the limit fall off. Answers
 * null when the address is not recorded at all.
 * @param {Visita[]} lista newest first @param {unknown} url @param {number} ts
 * @returns {Visita[]|null}
 */
export function conVisita(lista, url, ts) {
  if (!esDireccionWeb(url)) return null;
  const u = /** @type {string} */ (url);
  return [{ url: u, ts }, ...lista.filter((v) => v.url !== u)].slice(0, MAX_HISTORIAL);
}

/** @param {unknown} v */
function _esVisita(v) {
  return v !== null && typeof v === 'object' && typeof (/** @type {any} */ (v).url) === 'string' && Number.isFinite(/** @type {any} */ (v).ts);
}

/**
 * Reads the stored text. Absent: an empty list. Text that is not a list of
 * `{url, ts}` is unreadable: the list starts empty and the text must be kept
 * aside, never written over.
 * @param {string|null} texto
 * @returns {{ lista: Visita[], ilegible: boolean }}
 */
export function leerHistorial(texto) {
  if (texto === null) return { lista: [], ilegible: false };
  let v;
  try {
    v = JSON.parse(texto);
  } catch {
    return { lista: [], ilegible: true };
  }
  if (!Array.isArray(v) || !v.every(_esVisita)) return { lista: [], ilegible: true };
  return { lista: v.slice(0, MAX_HISTORIAL).map((x) => ({ url: x.url, ts: x.ts })), ilegible: false };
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
