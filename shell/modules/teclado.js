// @ts-check
// Where the keyboard is: the active panel that the shortcuts and the palette
// act on, moving to a panel from the keyboard (in front, with a focus ring,
// its page holding the keyboard), and handing the keyboard to the shell's
// own fields. The host keeps the keyboard per view: a page has it until the
// shell asks for it back ('main').
import { buscarPantalla, state } from './state.js';
import { elementoPanel } from './dom.js';
import { enfocarVista } from './host.js';
import { labelActivo } from './utils.js';
import { focusedPantallaId } from './webviews.js';
import { traerAlFrente } from './frente.js';
import { EVENTO_ABRIR_BARRA } from './panel-cabecera.js';

/** @typedef {import('./utils.js').Pantalla} Pantalla */

/** Class of the panel that the keyboard moved to: it shows a focus ring. */
export const CLASE_FOCO_TECLADO = 'foco-teclado';

/** A mini-screen whose page takes the keyboard once its web view exists. */
let _pendiente = /** @type {string|null} */ (null);

/** The panel the keyboard acts on: the focused one, else the one on top (bubbles in the dock aside). */
export function panelActivo() {
  const foco = focusedPantallaId ? buscarPantalla(focusedPantallaId) : null;
  if (foco) return foco;
  let arriba = /** @type {Pantalla|null} */ (null);
  for (const p of state.pantallas) {
    if (p.flotante && p.burbuja) continue;
    if (!arriba || (p.zIndex ?? 0) >= (arriba.zIndex ?? 0)) arriba = p;
  }
  return arriba;
}

/** The shell's own view takes the keyboard (for one of its fields). */
export function tecladoAlShell() {
  _pendiente = null;
  return enfocarVista('main');
}

/**
 * A web panel's page takes the keyboard, now or as soon as its view exists.
 * @param {Pantalla} data
 */
export function tecladoAPagina(data) {
  _pendiente = data.id;
  // The shell's document lets go of its own focus, so no field of it keeps the caret.
  if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
  enfocarVista(labelActivo(data)).then((ok) => {
    if (ok && _pendiente === data.id) _pendiente = null;
  });
}

/**
 * A mini-screen's web view was made: its page takes the keyboard when it
 * was waiting for it.
 * @param {Pantalla} data
 */
export function vistaCreada(data) {
  if (_pendiente !== data.id) return;
  _pendiente = null;
  enfocarVista(labelActivo(data));
}

/**
 * Makes a panel the active one from the keyboard: in front, marked with the
 * focus ring, and holding the keyboard (its page, or a note's text).
 * @param {Pantalla} data
 */
export function activarPanel(data) {
  const el = elementoPanel(data.id);
  if (!el) return;
  traerAlFrente(data, el);
  quitarAnillo();
  el.classList.add(CLASE_FOCO_TECLADO);
  if (data.isNote) {
    tecladoAlShell();
    /** @type {HTMLElement|null} */ (el.querySelector('.note-textarea'))?.focus({ preventScroll: true });
  } else {
    tecladoAPagina(data);
  }
}

export function quitarAnillo() {
  for (const el of document.querySelectorAll('.' + CLASE_FOCO_TECLADO)) el.classList.remove(CLASE_FOCO_TECLADO);
}

/**
 * Opens a web panel's address bar with its address selected, the keyboard
 * in the shell.
 * @param {Pantalla} data
 */
export function abrirBarraDe(data) {
  const header = elementoPanel(data.id)?.querySelector('.header-bar');
  if (!header || data.isNote) return;
  tecladoAlShell();
  header.dispatchEvent(new Event(EVENTO_ABRIR_BARRA));
}
