// @ts-check
// Choosing a panel's container: the header's container button and the card
// it opens (the default container, each container, and "New container…"
// with a name and a colour), moving a panel to another container, and the
// mark a panel of a non-default container shows (a thin line of its colour
// on the header, on its tabs, its bubble and its favorites entry, and the
// container's name in the header's tooltip).
//
// A view's container is fixed when the view is made, so a move closes the
// panel's views and makes the active one again in the new container; the
// card says so. A move is a step that can be undone.
import { buscarPantalla, state } from './state.js';
import { $, contenidoDe, crearEl, elementoPanel } from './dom.js';
import { alCambiarIdioma, rellenar, t } from './i18n.js';
import { icono } from './iconos.js';
import { rotularTooltip } from './controles.js';
import { guardarEstado } from './storage.js';
import { conPaso } from './pasos.js';
import { destroyWebview, iniciarPanel, solicitar } from './webviews.js';
import { alCambiarContenedores, buscarContenedor, contenedorDe, crearContenedor, listaContenedores, marcarElemento } from './contenedores.js';
import { PALETA, ponerContenedor } from './contenedores-calculo.js';
import { renderBurbujas } from './burbujas.js';

/** @typedef {import('./utils.js').Pantalla} Pantalla */

export const ID_MENU_CONTENEDOR = 'panelContainerDropdown';

/** The panel whose card is open and the control it hangs from. @type {{ id: string, ancla: HTMLElement } | null} */
let _abierto = null;
/** While the card shows the new-container form: the colour chosen. @type {string|null} */
let _colorNuevo = null;

// ------------------------------------------------------------ the mark

/**
 * Paints a panel's mark: its element carries its container's colour (the
 * style sheet draws the header's line and its tabs' from it) and its header
 * names the container in its tooltip.
 * @param {Pantalla} data @param {HTMLElement|null} [el]
 */
export function pintarMarcaPanel(data, el) {
  const panel = el || elementoPanel(data.id);
  if (!panel || data.isNote) return;
  const c = marcarElemento(panel, contenedorDe(data));
  const header = panel.querySelector(':scope > .header-bar');
  if (!(header instanceof HTMLElement)) return;
  if (c) header.title = rellenar(t('container_tooltip'), { container: c.nombre });
  else header.removeAttribute('title');
}

/** Every panel's mark again (a container renamed, recoloured or gone; a language change). */
export function pintarMarcas() {
  for (const data of state.pantallas) pintarMarcaPanel(data);
}

// ------------------------------------------------------------ moving

/**
 * Moves a panel to another container ("": the default one): the record
 * changes and is stored, the panel's views close, and its active page is
 * made again in that container. One step that can be undone. Answers whether
 * the panel moved.
 * @param {Pantalla} data @param {string} id
 */
export async function moverAContenedor(data, id) {
  if (buscarPantalla(data.id) !== data || data.isNote) return false;
  if (id !== '' && !buscarContenedor(id)) return false;
  if (contenedorDe(data) === id && (data.contenedor ?? '') === id) return false;
  await conPaso('contenedor', async () => {
    ponerContenedor(data, id);
    guardarEstado();
    pintarMarcaPanel(data);
    if (data.flotante) renderBurbujas();
    await rehacerVistas(data);
  });
  return true;
}

/**
 * Closes every view of a panel and makes its active page again, in the
 * container its record says now.
 * @param {Pantalla} data
 */
export async function rehacerVistas(data) {
  await destroyWebview(data.id);
  const contenido = contenidoDe(data.id);
  if (contenido && buscarPantalla(data.id) === data) iniciarPanel(data, contenido);
}

// ------------------------------------------------------------ the card

/**
 * The header's container button of a web panel.
 * @param {Pantalla} data
 * @returns {HTMLButtonElement}
 */
export function botonContenedor(data) {
  const b = /** @type {HTMLButtonElement} */ (crearEl('button', 'container-btn control-btn'));
  b.type = 'button';
  rotularTooltip(b, 'tooltip_container');
  b.setAttribute('aria-haspopup', 'dialog');
  b.setAttribute('aria-expanded', 'false');
  b.setAttribute('aria-controls', ID_MENU_CONTENEDOR);
  b.append(icono('contenedor', 14));
  b.addEventListener('click', () => alternarMenuContenedor(data.id, b));
  return b;
}

function _menu() {
  let menu = $(ID_MENU_CONTENEDOR);
  if (menu) return menu;
  menu = crearEl('div', 'tabs-dropdown hidden');
  menu.id = ID_MENU_CONTENEDOR;
  menu.setAttribute('role', 'dialog');
  menu.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') {
      e.stopPropagation();
      cerrarMenuContenedor();
    }
  });
  document.body.append(menu);
  return menu;
}

/**
 * Opens the card of panel `id` under `ancla`, or closes it when it is open
 * for that panel. A header button folded into the header's menu hangs the
 * card from the header's more button.
 * @param {string} id @param {HTMLElement} ancla
 */
export function alternarMenuContenedor(id, ancla) {
  const mio = _abierto && _abierto.id === id;
  cerrarMenuContenedor();
  if (mio) return;
  const header = ancla.closest('.header-bar');
  const visible = ancla.getBoundingClientRect().width > 0;
  const donde = visible ? ancla : /** @type {HTMLElement|null} */ (header?.querySelector('.header-more-btn:not([hidden])') ?? header) ?? ancla;
  _abierto = { id, ancla: donde };
  _colorNuevo = null;
  ancla.setAttribute('aria-expanded', 'true');
  _rellenar();
  _menu().classList.remove('hidden');
  _primerFoco();
  solicitar();
}

/** Closes the card if it is open; the focus goes back to its button. */
export function cerrarMenuContenedor() {
  if (!_abierto) return;
  const { id, ancla } = _abierto;
  _abierto = null;
  _colorNuevo = null;
  const menu = $(ID_MENU_CONTENEDOR);
  const teniaFoco = !!menu && menu.contains(document.activeElement);
  menu?.classList.add('hidden');
  const btn = /** @type {HTMLElement|null} */ (elementoPanel(id)?.querySelector('.container-btn') ?? null);
  btn?.setAttribute('aria-expanded', 'false');
  // A folded button gives the focus to the control the card hung from.
  if (teniaFoco) (btn && btn.getBoundingClientRect().width > 0 ? btn : ancla).focus();
  solicitar();
}

function _primerFoco() {
  const menu = $(ID_MENU_CONTENEDOR);
  // The new container's name field when it shows, else the chosen container.
  const el = /** @type {HTMLElement|null} */ (
    ['.cont-nombre-nuevo', '[aria-pressed="true"]', 'button'].map((sel) => menu?.querySelector(sel)).find(Boolean) ?? null
  );
  el?.focus();
}

/** A colour swatch. @param {string} color @param {string} [clase] */
function _muestra(color, clase = '') {
  const m = crearEl('span', ('cont-muestra ' + clase).trim());
  if (color) m.style.setProperty('--zt-contenedor', color);
  m.setAttribute('aria-hidden', 'true');
  return m;
}

/** A choice of the card: a container ("" the default one), pressed when the panel is in it. @param {Pantalla} data @param {{ id: string, nombre: string, color: string }} c */
function _opcion(data, c) {
  const b = /** @type {HTMLButtonElement} */ (crearEl('button', 'tab-item tb-menu-item cont-opcion'));
  b.type = 'button';
  b.dataset.contenedor = c.id;
  const actual = contenedorDe(data) === c.id;
  b.setAttribute('aria-pressed', String(actual));
  b.append(_muestra(c.color, c.id ? '' : 'cont-muestra-vacia'), crearEl('span', 'tab-title', c.nombre));
  b.addEventListener('click', () => {
    cerrarMenuContenedor();
    if (!actual) void moverAContenedor(data, c.id);
  });
  return b;
}

/** Fills the open card and hangs it under its control, inside the window. */
function _rellenar() {
  if (!_abierto) return;
  const data = buscarPantalla(_abierto.id);
  const menu = _menu();
  if (!data) {
    cerrarMenuContenedor();
    return;
  }
  menu.setAttribute('aria-label', t('tooltip_container'));
  const lista = crearEl('div', 'tabs-list');
  const opciones = [{ id: '', nombre: t('container_default'), color: '' }, ...listaContenedores()];
  for (const c of opciones) lista.append(_opcion(data, c));
  const nota = crearEl('div', 'cont-nota', t('container_reload_note'));
  menu.replaceChildren(lista, crearEl('div', 'cont-sep'), _colorNuevo === null ? _botonNuevo() : _formularioNuevo(data), nota);
  _colocar(menu);
}

function _botonNuevo() {
  const b = /** @type {HTMLButtonElement} */ (crearEl('button', 'tab-item tb-menu-item cont-nuevo'));
  b.type = 'button';
  b.append(icono('mas', 14), crearEl('span', 'tab-title', t('container_new')));
  b.addEventListener('click', () => {
    // The first colour no container has yet, else the first of all.
    const usados = new Set(listaContenedores().map((c) => c.color));
    _colorNuevo = (PALETA.find((p) => !usados.has(p.color)) ?? PALETA[0]).color;
    _rellenar();
    _primerFoco();
  });
  return b;
}

/**
 * The form that makes a container and moves the panel into it.
 * @param {Pantalla} data
 */
function _formularioNuevo(data) {
  const form = /** @type {HTMLFormElement} */ (crearEl('form', 'cont-form'));
  const nombre = /** @type {HTMLInputElement} */ (crearEl('input', 'cont-nombre-nuevo'));
  nombre.type = 'text';
  nombre.maxLength = 40;
  nombre.placeholder = t('container_name');
  nombre.setAttribute('aria-label', t('container_name'));
  // Keys are the field's; Escape still closes the card.
  nombre.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape') e.stopPropagation();
  });
  const colores = paletaDeColores(_colorNuevo ?? PALETA[0].color, t('container_color'), (color) => {
    _colorNuevo = color;
  });
  const error = crearEl('div', 'cont-error');
  error.setAttribute('role', 'alert');
  const crear = /** @type {HTMLButtonElement} */ (crearEl('button', 'cont-crear', t('container_create')));
  crear.type = 'submit';
  const cancelar = /** @type {HTMLButtonElement} */ (crearEl('button', 'cont-cancelar', t('container_cancel')));
  cancelar.type = 'button';
  cancelar.addEventListener('click', () => {
    _colorNuevo = null;
    _rellenar();
    _primerFoco();
  });
  form.addEventListener('submit', (e) => {
    e.preventDefault();
    if (nombre.value.trim() === '') {
      nombre.focus();
      return;
    }
    const c = crearContenedor(nombre.value, _colorNuevo ?? PALETA[0].color);
    if (!c) {
      error.textContent = t('container_save_failed');
      return;
    }
    cerrarMenuContenedor();
    void moverAContenedor(data, c.id);
  });
  const botones = crearEl('div', 'cont-botones');
  botones.append(cancelar, crear);
  form.append(nombre, colores, error, botones);
  return form;
}

/**
 * A row of the palette's colours as toggle buttons, each named by its colour;
 * `alElegir` hears the one chosen.
 * @param {string} actual @param {string} nombreGrupo @param {(color: string) => void} alElegir
 */
export function paletaDeColores(actual, nombreGrupo, alElegir) {
  const fila = crearEl('div', 'cont-colores');
  fila.setAttribute('role', 'group');
  fila.setAttribute('aria-label', nombreGrupo);
  for (const p of PALETA) {
    const b = /** @type {HTMLButtonElement} */ (crearEl('button', 'cont-color'));
    b.type = 'button';
    b.dataset.color = p.color;
    b.style.setProperty('--zt-contenedor', p.color);
    b.title = t(p.clave);
    b.setAttribute('aria-label', t(p.clave));
    b.setAttribute('aria-pressed', String(p.color === actual));
    b.addEventListener('click', () => {
      for (const otro of fila.querySelectorAll('.cont-color')) otro.setAttribute('aria-pressed', String(otro === b));
      alElegir(p.color);
    });
    fila.append(b);
  }
  return fila;
}

/** @param {HTMLElement} menu */
function _colocar(menu) {
  if (!_abierto) return;
  const r = _abierto.ancla.getBoundingClientRect();
  const ancho = menu.offsetWidth;
  const izquierda = Math.max(4, Math.min(r.right - ancho, document.documentElement.clientWidth - ancho - 4));
  menu.style.left = Math.round(izquierda) + 'px';
  menu.style.top = Math.round(r.bottom + 4) + 'px';
}

let _iniciado = false;

/** Once at start: clicks outside the card close it; names, colours and language repaint. */
export function initContenedoresMenu() {
  if (_iniciado) return;
  _iniciado = true;
  document.addEventListener(
    'click',
    (e) => {
      if (!_abierto) return;
      const tgt = e.target instanceof Node ? e.target : null;
      const menu = $(ID_MENU_CONTENEDOR);
      if (tgt && (menu?.contains(tgt) || _abierto.ancla.contains(tgt) || (tgt instanceof Element && tgt.closest('.container-btn, #panelMoreDropdown')))) return;
      cerrarMenuContenedor();
    },
    true,
  );
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') cerrarMenuContenedor();
  });
  const repintar = () => {
    pintarMarcas();
    renderBurbujas();
    if (_abierto) _rellenar();
  };
  alCambiarContenedores(repintar);
  alCambiarIdioma(repintar);
}
