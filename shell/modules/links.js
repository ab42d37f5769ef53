// @ts-check
// What pages tell the shell about themselves: title changes and the
// messages carried in titles. (Popups opening as mini-screens, address
// changes, unread badges and the browser-tabs list are not built yet: their
// entry points are in pendientes.js.)
import { buscarPantalla } from './state.js';
import { elementoPanel } from './dom.js';
import { indiceTabActiva, labelDeTab } from './utils.js';
import { guardarEstado } from './storage.js';
import { nombrePanel } from './controles.js';
import { traerAlFrente } from './frente.js';
import { PREFIJO_TITULO_RECORTE, procesarRecorte } from './recorte.js';

// The popup hook itself is asked for by the view owner (webviews.js), once
// per web view, when the view is created.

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
    if (activa && el) traerAlFrente(data, el);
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
    cambio = true;
  }
  if (cambio) guardarEstado();
}

/** Writes the panel name into the title of a web panel. @param {string} id */
export function actualizarNombrePanel(id) {
  const data = buscarPantalla(id);
  const t = elementoPanel(id)?.querySelector('.panel-title');
  if (!data || data.isNote || !t) return;
  t.textContent = nombrePanel(data);
}
