// @ts-check
// Where the changes that can be undone are marked. Modules that change the
// board (closing, cropping, arranging, templates) wrap the change in
// `conPaso` (closing a tab tells `anotarTabCerrada`); the undo feature (deshacer.js) registers at start-up what a
// step is, so that those modules never import it. Until it registers, the
// change simply runs.

/**
 * @typedef {import('./deshacer-calculo.js').Paso} Paso
 * @typedef {import('./deshacer-calculo.js').TabCerrada} TabCerrada
 * @typedef {{
 *   conPaso: <T>(etiqueta: string, fn: () => T, alRegistrar?: (paso: Paso) => void) => T,
 *   marcarDeshecho: (paso: Paso) => void,
 *   tabCerrada: (cerrada: TabCerrada) => void,
 * }} Pasos
 */

/** @type {Pasos|null} */
let _pasos = null;

/** @param {Pasos|null} p */
export function registrarPasos(p) {
  _pasos = p;
}

/**
 * Runs a change of the board as one step that can be undone (a change made
 * while another step runs is part of that one). `alRegistrar` hears the
 * step when one was stored. Answers what `fn` answers (for an async `fn`,
 * its promise, which settles once the step is stored).
 * @template T @param {string} etiqueta @param {() => T} fn @param {(paso: Paso) => void} [alRegistrar]
 * @returns {T}
 */
export function conPaso(etiqueta, fn, alRegistrar) {
  return _pasos ? _pasos.conPaso(etiqueta, fn, alRegistrar) : fn();
}

/** A step undone by other means (the arrangement toast): it moves to the redo side. @param {Paso} paso */
export function marcarDeshecho(paso) {
  _pasos?.marcarDeshecho(paso);
}

/**
 * A tab of a panel that stays is closing: a step of its own (unless another
 * step is running, which then holds it), called before the tab leaves.
 * @param {TabCerrada} cerrada
 */
export function anotarTabCerrada(cerrada) {
  _pasos?.tabCerrada(cerrada);
}
