// @ts-check
// The notice in the toolbar while saving does not work: it says that changes
// are not being kept and offers to clear the history, which frees room and
// saves again. It stays until a save works, whichever change made it work.
import { $ } from './dom.js';
import { alCambiarGuardado, guardadoActivo } from './storage.js';
import { limpiarHistorial } from './historial.js';
import { ajustarToolbar } from './desborde.js';

export const ID_AVISO_ALMACEN = 'storageNotice';
export const ID_AVISO_LIMPIAR = 'storageNoticeClear';

/** Shows or hides the notice as saving works or not. @param {boolean} guarda */
function _pintar(guarda) {
  const aviso = $(ID_AVISO_ALMACEN);
  if (!aviso || aviso.hidden === guarda) return;
  aviso.hidden = guarda;
  // The toolbar fits its controls around the notice.
  ajustarToolbar();
}

/** Once at start: follows the state of saving and wires the notice's action. */
export function initAvisoAlmacen() {
  $(ID_AVISO_LIMPIAR)?.addEventListener('click', () => limpiarHistorial());
  alCambiarGuardado(_pintar);
  _pintar(guardadoActivo());
}
