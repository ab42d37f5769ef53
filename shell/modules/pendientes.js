// @ts-check
// Entry points of features that are not built yet, in one place. Each is a
// real function that does what the board needs until its feature exists
// (mostly nothing); the feature's own module replaces it when it is built,
// and its callers change their import to that module.
/** @typedef {import('./utils.js').Pantalla} Pantalla */

// --- Tabs inside a mini-screen ----------------------------------------------------

/**
 * Adds a blank tab to a mini-screen; answers whether one was added (no tabs
 * yet: never).
 * @param {Pantalla} _data
 */
export function agregarTab(_data) {
  return false;
}

// --- Unread badges ----------------------------------------------------------------

/** Recomputes a panel's unread badge (no badges yet). @param {string} _id */
export function actualizarAvisoPanel(_id) {}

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

// --- Bubble dock -------------------------------------------------------------------

/** The bubble dock's wiring. */
export function initBurbujasDock() {}
/** Restoring the bubble dock after a start. */
export function aplicarEstadoBurbujas() {}
/** Redraws the bubble dock. */
export function renderizarDock() {}
