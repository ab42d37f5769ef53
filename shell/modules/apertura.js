// @ts-check
// Opening an address as a new mini-screen, for the menus that sit below the
// mini-screens' lifecycle (history, favorites): the opener is registered once
// at start-up, so those menus never import the lifecycle that renders panels.

/** @type {(url: string) => unknown} */
let _abrir = () => null;

/** @param {(url: string) => unknown} fn */
export function registrarApertura(fn) {
  _abrir = fn;
}

/** Opens `url` as a new mini-screen. @param {string} url */
export function abrirDireccion(url) {
  return _abrir(url);
}
