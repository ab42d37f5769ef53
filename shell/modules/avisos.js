// @ts-check
// Unread badges: the count a page puts in its title, shown at the top-right
// corner of its panel while the user is looking at another one.
import { buscarPantalla } from './state.js';
import { elementoPanel } from './dom.js';
import { focusedPantallaId } from './webviews.js';
import { renderizarDock } from './burbujas.js';
import { _noLeidosDelTitulo, textoAviso } from './enlaces.js';

/**
 * Recomputes a panel's unread badge: none on the focused panel or without a
 * count, the number ("99+" above 99) or a plain dot otherwise.
 * @param {string} id
 */
export function actualizarAvisoPanel(id) {
  const data = buscarPantalla(id);
  const el = elementoPanel(id);
  if (!data || data.isNote || !el) return;
  const n = focusedPantallaId === id ? null : _noLeidosDelTitulo(data.tituloPagina);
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
