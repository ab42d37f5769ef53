// @ts-check
// The keyboard shortcuts. The host takes them from the keyboard before any
// view sees them, whichever has the focus, and reports each on the
// "shortcut" event; this module does what each asks on the active panel:
// the focused one, else the one on top. The shell does not listen for the
// same keys itself, so a shortcut acts once. The settings card lists them.
import { ZOOM_MINI, buscarPantalla, state } from './state.js';
import { crearEl, $ } from './dom.js';
import { escuchar, invocarSinFallo } from './host.js';
import { alCambiarIdioma, t } from './i18n.js';
import { labelActivo } from './utils.js';
import { recargarWebviewEnSitio } from './webviews.js';
import { fijarZoom, pasoZoom } from './zoom.js';
import { abrirBarraDe, activarPanel, panelActivo, quitarAnillo } from './teclado.js';
import { cerrarTab } from './tabs-panel.js';
import { cerrarPantallaConDeshacer, crearPantallaVacia } from './pantallas.js';
import { reabrirCerrado } from './deshacer.js';
import { abrirPaleta, cerrarPaleta } from './paleta.js';
import {
  LISTA_ATAJOS,
  accionDeAtajo,
  nombreDePayload,
  panelVecino,
  panelesEnOrden,
  queCerrar,
  textoTeclas,
} from './atajos-calculo.js';

/** @typedef {import('./utils.js').Pantalla} Pantalla */

/** Ctrl+W. A panel closed hands the keyboard on to the one then on top, as a browser's next tab takes it. */
function _cerrarActivo() {
  const data = panelActivo();
  if (!data) return;
  const que = queCerrar(data);
  if (que.tipo === 'tab') {
    cerrarTab(data, que.indice);
    return;
  }
  Promise.resolve(cerrarPantallaConDeshacer(data.id)).then(() => {
    const siguiente = panelActivo();
    if (siguiente) activarPanel(siguiente);
  });
}

/** @param {number} paso */
function _vecino(paso) {
  const actual = panelActivo();
  const id = panelVecino(panelesEnOrden(state.pantallas), actual ? actual.id : null, paso);
  const data = id ? buscarPantalla(id) : null;
  if (data) activarPanel(data);
}

/** @param {number} n */
function _enPosicion(n) {
  const id = panelesEnOrden(state.pantallas)[n - 1];
  const data = id ? buscarPantalla(id) : null;
  if (data) activarPanel(data);
}

/** @param {(data: Pantalla) => void} fn a web panel's action */
function _enWeb(fn) {
  const data = panelActivo();
  if (data && !data.isNote) fn(data);
}

/** @type {Record<string, (n?: number) => void>} */
const _ACCIONES = {
  'new-panel': () => {
    const data = crearPantallaVacia();
    activarPanel(data);
    abrirBarraDe(data);
  },
  'focus-address': () => _enWeb(abrirBarraDe),
  'close-tab': _cerrarActivo,
  'reopen-closed': () => {
    reabrirCerrado().then((data) => {
      if (data) activarPanel(data);
    });
  },
  'next-panel': () => _vecino(1),
  'previous-panel': () => _vecino(-1),
  panel: (n) => _enPosicion(n ?? 1),
  reload: () => _enWeb((d) => d.url && recargarWebviewEnSitio(d)),
  'zoom-in': () => _enWeb((d) => pasoZoom(d, true)),
  'zoom-out': () => _enWeb((d) => pasoZoom(d, false)),
  'zoom-reset': () => _enWeb((d) => fijarZoom(d, ZOOM_MINI)),
  back: () => _enWeb((d) => invocarSinFallo('navegar_historial', { label: labelActivo(d), atras: true })),
  forward: () => _enWeb((d) => invocarSinFallo('navegar_historial', { label: labelActivo(d), atras: false })),
  palette: () => abrirPaleta(),
};

/**
 * Does what a shortcut name asks for; an unknown name does nothing.
 * @param {unknown} nombre
 */
export function ejecutarAtajo(nombre) {
  const a = accionDeAtajo(nombre);
  if (!a) return;
  // Another shortcut takes over from an open palette.
  if (a.accion !== 'palette') cerrarPaleta(false);
  _ACCIONES[a.accion]?.(a.n);
}

/** The settings card's list of shortcuts, in the current language. */
function _pintarLista() {
  const card = $('accountDropdown');
  if (!card) return;
  let caja = /** @type {HTMLDetailsElement|null} */ (card.querySelector('.atajos-ajustes'));
  if (!caja) {
    caja = /** @type {HTMLDetailsElement} */ (crearEl('details', 'atajos-ajustes'));
    caja.append(crearEl('summary', 'settings-caption'), crearEl('dl', 'atajos-lista'));
    card.append(caja);
  }
  /** @type {HTMLElement} */ (caja.querySelector('summary')).textContent = t('settings_shortcuts');
  const lista = /** @type {HTMLElement} */ (caja.querySelector('dl'));
  lista.replaceChildren();
  for (const { clave, teclas } of LISTA_ATAJOS) {
    const dd = crearEl('dd');
    teclas.forEach((combo, i) => {
      if (i > 0) dd.append(document.createTextNode(' / '));
      dd.append(crearEl('kbd', '', textoTeclas(combo, t)));
    });
    lista.append(crearEl('dt', '', t(clave)), dd);
  }
}

let _iniciado = false;

/** Listens to the host's shortcuts and fills the settings card (once). */
export function initAtajos() {
  if (_iniciado) return;
  _iniciado = true;
  escuchar('shortcut', (e) => ejecutarAtajo(nombreDePayload(e.payload)));
  // The ring marks a move made with the keyboard; the pointer takes it away.
  document.addEventListener('pointerdown', quitarAnillo, true);
  _pintarLista();
  alCambiarIdioma(_pintarLista);
}
