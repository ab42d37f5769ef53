// @ts-check
// Start-up of the shell document, in its fixed order, from the first module
// evaluation until the board is live. It also wires what lower layers report
// upwards (a web view created, a page title) to the features that handle it.
import { alConfirmarCarga, manejarCargaFallida } from './direcciones.js';
import {
  cargarEstado,
  clicSoloAlFrente,
  guardarClicSoloAlFrente,
  guardarMinutosParaDormir,
  guardarProcesoSeparado,
  minutosParaDormir,
  procesoSeparado,
  registrarDiario,
  registrarLiberador,
} from './storage.js';
import { $ } from './dom.js';
import { escuchar, hayBusDeEventos } from './host.js';
import { cargarTokenPuente, ztLog } from './log.js';
import { CLAVE_IDIOMA, getLanguage, idiomaActual, initI18n, setLanguage } from './i18n.js';
import { renderPantalla } from './panel.js';
import { traerAlFrente } from './frente.js';
import { actualizarEmptyState, crearNota, crearPantalla, crearPantallaVacia } from './pantallas.js';
import {
  iniciarObservadorMascaras,
  instalarCierreAlDescargar,
  prepararArranque,
  registrarManejadoresWebview,
  seguirDescargas,
  solicitar,
  soltarPreparadasSobrantes,
} from './webviews.js';
import { OPCIONES_DORMIR } from './dormir-calculo.js';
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
import { sanearGeometria, actualizarBotonAutoTile, initOrden } from './orden.js';
import { suscribirRecortes } from './recorte.js';
import { aplicarEstadoBurbujas, initBurbujasDock, renderBurbujas } from './burbujas.js';
import { renderTabs } from './tabs-panel.js';
import {
  cablearSoltarEnlaces,
  cargarPestanasAbiertas,
  manejarPestanasChrome,
  manejarPopup,
  manejarTituloWebview,
  manejarUrlCambiada,
  vaciarPestanasChrome,
} from './links.js';
import { renderFavorites } from './favoritos.js';
import { historial, liberarEspacioHistorial, limpiarHistorial, renderHistorial } from './historial.js';
import { anotarPantallaDePopup, initDescargas } from './descargas.js';
import { initWorkspaces } from './workspaces.js';
import { initDeshacer, tomarRedibujada } from './deshacer.js';
import { registrarApertura } from './apertura.js';
import { buscarPantalla, state } from './state.js';
import { acotarTitulo } from './almacen-calculo.js';
import { initAvisoAlmacen } from './aviso-almacen.js';
import { initAtajos } from './atajos.js';
import { vistaCreada } from './teclado.js';
import { initAccesibilidad } from './accesibilidad.js';
import { enviarRemitente, initNotificaciones } from './notificaciones.js';
import { restaurarMinimizado } from './panel-cabecera.js';
import { initContenedoresMenu } from './contenedores-menu.js';
import { initAjustesContenedores } from './ajustes-contenedores.js';

// ---- Start-up ----

/** Loads the stored state and renders every record whose panel does not exist yet. */
export function cargarEstadoYRenderizar() {
  cargarEstado(renderPantalla, actualizarEmptyState);
}

/**
 * A page's popup: the mini-screen that the popup handler opens for it is
 * marked as a popup's, so that the downloads list may close it again when
 * the page turns out to be a download.
 * @param {unknown} payload
 */
function _abrirPopup(payload) {
  const antes = new Set(state.pantallas);
  const marcar = () => {
    for (const p of state.pantallas) if (!antes.has(p)) anotarPantallaDePopup(p);
  };
  const r = /** @type {unknown} */ (manejarPopup(payload));
  if (r instanceof Promise) r.then(marcar, () => {});
  else marcar();
}

/** Native events, each handed to the module that handles it. */
function _suscribirEventos() {
  if (!hayBusDeEventos()) return;
  /** @type {[string, (payload: unknown) => void][]} */
  const deEnlaces = [
    ['crear-minipantalla-popup', _abrirPopup],
    ['webview-url-changed', manejarUrlCambiada],
    ['chrome-tabs-updated', manejarPestanasChrome],
  ];
  for (const [evento, fn] of deEnlaces) escuchar(evento, (e) => fn(e.payload));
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

/**
 * The sleep setting in the settings card: never (the default), or after 10,
 * 30 or 60 minutes hidden. A number stored by other means is shown as it is.
 */
function _cablearAjusteDormir() {
  const sel = /** @type {HTMLSelectElement|null} */ ($('sleepMinutesInput'));
  if (!sel) return;
  const actual = minutosParaDormir();
  if (!OPCIONES_DORMIR.includes(actual)) {
    const op = document.createElement('option');
    op.value = String(actual);
    op.textContent = `${actual} min`;
    sel.append(op);
  }
  sel.value = String(actual);
  sel.addEventListener('change', () => {
    const n = Number(sel.value);
    sel.value = String(Number.isFinite(n) && n >= 0 ? guardarMinutosParaDormir(n) : minutosParaDormir());
  });
}

/**
 * The process setting: pages of one site share a web process unless the user
 * asks for one per page. It applies to web views made from then on.
 */
function _cablearAjusteProcesos() {
  const input = /** @type {HTMLInputElement|null} */ ($('separateProcessInput'));
  if (!input) return;
  input.checked = procesoSeparado();
  input.addEventListener('change', () => guardarProcesoSeparado(input.checked));
}

/**
 * The back-page click setting: with it on, a click on a page in the back
 * only brings its panel forward, as a click on a locked page does. Every
 * page's input follows on the next pass.
 */
function _cablearClicSoloAlFrente() {
  const input = /** @type {HTMLInputElement|null} */ ($('backClickFocusOnlyInput'));
  if (!input) return;
  input.checked = clicSoloAlFrente();
  input.addEventListener('change', () => {
    // A setting that could not be stored does not look stored.
    if (!guardarClicSoloAlFrente(input.checked)) input.checked = clicSoloAlFrente();
    solicitar();
  });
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

/** The web font's style sheet (the text swaps to the font when it arrives). */
const URL_FUENTE_WEB = 'https://fonts.googleapis.com/css2?family=Poppins:wght@400;600&display=swap';

/**
 * The web font is asked for once the document has loaded: a slow or
 * unreachable font service holds up neither the board's first paint nor the
 * document's load (every style sheet asked for before it delays it). Its
 * family is named once its style sheet is there (class `fuente-web`).
 */
function _activarFuenteWeb() {
  const pedir = () => {
    if ($('fuenteWeb')) return;
    const enlace = document.createElement('link');
    enlace.id = 'fuenteWeb';
    enlace.rel = 'stylesheet';
    enlace.href = URL_FUENTE_WEB;
    enlace.addEventListener('load', () => document.documentElement.classList.add('fuente-web'));
    document.head.append(enlace);
  };
  if (document.readyState === 'complete') pedir();
  else window.addEventListener('load', pedir, { once: true });
}

function iniciar() {
  _activarFuenteWeb();
  registrarApertura((url, contenedor) => crearPantalla(url, undefined, undefined, contenedor));
  registrarManejadoresWebview({
    alCrearse: (data) => {
      if (!tomarRedibujada(data.id)) traerAlFrente(data);
      vistaCreada(data);
      enviarRemitente(data, true);
    },
    // A title names its tab in the strip, and a bubble's title carries its badge.
    titulo: (id, label, titulo) => {
      manejarTituloWebview(id, label, typeof titulo === 'string' ? acotarTitulo(titulo) : titulo);
      const data = buscarPantalla(id);
      renderTabs(data);
      if (data?.flotante) renderBurbujas();
    },
    confirmada: alConfirmarCarga,
    fallo: (id, label, fallo) => {
      manejarCargaFallida(id, label, fallo);
      if (buscarPantalla(id)?.flotante) renderBurbujas();
    },
    // A press on a page brings its panel forward, as a press on the panel
    // does; the press itself reached the page.
    pulsada: (id) => {
      const data = buscarPantalla(id);
      if (data) traerAlFrente(data, null, true);
    },
  });
  instalarCierreAlDescargar();
  // What the store skips or refuses goes to the log; when the board needs
  // room, the history gives it up; the toolbar says when saving stopped.
  registrarDiario((linea) => {
    console.error(linea);
    ztLog(linea);
  });
  registrarLiberador(liberarEspacioHistorial);
  initAvisoAlmacen();
  initI18n();
  cargarTokenPuente();
  initBurbujasDock();
  setTimeout(() => verificarActualizaciones(), RETARDO_ACTUALIZACION);
  mostrarVersion();
  iniciarObservadorMascaras();
  initOrden();
  vaciarPestanasChrome();
  _suscribirEventos();
  cablearDropdown('historyBtn', () => renderHistorial());
  $('historyClear')?.addEventListener('click', () => limpiarHistorial());
  initDescargas();
  seguirDescargas();
  historial();
  _eleccionIdioma();
  _cablearSelectorIdioma();
  _cablearAjusteDormir();
  _cablearAjusteProcesos();
  _cablearClicSoloAlFrente();
  aplicarTemaLegado();
  prepararArranque();
  // The toolbar takes its fitted height before the board is measured against it.
  iniciarAjusteToolbar();
  cargarEstado(renderPantalla, actualizarEmptyState);
  sanearGeometria();
  soltarPreparadasSobrantes();
  setTimeout(() => {
    try {
      aplicarEstadoBurbujas();
    } catch {
      // a dock that cannot be restored stays as it is
    }
  }, 400);
  initWorkspaces();
  initDeshacer();
  initNotificaciones({ restaurar: restaurarMinimizado });
  initContenedoresMenu();
  initAjustesContenedores();
  if (esOscuro()) pintarBotonTema();
  cablearBotonTema();
  $('addBtn')?.addEventListener('click', () => crearPantallaVacia());
  $('addNoteBtn')?.addEventListener('click', () => crearNota());
  cablearAjustes();
  cablearCierreExterior();
  cablearMenuMas();
  cablearDropdown('openTabsBtn', () => cargarPestanasAbiertas());
  cablearDropdown('openFavoritesBtn', () => renderFavorites());
  cablearSoltarEnlaces();
  initAtajos();
  initAccesibilidad();
}

iniciar();
