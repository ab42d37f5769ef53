// @ts-check
// Unread badges: the count that the pages of a mini-screen put in their
// titles (background tabs included), shown in its panel's header beside the
// title. Bringing a panel to the front marks its count as seen: the badge
// stays, muted, and turns bright again when the count rises. A page's
// notification adds a bright dot (or brightens the count) until the panel
// next comes to the front.
import { buscarPantalla } from './state.js';
import { elementoPanel } from './dom.js';
import { renderizarDock } from './burbujas.js';
import { indiceTabActiva } from './utils.js';
import { noLeidosDePaginas, vistaAviso, vistoTrasCambio } from './links-calculo.js';
import { cuentaAviso } from './notificaciones-calculo.js';

/** @typedef {import('./utils.js').Pantalla} Pantalla */

/** The titles of a mini-screen's pages; the active one's as the panel last heard it. @param {Pantalla} data */
function _titulos(data) {
  if (!Array.isArray(data.tabs) || data.tabs.length === 0) return [data.tituloPagina];
  const activa = indiceTabActiva(data);
  return data.tabs.map((tab, i) => (i === activa ? (data.tituloPagina ?? tab?.titulo) : tab?.titulo));
}

/** Panels with a page notification not yet seen: the panel has not come to the front since. */
const _notificados = new Set();

/** A page of the panel showed a notification. @param {string} id */
export function marcarNotificacion(id) {
  _notificados.add(id);
}

/** The count seen on a panel, kept on its element (a redrawn panel starts unseen). @param {HTMLElement} el */
function _visto(el) {
  const v = el.dataset.avisoVisto;
  return v === undefined || v === '' ? null : Number(v);
}

/** @param {HTMLElement} el @param {number|null} n */
function _ponerVisto(el, n) {
  if (n === null) delete el.dataset.avisoVisto;
  else el.dataset.avisoVisto = String(n);
}

/** The user looked at a panel (it came to the front): its count is seen. @param {string} id */
export function marcarAvisoVisto(id) {
  const data = buscarPantalla(id);
  const el = elementoPanel(id);
  if (!data || data.isNote || !el) return;
  _notificados.delete(id);
  _ponerVisto(el, noLeidosDePaginas(_titulos(data)));
  actualizarAvisoPanel(id);
}

/**
 * Recomputes a panel's unread badge: the number ("99+" above 99) or a plain
 * dot, muted when already seen and no notification waits; none without news.
 * @param {string} id
 */
export function actualizarAvisoPanel(id) {
  const data = buscarPantalla(id);
  const el = elementoPanel(id);
  if (!data || data.isNote || !el) return;
  const pendiente = _notificados.has(id);
  const n = cuentaAviso(noLeidosDePaginas(_titulos(data)), pendiente);
  const visto = vistoTrasCambio(n, _visto(el));
  _ponerVisto(el, visto);
  const vista = vistaAviso(n, pendiente ? null : visto);
  const hueco = el.querySelector('.header-badge-slot');
  let aviso = /** @type {HTMLElement|null} */ (el.querySelector('.panel-badge'));
  if (!vista || !hueco) {
    aviso?.remove();
  } else {
    if (!aviso) {
      aviso = document.createElement('span');
      aviso.className = 'panel-badge';
      aviso.setAttribute('aria-hidden', 'true');
      hueco.append(aviso);
    }
    aviso.textContent = vista.texto;
    aviso.classList.toggle('solo-punto', vista.punto);
    aviso.classList.toggle('apagada', vista.apagado);
  }
  if (data.flotante) renderizarDock();
}
