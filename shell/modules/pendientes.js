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

// --- Bubble dock -------------------------------------------------------------------

/** The bubble dock's wiring. */
export function initBurbujasDock() {}
/** Restoring the bubble dock after a start. */
export function aplicarEstadoBurbujas() {}
/** Redraws the bubble dock. */
export function renderizarDock() {}
