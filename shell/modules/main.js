// @ts-check
// Start-up of the shell document, in its fixed order, from the first module
// evaluation until the board is live. It also wires what lower layers report
// upwards (a web view created, a page title) to the features that handle it.
// Steps of features that are not built yet call their entry points in
// pendientes.js.
import { cargarEstado, guardarMinutosParaDormir, minutosParaDormir } from './storage.js';
import { $ } from './dom.js';
import { escuchar, hayBusDeEventos } from './host.js';
import { cargarTokenPuente } from './log.js';
import { CLAVE_IDIOMA, getLanguage, initI18n, setLanguage } from './i18n.js';
import { renderPantalla } from './panel.js';
import { traerAlFrente } from './frente.js';
import { actualizarEmptyState, crearNota, crearPantallaVacia } from './pantallas.js';
import { iniciarObservadorMascaras, instalarCierreAlDescargar, registrarManejadoresWebview } from './webviews.js';
import {
  RETARDO_ACTUALIZACION,
  cablearAjustes,
  cablearDropdown,
  clicFueraDeMenus,
  mostrarVersion,
  verificarActualizaciones,
} from './toolbar.js';
import { aplicarTemaLegado, cablearBotonTema, esOscuro, pintarBotonTema } from './tema.js';
import { sanearGeometria, initOrden } from './orden.js';
import { suscribirRecortes } from './recorte.js';
import { manejarTituloWebview } from './links.js';
import {
  aplicarEstadoBurbujas,
  cablearSoltarEnlaces,
  cargarPestanasAbiertas,
  initBurbujasDock,
  initDescargas,
  initWorkspaces,
  limpiarHistorial,
  manejarPestanasChrome,
  manejarPopup,
  manejarUrlCambiada,
  renderFavorites,
  renderHistorial,
  vaciarPestanasChrome,
} from './pendientes.js';

// ---- Start-up ----

/** Loads the stored state and renders every record whose panel does not exist yet. */
export function cargarEstadoYRenderizar() {
  cargarEstado(renderPantalla, actualizarEmptyState);
}

/** Native events, each handed to the module that handles it. */
function _suscribirEventos() {
  if (!hayBusDeEventos()) return;
  /** @type {[string, (payload: unknown) => void][]} */
  const deEnlaces = [
    ['crear-minipantalla-popup', manejarPopup],
    ['webview-url-changed', manejarUrlCambiada],
    ['chrome-tabs-updated', manejarPestanasChrome],
  ];
  for (const [evento, fn] of deEnlaces) escuchar(evento, (e) => fn(e.payload));
  suscribirRecortes();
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
    sel.addEventListener('change', () => setLanguage(sel.value));
  }
  $('welcomeLangBtn')?.addEventListener('click', () => {
    setLanguage(sel ? sel.value : 'en');
    modal.style.display = 'none';
    cargarEstadoYRenderizar();
  });
  modal.style.display = 'flex';
}

/** The sleep setting in the settings card: minutes a hidden page is kept before it sleeps. */
function _cablearAjusteDormir() {
  const input = /** @type {HTMLInputElement|null} */ ($('sleepMinutesInput'));
  if (!input) return;
  input.value = String(minutosParaDormir());
  input.addEventListener('change', () => {
    const n = Number(input.value);
    // A value that is no number of minutes changes nothing.
    input.value = String(Number.isFinite(n) && n >= 0 ? guardarMinutosParaDormir(n) : minutosParaDormir());
  });
}

function _cablearSelectorIdioma() {
  const sel = /** @type {HTMLSelectElement|null} */ ($('accountLangSelect'));
  if (!sel) return;
  sel.value = getLanguage();
  sel.addEventListener('change', () => {
    setLanguage(sel.value);
    cargarEstadoYRenderizar();
  });
}

function iniciar() {
  registrarManejadoresWebview({
    alCrearse: (data) => traerAlFrente(data),
    titulo: manejarTituloWebview,
  });
  instalarCierreAlDescargar();
  initI18n(); // 1
  cargarTokenPuente(); // 2
  initBurbujasDock(); // 3
  setTimeout(() => verificarActualizaciones(), RETARDO_ACTUALIZACION); // 4
  mostrarVersion(); // 5
  iniciarObservadorMascaras(); // 6
  initOrden(); // 7
  vaciarPestanasChrome(); // 8
  _suscribirEventos(); // 9
  cablearDropdown('historyBtn', () => renderHistorial()); // 10
  $('historyClear')?.addEventListener('click', () => limpiarHistorial());
  initDescargas(); // 11
  _eleccionIdioma(); // 12
  _cablearSelectorIdioma(); // 13
  _cablearAjusteDormir();
  aplicarTemaLegado(); // 14
  cargarEstado(renderPantalla, actualizarEmptyState); // 15
  sanearGeometria(); // 16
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
  document.addEventListener('click', (e) => clicFueraDeMenus(e));
  cablearDropdown('openTabsBtn', () => cargarPestanasAbiertas());
  cablearDropdown('openFavoritesBtn', () => renderFavorites());
  cablearSoltarEnlaces(); // 21
}

iniciar();
