// @ts-check
// Templates: saved boards under a name, the three examples put in place
// once, and loading one in place of the whole board.
import { isStubbornUrl, state } from './state.js';
import { guardarEstado } from './storage.js';
import { $, crearEl } from './dom.js';
import { t } from './i18n.js';
import { ztLog } from './log.js';
import { cablearDropdown, cerrarDropdown } from './toolbar.js';
import { sincronizarVisibilidadWebviews } from './webviews.js';
import { renderPantalla } from './panel.js';
import { actualizarEmptyState, desmontarPantalla, nuevoRegistro } from './pantallas.js';
import { alturaBarra, aplicarAutoOrden, areaUtilW, autoTileActivo, registroParaGuardar } from './orden.js';
import { renderizarDock } from './burbujas.js';
import { copiaProfunda, encajarPlantilla, ponerPlantilla, sembrarEn, tienePlantilla } from './workspaces-calculo.js';

/** @typedef {import('./utils.js').Pantalla} Pantalla */

export const CLAVE_SEMILLA = 'zt_plantillas';
export const VERSION_SEMILLA = 'v2';

/** The load in progress, if any: a second load waits for nothing and is refused. */
let _cargando = /** @type {Promise<boolean>|null} */ (null);

/**
 * Puts the example templates in place once per installation. A template the
 * user already has under one of their names stays; the flag is written only
 * once the templates are stored.
 */
export function sembrarPlantillas() {
  let flag = null;
  try {
    flag = localStorage.getItem(CLAVE_SEMILLA);
  } catch {
    flag = null;
  }
  if (flag === VERSION_SEMILLA) return;
  sembrarEn(state.workspaces);
  if (!guardarEstado()) {
    console.error('No se pudieron guardar las plantillas de ejemplo; se intentara en el proximo inicio');
    return;
  }
  try {
    localStorage.setItem(CLAVE_SEMILLA, VERSION_SEMILLA);
  } catch (e) {
    console.error('No se pudo guardar', CLAVE_SEMILLA, e);
  }
}

/**
 * Stores a copy of the whole board under a name (trimmed; blank is
 * ignored), replacing a template of that name in its place.
 * @param {unknown} nombre
 * @returns {boolean} whether it was stored
 */
export function guardarWorkspace(nombre) {
  const n = typeof nombre === 'string' ? nombre.trim() : '';
  if (!n) return false;
  ponerPlantilla(
    state.workspaces,
    n,
    state.pantallas.map((p) => copiaProfunda(registroParaGuardar(p))),
  );
  guardarEstado();
  return true;
}

/** Deletes a template. @param {string} nombre */
export function borrarWorkspace(nombre) {
  if (!tienePlantilla(state.workspaces, nombre)) return;
  delete state.workspaces[nombre];
  guardarEstado();
}

/**
 * Replaces the board with a copy of a template. Every web view of the old
 * board is closed (and its listeners dropped) before the first new one is
 * asked for, since the template's records reuse their ids and labels. A site
 * that does not display well in a mini-screen opens as a new mini-screen at
 * a free spot instead; the rest keep their places, scaled into a smaller
 * board. Completes when the board is drawn; answers false when nothing was
 * loaded (no such template, or another load still running).
 * @param {string} nombre
 */
export async function cargarWorkspace(nombre) {
  if (_cargando) {
    ztLog('plantilla: carga rechazada, otra sigue en curso');
    return false;
  }
  if (!tienePlantilla(state.workspaces, nombre)) return false;
  const plantilla = copiaProfunda(state.workspaces[nombre]);
  _cargando = _cargar(Array.isArray(plantilla) ? plantilla : []);
  try {
    return await _cargando;
  } finally {
    _cargando = null;
  }
}

/** @param {Pantalla[]} plantilla */
async function _cargar(plantilla) {
  await Promise.all(state.pantallas.map((p) => desmontarPantalla(p.id)));
  state.pantallas.length = 0;

  /** @type {{ i: number, url: string }[]} */
  const reabrir = [];
  plantilla.forEach((p, i) => {
    if (p && !p.isNote && isStubbornUrl(p.url)) reabrir.push({ i, url: /** @type {string} */ (p.url) });
    else if (p && typeof p === 'object') state.pantallas.push(p);
  });
  encajarPlantilla(state.pantallas, { ancho: areaUtilW(), alto: window.innerHeight, top: alturaBarra() });
  // New mini-screens at free spots around the restored ones, in template order.
  for (const { i, url } of reabrir) {
    const data = nuevoRegistro(url);
    if (data) state.pantallas.splice(Math.min(i, state.pantallas.length), 0, data);
  }

  for (const p of state.pantallas) {
    try {
      renderPantalla(p);
    } catch (e) {
      console.error('No se pudo dibujar la mini-pantalla', p.id, e);
    }
  }
  if (reabrir.length > 0 && autoTileActivo()) aplicarAutoOrden();
  guardarEstado();
  actualizarEmptyState();
  renderizarDock();
  sincronizarVisibilidadWebviews();
  return true;
}

/** Rebuilds the list of templates, in the order their names were first stored. */
export function renderWorkspaces() {
  const cont = $('workspacesList');
  if (!cont) return;
  cont.replaceChildren();
  const nombres = Object.keys(state.workspaces);
  if (nombres.length === 0) {
    cont.append(crearEl('div', 'lista-vacia ws-vacia', t('msg_no_workspaces')));
    return;
  }
  for (const nombre of nombres) {
    const fila = crearEl('div', 'tab-item ws-item');
    const titulo = crearEl('span', 'tab-title ws-nombre', nombre);
    titulo.addEventListener('click', () => {
      cerrarDropdown('workspacesDropdown');
      sincronizarVisibilidadWebviews();
      cargarWorkspace(nombre);
    });
    const borrar = crearEl('span', 'delete-workspace-btn', '✖');
    borrar.title = t('tooltip_delete');
    borrar.addEventListener('click', () => {
      borrarWorkspace(nombre);
      renderWorkspaces();
    });
    fila.append(titulo, borrar);
    cont.append(fila);
  }
}

/** Once at start, after the stored state was loaded: the examples, the save button and the menu button. */
export function initWorkspaces() {
  sembrarPlantillas();
  $('saveWorkspaceBtn')?.addEventListener('click', () => {
    const input = /** @type {HTMLInputElement|null} */ ($('workspaceNameInput'));
    if (!input) return;
    if (guardarWorkspace(input.value)) {
      input.value = '';
      renderWorkspaces();
    }
  });
  // Enter in the name field saves, as the button does.
  $('workspaceNameInput')?.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter' || e.isComposing) return;
    e.preventDefault();
    $('saveWorkspaceBtn')?.click();
  });
  cablearDropdown('openWorkspacesBtn', () => renderWorkspaces());
}
