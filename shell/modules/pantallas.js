// @ts-check
// Creating and closing mini-screens and notes, and the empty-board notice.
import { buscarPantalla, generarId, isStubbornUrl, state, ZOOM_MINI } from './state.js';
import { $ } from './dom.js';
import { guardarEstado } from './storage.js';
import { buscarWebview } from './host.js';
import { labelsDe } from './utils.js';
import { procesarUrl, BUSCADOR_INICIO } from './urls.js';
import { autoTileSiProcede, encajarEnTablero, posicionLibre } from './orden.js';
import { dejarDeObservarTamano, renderPantalla } from './panel.js';
import { maxZIndex } from './frente.js';
import { olvidarDireccionEscrita } from './direcciones.js';
import { alCerrarPanel } from './panel-cabecera.js';
import { destroyWebview, pararTimerPeriodico, solicitar } from './webviews.js';
import { conectarDock, renderBurbujas } from './burbujas.js';
import { conPaso } from './pasos.js';
import { buscarContenedor } from './contenedores.js';

/** @typedef {import('./utils.js').Pantalla} Pantalla */

/** Shows the empty-board notice exactly when the board has no mini-screen. */
export function actualizarEmptyState() {
  const el = $('empty-state');
  if (el) el.style.display = state.pantallas.length === 0 ? 'block' : 'none';
}

/** @param {Pantalla} data */
function _alta(data) {
  state.pantallas.push(data);
  renderPantalla(data);
  guardarEstado();
  actualizarEmptyState();
}

/**
 * A new mini-screen for an address, at the drop point or at a free spot, in
 * a container ("" or absent: the default one).
 * @param {string} url @param {number} [x] @param {number} [y] @param {string} [contenedor]
 * @returns {Pantalla|null} the new record
 */
export function crearPantalla(url, x, y, contenedor = '') {
  const data = nuevoRegistro(url, x, y);
  if (!data) return null;
  if (contenedor && buscarContenedor(contenedor)) data.contenedor = contenedor;
  _alta(data);
  autoTileSiProcede();
  return data;
}

/**
 * The record a new mini-screen for an address gets (at the drop point or at
 * a free spot, fitted into the board), not yet on the board.
 * @param {string} url @param {number} [x] @param {number} [y]
 * @returns {Pantalla|null}
 */
export function nuevoRegistro(url, x, y) {
  if (!url) return null;
  const procesada = procesarUrl(url);
  if (!procesada) return null;
  const pos = typeof x === 'number' && typeof y === 'number' ? { x, y } : posicionLibre(400, 300);
  /** @type {Pantalla} */
  const data = {
    id: generarId(),
    url: procesada,
    isEmpty: false,
    x: pos.x,
    y: pos.y,
    width: 400,
    height: 300,
    panX: 0,
    panY: 0,
    zoom: ZOOM_MINI,
    modo: 'adaptar',
    contentWidth: null,
    contentHeight: null,
    interactuar: true,
    zIndex: maxZIndex() + 1,
    isStubborn: isStubbornUrl(url),
  };
  encajarEnTablero(/** @type {any} */ (data));
  return data;
}

/** The add button: a mini-screen on the search service's home page, in a container ("": the default one). @param {string} [contenedor] */
export function crearPantallaVacia(contenedor = '') {
  const pos = posicionLibre(420, 300);
  /** @type {Pantalla} */
  const data = {
    id: generarId(),
    url: BUSCADOR_INICIO,
    isEmpty: false,
    x: pos.x,
    y: pos.y,
    width: 420,
    height: 300,
    panX: 0,
    panY: 0,
    zoom: ZOOM_MINI,
    modo: 'adaptar',
    interactuar: true,
    zIndex: maxZIndex() + 1,
  };
  if (contenedor && buscarContenedor(contenedor)) data.contenedor = contenedor;
  _alta(data);
  autoTileSiProcede();
  return data;
}

/** The Note button: a note panel in the middle of the window. */
export function crearNota() {
  /** @type {Pantalla} */
  const data = {
    id: generarId(),
    url: '',
    isNote: true,
    noteText: '',
    modo: 'adaptar',
    width: 300,
    height: 200,
    x: window.innerWidth / 2 - 150,
    y: 38 + (window.innerHeight - 38) / 2 - 100,
  };
  _alta(data);
  return data;
}

/**
 * Closes a mini-screen: its timer, every web view of its tabs (also those the
 * registry lost), its panel and its record. Everything that could start or
 * keep a web view for it (the timer, a creation in flight, the observers,
 * the panel element) is stopped before the first wait.
 * @param {string} id
 */
export async function cerrarPantalla(id) {
  await desmontarPantalla(id);
  const i = state.pantallas.findIndex((p) => p.id === id);
  if (i >= 0) state.pantallas.splice(i, 1);
  guardarEstado();
  actualizarEmptyState();
  autoTileSiProcede();
  solicitar();
  renderBurbujas();
}

/**
 * Takes a mini-screen off the screen, leaving its record where it is: its
 * timer, every web view of its tabs (also those the registry lost) and its
 * panel. Everything that could start or keep a web view for it is stopped
 * before the first wait; completes once every close was answered.
 * @param {string} id
 */
export async function desmontarPantalla(id) {
  pararTimerPeriodico(id);
  olvidarDireccionEscrita(id);
  const data = buscarPantalla(id);
  const labels = data ? labelsDe(data) : [`wv-${id}`];
  const cierre = destroyWebview(id);
  dejarDeObservarTamano(id);
  let el;
  while ((el = document.getElementById('pantalla-' + id))) el.remove();
  await cierre;
  for (const label of labels) {
    const h = await buscarWebview(label);
    if (!h) continue;
    try {
      await h.close();
    } catch (e) {
      console.error('No se pudo cerrar el webview', label, e);
    }
  }
}

/** The user's close (a panel's or a bubble's): a step that can be undone. @param {string} id */
export function cerrarPantallaConDeshacer(id) {
  return conPaso('cerrar', () => cerrarPantalla(id));
}

alCerrarPanel((id) => cerrarPantallaConDeshacer(id));
conectarDock({ renderPantalla, cerrarPantalla: cerrarPantallaConDeshacer, actualizarEmptyState, maxZIndex });
