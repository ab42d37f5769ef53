// @ts-check
// Small document helpers shared by the shell's modules.

/** @param {string} id */
export function $(id) {
  return document.getElementById(id);
}

/** The panel element of a mini-screen. @param {string} id */
export function elementoPanel(id) {
  return document.getElementById('pantalla-' + id);
}

/** The content area (`iframe-wrapper`) of a mini-screen's panel. @param {string} id */
export function contenidoDe(id) {
  const el = elementoPanel(id);
  return el ? /** @type {HTMLElement|null} */ (el.querySelector('.iframe-wrapper')) : null;
}

/**
 * The content rectangle of a mini-screen in viewport CSS pixels, or null when
 * the panel has no content area.
 * @param {string} id
 */
export function rectContenido(id) {
  const c = contenidoDe(id);
  return c ? c.getBoundingClientRect() : null;
}

/**
 * Creates an element with a class and, optionally, plain text.
 * @param {string} tag @param {string} [clase] @param {string} [texto]
 */
export function crearEl(tag, clase, texto) {
  const el = document.createElement(tag);
  if (clase) el.className = clase;
  if (texto !== undefined) el.textContent = texto;
  return el;
}
