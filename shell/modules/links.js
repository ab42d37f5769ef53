// @ts-check
// Everything that reaches the board as an address, and what pages tell the
// shell about themselves afterwards: opening an address, links dropped on
// the board, popups, address changes, page titles with the messages they
// carry, and the desktop browser's tabs with their dropdown.
import { buscarPantalla } from './state.js';
import { $, crearEl, elementoPanel } from './dom.js';
import { indiceTabActiva, labelActivo, labelDeTab, idDeLabel } from './utils.js';
import { guardarEstado } from './storage.js';
import { actualizarNombrePanel } from './controles.js';
import { traerAlFrente } from './frente.js';
import { PREFIJO_TITULO_RECORTE, procesarRecorte } from './recorte.js';
import { hostSinWww, procesarUrl } from './urls.js';
import { crearPantalla } from './pantallas.js';
import { rellenar, t } from './i18n.js';
import { ztLog } from './log.js';
import { agregarTabAlFondo, renderTabs } from './tabs-panel.js';
import { actualizarAvisoPanel } from './avisos.js';
import { cerrarDropdown, dropdownAbierto } from './toolbar.js';
import { solicitar } from './webviews.js';
import { registrarEnHistorial } from './historial.js';
import { anotarDireccionEscrita } from './direcciones.js';
import { conBloqueado, cortarTexto, crearLimitePopups, direccionSoltada, esDireccionWeb, leerPestanas, leerPopup } from './links-calculo.js';
import { contenedorDe } from './contenedores.js';

/** @typedef {import('./links-calculo.js').PestanaNavegador} PestanaNavegador */

// The popup hook itself is asked for by the view owner (webviews.js), once
// per web view, when the view is created.

// ---------------------------------------------------------------- opening

/**
 * Opens a text as a new mini-screen at a free spot; a text that cannot
 * become an address gets the invalid-link message and creates nothing. A
 * text without a scheme that opens over https falls back to http when the
 * secure connection cannot be made.
 * @param {unknown} texto
 */
export function manejarAperturaURL(texto) {
  const url = procesarUrl(texto);
  if (!url) {
    window.alert(t('msg_invalid_link'));
    return null;
  }
  const data = crearPantalla(url);
  if (data) anotarDireccionEscrita(data.id, texto);
  return data;
}

/** The board takes links dragged onto it: each opens a mini-screen at the drop point. */
export function cablearSoltarEnlaces() {
  const board = $('board');
  if (!board) return;
  /** @param {DragEvent} e */
  const aceptar = (e) => {
    e.preventDefault();
    if (e.dataTransfer) e.dataTransfer.dropEffect = 'copy';
  };
  board.addEventListener('dragenter', aceptar);
  board.addEventListener('dragover', aceptar);
  board.addEventListener('drop', (e) => {
    // Whatever was dropped, the shell document itself never navigates.
    e.preventDefault();
    const dt = e.dataTransfer;
    if (!dt) return;
    const url = direccionSoltada(dt.getData('text/uri-list'), dt.getData('text/plain'));
    if (!esDireccionWeb(url)) return;
    crearPantalla(url, e.clientX, e.clientY);
  });
}

// ---------------------------------------------------------------- popups

const _limitePopups = crearLimitePopups();

/** Popups left out, per source mini-screen id: the addresses its notice offers. */
const _bloqueados = new Map();

/**
 * A page asked to open a window ("crear-minipantalla-popup"): a web address
 * becomes a new mini-screen. One that follows the user's click always opens.
 * A page opening popups on its own is bounded (crearLimitePopups): a repeat
 * of one address within a second is dropped as a loop, and what passes its
 * page's count is kept for the notice on that page's panel, from which one
 * click opens them. Each one left out is logged. A link opened as a tab
 * (middle or Ctrl+click) becomes a new tab of its page's panel, behind the
 * page shown; a note, or a page whose panel is gone, gets a new mini-screen.
 * @param {unknown} payload
 */
export function manejarPopup(payload) {
  try {
    const pedido = leerPopup(payload);
    if (!pedido) {
      ztLog('crear-minipantalla-popup ilegible');
      return;
    }
    const url = pedido.url;
    ztLog('crear-minipantalla-popup: ' + cortarTexto(url, 120, '') + (pedido.gesto ? ' (gesto)' : ''));
    if (!esDireccionWeb(url)) return;
    // A page's own request never raises the invalid-link message: an address
    // that does not parse is logged and left out.
    const direccion = procesarUrl(url);
    if (!direccion) {
      ztLog('crear-minipantalla-popup descartado (no valida): ' + cortarTexto(url, 120, ''));
      return;
    }
    const veredicto = _limitePopups(pedido, Date.now());
    if (veredicto !== 'ok') {
      ztLog(`crear-minipantalla-popup descartado (${veredicto}): ` + cortarTexto(url, 120, ''));
      if (veredicto === 'exceso') _anotarBloqueado(pedido.origen, direccion);
      return;
    }
    const id = idDeLabel(pedido.origen);
    const panel = id === null ? null : buscarPantalla(id);
    if (pedido.pestana && panel && !panel.isNote) {
      void agregarTabAlFondo(panel, direccion);
      return;
    }
    // A popup opens in the container of the page that opened it.
    crearPantalla(direccion, undefined, undefined, contenedorDe(panel));
  } catch (e) {
    console.error('Error manejando crear-minipantalla-popup:', e);
  }
}

/** Keeps a blocked popup for the notice of the panel whose page asked. @param {string} origen @param {string} url */
function _anotarBloqueado(origen, url) {
  const id = idDeLabel(origen);
  if (id === null || !buscarPantalla(id)) return;
  _bloqueados.set(id, conBloqueado(_bloqueados.get(id) ?? [], url));
  pintarAvisoPopups(id);
}

/**
 * Shows, in the header of mini-screen `id`, how many of its page's popups
 * were blocked ("N popups blocked"); a click opens them all and the notice
 * goes. Without blocked popups there is no notice.
 * @param {string} id
 */
export function pintarAvisoPopups(id) {
  const el = elementoPanel(id);
  const lista = _bloqueados.get(id) ?? [];
  let aviso = /** @type {HTMLButtonElement|null} */ (el?.querySelector('.aviso-popups') ?? null);
  if (!el || lista.length === 0) {
    aviso?.remove();
    if (!el) _bloqueados.delete(id);
    return;
  }
  if (!aviso) {
    const izq = el.querySelector('.header-left');
    if (!izq) return;
    aviso = /** @type {HTMLButtonElement} */ (crearEl('button', 'aviso-popups'));
    aviso.type = 'button';
    aviso.addEventListener('click', (e) => {
      e.stopPropagation();
      abrirPopupsBloqueados(id);
    });
    izq.append(aviso);
  }
  aviso.textContent = lista.length === 1 ? t('popups_blocked_one') : rellenar(t('popups_blocked'), { n: String(lista.length) });
  aviso.title = t('popups_blocked_title');
}

/** Opens every popup blocked for mini-screen `id`, in the order they came; the notice goes. @param {string} id */
export function abrirPopupsBloqueados(id) {
  const lista = _bloqueados.get(id) ?? [];
  _bloqueados.delete(id);
  pintarAvisoPopups(id);
  const contenedor = contenedorDe(buscarPantalla(id));
  for (const url of lista) crearPantalla(url, undefined, undefined, contenedor);
}

// ---------------------------------------------------------------- address changes

/**
 * A web view's address changed ("webview-url-changed", "label;address"): the
 * record follows its active page. The web view is never reloaded for it.
 * @param {unknown} payload
 */
export function manejarUrlCambiada(payload) {
  if (typeof payload !== 'string') return;
  const corte = payload.indexOf(';');
  if (corte <= 0) return;
  const label = payload.slice(0, corte);
  const url = payload.slice(corte + 1);
  const id = idDeLabel(label);
  if (id === null) return;
  const data = buscarPantalla(id);
  if (!data || data.isNote) return;
  // Only the active page counts; a background tab's report is not the panel's.
  if (label !== labelActivo(data)) return;
  if (url === '' || url === data.url || url === 'about:blank') return;

  const sitioViejo = hostSinWww(data.url);
  data.url = url;
  registrarEnHistorial(url);
  const otroSitio = hostSinWww(url) !== sitioViejo;
  // The old title belongs to another site: the name falls back to the new
  // host until the new page's title arrives.
  if (otroSitio) data.tituloPagina = null;
  const tab = Array.isArray(data.tabs) ? data.tabs[indiceTabActiva(data)] : undefined;
  if (tab) {
    tab.url = url;
    if (otroSitio) {
      tab.titulo = null;
      renderTabs(data);
    }
  }
  if (!data.nombre) actualizarNombrePanel(id);
  if (otroSitio) actualizarAvisoPanel(id);
  guardarEstado();
}

// ---------------------------------------------------------------- titles

/**
 * A page's document title changed.
 * @param {string} id @param {string} label @param {unknown} titulo
 */
export function manejarTituloWebview(id, label, titulo) {
  if (typeof titulo !== 'string') return;
  const data = buscarPantalla(id);
  if (!data || !Array.isArray(data.tabs)) return;
  const i = data.tabs.findIndex((t) => labelDeTab(id, t) === label);
  if (i < 0) return;
  const activa = i === indiceTabActiva(data);
  // Title messages are never names. A crop message counts only from the
  // active page, and only for its own mini-screen.
  if (titulo.startsWith(PREFIJO_TITULO_RECORTE)) {
    if (activa) procesarRecorte(titulo.slice(PREFIJO_TITULO_RECORTE.length), id);
    return;
  }
  if (titulo.startsWith('FOCUS_ME_')) {
    const el = elementoPanel(id);
    if (activa && el) traerAlFrente(data, el, true);
    return;
  }
  const limpio = titulo.trim();
  if (limpio === '') return;
  let cambio = false;
  if (data.tabs[i].titulo !== limpio) {
    data.tabs[i].titulo = limpio;
    cambio = true;
  }
  if (activa && data.tituloPagina !== limpio) {
    data.tituloPagina = limpio;
    actualizarNombrePanel(id);
    actualizarAvisoPanel(id);
    cambio = true;
  }
  if (cambio) {
    // A background tab's count shows on its panel too.
    if (!activa) actualizarAvisoPanel(id);
    renderTabs(data);
    guardarEstado();
  }
}

// ---------------------------------------------------------------- the browser's tabs

/** @type {PestanaNavegador[]} */
let _pestanas = [];
/** The cached list as text, to tell a re-sent identical list. */
let _pestanasTexto = '[]';

/** Empties the cached browser tabs (at start). */
export function vaciarPestanasChrome() {
  _pestanas = [];
  _pestanasTexto = '[]';
}

/**
 * The desktop browser's tab list arrived ("chrome-tabs-updated"). A payload
 * that is not a list of tabs changes nothing; the same list again (the
 * extension re-sends it every half minute) does not rebuild an open dropdown.
 * @param {unknown} payload
 */
export function manejarPestanasChrome(payload) {
  const lista = leerPestanas(payload);
  if (!lista) {
    console.error('Error procesando pestañas: no es una lista de pestañas', String(payload).slice(0, 200));
    return;
  }
  const texto = JSON.stringify(lista);
  if (texto === _pestanasTexto) return;
  _pestanas = lista;
  _pestanasTexto = texto;
  if (dropdownAbierto('tabsDropdown')) cargarPestanasAbiertas();
}

/** The cached tabs that can open as mini-screens (http and https pages). */
export function pestanasAbribles() {
  return _pestanas.filter((p) => esDireccionWeb(p.url));
}

/** @param {HTMLElement} contenedor */
function _iconoDefecto(contenedor) {
  contenedor.replaceWith(crearEl('span', 'tab-icon tab-icon-defecto'));
}

/** @param {PestanaNavegador} p */
function _itemPestana(p) {
  const item = crearEl('div', 'tab-item');
  item.title = p.url;
  const fav = p.favIconUrl;
  if (fav && !fav.startsWith('chrome://')) {
    const img = /** @type {HTMLImageElement} */ (crearEl('img', 'tab-icon'));
    img.alt = '';
    img.addEventListener('error', () => _iconoDefecto(img), { once: true });
    img.src = fav;
    item.append(img);
  } else {
    item.append(crearEl('span', 'tab-icon tab-icon-defecto'));
  }
  item.append(crearEl('span', 'tab-title', p.title && p.title.trim() ? p.title : p.url));
  item.addEventListener('click', () => {
    cerrarDropdown('tabsDropdown');
    solicitar();
    manejarAperturaURL(p.url);
  });
  return item;
}

/** Fills the browser-tabs dropdown from the cached tabs. */
export function cargarPestanasAbiertas() {
  const lista = $('tabsList');
  if (!lista) return;
  lista.replaceChildren();
  const pestanas = pestanasAbribles();
  if (pestanas.length === 0) {
    const vacio = crearEl('div', 'tabs-vacio');
    vacio.append(crearEl('div', '', t('msg_no_tabs')), crearEl('div', 'tabs-vacio-donde', t('msg_no_tabs_where')));
    lista.append(vacio);
    return;
  }
  for (const p of pestanas) lista.append(_itemPestana(p));
}
