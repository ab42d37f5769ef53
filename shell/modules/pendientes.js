// @ts-check
// Entry points of features that are not built yet, in one place. Each is a
// real function that does what the board needs until its feature exists
// (mostly nothing); the feature's own module replaces it when it is built,
// and its callers change their import to that module.
import { cablearDropdown } from './toolbar.js';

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

// --- Bubble dock and templates -------------------------------------------------------

/** The bubble dock's wiring. */
export function initBurbujasDock() {}
/** Restoring the bubble dock after a start. */
export function aplicarEstadoBurbujas() {}
/** Redraws the bubble dock. */
export function renderizarDock() {}
/** Templates: the button opens and closes the (empty) dropdown. */
export function initWorkspaces() {
  cablearDropdown('openWorkspacesBtn', () => {});
}
