// @ts-check
// Tabs inside a mini-screen. (The strip and the add/switch/close operations
// come later; normalising is needed before any web view gets its label.)
import { nuevoWid } from './utils.js';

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
 * Redraws the tab strip of a panel. Not built yet: panels show no strip.
 * @param {import('./utils.js').Pantalla} _data
 */
export function renderTabs(_data) {}
