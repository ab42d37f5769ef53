// @ts-check
// The downloads menu: the files that pages in mini-screens downloaded during
// this run, newest first, with their state; a blue dot on the toolbar button
// until the menu is opened; a click shows the file in the file browser.
//
// A download link that a page opens in a new window becomes a mini-screen
// whose page turns into the download and stays empty. That "ghost" is closed
// when its download starts, and only it: a mini-screen that a popup made in
// this run, with that one page, whose web view is the one the download came
// from and has shown no page of its own (the popup may have been redirected
// on its way to the file, so its address says little). The user's own panel,
// and a popup's panel the user has a page in, stay.
import { state } from './state.js';
import { $, crearEl } from './dom.js';
import { idiomaActual, rellenar, t } from './i18n.js';
import { icono } from './iconos.js';
import { escuchar, invocar } from './host.js';
import { labelsDe } from './utils.js';
import { ztLog } from './log.js';
import { cablearDropdown, cerrarDropdown } from './toolbar.js';
import { ocultarTodosLosWebviews, solicitar } from './webviews.js';
import { ID_TOAST_DESCARGA } from './mascaras.js';
import { mostrarToast, quitarToast } from './toast.js';
import { etiquetaHora } from './historial-calculo.js';
import { cerrarPantalla } from './pantallas.js';
import { aplicarEstado, claveEstado, conDescarga, leerEstado, leerInicio, nombreArchivo, tamanoLegible } from './descargas-calculo.js';

/** @typedef {import('./descargas-calculo.js').Descarga} Descarga */

/** The code of the host's error from `mostrar_en_carpeta` for a file that is no longer there. */
export const CODIGO_ARCHIVO_NO_EXISTE = 'file-gone';
/** The code of the host's error from `mostrar_en_carpeta` when no file manager could be started. */
export const CODIGO_SIN_GESTOR = 'no-file-manager';
/** How long the toast of a finished download stays. */
export const DURACION_TOAST_DESCARGA = 6000;

/** What the user is told when showing a file failed, by the host's code. */
/** @type {Record<string, string>} */
const _AVISO_POR_CODIGO = { [CODIGO_ARCHIVO_NO_EXISTE]: 'downloads_missing', [CODIGO_SIN_GESTOR]: 'downloads_no_file_manager' };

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
 * left behind, if there is one. A host that does not say whether the view
 * had shown a page (`documento`) is taken at the popup's address: a ghost
 * is still where it started.
 * @param {{ url: string, label: string, documento?: boolean }} inicio
 */
export function cerrarPantallaFantasmaDeDescarga(inicio) {
  if (!inicio.label) return;
  for (const p of state.pantallas) {
    if (p.isNote || p.isEmpty || !_dePopup.has(p.id)) continue;
    const labels = labelsDe(p);
    if (labels.length !== 1 || labels[0] !== inicio.label) continue;
    const vacia = inicio.documento === undefined ? p.url === _dePopup.get(p.id) : inicio.documento === false;
    if (!vacia) continue;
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
  _lista = conDescarga(_lista, inicio, Date.now());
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
  if (!aplicarEstado(_lista, cambio, Date.now())) return;
  renderDescargas();
  if (cambio.estado === 'completada') mostrarToastDescarga(cambio.ruta);
}

// ---------------------------------------------------------------- toast

/** Removes the finished-download toast, if shown. */
export function quitarToastDescarga() {
  quitarToast(ID_TOAST_DESCARGA);
}

/**
 * Says that a download finished, for a few seconds at the bottom right:
 * "Saved report.pdf" and a button that shows it in its folder. A later
 * download's toast takes its place. It goes once the file is shown (or the
 * user was told why not): taking it away at once would reconcile the web
 * views again under a blocking message that hid them.
 * @param {string} ruta
 */
export function mostrarToastDescarga(ruta) {
  mostrarToast({
    id: ID_TOAST_DESCARGA,
    clase: 'zt-download-toast',
    rol: 'status',
    titulo: ruta,
    partes: [
      icono('descarga', 16),
      crearEl('span', 'zt-download-toast-texto', rellenar(t('downloads_saved'), { name: nombreArchivo(ruta) })),
    ],
    boton: t('downloads_done'),
    claseBoton: 'zt-download-toast-btn',
    alPulsar: () => _mostrarEnCarpeta(ruta),
    duracion: DURACION_TOAST_DESCARGA,
  });
}

/**
 * Shows the file in the file browser. When that fails the user is told: that
 * the file is gone (the host's code says so), or else that it could not be shown.
 * @param {string} ruta
 */
async function _mostrarEnCarpeta(ruta) {
  try {
    await invocar('mostrar_en_carpeta', { ruta });
  } catch (e) {
    const codigo = e !== null && typeof e === 'object' ? /** @type {{ code?: unknown }} */ (e).code : undefined;
    const clave = typeof codigo === 'string' && Object.hasOwn(_AVISO_POR_CODIGO, codigo) ? _AVISO_POR_CODIGO[codigo] : null;
    if (!clave) console.error('mostrar_en_carpeta falló para', ruta, String(e));
    // A blocking message freezes the document: no page may lie over it unclipped.
    await ocultarTodosLosWebviews();
    window.alert(t(clave ?? 'downloads_show_failed'));
    solicitar();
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
  // Its size (when the host said) and when it finished, or started.
  const meta = crearEl('div', 'lista-item-meta');
  if (d.bytes !== null) meta.append(crearEl('div', 'lista-item-tamano', tamanoLegible(d.bytes, idiomaActual())));
  meta.append(crearEl('div', 'lista-item-hora', etiquetaHora(d.fin ?? d.inicio, Date.now())));
  fila.append(meta);
  fila.addEventListener('click', () => {
    cerrarDropdown('downloadsDropdown');
    solicitar();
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

