// @ts-check
// The downloads menu: the files that pages in mini-screens downloaded during
// this run, newest first, with their state; a blue dot on the toolbar button
// until the menu is opened; a click shows the file in the file browser.
//
// A download link that a page opens in a new window becomes a mini-screen
// whose page turns into the download and stays empty. That "ghost" is closed
// when its download starts, and only it: a mini-screen that a popup made in
// this run, still on the address it was made with, whose web view is the one
// the download came from. The user's own panel at the same address stays.
import { state } from './state.js';
import { $, crearEl } from './dom.js';
import { t } from './i18n.js';
import { icono } from './iconos.js';
import { escuchar, invocar } from './host.js';
import { labelsDe } from './utils.js';
import { ztLog } from './log.js';
import { cablearDropdown, cerrarDropdown } from './toolbar.js';
import { ocultarTodosLosWebviews, sincronizarVisibilidadWebviews } from './webviews.js';
import { cerrarPantalla } from './pantallas.js';
import { aplicarEstado, claveEstado, conDescarga, leerEstado, leerInicio, nombreArchivo } from './descargas-calculo.js';

/** @typedef {import('./descargas-calculo.js').Descarga} Descarga */

/** The host's answer to `mostrar_en_carpeta` for a file that is no longer there. */
export const ARCHIVO_NO_EXISTE = 'El archivo ya no existe';

/** @type {Descarga[]} */
let _lista = [];

/** Mini-screens a popup made in this run: id → the address they were made with. */
const _dePopup = new Map();

/** The downloads of this run (newest first). */
export function descargas() {
  return _lista;
}

/**
 * Marks a mini-screen as made for a page's popup; only such a mini-screen is
 * ever closed as a download's ghost.
 * @param {import('./utils.js').Pantalla} data
 */
export function anotarPantallaDePopup(data) {
  if (data && typeof data.url === 'string') _dePopup.set(data.id, data.url);
}

/** Shows (true) or hides (false) the dot on the downloads button. @param {boolean} hay */
export function marcarDescargasNuevas(hay) {
  const dot = $('downloadsDot');
  if (dot) dot.style.display = hay ? 'block' : 'none';
}

/**
 * Closes the ghost mini-screen that the download from the web view `label`
 * left behind, if there is one.
 * @param {{ url: string, label: string }} inicio
 */
export function cerrarPantallaFantasmaDeDescarga(inicio) {
  if (!inicio.label) return;
  for (const p of state.pantallas) {
    if (p.isNote || p.isEmpty || !_dePopup.has(p.id)) continue;
    if (p.url !== _dePopup.get(p.id) || !labelsDe(p).includes(inicio.label)) continue;
    _dePopup.delete(p.id);
    ztLog('descarga: se cierra la mini-pantalla vacia wv-' + p.id);
    cerrarPantalla(p.id);
    return;
  }
}

/** @param {unknown} payload */
export function manejarDescargaIniciada(payload) {
  const inicio = leerInicio(payload);
  if (!inicio) {
    console.error('descarga-iniciada ilegible:', payload);
    return;
  }
  _lista = conDescarga(_lista, inicio);
  renderDescargas();
  marcarDescargasNuevas(true);
  cerrarPantallaFantasmaDeDescarga(inicio);
}

/** @param {unknown} payload */
export function manejarDescargaEstado(payload) {
  const cambio = leerEstado(payload);
  if (!cambio) {
    console.error('descarga-estado ilegible:', payload);
    return;
  }
  if (aplicarEstado(_lista, cambio)) renderDescargas();
}

/** Shows the file in the file browser; a file that is gone says so. @param {string} ruta */
async function _mostrarEnCarpeta(ruta) {
  try {
    await invocar('mostrar_en_carpeta', { ruta });
  } catch (e) {
    if (e !== ARCHIVO_NO_EXISTE) {
      console.error('mostrar_en_carpeta falló para', ruta, e);
      return;
    }
    // A blocking message freezes the document: no page may lie over it unclipped.
    await ocultarTodosLosWebviews();
    window.alert(t('downloads_missing'));
    sincronizarVisibilidadWebviews();
  }
}

/** @param {Descarga} d */
function _fila(d) {
  const fila = crearEl('div', 'tab-item lista-item');
  fila.title = d.ruta;
  const ic = icono('archivo', 15);
  ic.classList.add('lista-item-icono');
  const col = crearEl('div', 'lista-item-texto');
  col.append(crearEl('div', 'lista-item-titulo', nombreArchivo(d.ruta)), crearEl('div', 'lista-item-sub', t(claveEstado(d.estado))));
  fila.append(ic, col);
  fila.addEventListener('click', () => {
    cerrarDropdown('downloadsDropdown');
    sincronizarVisibilidadWebviews();
    _mostrarEnCarpeta(d.ruta);
  });
  return fila;
}

/** Rebuilds the downloads list. */
export function renderDescargas() {
  const cont = $('downloadsList');
  if (!cont) return;
  cont.replaceChildren();
  if (_lista.length === 0) {
    cont.append(crearEl('div', 'lista-vacia', t('downloads_empty')));
    return;
  }
  for (const d of _lista) cont.append(_fila(d));
}

/** Once at start: the two download events, and the button (opening hides the dot). */
export function initDescargas() {
  escuchar('descarga-iniciada', (e) => manejarDescargaIniciada(e.payload));
  escuchar('descarga-estado', (e) => manejarDescargaEstado(e.payload));
  cablearDropdown('downloadsBtn', () => {
    renderDescargas();
    marcarDescargasNuevas(false);
  });
}

