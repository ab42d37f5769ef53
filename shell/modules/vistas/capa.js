// @ts-check
// The window layer's operations on one handle, as the view owner uses them:
// each failure is caught where it may be ignored, and closing a view drops
// the listeners the owner put on it first (the host keeps them by label, and
// a later view may reuse the label: a loaded template keeps its ids).

/** @typedef {import('../host.js').WebviewHandle} WebviewHandle */
/** @typedef {import('./registro.js').Vista} Vista */

/**
 * One window-layer operation on a handle; answers whether it succeeded.
 * @param {WebviewHandle|null|undefined} h @param {'show'|'hide'|'close'|'setPosition'|'setSize'} op
 * @param {...number} args
 */
export async function llamarCapa(h, op, ...args) {
  if (!h) return false;
  try {
    await /** @type {any} */ (h)[op](...args);
    return true;
  } catch {
    return false;
  }
}

/** The operation's promise, rejected when it throws. @param {WebviewHandle} h @param {string} op @param {...number} args */
export function opRechazable(h, op, ...args) {
  return Promise.resolve().then(() => /** @type {any} */ (h)[op](...args));
}

/** Drops every listener the owner put on a view's handle. @param {Vista} v */
export function soltarEscuchas(v) {
  const escuchas = v.escuchas;
  v.escuchas = [];
  for (const quitar of escuchas) {
    try {
      quitar();
    } catch {
      // a handle that cannot unlisten any more has nothing left to deliver
    }
  }
}

/**
 * Closes a web view; a failure is logged with its label. A view's own
 * listeners go first.
 * @param {WebviewHandle} h @param {string} [label] @param {Vista} [v]
 */
export async function cerrar(h, label, v) {
  if (v) soltarEscuchas(v);
  try {
    await h.close();
    return true;
  } catch (e) {
    console.error('No se pudo cerrar el webview', label || h.label, e);
    return false;
  }
}

/** Closes a registered view. @param {Vista} v */
export function cerrarVista(v) {
  return cerrar(v.h, v.label, v);
}
