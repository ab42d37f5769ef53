// @ts-check
// The zoom step of a mini-screen: one press of a panel's zoom button.
import { guardarEstado } from './storage.js';
import { elementoPanel } from './dom.js';
import { solicitar } from './webviews.js';

export const ZOOM_PASO = 0.1;
export const ZOOM_MIN = 0.1;
export const ZOOM_MAX = 5;

/**
 * The zoom after one step. Values are kept to hundredths so that repeated
 * steps do not drift (0.7 + 0.1 stays 0.8).
 * @param {unknown} actual the record's zoom (1 when absent or not a number)
 * @param {boolean} arriba
 */
export function siguienteZoom(actual, arriba) {
  const z = typeof actual === 'number' && Number.isFinite(actual) ? actual : 1;
  const n = arriba ? Math.min(z + ZOOM_PASO, ZOOM_MAX) : Math.max(ZOOM_MIN, z - ZOOM_PASO);
  return Math.round(n * 100) / 100;
}

/** The zoom as a whole percentage, e.g. "60%". @param {unknown} zoom */
export function textoZoom(zoom) {
  const z = typeof zoom === 'number' && Number.isFinite(zoom) ? zoom : 1;
  return Math.round(z * 100) + '%';
}

/**
 * One zoom step up or down: stores it, re-applies the web view, saves and
 * shows the new value in the panel. Nothing happens at a limit.
 * @param {import('./utils.js').Pantalla} data @param {boolean} arriba
 */
export function pasoZoom(data, arriba) {
  const actual = typeof data.zoom === 'number' && Number.isFinite(data.zoom) ? data.zoom : 1;
  fijarZoom(data, siguienteZoom(actual, arriba));
}

/**
 * Sets a mini-screen's own zoom: stores it, re-applies the web view, saves
 * and shows the value in the panel. The same value changes nothing.
 * @param {import('./utils.js').Pantalla} data @param {number} nuevo
 */
export function fijarZoom(data, nuevo) {
  if (nuevo === data.zoom) return;
  data.zoom = nuevo;
  solicitar(data.id);
  guardarEstado();
  const val = elementoPanel(data.id)?.querySelector('.zoom-text-val');
  if (val) val.textContent = textoZoom(nuevo);
}
