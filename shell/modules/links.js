// @ts-check
// What pages tell the shell about themselves: popup interception and title
// changes. (Popups opening as mini-screens, address changes, unread badges
// and the browser-tabs list are not built yet.)
import { buscarPantalla } from './state.js';
import { elementoPanel } from './dom.js';
import { invocar } from './host.js';
import { ztLog } from './log.js';
import { indiceTabActiva, labelActivo, labelDeTab } from './utils.js';
import { guardarEstado } from './storage.js';
import { nombrePanel, traerAlFrente } from './panel.js';
import { PREFIJO_TITULO_RECORTE, procesarRecorte } from './recorte.js';

/**
 * Asks the host to intercept the active web view's new-window requests. Made
 * once per web view: the interception survives reloads.
 * @param {string} id
 */
export async function programarHookPopup(id) {
  const data = buscarPantalla(id);
  if (!data) return;
  try {
    await invocar('hook_popup', { label: labelActivo(data) });
    ztLog('hook_popup OK para wv-' + id);
  } catch (e) {
    ztLog('hook_popup ERROR para wv-' + id + ': ' + e);
  }
}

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
  data.tabs[i].titulo = limpio;
  if (activa && data.tituloPagina !== limpio) {
    data.tituloPagina = limpio;
    actualizarNombrePanel(id);
  }
  guardarEstado();
}

/** Writes the panel name into the title of a web panel. @param {string} id */
export function actualizarNombrePanel(id) {
  const data = buscarPantalla(id);
  const t = elementoPanel(id)?.querySelector('.panel-title');
  if (!data || data.isNote || !t) return;
  t.textContent = nombrePanel(data);
}
