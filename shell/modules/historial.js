// @ts-check
// The history menu: every address the mini-screens visited, newest first,
// stored under its own key; a row opens the address again, "Clear" empties
// the list. Stored text that is not a history list is kept aside, never
// written over.
import { $, crearEl } from './dom.js';
import { t } from './i18n.js';
import { icono } from './iconos.js';
import { nombrePanel } from './controles.js';
import { _respaldarCorrupto } from './storage.js';
import { cerrarDropdown } from './toolbar.js';
import { sincronizarVisibilidadWebviews } from './webviews.js';
import { abrirDireccion } from './apertura.js';
import { conVisita, direccionCorta, etiquetaHora, leerHistorial } from './historial-calculo.js';

/** @typedef {import('./historial-calculo.js').Visita} Visita */

export const CLAVE_HISTORIAL = 'zt_historial';

/** @type {Visita[]|null} read on first use */
let _lista = null;
/** The stored text could not be kept aside: this run never writes the key. */
let _protegida = false;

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
    console.error('Historial ilegible: se guarda una copia en', CLAVE_HISTORIAL + '.corrupt');
    if (!_respaldarCorrupto(store, CLAVE_HISTORIAL, texto)) _protegida = true;
  }
  _lista = leido.lista;
  return _lista;
}

function _guardar() {
  const store = _almacen();
  if (!store || _protegida || !_lista) return;
  try {
    store.setItem(CLAVE_HISTORIAL, JSON.stringify(_lista));
  } catch (e) {
    console.error('No se pudo guardar el historial', e);
  }
}

/**
 * Records a visit: http and https addresses only; the same address moves
 * to the top with the new time; at most 100 entries.
 * @param {unknown} url
 */
export function registrarEnHistorial(url) {
  const nueva = conVisita(historial(), url, Date.now());
  if (!nueva) return;
  _lista = nueva;
  _guardar();
}

/** Empties the history and removes its key; the menu stays open. */
export function limpiarHistorial() {
  historial();
  _lista = [];
  const store = _almacen();
  if (store && !_protegida) {
    try {
      store.removeItem(CLAVE_HISTORIAL);
    } catch (e) {
      console.error('No se pudo borrar el historial', e);
    }
  }
  renderHistorial();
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
    sincronizarVisibilidadWebviews();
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
