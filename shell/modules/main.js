// @ts-check
// Start-up of the shell document, in its fixed order, from the first module
// evaluation until the board is live. Parts of the shell that other modules
// supply are called through their entry points when those exist; where a
// module is not built yet its step is a named no-op below.
import { cargarEstado } from './storage.js';
import { $ } from './dom.js';
import { escuchar, hayBusDeEventos } from './host.js';
import { cargarTokenPuente } from './log.js';
import { CLAVE_IDIOMA, getLanguage, idiomaActual, initI18n, setLanguage } from './i18n.js';
import { renderPantalla } from './panel.js';
import { actualizarEmptyState, crearNota, crearPantallaVacia } from './pantallas.js';
import { instalarCierreAlDescargar } from './webviews.js';
import {
  RETARDO_ACTUALIZACION,
  cablearAjustes,
  cablearCierreExterior,
  cablearDropdown,
  cablearMenuMas,
  mostrarVersion,
  verificarActualizaciones,
} from './toolbar.js';
import { iniciarAjusteToolbar } from './desborde.js';
import { aplicarTemaLegado, cablearBotonTema, esOscuro, pintarBotonTema } from './tema.js';
import { _sanearGeometria, actualizarBotonAutoTile, initOrden } from './orden.js';
import { iniciarObservadorMascaras } from './mascaras.js';
import { suscribirRecortes } from './recorte.js';
import * as linksMod from './links.js';
import * as favoritosMod from './favoritos.js';

/** Entry points looked up at run time, so these modules can grow them without this file changing. @type {any} */
const _links = linksMod;
/** @type {any} */
const _favoritos = favoritosMod;

// ---- Modules not built yet: their steps do nothing until they exist. ----

/** The bubble dock's wiring (dock module not built yet). */
function initBurbujasDock() {}
/** Restoring the bubble dock after a start (dock module not built yet). */
function aplicarEstadoBurbujas() {}
/** The history list: filling it and its clear link (history module not built yet). */
function renderHistorial() {}
function limpiarHistorial() {}
/** The downloads list (downloads module not built yet): its button opens and closes the empty dropdown. */
function initDescargas() {
  cablearDropdown('downloadsBtn', () => {});
}
/** Templates (templates module not built yet): the button opens and closes the dropdown. */
function initWorkspaces() {
  cablearDropdown('openWorkspacesBtn', () => {});
}

// ---- Start-up ----

/** Loads the stored state and renders every record whose panel does not exist yet. */
export function cargarEstadoYRenderizar() {
  cargarEstado(renderPantalla, actualizarEmptyState);
}

/** Native events, each handed to the module that handles it. */
function _suscribirEventos() {
  if (!hayBusDeEventos()) return;
  /** @type {[string, string][]} */
  const deEnlaces = [
    ['crear-minipantalla-popup', 'manejarPopup'],
    ['webview-url-changed', 'manejarUrlCambiada'],
    ['chrome-tabs-updated', 'manejarPestanasChrome'],
  ];
  for (const [evento, fn] of deEnlaces) {
    escuchar(evento, (e) => {
      if (typeof _links[fn] === 'function') _links[fn](e.payload);
    });
  }
  suscribirRecortes();
}

const SELECTORES_IDIOMA = ['welcomeLangSelect', 'accountLangSelect'];

/**
 * Both language selectors show the language the shell speaks. A stored code
 * the shell does not know starts it in English, and so the selectors show
 * English rather than a blank choice.
 */
function _mostrarIdiomaEnSelectores() {
  for (const id of SELECTORES_IDIOMA) {
    const sel = /** @type {HTMLSelectElement|null} */ ($(id));
    if (sel) sel.value = idiomaActual();
  }
}

/**
 * Switches the language. The auto-arrange button's mode is painted again at
 * once, so the toolbar never mixes two languages.
 * @param {string} codigo
 */
function _cambiarIdioma(codigo) {
  setLanguage(codigo);
  _mostrarIdiomaEnSelectores();
  actualizarBotonAutoTile();
}

/** First run: the language dialog; otherwise the board at once. */
function _eleccionIdioma() {
  let guardado = null;
  try {
    guardado = localStorage.getItem(CLAVE_IDIOMA);
  } catch {
    guardado = null;
  }
  const modal = $('langWelcomeModal');
  if (guardado !== null || !modal) {
    cargarEstadoYRenderizar();
    return;
  }
  const sel = /** @type {HTMLSelectElement|null} */ ($('welcomeLangSelect'));
  if (sel) {
    sel.value = getLanguage();
    sel.addEventListener('change', () => _cambiarIdioma(sel.value));
  }
  $('welcomeLangBtn')?.addEventListener('click', () => {
    _cambiarIdioma(sel ? sel.value : 'en');
    modal.style.display = 'none';
    cargarEstadoYRenderizar();
  });
  modal.style.display = 'flex';
}

function _cablearSelectorIdioma() {
  const sel = /** @type {HTMLSelectElement|null} */ ($('accountLangSelect'));
  if (!sel) return;
  _mostrarIdiomaEnSelectores();
  sel.addEventListener('change', () => {
    _cambiarIdioma(sel.value);
    cargarEstadoYRenderizar();
  });
}

function iniciar() {
  instalarCierreAlDescargar();
  initI18n(); // 1
  cargarTokenPuente(); // 2
  initBurbujasDock(); // 3
  setTimeout(() => verificarActualizaciones(), RETARDO_ACTUALIZACION); // 4
  mostrarVersion(); // 5
  iniciarObservadorMascaras(); // 6
  initOrden(); // 7
  _links.vaciarPestanasChrome?.(); // 8
  _suscribirEventos(); // 9
  cablearDropdown('historyBtn', () => renderHistorial()); // 10
  $('historyClear')?.addEventListener('click', () => limpiarHistorial());
  initDescargas(); // 11
  _eleccionIdioma(); // 12
  _cablearSelectorIdioma(); // 13
  aplicarTemaLegado(); // 14
  cargarEstado(renderPantalla, actualizarEmptyState); // 15
  _sanearGeometria(); // 16
  setTimeout(() => {
    try {
      aplicarEstadoBurbujas();
    } catch {
      // a dock that cannot be restored stays as it is
    }
  }, 400); // 17
  initWorkspaces(); // 18
  if (esOscuro()) pintarBotonTema(); // 19
  cablearBotonTema();
  $('addBtn')?.addEventListener('click', () => crearPantallaVacia()); // 20
  $('addNoteBtn')?.addEventListener('click', () => crearNota());
  cablearAjustes();
  cablearCierreExterior();
  cablearMenuMas();
  cablearDropdown('openTabsBtn', () => _links.cargarPestañasAbiertas?.());
  cablearDropdown('openFavoritesBtn', () => _favoritos.renderFavorites?.());
  _links.cablearSoltarEnlaces?.(); // 21
  iniciarAjusteToolbar();
}

iniciar();
