// @ts-check
// The panel of a mini-screen on the board. This is the panel's skeleton: the
// element with its geometry, a header with title and close button, the tab
// strip slot and the content area with the focus overlay and placeholder (or
// a note's text area). Dragging, resizing and the other header controls are
// not built yet.
import { state } from './state.js';
import { $, crearEl, elementoPanel } from './dom.js';
import { guardarEstado } from './storage.js';
import { invocarSinFallo } from './host.js';
import { labelActivo } from './utils.js';
import { hostSinWww } from './urls.js';
import { actualizarInteractividadWebview, aplicarMinimizado, focusedPantallaId, iniciarPanel, setFocusedPantallaId } from './webviews.js';
import { cerrarPantalla } from './pantallas.js';
import { renderTabs } from './tabs.js';

/** @typedef {import('./utils.js').Pantalla} Pantalla */

/** Highest computed z-index over all panels; unparseable counts as 1; never below 1. */
export function maxZIndex() {
  let max = 1;
  for (const el of document.querySelectorAll('.mini-pantalla')) {
    const z = parseInt(getComputedStyle(el).zIndex, 10);
    max = Math.max(max, Number.isFinite(z) ? z : 1);
  }
  return max;
}

/** Name shown in a panel's title. @param {Pantalla} data */
export function nombrePanel(data) {
  if (data.nombre) return String(data.nombre);
  if (data.tituloPagina && String(data.tituloPagina).trim()) {
    const t = String(data.tituloPagina).trim();
    return t.length > 40 ? t.slice(0, 40) + '…' : t;
  }
  const corto = hostSinWww(data.url).split('.')[0];
  return corto ? corto.charAt(0).toUpperCase() + corto.slice(1) : 'Mini Screen';
}

/**
 * Brings a panel to the front: highest stacking value, its web view raised,
 * and the focus (which updates every web view's input state).
 * @param {Pantalla} data @param {HTMLElement} el
 */
export function traerAlFrente(data, el) {
  const z = maxZIndex() + 1;
  data.zIndex = z;
  el.style.zIndex = String(z);
  el.classList.add('dragging');
  if (!data.isNote) invocarSinFallo('raise_webview', { label: labelActivo(data) });
  if (focusedPantallaId !== data.id) {
    setFocusedPantallaId(data.id);
    for (const p of state.pantallas) actualizarInteractividadWebview(p);
  }
  for (const otro of document.querySelectorAll('.mini-pantalla.activa')) {
    if (otro !== el) otro.classList.remove('activa');
  }
  el.classList.add('activa');
}

/**
 * Builds the panel element of a record on the board (replacing any element
 * with the same id) and starts its web view.
 * @param {Pantalla} data
 */
export function renderPantalla(data) {
  let viejo;
  while ((viejo = elementoPanel(data.id))) viejo.remove();

  const el = crearEl('div', 'mini-pantalla');
  el.id = 'pantalla-' + data.id;
  if (data.isNote) el.classList.add('nota-pantalla');
  el.style.left = data.x + 'px';
  el.style.top = data.y + 'px';
  el.style.width = data.width + 'px';
  el.style.height = data.height + 'px';
  el.style.zIndex = String(typeof data.zIndex === 'number' ? data.zIndex : maxZIndex() + 1);
  el.style.opacity = String(typeof data.opacity === 'number' ? data.opacity : 1);

  const header = crearEl('div', 'header-bar');
  const titulo = crearEl('span', 'panel-title', data.isNote ? 'Note' : nombrePanel(data));
  const controles = crearEl('div', 'header-controls');
  const cerrar = /** @type {HTMLButtonElement} */ (crearEl('button', 'close-btn', '×'));
  cerrar.type = 'button';
  cerrar.title = 'Close';
  cerrar.addEventListener('click', (e) => {
    e.stopPropagation();
    cerrarPantalla(data.id);
  });
  controles.append(cerrar);
  header.append(titulo, controles);
  el.append(header);

  if (!data.isNote) el.append(crearEl('div', 'tab-strip'));

  const contenido = crearEl('div', 'iframe-wrapper');
  if (data.isNote) {
    const ta = /** @type {HTMLTextAreaElement} */ (crearEl('textarea', 'note-textarea'));
    ta.value = data.noteText || '';
    ta.addEventListener('input', () => {
      data.noteText = ta.value;
      guardarEstado();
    });
    contenido.append(ta);
  } else {
    const overlay = crearEl('div', 'focus-overlay');
    if (focusedPantallaId === data.id) overlay.style.display = 'none';
    const ph = crearEl('div', 'panel-placeholder');
    ph.append(crearEl('div', 'pp-domain', hostSinWww(data.url)), crearEl('div', 'pp-hint', 'In background'));
    contenido.append(overlay, ph);
  }
  el.append(contenido);

  // A press anywhere in the panel, before any child handles it, brings it to
  // the front (the close button acts on its own).
  el.addEventListener(
    'pointerdown',
    (e) => {
      const t = /** @type {Element} */ (e.target);
      if (t.closest && t.closest('.close-btn, .control-btn, .toggle-interact')) return;
      traerAlFrente(data, el);
    },
    true,
  );

  if (data.flotante) el.classList.add('flotante');
  if (data.flotante && data.burbuja) el.classList.add('en-burbuja');

  const board = $('board') || document.body;
  board.append(el);

  setTimeout(() => renderTabs(data), 0);
  if (data.minimizado) setTimeout(() => aplicarMinimizado(data, el), 150);
  if (!data.isNote) iniciarPanel(data, contenido);
}
