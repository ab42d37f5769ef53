// @ts-check
// The tab records of a mini-screen: normalising them (needed before any web
// view gets its label), the name a tab shows in the strip and the active
// index after a close. Pure; the strip and the add, switch and close
// operations are in tabs-panel.js.
import { nuevoWid } from './utils.js';
import { hostSinWww } from './urls.js';

/** A tab's title is cut to this many characters in the strip. */
export const LARGO_NOMBRE_TAB = 18;

/**
 * Normalises a record's tab list: one tab from the record when there is none,
 * a valid active index, and a `wid` on every tab.
 * @param {import('./utils.js').Pantalla} data
 * @returns {boolean} whether the record changed
 */
export function asegurarTabs(data) {
  const antes = JSON.stringify([data.tabs, data.tabActiva]);
  if (Array.isArray(data.tabs)) {
    // A stored tab that is a bare address becomes a tab; one that is no
    // object at all (null, a number) holds nothing to keep.
    const previas = /** @type {any[]} */ (data.tabs).map((t) => (typeof t === 'string' ? { url: t, titulo: null } : t));
    const activa = typeof data.tabActiva === 'number' ? previas[data.tabActiva] : undefined;
    data.tabs = previas.filter((t) => t !== null && typeof t === 'object' && !Array.isArray(t));
    const i = /** @type {any[]} */ (data.tabs).indexOf(activa);
    if (i >= 0) data.tabActiva = i;
  }
  if (!Array.isArray(data.tabs) || data.tabs.length === 0) {
    data.tabs = [{ url: data.url || '', titulo: data.tituloPagina ?? null }];
    data.tabActiva = 0;
  }
  const i = data.tabActiva;
  if (typeof i !== 'number' || !Number.isInteger(i) || i < 0 || i >= data.tabs.length) data.tabActiva = 0;
  const vistos = new Set();
  for (const t of data.tabs) {
    while (!t.wid || vistos.has(t.wid)) t.wid = nuevoWid();
    vistos.add(t.wid);
  }
  return JSON.stringify([data.tabs, data.tabActiva]) !== antes;
}

/**
 * The name of a tab in the strip: its trimmed title, cut to 18 characters
 * and "…"; without a title, its host name without "www." with the first
 * letter in upper case; "—" when the address has no host name.
 * @param {{ url?: unknown, titulo?: unknown }} tab
 */
export function nombreTab(tab) {
  const titulo = typeof tab.titulo === 'string' ? tab.titulo.trim() : '';
  if (titulo) {
    const cps = Array.from(titulo);
    return cps.length > LARGO_NOMBRE_TAB ? cps.slice(0, LARGO_NOMBRE_TAB).join('') + '…' : titulo;
  }
  const host = hostSinWww(tab.url);
  return host ? host.charAt(0).toUpperCase() + host.slice(1) : '—';
}

/**
 * The active index after closing tab `i` of `n` while tab `activa` was
 * active: the same page stays active when another tab closes; closing the
 * active tab activates the one that followed it, or the one before it when
 * it was the last.
 * @param {number} activa @param {number} i @param {number} n tabs before the close
 */
export function indiceTrasCerrar(activa, i, n) {
  const quedan = n - 1;
  let nueva = activa;
  if (nueva >= quedan) nueva = quedan - 1;
  else if (i < activa) nueva = activa - 1;
  return Math.max(0, nueva);
}
