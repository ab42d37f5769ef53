// @ts-check
// The bubble dock: the rail at the right edge of the window, its bubbles,
// and the floating mini-screens they open. A floating mini-screen is an
// ordinary record and panel with two flags: `flotante` (it lives in the
// dock) and `burbuja` (collapsed into its bubble: panel and web view hidden).
// The view owner keeps a collapsed bubble's web view hidden (and lets it
// sleep like any hidden page); this module changes records and panels and
// asks it to reconcile.
//
// Building a panel, closing a mini-screen, the empty-board notice and the
// highest stacking value belong to higher modules, which hand them over at
// start (`conectarDock`), so that the dock can be redrawn from anywhere
// without importing them.
import { generarId, isStubbornUrl, state, ZOOM_MINI } from './state.js';
import { $, crearEl, elementoPanel } from './dom.js';
import { guardarEstado } from './storage.js';
import { alCambiarIdioma, t } from './i18n.js';
import { icono } from './iconos.js';
import { labelActivo } from './utils.js';
import { BUSCADOR_INICIO, hostSinWww, procesarUrl, urlFavicon } from './urls.js';
import { nombrePanel } from './controles.js';
import { marcarPaginaNueva, solicitar } from './webviews.js';
import { alturaBarra } from './orden.js';
import { DOCK_W } from './orden-calculo.js';
import { ztLog } from './log.js';
import { _noLeidosDelTitulo } from './links-calculo.js';
import { contenedorDe, marcarElemento } from './contenedores.js';

/** @typedef {import('./utils.js').Pantalla} Pantalla */

export const CLAVE_DOCK = 'zt_dock';
/** Web client of the messaging service behind the first creation button. */
export const WEB_MENSAJERIA = 'https://web.whatsapp.com/';
/** A floating window is never narrower or lower than this. */
export const FLOTANTE_MIN_W = 220;
export const FLOTANTE_MIN_H = 160;
/** Gap between a floating window and the rail, and below the toolbar. */
const HUECO_RIEL = 10;
const HUECO_ARRIBA = 8;

// ------------------------------------------------------------ pure rules

/**
 * Hue of a bubble's colour for a text: h = (h × 31 + code unit) mod 360.
 * @param {string} texto
 */
export function colorBurbuja(texto) {
  let h = 0;
  for (let k = 0; k < texto.length; k++) h = (h * 31 + texto.charCodeAt(k)) % 360;
  return h;
}

/** The text a bubble's colour comes from: the host name without "www.", else the id. @param {Pantalla} data */
export function textoColorBurbuja(data) {
  return (!data.isNote && hostSinWww(data.url)) || String(data.id);
}

/**
 * @typedef {{ w: number, h: number, top: number }} Ventana window inner size and toolbar height
 * @typedef {{ x: number, y: number, width: number, height: number }} Caja
 */

/**
 * Where a floating window opens: against the rail, at the top, at its
 * preferred size (`burbW`/`burbH`, else its size, else 360 × 460) clamped to
 * the space left of the rail and under the toolbar, never below 220 × 160.
 * @param {{ burbW?: unknown, burbH?: unknown, width?: unknown, height?: unknown }} data
 * @param {Ventana} v
 * @returns {Caja}
 */
export function colocacionFlotante(data, v) {
  const railX = v.w - DOCK_W;
  const num = (/** @type {unknown} */ n) => (typeof n === 'number' && Number.isFinite(n) && n > 0 ? n : 0);
  const prefW = num(data.burbW) || num(data.width) || 360;
  const prefH = num(data.burbH) || num(data.height) || 460;
  const width = Math.max(FLOTANTE_MIN_W, Math.min(prefW, railX - 12));
  const height = Math.max(FLOTANTE_MIN_H, Math.min(prefH, Math.max(FLOTANTE_MIN_H, v.h - v.top - 16)));
  return { x: Math.max(0, railX - width - HUECO_RIEL), y: v.top + HUECO_ARRIBA, width, height };
}

/** Where a new bubble of width `w` opens. @param {number} w @param {Ventana} v */
export function posicionNuevaBurbuja(w, v) {
  return { x: Math.max(0, v.w - DOCK_W - w - HUECO_RIEL), y: v.top + HUECO_ARRIBA };
}

/**
 * An open floating window after the window changed size: unchanged (null)
 * while it lies left of the rail; otherwise moved against the rail, and
 * narrowed when it is wider than the space left of it.
 * @param {Caja} caja @param {Ventana} v
 * @returns {Caja|null}
 */
export function ajusteAlRiel(caja, v) {
  const railX = v.w - DOCK_W;
  if (caja.x + caja.width <= railX) return null;
  const width = Math.max(FLOTANTE_MIN_W, Math.min(caja.width, railX - 12));
  return { x: Math.max(0, railX - width - HUECO_RIEL), y: caja.y, width, height: caja.height };
}

/** Badge text for an unread count: the number, "99+" above 99, "" for a dot. @param {number} n */
export function textoBadge(n) {
  if (n <= 0) return '';
  return n > 99 ? '99+' : String(n);
}

// ------------------------------------------------------------ wiring from above

/**
 * @type {{ renderPantalla: (data: Pantalla) => void, cerrarPantalla: (id: string) => unknown,
 *   actualizarEmptyState: () => void, maxZIndex: () => number }}
 */
const _acciones = {
  renderPantalla: () => {},
  cerrarPantalla: () => {},
  actualizarEmptyState: () => {},
  maxZIndex: () => 1,
};

/** Hands over what the dock needs from the lifecycle and the panels (once, at start). @param {Partial<typeof _acciones>} a */
export function conectarDock(a) {
  Object.assign(_acciones, a);
}

// ------------------------------------------------------------ dock

/** Whether the creation buttons under the "+" are shown (not stored). */
let _tiposVisibles = false;

export function dockAbierto() {
  try {
    return localStorage.getItem(CLAVE_DOCK) === '1';
  } catch {
    return false;
  }
}

/** @returns {Ventana} */
function _ventana() {
  return { w: window.innerWidth, h: window.innerHeight, top: alturaBarra() };
}

/** The rail matches the stored open state and sits right under the toolbar. */
function _pintarDock() {
  const wrap = $('dockWrap');
  if (!wrap) return;
  wrap.classList.toggle('abierto', dockAbierto());
  wrap.style.top = alturaBarra() + 'px';
}

/** Opens or closes the rail; no panel moves either way. */
export function alternarDock() {
  try {
    localStorage.setItem(CLAVE_DOCK, dockAbierto() ? '0' : '1');
  } catch {
    // storage unavailable: the rail stays as it is
  }
  _pintarDock();
  guardarEstado();
  solicitar();
  renderBurbujas();
}

/** @param {Pantalla} data */
function _tieneAviso(data) {
  return !data.isNote && _noLeidosDelTitulo(data.tituloPagina) !== null;
}

/**
 * One bubble of the column.
 * @param {Pantalla} data
 */
function _burbuja(data) {
  const b = /** @type {HTMLButtonElement} */ (crearEl('button', 'burbuja' + (data.burbuja ? '' : ' abierta')));
  b.type = 'button';
  b.dataset.id = data.id;
  const nombre = data.isNote ? t('label_mini_note') : nombrePanel(data);
  b.title = nombre;
  b.style.background = `hsl(${colorBurbuja(textoColorBurbuja(data))}, 62%, 52%)`;
  if (!data.isNote) marcarElemento(b, contenedorDe(data));
  const letra = (/** @type {string} */ porDefecto) => (nombre.charAt(0) || porDefecto).toUpperCase();
  const host = data.isNote ? '' : (() => {
    try {
      return new URL(String(data.url)).hostname;
    } catch {
      return '';
    }
  })();
  if (data.isNote) {
    b.append(icono('lapiz', 12));
  } else if (host) {
    const img = /** @type {HTMLImageElement} */ (crearEl('img', 'burbuja-favicon'));
    img.alt = '';
    img.addEventListener('error', () => img.replaceWith(document.createTextNode(letra('?'))));
    img.loading = 'lazy';
    img.src = urlFavicon(host);
    b.append(img);
  } else {
    b.append(document.createTextNode(letra('N')));
  }
  const n = data.isNote ? null : _noLeidosDelTitulo(data.tituloPagina);
  if (n !== null) b.append(crearEl('span', 'burbuja-badge' + (n === 0 ? ' solo-punto' : ''), textoBadge(n)));
  const cerrar = crearEl('span', 'burbuja-close');
  cerrar.title = t('tooltip_delete');
  cerrar.append(icono('cruz', 8));
  b.append(cerrar);
  b.addEventListener('click', (e) => {
    e.stopPropagation();
    if (/** @type {Element} */ (e.target).closest('.burbuja-close')) _acciones.cerrarPantalla(data.id);
    else alternarBurbuja(data);
  });
  return b;
}

/**
 * @param {string} fondo @param {string} titulo @param {SVGElement} svg @param {() => void} crear
 */
function _botonTipo(fondo, titulo, svg, crear) {
  const b = /** @type {HTMLButtonElement} */ (crearEl('button', 'burbuja burbuja-tipo'));
  b.type = 'button';
  b.title = titulo;
  b.style.background = fondo;
  b.append(svg);
  b.addEventListener('click', (e) => {
    e.stopPropagation();
    _tiposVisibles = false;
    crear();
    renderBurbujas();
  });
  return b;
}

/** Redraws the bubble column and the arrow's alert dot. */
export function renderBurbujas() {
  const col = $('burbujasDock');
  const flotantes = state.pantallas.filter((p) => p.flotante);
  if (col) {
    col.replaceChildren();
    for (const p of flotantes) col.append(_burbuja(p));
    if (flotantes.length > 0) col.append(crearEl('div', 'dock-sep'));
    const mas = /** @type {HTMLButtonElement} */ (crearEl('button', 'burbuja burbuja-add'));
    mas.type = 'button';
    mas.title = t('tooltip_add_bubble');
    mas.append(icono('mas', 12));
    mas.addEventListener('click', (e) => {
      e.stopPropagation();
      _tiposVisibles = !_tiposVisibles;
      renderBurbujas();
    });
    col.append(mas);
    if (_tiposVisibles) {
      col.append(
        _botonTipo('#25D366', 'WhatsApp', icono('mensajeria', 12), () => crearBurbujaWeb(WEB_MENSAJERIA)),
        _botonTipo('#f59e0b', t('bubble_note'), icono('lapiz', 12), () => crearBurbujaNota()),
        _botonTipo('#3b82f6', t('bubble_from_screen'), icono('globo', 12), () => crearBurbujaWeb(BUSCADOR_INICIO)),
      );
    }
  }
  const flecha = $('dockToggle');
  if (flecha) {
    flecha.classList.toggle('con-aviso', flotantes.some(_tieneAviso));
    flecha.title = t('tooltip_dock');
    flecha.setAttribute('aria-label', t('tooltip_dock'));
  }
}

/** The dock's name for the redraw after a panel closed or a badge changed. */
export const renderizarDock = renderBurbujas;

// ------------------------------------------------------------ floating windows

/** Writes a box into a record and its panel. @param {Pantalla} data @param {Caja} c @param {HTMLElement|null} el */
function _escribirCaja(data, c, el) {
  Object.assign(data, c);
  if (!el) return;
  el.style.left = c.x + 'px';
  el.style.top = c.y + 'px';
  el.style.width = c.width + 'px';
  el.style.height = c.height + 'px';
}

/** Places an opening floating window against the rail. @param {Pantalla} data @param {HTMLElement|null} el */
function _colocar(data, el) {
  const c = colocacionFlotante(/** @type {any} */ (data), _ventana());
  data.burbW = c.width;
  data.burbH = c.height;
  _escribirCaja(data, c, el);
  if (el) el.style.zIndex = String(data.zIndex);
}

/** Opens a bubble as a floating window on top of every panel. @param {Pantalla} data */
export function abrirBurbuja(data) {
  const el = elementoPanel(data.id);
  data.burbuja = false;
  data.zIndex = _acciones.maxZIndex() + 1;
  if (el) {
    el.classList.remove('en-burbuja');
    el.classList.add('flotante');
  }
  _colocar(data, el);
  if (!data.isNote) {
    // Shown again after being hidden: its page gets its layout afresh.
    marcarPaginaNueva(labelActivo(data));
    solicitar(data.id);
  }
  renderBurbujas();
  guardarEstado();
}

/** Collapses a floating window into its bubble; its web view hides. @param {Pantalla} data */
export function colapsarBurbuja(data) {
  data.burbuja = true;
  elementoPanel(data.id)?.classList.add('en-burbuja');
  solicitar(data.id);
  renderBurbujas();
  guardarEstado();
}

/** @param {Pantalla} data */
export function alternarBurbuja(data) {
  if (data.burbuja) abrirBurbuja(data);
  else colapsarBurbuja(data);
}

/** Open floating windows that reach over the rail move back left of it. */
function _reajustarAbiertas() {
  const v = _ventana();
  let alguna = false;
  for (const p of state.pantallas) {
    if (!p.flotante || p.burbuja) continue;
    const c = ajusteAlRiel({ x: Number(p.x) || 0, y: Number(p.y) || 0, width: Number(p.width) || 0, height: Number(p.height) || 0 }, v);
    if (!c) continue;
    _escribirCaja(p, c, elementoPanel(p.id));
    alguna = true;
  }
  if (alguna) solicitar();
  return alguna;
}

/** @param {Pantalla} data */
function _altaBurbuja(data) {
  state.pantallas.push(data);
  setTimeout(() => {
    try {
      _acciones.renderPantalla(data);
    } catch (e) {
      ztLog('Error creando burbuja: ' + e);
      return;
    }
    guardarEstado();
    _acciones.actualizarEmptyState();
    abrirBurbuja(data);
  }, 10);
}

/** A new floating note against the rail. */
export function crearBurbujaNota() {
  const pos = posicionNuevaBurbuja(320, _ventana());
  /** @type {Pantalla} */
  const data = {
    id: generarId(),
    url: '',
    isNote: true,
    noteText: '',
    isEmpty: false,
    x: pos.x,
    y: pos.y,
    width: 320,
    height: 240,
    panX: 0,
    panY: 0,
    zoom: 1,
    modo: 'adaptar',
    interactuar: true,
    zIndex: _acciones.maxZIndex() + 1,
    flotante: true,
    burbuja: false,
  };
  _altaBurbuja(data);
  return data;
}

/**
 * A new floating web page against the rail; null when the text is no address.
 * @param {string} url
 */
export function crearBurbujaWeb(url) {
  const direccion = procesarUrl(url);
  if (!direccion) return null;
  const pos = posicionNuevaBurbuja(380, _ventana());
  const id = generarId();
  /** @type {Pantalla} */
  const data = {
    id,
    url: direccion,
    isEmpty: false,
    x: pos.x,
    y: pos.y,
    width: 380,
    height: 520,
    panX: 0,
    panY: 0,
    zoom: ZOOM_MINI,
    modo: 'adaptar',
    interactuar: true,
    zIndex: _acciones.maxZIndex() + 1,
    isStubborn: isStubbornUrl(direccion),
    flotante: true,
    burbuja: false,
    tabs: [{ url: direccion, titulo: 'Nueva pestaña', wid: 't' + id }],
    tabActiva: 0,
  };
  _altaBurbuja(data);
  return data;
}

// ------------------------------------------------------------ start

/** Wires the rail's clicks and the window-resize handling (once). */
export function initBurbujasDock() {
  const wrap = $('dockWrap');
  // A click anywhere on the closed rail opens it; when open only the arrow closes it.
  wrap?.addEventListener('click', () => {
    if (!dockAbierto()) alternarDock();
  });
  $('dockToggle')?.addEventListener('click', (e) => {
    e.stopPropagation();
    alternarDock();
  });
  window.addEventListener('resize', () => {
    _pintarDock();
    if (_reajustarAbiertas()) guardarEstado();
  });
  // The rail is complete from the start; the bubbles come with the board.
  _pintarDock();
  renderBurbujas();
  // Bubbles' tooltips and the creation buttons speak the new language at once.
  alCambiarIdioma(renderBurbujas);
}

/** Restores the dock after a start: bubbles' looks, room for the rail, the column. */
export function aplicarEstadoBurbujas() {
  const utilW = window.innerWidth - DOCK_W;
  for (const p of state.pantallas) {
    const el = elementoPanel(p.id);
    if (p.flotante) {
      el?.classList.add('flotante');
      el?.classList.toggle('en-burbuja', !!p.burbuja);
      continue;
    }
    if (p.minimizado || p.isEmpty) continue;
    const x = Number(p.x) || 0;
    const w = Number(p.width) || 0;
    // Record and style; the next save stores it, and the same window moves it the same way.
    if (x + w > utilW) _escribirCaja(p, { x: Math.max(0, utilW - w), y: p.y, width: p.width, height: p.height }, el);
  }
  _reajustarAbiertas();
  _pintarDock();
  renderBurbujas();
  solicitar();
}
