// @ts-check
// The keyboard shortcuts as data: what each name the host reports asks for,
// the keys the settings card shows for it, the board order the panel
// shortcuts walk, and what Ctrl+W closes (Ctrl+Shift+T takes what it brings
// back from the undo stack, deshacer.js). The host decides which key presses are shortcuts
// (native/core/shortcuts.h); the shell never listens for the same keys, so
// a shortcut acts once whether the shell or a page has the focus.

/** @typedef {import('./utils.js').Pantalla} Pantalla */

/**
 * One row of the settings card per shortcut: its text key and its keys (one
 * combination per inner list). Ctrl and Shift are shown in the user's
 * language, Left and Right as arrows, the rest as they stand.
 * @type {ReadonlyArray<{ clave: string, teclas: string[][] }>}
 */
export const LISTA_ATAJOS = Object.freeze([
  { clave: 'shortcut_palette', teclas: [['Ctrl', 'K']] },
  { clave: 'shortcut_new_panel', teclas: [['Ctrl', 'T']] },
  { clave: 'shortcut_focus_address', teclas: [['Ctrl', 'L']] },
  { clave: 'shortcut_close_tab', teclas: [['Ctrl', 'W']] },
  { clave: 'shortcut_reopen_closed', teclas: [['Ctrl', 'Shift', 'T']] },
  { clave: 'shortcut_next_panel', teclas: [['Ctrl', 'Tab']] },
  { clave: 'shortcut_previous_panel', teclas: [['Ctrl', 'Shift', 'Tab']] },
  { clave: 'shortcut_panel_n', teclas: [['Ctrl', '1…9']] },
  { clave: 'shortcut_reload', teclas: [['Ctrl', 'R'], ['F5']] },
  { clave: 'shortcut_zoom_in', teclas: [['Ctrl', '=']] },
  { clave: 'shortcut_zoom_out', teclas: [['Ctrl', '-']] },
  { clave: 'shortcut_zoom_reset', teclas: [['Ctrl', '0']] },
  { clave: 'shortcut_back', teclas: [['Alt', 'Left']] },
  { clave: 'shortcut_forward', teclas: [['Alt', 'Right']] },
]);

/** Keys whose names differ between languages, with their text keys. */
const TECLAS_TRADUCIDAS = Object.freeze({ Ctrl: 'key_ctrl', Shift: 'key_shift' });
/** Keys drawn as a symbol. */
const TECLAS_SIMBOLO = Object.freeze({ Left: '←', Right: '→' });

/**
 * A combination as the user reads it, e.g. "Strg+Umschalt+T".
 * @param {string[]} teclas @param {(clave: string) => string} t
 */
export function textoTeclas(teclas, t) {
  return teclas
    .map((k) => {
      const clave = /** @type {Record<string, string>} */ (TECLAS_TRADUCIDAS)[k];
      if (clave) return t(clave);
      return /** @type {Record<string, string>} */ (TECLAS_SIMBOLO)[k] ?? k;
    })
    .join('+');
}

/**
 * What a shortcut name asks for: the action and, for "panel-N", the
 * panel's place (1 … 9). null for a name the shell does not know.
 * @param {unknown} nombre
 * @returns {{ accion: string, n?: number } | null}
 */
export function accionDeAtajo(nombre) {
  if (typeof nombre !== 'string') return null;
  const m = /^panel-([1-9])$/.exec(nombre);
  if (m) return { accion: 'panel', n: Number(m[1]) };
  return ACCIONES.has(nombre) ? { accion: nombre } : null;
}

const ACCIONES = new Set([
  'new-panel',
  'focus-address',
  'close-tab',
  'reopen-closed',
  'next-panel',
  'previous-panel',
  'reload',
  'zoom-in',
  'zoom-out',
  'zoom-reset',
  'back',
  'forward',
  'palette',
]);

/**
 * The shortcut payload's name, or null when the payload is not the host's
 * JSON object.
 * @param {unknown} payload
 */
export function nombreDePayload(payload) {
  if (typeof payload !== 'string') return null;
  try {
    const o = JSON.parse(payload);
    return o && typeof o.name === 'string' ? o.name : null;
  } catch {
    return null;
  }
}

/**
 * The panels the panel shortcuts walk, in board order: every record but the
 * bubbles kept in the dock.
 * @param {Pantalla[]} pantallas
 */
export function panelesEnOrden(pantallas) {
  return pantallas.filter((p) => !(p.flotante && p.burbuja)).map((p) => p.id);
}

/**
 * The panel `paso` places after `actual` (negative: before), wrapping round.
 * Without a current panel on the list, forward starts at the first and
 * backward at the last. null on an empty board.
 * @param {string[]} ids @param {string|null} actual @param {number} paso
 */
export function panelVecino(ids, actual, paso) {
  const n = ids.length;
  if (n === 0) return null;
  const i = actual === null ? -1 : ids.indexOf(actual);
  if (i < 0) return paso >= 0 ? ids[0] : ids[n - 1];
  return ids[(((i + paso) % n) + n) % n];
}

/**
 * What Ctrl+W closes: the active tab of a panel with several, else the panel.
 * @param {Pantalla} data
 * @returns {{ tipo: 'tab', indice: number } | { tipo: 'panel' }}
 */
export function queCerrar(data) {
  const tabs = Array.isArray(data.tabs) ? data.tabs : [];
  if (data.isNote || tabs.length < 2) return { tipo: 'panel' };
  const i = data.tabActiva;
  return { tipo: 'tab', indice: typeof i === 'number' && Number.isInteger(i) && i >= 0 && i < tabs.length ? i : 0 };
}
