// @ts-check
// Addresses typed without a scheme, and what a failed load does to a panel.
// A bare domain opens over https; while that first load of a panel's active
// page is under way, the plain http address is kept, and it is loaded in the
// same view when the secure connection cannot be made (a TLS failure, or
// nothing listening). Nothing else is remembered: the next typed address
// tries https again. A failed load never leaves the previous page's title
// on the panel.
import { buscarPantalla } from './state.js';
import { indiceTabActiva, labelActivo, labelDeTab } from './utils.js';
import { guardarEstado } from './storage.js';
import { invocarSinFallo } from './host.js';
import { esDireccionWeb, respaldoHttp } from './urls.js';
import { actualizarNombrePanel } from './controles.js';
import { actualizarAvisoPanel } from './avisos.js';
import { renderTabs } from './tabs-panel.js';
import { registrarEnHistorial } from './historial.js';

/** @typedef {import('./utils.js').Pantalla} Pantalla */

/** Failures after which the plain address is tried: the secure connection could not be made. */
const FALLOS_CON_RESPALDO = new Set(['tls', 'refused']);

/**
 * Mini-screen id -> the secure address its active page is loading and the
 * plain one to try instead.
 * @type {Map<string, { segura: string, plana: string }>}
 */
const _respaldos = new Map();

/** Script that sends the active page to an address inside the same web view. @param {string} url */
export function scriptNavegar(url) {
  return `(function(){try{location.href=${JSON.stringify(url)};}catch(e){}})();`;
}

/** The same address, however the engine wrote it ("https://a.com" and "https://a.com/"). @param {string} a @param {string} b */
function _mismaDireccion(a, b) {
  try {
    return new URL(a).href === new URL(b).href;
  } catch {
    return a === b;
  }
}

/**
 * A mini-screen's active page now loads what the user typed (`texto`): its
 * plain address is kept while the secure one loads, when the text had no
 * scheme; any address kept before for it goes.
 * @param {string} id @param {unknown} texto
 */
export function anotarDireccionEscrita(id, texto) {
  const plana = respaldoHttp(texto);
  if (plana) _respaldos.set(id, { segura: 'https://' + plana.slice('http://'.length), plana });
  else _respaldos.delete(id);
}

/** A mini-screen taken off the board: its kept address goes with it. @param {string} id */
export function olvidarDireccionEscrita(id) {
  _respaldos.delete(id);
}

/**
 * Sends a panel's active page to an address in its own web view, the record
 * and the history following.
 * @param {Pantalla} data @param {string} url
 */
export function navegarPanel(data, url) {
  data.url = url;
  const tab = Array.isArray(data.tabs) ? data.tabs[indiceTabActiva(data)] : undefined;
  if (tab) tab.url = url;
  invocarSinFallo('execute_webview_script', { label: labelActivo(data), js: scriptNavegar(url) });
  registrarEnHistorial(url);
  guardarEstado();
}

/**
 * A web view's load failed ({url, code}, code "tls", "refused", "dns" or
 * "other"). The tab's title goes, so its name falls back to the address's;
 * for the active page of a panel whose typed address had no scheme, the
 * plain address is loaded when the secure connection could not be made.
 * @param {string} id @param {string} label @param {unknown} fallo
 */
export function manejarCargaFallida(id, label, fallo) {
  const f = /** @type {{ url?: unknown, code?: unknown }} */ (fallo ?? {});
  const url = typeof f.url === 'string' ? f.url : '';
  const data = buscarPantalla(id);
  if (!data || data.isNote || !Array.isArray(data.tabs)) return;
  const i = data.tabs.findIndex((t) => labelDeTab(id, t) === label);
  if (i < 0) return;
  const activa = i === indiceTabActiva(data);
  data.tabs[i].titulo = null;
  if (activa) {
    data.tituloPagina = null;
    if (esDireccionWeb(url) && url !== data.url) {
      data.url = url;
      data.tabs[i].url = url;
    }
  }
  const r = _respaldos.get(id);
  if (activa && r && _mismaDireccion(url, r.segura)) {
    _respaldos.delete(id);
    if (FALLOS_CON_RESPALDO.has(String(f.code))) navegarPanel(data, r.plana);
  }
  if (activa) {
    actualizarNombrePanel(id);
    actualizarAvisoPanel(id);
  }
  renderTabs(data);
  guardarEstado();
}

/**
 * A load of a mini-screen's view committed: its active page reached a
 * server, so the plain address is no longer wanted.
 * @param {string} id @param {string} label
 */
export function alConfirmarCarga(id, label) {
  const data = buscarPantalla(id);
  if (!data || label === labelActivo(data)) _respaldos.delete(id);
}
