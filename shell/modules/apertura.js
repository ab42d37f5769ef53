// @ts-check
// Opening an address as a new mini-screen, for the menus that sit below the
// mini-screens' lifecycle (history, favorites): the opener is registered once
// at start-up, so those menus never import the lifecycle that renders panels.

/** @type {(url: string, contenedor: string) => unknown} */
let _abrir = () => null;

/** @param {(url: string, contenedor: string) => unknown} fn */
export function registrarApertura(fn) {
  _abrir = fn;
}

/**
 * Opens `url` as a new mini-screen, in a container ("": the default one).
 * @param {string} url @param {string} [contenedor]
 */
export function abrirDireccion(url, contenedor = '') {
  return _abrir(url, contenedor);
}
