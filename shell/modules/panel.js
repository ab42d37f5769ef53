// @ts-check
// The panel of a mini-screen on the board and everything the user does to it
// with the mouse: bringing it to the front, dragging it by its header with
// snapping, guides and swapping, resizing it from eight handles, minimising,
// closing, renaming, the address bar, history navigation, reload, zoom, lock,
// favorite, tier and the note's text.
import { state } from './state.js';
import { $, crearEl, elementoPanel } from './dom.js';
import { guardarEstado } from './storage.js';
import { invocarSinFallo } from './host.js';
import { esRecortado, labelActivo } from './utils.js';
import { hostSinWww, procesarUrl } from './urls.js';
import { t } from './i18n.js';
import { icono, cambiarIcono } from './iconos.js';
import { pasoZoom, textoZoom } from './zoom.js';
import { agregarFavorito } from './favoritos.js';
import { aplicarTransformacionWebview } from './mascaras.js';
import {
  actualizarInteractividadWebview,
  aplicarMinimizado,
  focusedPantallaId,
  iniciarPanel,
  recargarWebviewEnSitio,
  setFocusedPantallaId,
  sincronizarVisibilidadWebviews,
  sincronizarWebviewsThrottled,
} from './webviews.js';
import { cerrarPantalla } from './pantallas.js';
import * as tabsMod from './tabs.js';
import * as linksMod from './links.js';
import { _areaUtilW, _tierDe, _tierLabel, ciclarTier } from './orden.js';
import { alternarRecorte } from './recorte.js';
import {
  SWAP_DWELL_MS,
  calcularRedimension,
  candidatoIntercambio,
  imanArrastre,
  imanRedimension,
  intercambiar,
  limitarArrastre,
  ratioRecorte,
} from './manipulacion.js';

/** @typedef {import('./utils.js').Pantalla} Pantalla */

/** Host of the favicon service (path /s2/favicons, keys domain and sz). */
export const SERVICIO_FAVICON = 'https://www.google.com';
export const DIRECCIONES = ['n', 's', 'e', 'w', 'ne', 'nw', 'se', 'sw'];
/** A single click on the title opens the address bar this much later, unless a second click makes it a double click. */
export const RETARDO_CLIC_TITULO = 230;
/** The address bar closes this long after it lost the focus. */
export const RETARDO_BLUR_URL = 120;
/** How long the star stays amber after adding a favorite. */
export const DESTELLO_FAVORITO = 1500;

/** Controls whose press does not bring the panel forward at once (their click does). */
const SEL_CONTROLES = '.control-btn, .toggle-interact, .close-btn';
/** Header parts whose press never starts a drag. */
const SEL_SIN_ARRASTRE = `${SEL_CONTROLES}, .panel-title, .url-bar, button, input`;

/** Entry points that tabs and badges add when they are built. @type {any} */
const _tabs = tabsMod;
/** @type {any} */
const _links = linksMod;

/** Highest computed z-index over all panels; unparseable counts as 1; never below 1. */
export function maxZIndex() {
  let max = 1;
  for (const el of document.querySelectorAll('.mini-pantalla')) {
    const z = parseInt(getComputedStyle(el).zIndex, 10);
    max = Math.max(max, Number.isFinite(z) ? z : 1);
  }
  return max;
}

/** Name shown in a panel's title. @param {Pantalla} data */
export function nombrePanel(data) {
  if (data.nombre) return String(data.nombre);
  if (data.tituloPagina && String(data.tituloPagina).trim()) {
    const tt = String(data.tituloPagina).trim();
    return tt.length > 40 ? tt.slice(0, 40) + '…' : tt;
  }
  const corto = hostSinWww(data.url).split('.')[0];
  return corto ? corto.charAt(0).toUpperCase() + corto.slice(1) : t('label_mini_screen');
}

// ---------------------------------------------------------------- guides

export function hideGuides() {
  for (const id of ['guide-v', 'guide-h']) {
    const g = $(id);
    if (g) g.style.display = 'none';
  }
}

/** @param {number} x */
export function showGuideV(x) {
  const g = $('guide-v');
  if (!g) return;
  g.style.left = x + 'px';
  g.style.display = 'block';
}

/** @param {number} y */
export function showGuideH(y) {
  const g = $('guide-h');
  if (!g) return;
  g.style.top = y + 'px';
  g.style.display = 'block';
}

/** @param {{ guiaV: number|null, guiaH: number|null }} r */
function _mostrarGuias(r) {
  hideGuides();
  if (r.guiaV !== null) showGuideV(r.guiaV);
  if (r.guiaH !== null) showGuideH(r.guiaH);
}

// ---------------------------------------------------------------- focus

/** Whether a mouse button is held down in the shell document right now. */
let _punteroAbajo = false;

/**
 * Brings a panel to the front: highest stacking value, its web view raised,
 * the focus (which updates every web view's input state), the active look,
 * and every panel's unread badge recomputed.
 * @param {Pantalla} data @param {HTMLElement} el
 */
export function traerAlFrente(data, el) {
  const z = maxZIndex() + 1;
  data.zIndex = z;
  el.style.zIndex = String(z);
  // The lifted look lasts while the pointer is held; a bring-to-front without
  // a press (a web view being created, a page asking for focus) does not
  // leave the panel translucent.
  if (_punteroAbajo) el.classList.add('dragging');
  if (!data.isNote) invocarSinFallo('raise_webview', { label: labelActivo(data) });
  if (focusedPantallaId !== data.id) {
    setFocusedPantallaId(data.id);
    for (const p of state.pantallas) actualizarInteractividadWebview(p);
  }
  for (const otro of document.querySelectorAll('.mini-pantalla.activa')) {
    if (otro !== el) otro.classList.remove('activa');
  }
  el.classList.add('activa');
  if (typeof _links.actualizarAvisoPanel === 'function') {
    for (const p of state.pantallas) if (!p.isNote) _links.actualizarAvisoPanel(p.id);
  }
}

// ---------------------------------------------------------------- board

/** Usable width, window height and toolbar height. */
function _tablero() {
  const ancho = _areaUtilW();
  const alto = window.innerHeight;
  const c = $('controls');
  const h = c ? c.getBoundingClientRect().height : 0;
  return { ancho, alto, top: h > 0 ? h : 38 };
}

/** Every other record that takes part in snapping (bubbles do not). @param {Pantalla} data */
function _otrosIman(data) {
  return /** @type {any[]} */ (state.pantallas.filter((p) => p !== data && !p.flotante && _tieneCaja(p)));
}

/** @param {Pantalla} p */
function _tieneCaja(p) {
  return [p.x, p.y, p.width, p.height].every((v) => typeof v === 'number' && Number.isFinite(v));
}

/** @param {HTMLElement} el @param {{x?: any, y?: any, width?: any, height?: any, [k: string]: any}} c */
function _aplicarCaja(el, c) {
  if (c.x !== undefined) el.style.left = c.x + 'px';
  if (c.y !== undefined) el.style.top = c.y + 'px';
  if (c.width !== undefined) el.style.width = c.width + 'px';
  if (c.height !== undefined) el.style.height = c.height + 'px';
}

// ---------------------------------------------------------------- header drag

/**
 * @type {null | { data: Pantalla, el: HTMLElement, px: number, py: number, sx: number, sy: number,
 *   candidato: Pantalla|null, timer: any, armado: Pantalla|null }}
 */
let _arrastre = null;

/** @param {PointerEvent} e @param {Pantalla} data @param {HTMLElement} el */
function _iniciarArrastre(e, data, el) {
  if (e.button !== 0) return;
  e.preventDefault();
  const sx = parseFloat(el.style.left) || 0;
  const sy = parseFloat(el.style.top) || 0;
  _arrastre = { data, el, px: e.clientX, py: e.clientY, sx, sy, candidato: null, timer: null, armado: null };
  traerAlFrente(data, el);
}

function _limpiarIntercambio() {
  if (!_arrastre) return;
  clearTimeout(_arrastre.timer);
  _arrastre.timer = null;
  _arrastre.armado = null;
  for (const p of document.querySelectorAll('.mini-pantalla.swap-target')) p.classList.remove('swap-target');
}

/** @param {PointerEvent} e */
function _moverArrastre(e) {
  const a = _arrastre;
  if (!a) return;
  const { data, el } = a;
  const w = data.width;
  const h = data.height;
  const tab = _tablero();
  let { x, y } = limitarArrastre(a.sx + e.clientX - a.px, a.sy + e.clientY - a.py, w, h, tab);
  if (!data.flotante) {
    const r = imanArrastre({ x, y, width: w, height: h }, _otrosIman(data));
    x = r.x;
    y = r.y;
    _mostrarGuias(r);
  }
  data.x = x;
  data.y = y;
  _aplicarCaja(el, { x, y });

  // A bubble collapsed into the dock has no panel on the board to swap with.
  const otros = /** @type {any[]} */ (state.pantallas.filter((p) => p !== data && _tieneCaja(p) && !(p.flotante && p.burbuja)));
  const candidato = candidatoIntercambio({ x, y, width: w, height: h }, otros);
  if (candidato !== a.candidato) {
    _limpiarIntercambio();
    a.candidato = candidato;
    if (candidato) {
      a.timer = setTimeout(() => {
        if (_arrastre !== a || a.candidato !== candidato) return;
        a.armado = candidato;
        elementoPanel(candidato.id)?.classList.add('swap-target');
      }, SWAP_DWELL_MS);
    }
  }
  sincronizarWebviewsThrottled();
}

function _soltarArrastre() {
  const a = _arrastre;
  if (!a) return;
  hideGuides();
  a.el.classList.remove('dragging');
  const objetivo = a.armado;
  if (objetivo) {
    intercambiar(/** @type {any} */ (a.data), { x: a.sx, y: a.sy }, /** @type {any} */ (objetivo));
    _aplicarCaja(a.el, a.data);
    const elObj = elementoPanel(objetivo.id);
    if (elObj) _aplicarCaja(elObj, objetivo);
  }
  _limpiarIntercambio();
  _arrastre = null;
  guardarEstado();
  sincronizarVisibilidadWebviews();
}

// ---------------------------------------------------------------- resize

/**
 * @type {null | { data: Pantalla, el: HTMLElement, dir: string, px: number, py: number,
 *   inicio: {x: number, y: number, width: number, height: number}, marco: {w: number, h: number} }}
 */
let _redimension = null;

/** @param {PointerEvent} e @param {Pantalla} data @param {HTMLElement} el @param {string} dir */
function _iniciarRedimension(e, data, el, dir) {
  if (e.button !== 0) return;
  e.preventDefault();
  e.stopPropagation();
  const inicio = {
    x: parseFloat(el.style.left) || 0,
    y: parseFloat(el.style.top) || 0,
    width: el.offsetWidth,
    height: el.offsetHeight,
  };
  const c = /** @type {HTMLElement|null} */ (el.querySelector('.iframe-wrapper'));
  const marco = {
    w: Math.max(0, inicio.width - (c ? c.getBoundingClientRect().width : 0)),
    h: Math.max(0, inicio.height - (c ? c.getBoundingClientRect().height : 0)),
  };
  _redimension = { data, el, dir, px: e.clientX, py: e.clientY, inicio, marco };
  const z = maxZIndex() + 1;
  data.zIndex = z;
  el.style.zIndex = String(z);
  if (!data.isNote) invocarSinFallo('raise_webview', { label: labelActivo(data) });
}

/** @param {PointerEvent} e */
function _moverRedimension(e) {
  const r = _redimension;
  if (!r) return;
  const { data, el, dir } = r;
  const recortado = esRecortado(data);
  let caja = calcularRedimension({
    dir,
    inicio: r.inicio,
    dx: e.clientX - r.px,
    dy: e.clientY - r.py,
    marco: r.marco,
    ratio: recortado ? ratioRecorte(data.crop, r.inicio) : null,
    tablero: _tablero(),
  });
  if (!recortado && !data.flotante) {
    const im = imanRedimension(caja, dir, _otrosIman(data));
    _mostrarGuias(im);
    caja = { x: im.x, y: im.y, width: im.width, height: im.height };
  }
  Object.assign(data, caja);
  if (data.flotante) {
    data.burbW = caja.width;
    data.burbH = caja.height;
  }
  _aplicarCaja(el, caja);
  if (recortado) aplicarTransformacionWebview(data);
  sincronizarWebviewsThrottled();
}

function _soltarRedimension() {
  if (!_redimension) return;
  _redimension = null;
  hideGuides();
  guardarEstado();
  sincronizarVisibilidadWebviews();
}

// Pointer moves and releases are followed on the whole window, so a fast
// pointer that leaves the panel keeps dragging it.
if (typeof window !== 'undefined') {
  window.addEventListener('pointerdown', () => (_punteroAbajo = true), true);
  window.addEventListener('pointermove', (e) => {
    if (_arrastre) _moverArrastre(e);
    else if (_redimension) _moverRedimension(e);
  });
  const soltar = () => {
    _punteroAbajo = false;
    if (_arrastre) _soltarArrastre();
    else if (_redimension) _soltarRedimension();
    for (const el of document.querySelectorAll('.mini-pantalla.dragging')) el.classList.remove('dragging');
  };
  window.addEventListener('pointerup', soltar);
  window.addEventListener('pointercancel', soltar);
}

// ---------------------------------------------------------------- size observer

/** Size observers by record id; a re-rendered panel replaces its own. */
const _observadoresTamano = new Map();

/**
 * Keeps the record's size equal to what its panel really shows (this also
 * records a minimised panel's collapsed height).
 * @param {Pantalla} data @param {HTMLElement} el
 */
function _observarTamano(data, el) {
  _observadoresTamano.get(data.id)?.disconnect();
  let previo = { w: el.offsetWidth, h: el.offsetHeight };
  const obs = new ResizeObserver(() => {
    if (!el.isConnected) {
      obs.disconnect();
      if (_observadoresTamano.get(data.id) === obs) _observadoresTamano.delete(data.id);
      return;
    }
    const w = el.offsetWidth;
    const h = el.offsetHeight;
    // Hidden panels (collapsed bubbles) measure 0: that is no size to keep.
    if (w === 0 || h === 0 || (w === previo.w && h === previo.h)) return;
    previo = { w, h };
    data.width = w;
    data.height = h;
    guardarEstado();
  });
  obs.observe(el);
  _observadoresTamano.set(data.id, obs);
}

// ---------------------------------------------------------------- controls

/**
 * @param {string} clase @param {string} tooltip @param {HTMLElement|SVGElement|null} contenido
 * @returns {HTMLButtonElement}
 */
function _boton(clase, tooltip, contenido) {
  const b = /** @type {HTMLButtonElement} */ (crearEl('button', clase));
  b.type = 'button';
  if (tooltip) b.title = tooltip;
  if (contenido) b.append(contenido);
  return b;
}

/**
 * Shows the lock state on a panel's toggle.
 * @param {Pantalla} data @param {HTMLElement|null} [el]
 */
export function pintarCandado(data, el) {
  const b = (el || elementoPanel(data.id))?.querySelector('.toggle-interact');
  if (!b) return;
  const interactivo = data.interactuar !== false;
  b.classList.toggle('active', interactivo);
  cambiarIcono(b, interactivo ? 'candadoAbierto' : 'candadoCerrado');
  const txt = b.querySelector('.interact-text');
  if (txt) txt.textContent = t(interactivo ? 'label_interactive' : 'label_locked');
  /** @type {HTMLElement} */ (b).title = t(interactivo ? 'tooltip_interact_active' : 'tooltip_locked_active');
}

/** @param {HTMLElement} btn @param {boolean} minimizado */
function _pintarMinimizar(btn, minimizado) {
  cambiarIcono(btn, minimizado ? 'abajo' : 'menos');
  btn.title = t(minimizado ? 'tooltip_restore_panel' : 'tooltip_minimize_panel');
}

/** @param {Pantalla} data @param {HTMLElement} el @param {HTMLElement} btn */
function _alternarMinimizado(data, el, btn) {
  data.minimizado = !data.minimizado;
  if (data.minimizado) {
    data.alturaPrevia = data.height;
    aplicarMinimizado(data, el);
    data.height = Math.round(el.getBoundingClientRect().height);
  } else {
    if (typeof data.alturaPrevia === 'number') {
      data.height = data.alturaPrevia;
      el.style.height = data.alturaPrevia + 'px';
    }
    aplicarMinimizado(data, el);
  }
  _pintarMinimizar(btn, !!data.minimizado);
  guardarEstado();
}

/** The visit goes to the history list (not built yet: nothing to record it in). @param {string} _url */
function _registrarEnHistorial(_url) {}

/** Script that sends the active page to an address inside the same web view. @param {string} url */
export function scriptNavegar(url) {
  return `(function(){try{location.href=${JSON.stringify(url)};}catch(e){}})();`;
}

/**
 * The address bar of a web panel: open, go, close.
 * @param {Pantalla} data @param {HTMLElement} header
 */
function _barraUrl(data, header) {
  const bar = crearEl('div', 'url-bar');
  const input = /** @type {HTMLInputElement} */ (crearEl('input', 'url-input'));
  input.type = 'text';
  input.spellcheck = false;
  const ir = _boton('url-go', t('tooltip_go'), icono('adelante', 14));
  const cerrar = _boton('url-close', t('close_btn'), icono('cruz', 14));
  bar.append(input, ir, cerrar);
  header.append(bar);

  /** @type {any} */
  let timerBlur = null;
  const cerrarBarra = () => {
    clearTimeout(timerBlur);
    bar.classList.remove('activa');
    if (document.activeElement === input) input.blur();
  };
  const abrir = () => {
    clearTimeout(timerBlur);
    input.value = data.url || '';
    bar.classList.add('activa');
    input.focus();
    input.select();
  };
  const irA = () => {
    const url = procesarUrl(input.value.trim());
    if (!url) {
      cerrarBarra();
      return;
    }
    data.url = url;
    if (Array.isArray(data.tabs) && data.tabs.length > 0) {
      const i = typeof data.tabActiva === 'number' && data.tabs[data.tabActiva] ? data.tabActiva : 0;
      data.tabs[i].url = url;
    }
    invocarSinFallo('execute_webview_script', { label: labelActivo(data), js: scriptNavegar(url) });
    _registrarEnHistorial(url);
    guardarEstado();
    cerrarBarra();
  };
  bar.addEventListener('pointerdown', (e) => e.stopPropagation());
  input.addEventListener('keydown', (e) => {
    e.stopPropagation();
    if (e.key === 'Enter') {
      e.preventDefault();
      irA();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      cerrarBarra();
    }
  });
  input.addEventListener('blur', () => {
    clearTimeout(timerBlur);
    timerBlur = setTimeout(() => bar.classList.remove('activa'), RETARDO_BLUR_URL);
  });
  ir.addEventListener('click', (e) => {
    e.stopPropagation();
    irA();
  });
  cerrar.addEventListener('click', (e) => {
    e.stopPropagation();
    cerrarBarra();
  });
  return abrir;
}

/**
 * Title: one click opens the address bar (230 ms later), a double click
 * renames the panel.
 * @param {Pantalla} data @param {HTMLElement} titulo @param {(() => void)|null} abrirBarra
 */
function _cablearTitulo(data, titulo, abrirBarra) {
  /** @type {any} */
  let timerClic = null;
  let renombrando = false;

  /** @param {boolean} conservar */
  const terminar = (conservar) => {
    if (!renombrando) return;
    renombrando = false;
    titulo.contentEditable = 'false';
    titulo.classList.remove('renombrando');
    if (conservar) {
      const texto = (titulo.textContent || '').trim();
      data.nombre = texto === '' ? null : texto;
      guardarEstado();
    }
    titulo.textContent = data.isNote ? t('label_mini_note') : nombrePanel(data);
  };

  titulo.addEventListener('click', () => {
    if (renombrando || !abrirBarra) return;
    if (timerClic !== null) {
      clearTimeout(timerClic);
      timerClic = null;
      return;
    }
    timerClic = setTimeout(() => {
      timerClic = null;
      abrirBarra();
    }, RETARDO_CLIC_TITULO);
  });
  if (data.isNote) return;
  titulo.addEventListener('dblclick', (e) => {
    e.preventDefault();
    clearTimeout(timerClic);
    timerClic = null;
    if (renombrando) return;
    renombrando = true;
    titulo.classList.add('renombrando');
    try {
      titulo.contentEditable = 'plaintext-only';
    } catch {
      titulo.contentEditable = 'true';
    }
    titulo.focus();
    const sel = window.getSelection();
    if (sel) {
      const rango = document.createRange();
      rango.selectNodeContents(titulo);
      sel.removeAllRanges();
      sel.addRange(rango);
    }
  });
  titulo.addEventListener('keydown', (e) => {
    if (!renombrando) return;
    e.stopPropagation();
    if (e.key === 'Enter') {
      e.preventDefault();
      terminar(true);
      titulo.blur();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      terminar(false);
      titulo.blur();
    }
  });
  titulo.addEventListener('blur', () => terminar(true));
}

/**
 * The header of a panel, left to right.
 * @param {Pantalla} data @param {HTMLElement} el
 */
function _cabecera(data, el) {
  const web = !data.isNote;
  const header = crearEl('div', 'header-bar');

  const izq = crearEl('div', 'header-left');
  const asa = crearEl('span', 'drag-handle');
  asa.title = t('tooltip_drag');
  asa.append(icono('grip', 14));
  izq.append(asa);
  if (web) {
    const atras = _boton('back-btn control-btn', t('tooltip_back'), icono('atras', 14));
    const adelante = _boton('fwd-btn control-btn', t('tooltip_forward'), icono('adelante', 14));
    const recargar = _boton('reload-btn control-btn', t('tooltip_reload'), icono('recargar', 14));
    atras.addEventListener('click', () => invocarSinFallo('navegar_historial', { label: labelActivo(data), atras: true }));
    adelante.addEventListener('click', () => invocarSinFallo('navegar_historial', { label: labelActivo(data), atras: false }));
    recargar.addEventListener('click', () => {
      if (data.url) recargarWebviewEnSitio(data);
    });
    izq.append(atras, adelante, recargar);
  }
  const titulo = crearEl('span', 'panel-title', data.isNote ? t('label_mini_note') : nombrePanel(data));
  titulo.title = t('tooltip_rename');
  izq.append(titulo);
  header.append(izq);

  if (web) {
    const zoom = crearEl('div', 'header-zoom');
    const menos = _boton('zoom-out-btn', 'Zoom Out', icono('menos', 14));
    const val = crearEl('span', 'zoom-text-val', textoZoom(data.zoom));
    const mas = _boton('zoom-in-btn', 'Zoom In', icono('mas', 14));
    menos.addEventListener('click', () => pasoZoom(data, false));
    mas.addEventListener('click', () => pasoZoom(data, true));
    zoom.append(menos, val, mas);
    header.append(zoom);
  }

  const der = crearEl('div', 'header-controls');
  if (web) {
    const chip = _boton(`control-btn tier-chip tier-${_tierDe(data)}`, t('tooltip_tier'), null);
    chip.textContent = _tierLabel(_tierDe(data));
    chip.addEventListener('click', () => ciclarTier(data, chip));

    const recorte = _boton('crop-toggle-btn control-btn', t(data.crop ? 'tooltip_crop_reset' : 'tooltip_crop_view'), icono(data.crop ? 'recargar' : 'tijeras', 14));
    recorte.addEventListener('click', () => alternarRecorte(data.id));

    const candado = _boton('toggle-interact', '', icono('candadoAbierto', 12));
    candado.append(crearEl('span', 'interact-text'));
    candado.addEventListener('click', () => {
      data.interactuar = data.interactuar === false;
      pintarCandado(data, el);
      actualizarInteractividadWebview(data);
      guardarEstado();
    });

    const fav = _boton('fav-btn control-btn', t('tooltip_add_favorite'), icono('estrella', 14));
    /** @type {any} */
    let timerFav = null;
    fav.addEventListener('click', () => {
      if (!data.url) return;
      agregarFavorito(data.url);
      fav.classList.add('destello');
      clearTimeout(timerFav);
      timerFav = setTimeout(() => fav.classList.remove('destello'), DESTELLO_FAVORITO);
    });
    der.append(chip, recorte, candado, fav);
  }
  const minimizar = _boton('min-btn control-btn', '', icono('menos', 14));
  _pintarMinimizar(minimizar, !!data.minimizado);
  minimizar.addEventListener('click', () => _alternarMinimizado(data, el, minimizar));
  der.append(minimizar);

  /** @type {(() => void)|null} */
  let abrirBarra = null;
  if (web) {
    const nueva = _boton('tab-add-btn control-btn', t('tooltip_newtab'), icono('mas', 14));
    nueva.addEventListener('click', () => {
      // Tabs inside a mini-screen supply agregarTab; until then the button does nothing.
      if (typeof _tabs.agregarTab !== 'function') return;
      _tabs.agregarTab(data);
      abrirBarra?.();
    });
    der.append(nueva);
  }
  const cerrar = _boton('close-btn', t('tooltip_delete'), icono('cruz', 14));
  cerrar.addEventListener('click', (e) => {
    e.stopPropagation();
    cerrarPantalla(data.id);
  });
  der.append(cerrar);
  header.append(der);

  if (web) abrirBarra = _barraUrl(data, header);
  _cablearTitulo(data, titulo, abrirBarra);

  header.addEventListener('pointerdown', (e) => {
    const tgt = /** @type {Element} */ (e.target);
    if (tgt.closest && tgt.closest(SEL_SIN_ARRASTRE)) return;
    _iniciarArrastre(e, data, el);
  });
  return header;
}

/** @param {Pantalla} data */
function _placeholder(data) {
  const ph = crearEl('div', 'panel-placeholder');
  const host = hostSinWww(data.url);
  let hostCompleto = '';
  try {
    hostCompleto = new URL(String(data.url)).hostname;
  } catch {
    hostCompleto = '';
  }
  if (hostCompleto) {
    const img = /** @type {HTMLImageElement} */ (crearEl('img', 'pp-favicon'));
    img.alt = '';
    img.addEventListener('error', () => (img.style.display = 'none'));
    img.src = `${SERVICIO_FAVICON}/s2/favicons?domain=${encodeURIComponent(hostCompleto)}&sz=64`;
    ph.append(img);
  }
  ph.append(crearEl('div', 'pp-domain', host), crearEl('div', 'pp-hint', t('label_background')));
  return ph;
}

/**
 * Builds the panel element of a record on the board (replacing any element
 * with the same id) and starts its web view.
 * @param {Pantalla} data
 */
export function renderPantalla(data) {
  let viejo;
  while ((viejo = elementoPanel(data.id))) viejo.remove();

  const el = crearEl('div', 'mini-pantalla');
  el.id = 'pantalla-' + data.id;
  if (data.isNote) el.classList.add('nota-pantalla');
  _aplicarCaja(el, data);
  el.style.zIndex = String(typeof data.zIndex === 'number' ? data.zIndex : maxZIndex() + 1);
  el.style.opacity = String(typeof data.opacity === 'number' ? data.opacity : 1);

  for (const dir of DIRECCIONES) {
    const h = crearEl('div', `resizer resizer-${dir}`);
    h.dataset.dir = dir;
    h.addEventListener('pointerdown', (e) => _iniciarRedimension(e, data, el, dir));
    el.append(h);
  }
  el.append(_cabecera(data, el));
  if (!data.isNote) el.append(crearEl('div', 'tab-strip'));

  const contenido = crearEl('div', 'iframe-wrapper');
  if (data.isNote) {
    const ta = /** @type {HTMLTextAreaElement} */ (crearEl('textarea', 'note-textarea'));
    ta.value = data.noteText || '';
    ta.placeholder = t('placeholder_note');
    ta.addEventListener('input', () => {
      data.noteText = ta.value;
      guardarEstado();
    });
    contenido.append(ta);
  } else {
    const overlay = crearEl('div', 'focus-overlay');
    if (focusedPantallaId === data.id) overlay.style.display = 'none';
    contenido.append(overlay, _placeholder(data));
  }
  el.append(contenido);
  if (!data.isNote) pintarCandado(data, el);

  // A press anywhere in the panel, before any child handles it, brings it to
  // the front; on a header button that waits for the completed click, so a
  // press never reorders the native web views under the pointer.
  el.addEventListener(
    'pointerdown',
    (e) => {
      const tgt = /** @type {Element} */ (e.target);
      if (tgt.closest && tgt.closest(SEL_CONTROLES)) return;
      traerAlFrente(data, el);
    },
    true,
  );
  el.addEventListener(
    'click',
    (e) => {
      const tgt = /** @type {Element} */ (e.target);
      if (tgt.closest && tgt.closest(SEL_CONTROLES)) traerAlFrente(data, el);
    },
    true,
  );

  if (data.flotante) el.classList.add('flotante');
  if (data.flotante && data.burbuja) el.classList.add('en-burbuja');

  const board = $('board') || document.body;
  board.append(el);
  _observarTamano(data, el);

  setTimeout(() => _tabs.renderTabs?.(data), 0);
  if (data.minimizado) setTimeout(() => aplicarMinimizado(data, el), 150);
  if (!data.isNote) iniciarPanel(data, contenido);
}
