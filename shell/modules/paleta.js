// @ts-check
// The command palette (Ctrl+K): one text field over the board with the
// results under it. It offers the open panels and their tabs to jump to,
// favorites and history to open, templates to load, the actions of the
// toolbar, and the typed text as an address or a search. Arrows move, Enter
// chooses, Escape closes; the focus goes back where it was. It is on the
// overlay list, so the pages are cut away under it.
import { buscarPantalla, state } from './state.js';
import { $, crearEl } from './dom.js';
import { IDIOMAS, idiomaActual, rellenar, t } from './i18n.js';
import { nombrePanel } from './controles.js';
import { nombreTab } from './tabs.js';
import { cambiarTab } from './tabs-panel.js';
import { historial } from './historial.js';
import { cargarWorkspace, nombresWorkspaces } from './workspaces.js';
import { alternarTema } from './tema.js';
import { CLAVE_AUTOTILE, actualizarBotonAutoTile, aplicarAutoOrden, autoTileActivo } from './orden.js';
import { solicitar, solicitarDurante, focusedPantallaId } from './webviews.js';
import { activarPanel, tecladoAlShell, tecladoAPagina } from './teclado.js';
import { ID_PALETA, VENTANA_REFRESCO } from './mascaras.js';
import { crearNota, crearPantalla, crearPantallaVacia } from './pantallas.js';
import { listaContenedores } from './contenedores.js';
import { conReciente, leerRecientes, resultados } from './paleta-calculo.js';

/** @typedef {import('./paleta-calculo.js').Oferta} Oferta */

export const CLAVE_RECIENTES = 'zt_paleta_recientes';

/** The toolbar's menus the palette opens, by their button, with the text key of their name. */
const MENUS = Object.freeze([
  ['openTabsBtn', 'btn_tabs'],
  ['openWorkspacesBtn', 'btn_workspaces'],
  ['openFavoritesBtn', 'btn_favorites'],
  ['historyBtn', 'btn_history'],
  ['downloadsBtn', 'btn_downloads'],
]);

/** @type {{ raiz: HTMLElement, campo: HTMLInputElement, lista: HTMLElement } | null} */
let _el = null;
/** @type {Oferta[]} */
let _mostradas = [];
let _elegida = 0;
/** Where the keyboard was before the palette opened: a panel's page, or an element of the shell. */
let _antes = /** @type {{ id: string } | { el: HTMLElement } | null} */ (null);

function _recientes() {
  try {
    return leerRecientes(localStorage.getItem(CLAVE_RECIENTES));
  } catch {
    return [];
  }
}

/** @param {string} clave */
function _anotarReciente(clave) {
  try {
    localStorage.setItem(CLAVE_RECIENTES, JSON.stringify(conReciente(_recientes(), clave)));
  } catch (e) {
    console.error('No se pudo guardar', CLAVE_RECIENTES, e);
  }
}

/** Every offer the board, the lists and the menus make now. @returns {Oferta[]} */
export function ofertasActuales() {
  /** @type {Oferta[]} */
  const o = [];
  for (const p of state.pantallas) {
    o.push({ clave: `panel:${p.id}`, tipo: 'panel', titulo: p.isNote ? t('label_mini_note') : nombrePanel(p), detalle: p.isNote ? String(p.noteText ?? '').slice(0, 80) : String(p.url ?? ''), id: p.id });
    const tabs = Array.isArray(p.tabs) ? p.tabs : [];
    if (tabs.length < 2) continue;
    tabs.forEach((tab, i) => {
      o.push({ clave: `tab:${p.id}:${i}`, tipo: 'tab', titulo: nombreTab(tab), detalle: String(tab.url ?? ''), id: p.id, indice: i });
    });
  }
  for (const nombre of nombresWorkspaces()) o.push({ clave: `tpl:${nombre}`, tipo: 'plantilla', titulo: nombre, detalle: '', nombre });
  for (const f of state.favorites) {
    const en = f.contenedor || '';
    o.push({ clave: `fav:${en ? en + ' ' : ''}${f.url}`, tipo: 'favorito', titulo: String(f.name ?? f.url), detalle: f.url, url: f.url, contenedor: en });
  }
  const vistas = new Set();
  for (const v of historial()) {
    if (vistas.has(v.url)) continue;
    vistas.add(v.url);
    o.push({ clave: `hist:${v.url}`, tipo: 'historial', titulo: v.url.replace(/^https?:\/\/(www\.)?/i, ''), detalle: v.url, url: v.url });
  }
  const accion = (/** @type {string} */ nombre, /** @type {string} */ titulo) => o.push({ clave: `act:${nombre}`, tipo: 'accion', titulo, detalle: '', accion: nombre });
  accion('note', t('palette_action_note'));
  accion('autotile', t('palette_action_autotile'));
  accion('theme', t('palette_action_theme'));
  accion('settings', t('btn_settings'));
  for (const c of listaContenedores()) accion(`new-in-${c.id}`, rellenar(t('palette_action_new_in_container'), { container: c.nombre }));
  for (const [codigo, nombre] of IDIOMAS) if (codigo !== idiomaActual()) accion(`lang-${codigo}`, rellenar(t('palette_action_language'), { name: nombre }));
  for (const [boton, clave] of MENUS) accion(`menu-${boton}`, rellenar(t('palette_action_menu'), { name: t(clave) }));
  return o;
}

/** Auto-arrange on (in the equal mode) when off, off when on. */
function _alternarAutoOrden() {
  const encender = !autoTileActivo();
  try {
    localStorage.setItem(CLAVE_AUTOTILE, encender ? '1' : '0');
  } catch (e) {
    console.error('No se pudo guardar', CLAVE_AUTOTILE, e);
  }
  actualizarBotonAutoTile();
  if (encender) aplicarAutoOrden();
}

/** @param {string} nombre */
function _accion(nombre) {
  if (nombre === 'note') return crearNota();
  if (nombre === 'autotile') return _alternarAutoOrden();
  if (nombre === 'theme') return alternarTema();
  if (nombre === 'settings') return $('accountBtn')?.click();
  if (nombre.startsWith('new-in-')) {
    const data = crearPantallaVacia(nombre.slice('new-in-'.length));
    return _saltar(data.id);
  }
  if (nombre.startsWith('lang-')) {
    const sel = /** @type {HTMLSelectElement|null} */ ($('accountLangSelect'));
    if (!sel) return;
    sel.value = nombre.slice('lang-'.length);
    sel.dispatchEvent(new Event('change'));
    return;
  }
  // The menu takes the keyboard as it opens (accesibilidad.js).
  if (nombre.startsWith('menu-')) $(nombre.slice('menu-'.length))?.click();
}

/** @param {string} id */
function _saltar(id) {
  const data = buscarPantalla(id);
  if (data) activarPanel(data);
}

/**
 * Does what an offer says. The palette has closed by then, so what opens
 * (a menu, a page) takes the keyboard from it.
 * @param {Oferta} o
 */
async function _elegir(o) {
  _anotarReciente(o.clave);
  switch (o.tipo) {
    case 'panel':
      return _saltar(o.id);
    case 'tab': {
      const data = buscarPantalla(o.id);
      if (!data) return;
      await cambiarTab(data, o.indice);
      return _saltar(o.id);
    }
    case 'plantilla':
      return cargarWorkspace(o.nombre);
    case 'accion':
      return _accion(o.accion);
    default: {
      const data = crearPantalla(o.url, undefined, undefined, o.tipo === 'favorito' ? o.contenedor : '');
      if (data) _saltar(data.id);
    }
  }
}

const _TIPOS = Object.freeze({
  panel: 'palette_kind_panel',
  tab: 'palette_kind_tab',
  favorito: 'palette_kind_favorite',
  historial: 'palette_kind_history',
  plantilla: 'palette_kind_template',
  accion: 'palette_kind_action',
});

/** @param {Oferta} o */
function _textoFila(o) {
  if (o.tipo === 'direccion') return rellenar(t('palette_open_address'), { text: o.titulo });
  if (o.tipo === 'busqueda') return rellenar(t('palette_search_web'), { text: o.titulo });
  return o.titulo;
}

function _pintar() {
  if (!_el) return;
  const { campo, lista } = _el;
  _mostradas = resultados(campo.value, ofertasActuales(), _recientes());
  _elegida = Math.min(_elegida, Math.max(0, _mostradas.length - 1));
  lista.replaceChildren();
  // The list's height changes with what is shown: the hole the pages cut for
  // the palette follows it.
  solicitarDurante(VENTANA_REFRESCO);
  if (_mostradas.length === 0) {
    lista.append(crearEl('li', 'paleta-vacia', t('palette_none')));
    campo.removeAttribute('aria-activedescendant');
    return;
  }
  _mostradas.forEach((o, i) => {
    const fila = crearEl('li', 'paleta-fila');
    fila.id = `${ID_PALETA}-op-${i}`;
    fila.setAttribute('role', 'option');
    fila.setAttribute('aria-selected', String(i === _elegida));
    const tipo = /** @type {Record<string, string>} */ (_TIPOS)[o.tipo];
    if (tipo) fila.append(crearEl('span', 'paleta-tipo', t(tipo)));
    fila.append(crearEl('span', 'paleta-titulo', _textoFila(o)));
    if (o.detalle) fila.append(crearEl('span', 'paleta-detalle', o.detalle));
    // A press would move the focus out of the field first.
    fila.addEventListener('pointerdown', (e) => e.preventDefault());
    fila.addEventListener('click', () => {
      cerrarPaleta(false);
      _elegir(o);
    });
    lista.append(fila);
  });
  campo.setAttribute('aria-activedescendant', `${ID_PALETA}-op-${_elegida}`);
  document.getElementById(`${ID_PALETA}-op-${_elegida}`)?.scrollIntoView({ block: 'nearest' });
}

/** @param {number} paso */
function _mover(paso) {
  const n = _mostradas.length;
  if (n === 0) return;
  _elegida = (((_elegida + paso) % n) + n) % n;
  _pintar();
}

function _construir() {
  const raiz = crearEl('div', 'paleta');
  raiz.id = ID_PALETA;
  raiz.setAttribute('role', 'dialog');
  raiz.setAttribute('aria-modal', 'true');
  raiz.style.display = 'none';
  const campo = /** @type {HTMLInputElement} */ (crearEl('input', 'paleta-campo'));
  campo.type = 'text';
  campo.spellcheck = false;
  campo.autocomplete = 'off';
  campo.setAttribute('role', 'combobox');
  campo.setAttribute('aria-expanded', 'true');
  campo.setAttribute('aria-autocomplete', 'list');
  campo.setAttribute('aria-controls', `${ID_PALETA}-lista`);
  const lista = crearEl('ul', 'paleta-lista');
  lista.id = `${ID_PALETA}-lista`;
  lista.setAttribute('role', 'listbox');
  raiz.append(campo, lista);
  campo.addEventListener('input', () => {
    _elegida = 0;
    _pintar();
  });
  campo.addEventListener('keydown', (e) => {
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      _mover(e.key === 'ArrowDown' ? 1 : -1);
    } else if (e.key === 'Enter') {
      e.preventDefault();
      const o = _mostradas[_elegida];
      if (!o) return;
      cerrarPaleta(false);
      _elegir(o);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      cerrarPaleta(true);
    } else if (e.key === 'Tab') {
      // The field is the dialog's only stop: the focus stays in it.
      e.preventDefault();
    }
  });
  // A press anywhere else closes it, as a menu closes.
  document.addEventListener(
    'pointerdown',
    (e) => {
      if (paletaAbierta() && !raiz.contains(/** @type {Node} */ (e.target))) cerrarPaleta(false);
    },
    true,
  );
  document.body.append(raiz);
  _el = { raiz, campo, lista };
  return _el;
}

export function paletaAbierta() {
  return !!_el && _el.raiz.style.display !== 'none';
}

/** Opens the palette with an empty field, the keyboard in it; open, it selects what was typed. */
export function abrirPaleta() {
  const { raiz, campo } = _el ?? _construir();
  if (paletaAbierta()) {
    campo.select();
    return;
  }
  const activo = document.activeElement;
  const foco = focusedPantallaId ? buscarPantalla(focusedPantallaId) : null;
  _antes =
    activo instanceof HTMLElement && activo !== document.body
      ? { el: activo }
      : foco && !foco.isNote
        ? { id: foco.id }
        : null;
  const nombre = t('palette_label');
  raiz.setAttribute('aria-label', nombre);
  campo.setAttribute('aria-label', nombre);
  campo.placeholder = t('palette_placeholder');
  campo.value = '';
  _elegida = 0;
  raiz.style.display = 'flex';
  _pintar();
  tecladoAlShell();
  campo.focus();
  solicitar();
}

/**
 * Closes the palette; `devolver`: the keyboard goes back where it was
 * before (a page, or an element of the shell).
 * @param {boolean} devolver
 */
export function cerrarPaleta(devolver) {
  if (!_el || !paletaAbierta()) return;
  _el.raiz.style.display = 'none';
  _el.campo.blur();
  const antes = _antes;
  _antes = null;
  if (devolver && antes) {
    if ('id' in antes) {
      const data = buscarPantalla(antes.id);
      if (data) tecladoAPagina(data);
    }
    else if (antes.el.isConnected) antes.el.focus();
  }
  solicitar();
}
