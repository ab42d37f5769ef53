// @ts-check
// Stacking of panels and the focus: bringing a panel to the front, the
// highest stacking value, and keeping the stored values small.
import { state } from './state.js';
import { elementoPanel } from './dom.js';
import { focusedPantallaId, setFocusedPantallaId, solicitar } from './webviews.js';
import { actualizarAvisoPanel, marcarAvisoVisto } from './avisos.js';

/** @typedef {import('./utils.js').Pantalla} Pantalla */

/**
 * Panel stacking values stay below this bound, well under the toolbar's
 * (10000) and its dropdowns': when a raise would pass it, every panel is
 * renumbered 1, 2, 3 … in its current order.
 */
export const Z_TECHO = 5000;

/** @param {Element} el */
function _z(el) {
  const z = parseInt(getComputedStyle(el).zIndex, 10);
  return Number.isFinite(z) ? z : 1;
}

/** Highest computed z-index over all panels; unparseable counts as 1; never below 1. */
export function maxZIndex() {
  let max = 1;
  for (const el of document.querySelectorAll('.mini-pantalla')) max = Math.max(max, _z(el));
  return max;
}

/**
 * Stacking values 1 … n for the panels in their current order (stacking
 * value, then board order), written into records and elements.
 */
export function compactarZ() {
  const els = [...document.querySelectorAll('.mini-pantalla')];
  const orden = els.map((el, i) => ({ el, z: _z(el), i })).sort((a, b) => a.z - b.z || a.i - b.i);
  const porId = new Map(state.pantallas.map((p) => [p.id, p]));
  orden.forEach(({ el }, k) => {
    const z = k + 1;
    /** @type {HTMLElement} */ (el).style.zIndex = String(z);
    const p = porId.get(el.id.slice('pantalla-'.length));
    if (p) p.zIndex = z;
  });
}

/**
 * Puts a panel above every other one: its stacking value becomes the
 * highest + 1, unless it is already alone on top (a press raises once). The
 * native stacking follows on the next reconciliation.
 * @param {Pantalla} data @param {HTMLElement} el
 */
export function elevar(data, el) {
  let maxOtros = 0;
  for (const otro of document.querySelectorAll('.mini-pantalla')) if (otro !== el) maxOtros = Math.max(maxOtros, _z(otro));
  const propio = _z(el);
  if (propio > maxOtros) {
    data.zIndex = propio;
  } else {
    const z = maxOtros + 1;
    data.zIndex = z;
    el.style.zIndex = String(z);
    if (z > Z_TECHO) compactarZ();
  }
  solicitar(data.id);
}

/** Whether a mouse button is held down in the shell document right now. */
let _punteroAbajo = false;
if (typeof window !== 'undefined') {
  window.addEventListener('pointerdown', () => (_punteroAbajo = true), true);
  const soltar = () => (_punteroAbajo = false);
  window.addEventListener('pointerup', soltar, true);
  window.addEventListener('pointercancel', soltar, true);
  // A press's bring-to-front is done before anything the release, a click
  // or a key does (after the release, the panel does not look dragged).
  for (const tipo of ['pointerup', 'pointercancel', 'click', 'keydown']) window.addEventListener(tipo, () => cumplirAlFrente(), true);
}

/** How long a press's bring-to-front waits for a drag to start: one frame. */
export const ESPERA_AL_FRENTE_MS = 17;

/** @type {{ data: Pantalla, el: HTMLElement, timer: any } | null} */
let _alFrente = null;

/**
 * A press on a panel brings it to the front a frame later, or as soon as a
 * drag lifts it, the button goes up, a click or a key comes. The look it
 * gives (active, dragging) has the shell's page repaint the panel, and the
 * engine hears of the next pointer move only after that repaint: done at
 * once, it would start every drag a frame late. A lift takes its picture of
 * the panel before the new look, as the panel was at the press.
 * @param {Pantalla} data @param {HTMLElement} el
 */
export function traerAlFrenteAlPulsar(data, el) {
  cumplirAlFrente();
  _alFrente = { data, el, timer: setTimeout(cumplirAlFrente, ESPERA_AL_FRENTE_MS) };
}

/** Does the press's bring-to-front that waits, if any (its panel may be gone by then). */
export function cumplirAlFrente() {
  const p = _alFrente;
  if (!p) return;
  _alFrente = null;
  clearTimeout(p.timer);
  if (p.el.isConnected) traerAlFrente(p.data, p.el, true);
}

/**
 * Brings a panel to the front: highest stacking value, its web view raised,
 * the focus (which updates every web view's input state), the active look,
 * every panel's unread badge recomputed. When the user brought it (a press
 * on the panel, a click in its page: `delUsuario`), its unread count counts
 * as seen; a web view created at start is not looked at yet.
 * @param {Pantalla} data @param {HTMLElement|null} [el] @param {boolean} [delUsuario]
 */
export function traerAlFrente(data, el, delUsuario = false) {
  const panel = el || elementoPanel(data.id);
  if (!panel) return;
  elevar(data, panel);
  // The lifted look lasts while the pointer is held; a bring-to-front without
  // a press (a web view being created, a page asking for focus) does not
  // leave the panel translucent.
  if (_punteroAbajo) panel.classList.add('dragging');
  if (focusedPantallaId !== data.id) setFocusedPantallaId(data.id);
  for (const otro of document.querySelectorAll('.mini-pantalla.activa')) {
    if (otro !== panel) otro.classList.remove('activa');
  }
  panel.classList.add('activa');
  if (delUsuario && !data.isNote) marcarAvisoVisto(data.id);
  for (const p of state.pantallas) if (!p.isNote) actualizarAvisoPanel(p.id);
}
