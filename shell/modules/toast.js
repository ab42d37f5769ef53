// @ts-check
// Toasts: a short notice with one action, shown for a while and then gone
// (the arrangement's and every undoable change's "Undo", a finished
// download's "Show in folder"). One toast per id: a later one takes the
// place of the earlier. While shown it is on the overlay list
// (mascaras.js), so every web view under it cuts a hole for it.
import { crearEl } from './dom.js';
import { solicitarDurante } from './webviews.js';
import { VENTANA_REFRESCO } from './mascaras.js';

/** @type {Map<string, ReturnType<typeof setTimeout>>} */
const _timers = new Map();

function _pararTimer(/** @type {string} */ id) {
  const t = _timers.get(id);
  if (t !== undefined) clearTimeout(t);
  _timers.delete(id);
}

/** Removes the toast `id`, if shown, and stops its timer. @param {string} id */
export function quitarToast(id) {
  _pararTimer(id);
  const previo = document.getElementById(id);
  if (!previo) return;
  previo.remove();
  solicitarDurante(VENTANA_REFRESCO);
}

/**
 * Shows a toast: `partes` (nodes or texts) and one button. The toast goes
 * when its time is up, or once the button's action has finished (an action
 * that waits, such as a blocking message, keeps it until then and stops its
 * timer).
 * @param {{ id: string, clase: string, partes: (Node|string)[], boton: string, claseBoton: string,
 *   alPulsar: () => unknown, duracion: number, titulo?: string, rol?: string }} op
 */
export function mostrarToast({ id, clase, partes, boton, claseBoton, alPulsar, duracion, titulo, rol }) {
  quitarToast(id);
  const toast = crearEl('div', clase);
  toast.id = id;
  if (rol) toast.setAttribute('role', rol);
  if (titulo) toast.title = titulo;
  const btn = /** @type {HTMLButtonElement} */ (crearEl('button', claseBoton, boton));
  btn.type = 'button';
  btn.addEventListener('click', async () => {
    btn.disabled = true;
    _pararTimer(id);
    try {
      await alPulsar();
    } finally {
      if (toast.isConnected) quitarToast(id);
    }
  });
  toast.append(...partes, btn);
  document.body.append(toast);
  _timers.set(
    id,
    setTimeout(() => quitarToast(id), duracion),
  );
  solicitarDurante(VENTANA_REFRESCO);
}
