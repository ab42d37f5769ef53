// @ts-check
// Templates: saved boards under a name, the three examples put in place
// once, loading one in place of the whole board, and adding one's panels to
// the board. Both loads are steps that can be undone.
import { generarId, isStubbornUrl, state } from './state.js';
import { guardarEstado } from './storage.js';
import { $, crearEl } from './dom.js';
import { t } from './i18n.js';
import { ztLog } from './log.js';
import { cablearDropdown, cerrarDropdown } from './toolbar.js';
import { solicitar } from './webviews.js';
import { renderPantalla } from './panel.js';
import { actualizarEmptyState, desmontarPantalla, nuevoRegistro } from './pantallas.js';
import { alturaBarra, aplicarAutoOrden, areaUtilW, autoTileActivo, autoTileSiProcede, encajarEnTablero, posicionLibre } from './orden.js';
import { maxZIndex } from './frente.js';
import { conPaso } from './pasos.js';
import { renderizarDock } from './burbujas.js';
import { copiaProfunda, encajarWorkspace, ponerWorkspace, quitarWorkspace, sembrarEn, tieneWorkspace } from './workspaces-calculo.js';
import { LARGO_MAX_NOMBRE_PLANTILLA, nombresEnOrden } from './almacen-calculo.js';

/** @typedef {import('./utils.js').Pantalla} Pantalla */

export const CLAVE_SEMILLA = 'zt_plantillas';
export const VERSION_SEMILLA = 'v2';
/** The message under the name field when a template change was not kept. */
export const ID_FALLO_PLANTILLA = 'workspaceError';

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
  const antes = new Set(state.ordenWorkspaces);
  sembrarEn(state.workspaces, state.ordenWorkspaces);
  const nuevas = state.ordenWorkspaces.filter((n) => !antes.has(n));
  const r = _guardarCambioDeWorkspaces(() => {
    for (const n of nuevas) quitarWorkspace(state.workspaces, state.ordenWorkspaces, n);
  });
  if (!r.ok) {
    ztLog('plantilla: los ejemplos no caben; se intentara en el proximo inicio');
    return;
  }
  try {
    localStorage.setItem(CLAVE_SEMILLA, VERSION_SEMILLA);
  } catch (e) {
    console.error('No se pudo guardar', CLAVE_SEMILLA, e);
  }
}

/**
 * Why a template change was not kept: "nombre" (blank name), "almacen" (the
 * store has no room for it).
 * @typedef {{ ok: true } | { ok: false, codigo: 'nombre'|'almacen' }} ResultadoWorkspace
 */

/**
 * Saves the state after a change of the templates; when it is not stored,
 * the change is undone in memory (a template that is not stored must not
 * hold up the saves after it) and the state without it is saved.
 * @param {() => void} deshacer
 * @returns {ResultadoWorkspace}
 */
function _guardarCambioDeWorkspaces(deshacer) {
  if (guardarEstado()) return { ok: true };
  deshacer();
  guardarEstado();
  ztLog('plantilla: el cambio no cabe en el almacen; se deshace');
  return { ok: false, codigo: 'almacen' };
}

/**
 * Stores a copy of the whole board under a name (trimmed; blank is
 * ignored), replacing a template of that name in its place. Answers whether
 * the template is stored.
 * @param {unknown} nombre
 * @returns {ResultadoWorkspace}
 */
export function guardarWorkspace(nombre) {
  const n = typeof nombre === 'string' ? nombre.trim() : '';
  if (!n || n.length > LARGO_MAX_NOMBRE_PLANTILLA) return { ok: false, codigo: 'nombre' };
  const mapa = state.workspaces;
  const previa = tieneWorkspace(mapa, n) ? mapa[n] : null;
  ponerWorkspace(
    mapa,
    n,
    state.pantallas.map((p) => copiaProfunda(p)),
    state.ordenWorkspaces,
  );
  return _guardarCambioDeWorkspaces(() => {
    if (previa) ponerWorkspace(mapa, n, previa, state.ordenWorkspaces);
    else quitarWorkspace(mapa, state.ordenWorkspaces, n);
  });
}

/**
 * Deletes a template; answers whether the deletion is stored (when not, the
 * template stays where it was).
 * @param {string} nombre
 * @returns {ResultadoWorkspace}
 */
export function borrarWorkspace(nombre) {
  const volver = quitarWorkspace(state.workspaces, state.ordenWorkspaces, nombre);
  if (!volver) return { ok: true };
  return _guardarCambioDeWorkspaces(volver);
}

/**
 * Replaces the board with a copy of a template. Every web view of the old
 * board is closed (and its listeners dropped) before the first new one is
 * asked for, since the template's records reuse their ids and labels. A site
 * that does not display well in a mini-screen opens as a new mini-screen at
 * a free spot instead; the rest keep their places, scaled into a smaller
 * board, or, with auto-arrange on, the board is tiled to the window. Completes when the board is drawn; answers false when nothing was
 * loaded (no such template, or another load still running).
 * @param {string} nombre
 */
export function cargarWorkspace(nombre) {
  return _usarWorkspace(nombre, 'plantilla', _cargar);
}

/**
 * Runs `paso` over a copy of the template's records, as one undo step named
 * `etiqueta`; one at a time (a second one while the first runs is refused).
 * @param {string} nombre @param {string} etiqueta @param {(lista: Pantalla[]) => boolean|Promise<boolean>} paso
 * @returns {Promise<boolean>}
 */
async function _usarWorkspace(nombre, etiqueta, paso) {
  if (_cargando) {
    ztLog('plantilla: carga rechazada, otra sigue en curso');
    return false;
  }
  if (!tieneWorkspace(state.workspaces, nombre)) return false;
  const plantilla = copiaProfunda(state.workspaces[nombre]);
  const lista = Array.isArray(plantilla) ? plantilla : [];
  _cargando = Promise.resolve(conPaso(etiqueta, () => paso(lista)));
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
  encajarWorkspace(state.pantallas, { ancho: areaUtilW(), alto: window.innerHeight, top: alturaBarra() });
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
  // With auto-arrange on, the loaded board is tiled to this window, whatever window it was saved in.
  if (autoTileActivo()) aplicarAutoOrden();
  guardarEstado();
  actualizarEmptyState();
  renderizarDock();
  solicitar();
  return true;
}

/**
 * Adds a copy of a template's panels to the board, removing nothing: each
 * gets a new id and, like a new panel, a free spot fitted into the board
 * (bubbles go to the dock as they were); a site that does not display well
 * in a mini-screen opens as a new mini-screen. With auto-arrange on, the
 * board is tiled afterwards. Answers false when nothing was added.
 * @param {string} nombre
 */
export function agregarWorkspace(nombre) {
  return _usarWorkspace(nombre, 'plantilla_anadir', _anadir);
}

/** @param {Pantalla[]} plantilla */
function _anadir(plantilla) {
  const nuevos = [];
  for (const p of plantilla) {
    if (!p || typeof p !== 'object') continue;
    if (!p.isNote && isStubbornUrl(p.url)) {
      const data = nuevoRegistro(/** @type {string} */ (p.url));
      if (data) {
        state.pantallas.push(data);
        nuevos.push(data);
      }
      continue;
    }
    /** @type {Pantalla} */
    const data = { ...p, id: generarId(), zIndex: maxZIndex() + 1 + nuevos.length };
    if (!data.flotante) {
      const w = Number.isFinite(data.width) && data.width > 0 ? data.width : 400;
      const h = Number.isFinite(data.height) && data.height > 0 ? data.height : 300;
      const pos = posicionLibre(w, h);
      Object.assign(data, { x: pos.x, y: pos.y, width: w, height: h });
      encajarEnTablero(/** @type {any} */ (data));
    }
    // On the board before the next one looks for its free spot.
    state.pantallas.push(data);
    nuevos.push(data);
  }
  if (nuevos.length === 0) return false;
  for (const p of nuevos) {
    try {
      renderPantalla(p);
    } catch (e) {
      console.error('No se pudo dibujar la mini-pantalla', p.id, e);
    }
  }
  autoTileSiProcede();
  guardarEstado();
  actualizarEmptyState();
  renderizarDock();
  solicitar();
  return true;
}

/** The templates' names in the order they were first stored. */
export function nombresWorkspaces() {
  return nombresEnOrden(state.workspaces, state.ordenWorkspaces);
}

/**
 * Shows the message under the name field for a change the store had no room
 * for; any other code (or null) clears it.
 * @param {string|null} codigo
 */
function _mostrarFallo(codigo) {
  const campo = $('workspaceNameInput');
  const fila = campo?.closest('.workspace-input-container');
  let msg = $(ID_FALLO_PLANTILLA);
  if (codigo !== 'almacen') {
    msg?.remove();
    return;
  }
  if (!msg) {
    msg = crearEl('div', 'ws-fallo');
    msg.id = ID_FALLO_PLANTILLA;
    msg.setAttribute('role', 'alert');
    if (fila) fila.after(msg);
    else $('workspacesList')?.before(msg);
  }
  msg.textContent = t('workspace_store_failed');
}

/** Rebuilds the list of templates, in the order their names were first stored. */
export function renderWorkspaces() {
  const cont = $('workspacesList');
  if (!cont) return;
  cont.replaceChildren();
  const nombres = nombresWorkspaces();
  if (nombres.length === 0) {
    cont.append(crearEl('div', 'lista-vacia ws-vacia', t('msg_no_workspaces')));
    return;
  }
  for (const nombre of nombres) {
    const fila = crearEl('div', 'tab-item ws-item');
    /** @param {(n: string) => unknown} cargar */
    const alElegir = (cargar) => () => {
      cerrarDropdown('workspacesDropdown');
      solicitar();
      cargar(nombre);
    };
    const titulo = crearEl('span', 'tab-title ws-nombre', nombre);
    titulo.title = t('btn_replace_board');
    titulo.addEventListener('click', alElegir(cargarWorkspace));
    const borrar = crearEl('span', 'delete-workspace-btn', '✖');
    borrar.title = t('tooltip_delete');
    borrar.addEventListener('click', () => {
      const r = borrarWorkspace(nombre);
      _mostrarFallo(r.ok ? null : r.codigo);
      renderWorkspaces();
    });
    const acciones = crearEl('div', 'ws-acciones');
    const reemplazar = /** @type {HTMLButtonElement} */ (crearEl('button', 'ws-accion ws-reemplazar', t('btn_replace_board')));
    reemplazar.type = 'button';
    reemplazar.addEventListener('click', alElegir(cargarWorkspace));
    const anadir = /** @type {HTMLButtonElement} */ (crearEl('button', 'ws-accion ws-anadir', t('btn_add_to_board')));
    anadir.type = 'button';
    anadir.addEventListener('click', alElegir(agregarWorkspace));
    acciones.append(reemplazar, anadir);
    fila.append(titulo, borrar, acciones);
    cont.append(fila);
  }
}

/** Once at start, after the stored state was loaded: the examples, the save button and the menu button. */
export function initWorkspaces() {
  sembrarPlantillas();
  const campo = /** @type {HTMLInputElement|null} */ ($('workspaceNameInput'));
  if (campo) campo.maxLength = LARGO_MAX_NOMBRE_PLANTILLA;
  $('saveWorkspaceBtn')?.addEventListener('click', () => {
    const input = /** @type {HTMLInputElement|null} */ ($('workspaceNameInput'));
    if (!input) return;
    if (!input.value.trim()) return;
    const r = guardarWorkspace(input.value);
    // A name that was not stored stays in the field, to be saved again.
    if (r.ok) input.value = '';
    _mostrarFallo(r.ok ? null : r.codigo);
    renderWorkspaces();
  });
  cablearDropdown('openWorkspacesBtn', () => {
    _mostrarFallo(null);
    renderWorkspaces();
  });
  // Enter in the name field saves, as the button does.
  $('workspaceNameInput')?.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter' || e.isComposing) return;
    e.preventDefault();
    $('saveWorkspaceBtn')?.click();
  });
}
