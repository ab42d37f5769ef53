// @ts-check
// Unread badges: the count a page puts in its title, shown at the top-right
// corner of its panel while the user is looking at another one.
import { buscarPantalla } from './state.js';
import { elementoPanel } from './dom.js';
import { focusedPantallaId } from './webviews.js';
import { renderizarDock } from './burbujas.js';
import { _noLeidosDelTitulo, textoAviso } from './enlaces.js';
import { cuentaAviso } from './notificaciones-calculo.js';

/** Panels with a page notification not yet seen: the panel has not been focused since. */
const _notificados = new Set();

/** A page of the panel showed a notification. @param {string} id */
export function marcarNotificacion(id) {
  _notificados.add(id);
}

/**
 * Recomputes a panel's unread badge: none on the focused panel (which has
 * then seen its notifications); the count in its page's title ("99+" above
 * 99); a plain dot without one while a notification waits; none otherwise.
 * @param {string} id
 */
export function actualizarAvisoPanel(id) {
  const data = buscarPantalla(id);
  const el = elementoPanel(id);
  if (!data || data.isNote || !el) return;
  const enfocado = focusedPantallaId === id;
  if (enfocado) _notificados.delete(id);
  const n = cuentaAviso(_noLeidosDelTitulo(data.tituloPagina), _notificados.has(id), enfocado);
  let aviso = /** @type {HTMLElement|null} */ (el.querySelector(':scope > .panel-badge'));
  if (n === null) {
    aviso?.remove();
  } else {
    if (!aviso) {
      aviso = document.createElement('div');
      aviso.className = 'panel-badge';
      // The panel element itself holds it: inside the header it would be clipped.
      el.append(aviso);
    }
    aviso.textContent = textoAviso(n);
    aviso.classList.toggle('solo-punto', n === 0);
  }
  if (data.flotante) renderizarDock();
}
