// @ts-check
// The history menu: every address the mini-screens visited, newest first,
// stored under its own key; a row opens the address again, "Clear" empties
// the list. Stored text that is not a history list is kept aside, never
// written over; a list with damaged entries loads the rest, and its text is
// kept aside before it is first written over. When the board needs room,
// the history gives up its oldest entries first.
import { $, crearEl } from './dom.js';
import { t } from './i18n.js';
import { icono } from './iconos.js';
import { nombrePanel } from './controles.js';
import { _respaldarCorrupto, guardadoActivo, guardarEstado } from './storage.js';
import { ztLog } from './log.js';
import { cerrarDropdown } from './toolbar.js';
import { solicitar } from './webviews.js';
import { abrirDireccion } from './apertura.js';
import { conVisita, direccionCorta, etiquetaHora, leerHistorial, recortarHistorial } from './historial-calculo.js';

/** @typedef {import('./historial-calculo.js').Visita} Visita */

export const CLAVE_HISTORIAL = 'zt_historial';

/** @type {Visita[]|null} read on first use */
let _lista = null;
/** The stored text could not be kept aside: this run never writes the key. */
let _protegida = false;
/** Stored text with damaged entries, kept aside before the key is first written. */
let _original = /** @type {string|null} */ (null);

function _almacen() {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** The list, read from storage the first time. */
export function historial() {
  if (_lista) return _lista;
  const store = _almacen();
  let texto = null;
  try {
    texto = store ? store.getItem(CLAVE_HISTORIAL) : null;
  } catch (e) {
    console.error('No se pudo leer', CLAVE_HISTORIAL, e);
  }
  const leido = leerHistorial(texto);
  if (leido.ilegible && store && texto !== null) {
    ztLog('historial ilegible: se guarda una copia en ' + CLAVE_HISTORIAL + '.corrupt');
    if (!_respaldarCorrupto(store, CLAVE_HISTORIAL, texto)) _protegida = true;
  } else if (leido.omitidas > 0 && texto !== null) {
    ztLog(`historial: se omiten ${leido.omitidas} entradas ilegibles`);
    _original = texto;
  }
  _lista = leido.lista;
  return _lista;
}

/**
 * Whether the key may be written: never when its unreadable text could not
 * be kept aside; a text with damaged entries is kept aside first.
 * @param {import('./storage.js').Almacen} store
 */
function _escribible(store) {
  if (_protegida) return false;
  if (_original === null) return true;
  if (!_respaldarCorrupto(store, CLAVE_HISTORIAL, _original)) return false;
  _original = null;
  return true;
}

/** Stores the list; answers whether it is stored. @param {Visita[]} lista */
function _escribir(lista) {
  const store = _almacen();
  if (!store || !_escribible(store)) return false;
  try {
    store.setItem(CLAVE_HISTORIAL, JSON.stringify(lista));
    return true;
  } catch (e) {
    console.error('No se pudo guardar el historial', e);
    return false;
  }
}

function _guardar() {
  if (_lista) _escribir(_lista);
}

/**
 * Gives up room for the board: the oldest entries go until `caracteres` are
 * freed, the newest few stay. Answers how many characters were freed.
 * @param {number} caracteres
 */
export function liberarEspacioHistorial(caracteres) {
  const { lista, liberados } = recortarHistorial(historial(), caracteres);
  if (liberados <= 0 || !_escribir(lista)) return 0;
  ztLog(`historial: se quitan ${(_lista?.length ?? 0) - lista.length} entradas antiguas para dejar sitio`);
  _lista = lista;
  return liberados;
}

/**
 * Records a visit: http and https addresses only, none too long for a list;
 * the same address moves to the top with the new time; at most 100 entries
 * within the list's size bound.
 * @param {unknown} url
 */
export function registrarEnHistorial(url) {
  const nueva = conVisita(historial(), url, Date.now());
  if (!nueva) return;
  _lista = nueva;
  _guardar();
}

/**
 * Empties the history and removes its key; the menu stays open. When saving
 * had stopped for lack of room, it is tried again at once.
 */
export function limpiarHistorial() {
  historial();
  _lista = [];
  // The user empties the list they see: damaged entries go with it.
  _original = null;
  const store = _almacen();
  if (store && !_protegida) {
    try {
      store.removeItem(CLAVE_HISTORIAL);
    } catch (e) {
      console.error('No se pudo borrar el historial', e);
    }
  }
  renderHistorial();
  if (!guardadoActivo()) guardarEstado();
}

/** @param {Visita} v @param {number} ahora */
function _fila(v, ahora) {
  const fila = crearEl('div', 'tab-item lista-item');
  fila.title = v.url;
  const ic = icono('historial', 15);
  ic.classList.add('lista-item-icono');
  const col = crearEl('div', 'lista-item-texto');
  col.append(
    crearEl('div', 'lista-item-titulo', nombrePanel({ id: '', url: v.url })),
    crearEl('div', 'lista-item-sub', `${etiquetaHora(v.ts, ahora)} · ${direccionCorta(v.url)}`),
  );
  fila.append(ic, col);
  fila.addEventListener('click', () => {
    abrirDireccion(v.url);
    cerrarDropdown('historyDropdown');
    solicitar();
  });
  return fila;
}

/** Rebuilds the history list. */
export function renderHistorial() {
  const cont = $('historyList');
  if (!cont) return;
  cont.replaceChildren();
  const lista = historial();
  if (lista.length === 0) {
    cont.append(crearEl('div', 'lista-vacia', t('history_empty')));
    return;
  }
  const ahora = Date.now();
  for (const v of lista) cont.append(_fila(v, ahora));
}
