// @ts-check
// The panel of a mini-screen on the board: building it from its record, the
// press that brings it to the front, and the size observer that keeps the
// record's size equal to what the panel shows. Its header is built in
// panel-cabecera.js, its drag and resize in panel-arrastre.js.
import { $, crearEl, elementoPanel } from './dom.js';
import { guardarEstado } from './storage.js';
import { state } from './state.js';
import { hostLocal, hostSinWww, urlFavicon } from './urls.js';
import { LARGO_MAX_NOTA } from './almacen-calculo.js';
import { t } from './i18n.js';
import { aplicarMinimizado, focusedPantallaId, iniciarPanel, recargarParada } from './webviews.js';
import { renderTabs } from './tabs-panel.js';
import { maxZIndex, traerAlFrente, traerAlFrenteAlPulsar } from './frente.js';
import { pintarCandado, rotular, rotularTooltip } from './controles.js';
import { actualizarAvisoPanel } from './avisos.js';
import { aplicarCaja, iniciarRedimension } from './panel-arrastre.js';
import { cabecera, SEL_CONTROLES } from './panel-cabecera.js';
import { activarPanel } from './teclado.js';
import { pintarMarcaPanel } from './contenedores-menu.js';

/** @typedef {import('./utils.js').Pantalla} Pantalla */

export const DIRECCIONES = ['n', 's', 'e', 'w', 'ne', 'nw', 'se', 'sw'];

// ---------------------------------------------------------------- size observer

/** Size observers by record id; a re-rendered panel replaces its own. */
const _observadoresTamano = new Map();

/**
 * Keeps the record's size equal to what its panel really shows (this also
 * records a minimised panel's collapsed height).
 * @param {Pantalla} data @param {HTMLElement} el
 */
function _observarTamano(data, el) {
  _observadoresTamano.get(data.id)?.disconnect();
  let previo = { w: el.offsetWidth, h: el.offsetHeight };
  const obs = new ResizeObserver(() => {
    if (!el.isConnected) {
      obs.disconnect();
      if (_observadoresTamano.get(data.id) === obs) _observadoresTamano.delete(data.id);
      return;
    }
    const w = el.offsetWidth;
    const h = el.offsetHeight;
    // Hidden panels (collapsed bubbles) measure 0: that is no size to keep.
    if (w === 0 || h === 0) return;
    // A minimised panel shows collapsed from its first frame, when its record
    // may still hold another height (the start-up repair sets one): the
    // record takes the height it shows even when the panel did not change.
    if (w === previo.w && h === previo.h && (!data.minimizado || h === data.height)) return;
    previo = { w, h };
    data.width = w;
    data.height = h;
    guardarEstado();
  });
  obs.observe(el);
  _observadoresTamano.set(data.id, obs);
}

/** Stops a panel's size observer (its mini-screen is closing). @param {string} id */
export function dejarDeObservarTamano(id) {
  _observadoresTamano.get(id)?.disconnect();
  _observadoresTamano.delete(id);
}

// ---------------------------------------------------------------- render

/** @param {Pantalla} data */
function _placeholder(data) {
  const ph = crearEl('div', 'panel-placeholder');
  const host = hostLocal(data.url) || hostSinWww(data.url);
  let hostCompleto = '';
  try {
    hostCompleto = new URL(String(data.url)).hostname;
  } catch {
    hostCompleto = '';
  }
  if (hostCompleto) {
    const img = /** @type {HTMLImageElement} */ (crearEl('img', 'pp-favicon'));
    img.alt = '';
    img.addEventListener('error', () => (img.style.display = 'none'));
    // Lazy: the shell document's load does not wait for the favicon service.
    img.loading = 'lazy';
    img.src = urlFavicon(hostCompleto);
    ph.append(img);
  }
  const hint = crearEl('div', 'pp-hint');
  rotular(hint, 'label_background');
  ph.append(crearEl('div', 'pp-domain', host), hint);
  return ph;
}

/**
 * What the content area shows while the page's web process is gone (class
 * `parada` on the panel): a short text and a button that reloads it.
 * @param {Pantalla} data
 */
function _avisoParada(data) {
  const aviso = crearEl('div', 'page-stopped');
  aviso.setAttribute('role', 'status');
  const boton = /** @type {HTMLButtonElement} */ (crearEl('button', 'page-stopped-reload'));
  boton.type = 'button';
  rotular(boton, 'btn_reload_page');
  boton.addEventListener('click', (e) => {
    e.stopPropagation();
    recargarParada(data.id);
  });
  const texto = crearEl('div', 'page-stopped-text');
  rotular(texto, 'label_page_stopped');
  aviso.append(texto, boton);
  return aviso;
}

/**
 * The element of the first panel after this record in board order that is
 * drawn on the board, or null when none is.
 * @param {Pantalla} data
 */
function _siguienteDibujado(data) {
  const i = state.pantallas.indexOf(data);
  if (i < 0) return null;
  for (const p of state.pantallas.slice(i + 1)) {
    const el = elementoPanel(p.id);
    if (el && el.parentElement === ($('board') || document.body)) return el;
  }
  return null;
}

/**
 * The content's stop in the keyboard's order, after the header and the tabs
 * (the page lies over it): Enter or Space gives the page the keyboard.
 * @param {Pantalla} data
 */
function _paradaContenido(data) {
  const parada = crearEl('div', 'contenido-foco');
  parada.tabIndex = 0;
  parada.setAttribute('role', 'button');
  // Named by its tooltip, which follows the language; the page covers it, so it never shows.
  rotularTooltip(parada, 'label_page_content');
  parada.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter' && e.key !== ' ') return;
    e.preventDefault();
    activarPanel(data);
  });
  return parada;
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
  aplicarCaja(el, data);
  el.style.zIndex = String(typeof data.zIndex === 'number' ? data.zIndex : maxZIndex() + 1);
  el.style.opacity = String(typeof data.opacity === 'number' ? data.opacity : 1);

  for (const dir of DIRECCIONES) {
    const h = crearEl('div', `resizer resizer-${dir}`);
    h.dataset.dir = dir;
    h.addEventListener('pointerdown', (e) => iniciarRedimension(e, data, el, dir));
    el.append(h);
  }
  el.append(cabecera(data, el));
  pintarMarcaPanel(data, el);
  if (!data.isNote) el.append(crearEl('div', 'tab-strip'));

  const contenido = crearEl('div', 'iframe-wrapper');
  if (data.isNote) {
    const ta = /** @type {HTMLTextAreaElement} */ (crearEl('textarea', 'note-textarea'));
    ta.value = data.noteText || '';
    // A longer note stored by an older version keeps its text; it only cannot grow.
    ta.maxLength = LARGO_MAX_NOTA;
    // Marked, so a language change fills the placeholder again.
    ta.placeholder = t('placeholder_note');
    ta.setAttribute('data-i18n', 'placeholder_note');
    ta.addEventListener('input', () => {
      data.noteText = ta.value;
      guardarEstado();
    });
    contenido.append(ta);
  } else {
    const overlay = crearEl('div', 'focus-overlay');
    if (focusedPantallaId === data.id) overlay.style.display = 'none';
    contenido.append(_paradaContenido(data), overlay, _placeholder(data), _avisoParada(data));
  }
  el.append(contenido);
  if (!data.isNote) pintarCandado(data, el);

  // A press anywhere in the panel, before any child handles it, brings it to
  // the front (within a frame, or when its drag starts: frente.js); on a
  // header button that waits for the completed click, so a press never
  // reorders the native web views under the pointer.
  el.addEventListener(
    'pointerdown',
    (e) => {
      const tgt = /** @type {Element} */ (e.target);
      // A resize handle brings forward the panel it resizes (panel-arrastre.js).
      if (tgt.closest && tgt.closest(SEL_CONTROLES + ', .resizer')) return;
      traerAlFrenteAlPulsar(data, el);
    },
    true,
  );
  el.addEventListener(
    'click',
    (e) => {
      const tgt = /** @type {Element} */ (e.target);
      if (tgt.closest && tgt.closest(SEL_CONTROLES)) traerAlFrente(data, el, true);
    },
    true,
  );

  if (data.flotante) el.classList.add('flotante');
  if (data.flotante && data.burbuja) el.classList.add('en-burbuja');

  // A minimised panel is never drawn open, not even for one frame.
  if (data.minimizado) aplicarMinimizado(data, el);

  const board = $('board') || document.body;
  // In board order among the panels drawn (a panel put back goes back to its
  // place), so the keyboard's order from panel to panel is the board's.
  board.insertBefore(el, _siguienteDibujado(data));
  _observarTamano(data, el);
  // A stored title brings its unread badge back before the page loads.
  if (!data.isNote) actualizarAvisoPanel(data.id);

  setTimeout(() => renderTabs(data), 0);
  if (!data.isNote) iniciarPanel(data, contenido);
}
