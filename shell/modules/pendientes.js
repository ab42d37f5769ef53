// @ts-check
// Entry points of features that are not built yet, in one place. Each is a
// real function that does what the board needs until its feature exists
// (mostly nothing); the feature's own module replaces it when it is built,
// and its callers change their import to that module.
import { cablearDropdown } from './toolbar.js';

/** @typedef {import('./utils.js').Pantalla} Pantalla */

// --- Unread badges ----------------------------------------------------------------

/** Recomputes a panel's unread badge (no badges yet). @param {string} _id */
export function actualizarAvisoPanel(_id) {}

/**
 * Unread count a page puts in its title: the first number in parentheses or
 * square brackets, or leading digits followed by a space, when above 0;
 * 0 for a title that begins with a dot mark; null otherwise. (The bubble
 * dock shows it before the panels' badges exist.)
 * @param {unknown} titulo
 * @returns {number|null}
 */
export function _noLeidosDelTitulo(titulo) {
  if (typeof titulo !== 'string' || titulo === '') return null;
  const m = /\((\d+)\+?\)|\[(\d+)\+?\]|^\s*(\d+)\+?\s+/.exec(titulo);
  if (m) {
    const n = Number(m[1] ?? m[2] ?? m[3]);
    if (n > 0) return n;
  }
  const inicio = titulo.trimStart();
  return ['•', '·', '*', '🔴', '●'].some((p) => inicio.startsWith(p)) ? 0 : null;
}

// --- Popups, address changes and browser tabs ---------------------------------------

/** A page asked for a popup ("crear-minipantalla-popup"). @param {unknown} _payload */
export function manejarPopup(_payload) {}
/** A web view's address changed ("webview-url-changed"). @param {unknown} _payload */
export function manejarUrlCambiada(_payload) {}
/** The browser's tab list arrived ("chrome-tabs-updated"). @param {unknown} _payload */
export function manejarPestanasChrome(_payload) {}
/** Empties the cached browser-tab list at start. */
export function vaciarPestanasChrome() {}
/** Fills the browser-tabs dropdown when it opens. */
export function cargarPestanasAbiertas() {}
/** Links dropped on the board open mini-screens. */
export function cablearSoltarEnlaces() {}

// --- Favorites, history and downloads ------------------------------------------------

/** Fills the favorites dropdown when it opens. */
export function renderFavorites() {}
/** Records a visit in the history list. @param {string} _url */
export function registrarEnHistorial(_url) {}
/** Fills the history dropdown when it opens. */
export function renderHistorial() {}
/** The history dropdown's clear link. */
export function limpiarHistorial() {}
/** The downloads list: its button opens and closes the (empty) dropdown. */
export function initDescargas() {
  cablearDropdown('downloadsBtn', () => {});
}

// --- Templates -------------------------------------------------------------------

/** Templates: the button opens and closes the (empty) dropdown. */
export function initWorkspaces() {
  cablearDropdown('openWorkspacesBtn', () => {});
}
