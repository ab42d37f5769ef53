// @ts-check
// Direct manipulation of a panel with the pointer: dragging it by its header
// with snapping, alignment guides and swapping, and resizing it from its
// eight handles. The geometry is pure (manipulacion.js); this module follows
// the pointer, writes records and elements, and asks the view owner to
// reconcile.
import { state } from './state.js';
import { $, elementoPanel } from './dom.js';
import { guardarEstado } from './storage.js';
import { esRecortado, seSolapan } from './utils.js';
import { bajar, levantar, moverLevantada, solicitar } from './webviews.js';
import { areaUtilW, alturaBarra, autoTileActivo } from './orden.js';
import { cumplirAlFrente, traerAlFrente } from './frente.js';
import {
  SWAP_DWELL_MS,
  calcularRedimension,
  elegirRedimension,
  imanRedimension,
  intercambiar,
  pasoArrastre,
  ratioRecorte,
} from './manipulacion.js';

/** @typedef {import('./utils.js').Pantalla} Pantalla */

// ---------------------------------------------------------------- guides

/**
 * The guides as last written: a pointer move that keeps them where they are
 * writes nothing. Once shown, a guide stays in the layout: it is moved by a
 * transform and hidden by its visibility. Taking it in and out of the layout
 * (display) and moving it by its offsets took most of the shell's time in a
 * drag (bench/README.md).
 * @type {{ v: number|null, h: number|null }}
 */
const _guias = { v: null, h: null };

/** @param {'guide-v'|'guide-h'} id @param {number|null} pos */
function _ponerGuia(id, pos) {
  const clave = id === 'guide-v' ? 'v' : 'h';
  if (_guias[clave] === pos) return;
  const g = $(id);
  if (!g) return;
  _guias[clave] = pos;
  if (pos === null) {
    g.style.visibility = 'hidden';
    return;
  }
  g.style.transform = clave === 'v' ? `translateX(${pos}px)` : `translateY(${pos}px)`;
  g.style.visibility = 'visible';
  g.style.display = 'block';
}

export function hideGuides() {
  _ponerGuia('guide-v', null);
  _ponerGuia('guide-h', null);
}

/** @param {{ guiaV: number|null, guiaH: number|null }} r */
function _mostrarGuias(r) {
  _ponerGuia('guide-v', r.guiaV);
  _ponerGuia('guide-h', r.guiaH);
}

// ---------------------------------------------------------------- board

/** Usable width, window height and toolbar height (a layout read: once per drag). */
function _tablero() {
  return { ancho: areaUtilW(), alto: window.innerHeight, top: alturaBarra() };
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
export function aplicarCaja(el, c) {
  if (c.x !== undefined) el.style.left = c.x + 'px';
  if (c.y !== undefined) el.style.top = c.y + 'px';
  if (c.width !== undefined) el.style.width = c.width + 'px';
  if (c.height !== undefined) el.style.height = c.height + 'px';
}

// ---------------------------------------------------------------- header drag

/**
 * A drag in progress. `plan`: its geometry, fixed at the press (the other
 * panels stand still meanwhile). `lift`: whether the panel is lifted off the
 * board (the host moves a picture of it with its page, and the shell paints
 * nothing as it moves): null until the first move, 'pendiente' while the
 * lift is asked for (the element stays where the picture is taken), 'si',
 * or 'no' (the element itself moves, as without a host).
 * @type {null | { data: Pantalla, el: HTMLElement, sx: number, sy: number,
 *   plan: import('./manipulacion.js').PlanArrastre,
 *   candidato: Pantalla|null, timer: any, armado: Pantalla|null, lift: null|'pendiente'|'si'|'no' }}
 */
let _arrastre = null;

/** A drag's geometry from the press. @param {Pantalla} data @param {PointerEvent} e @param {number} sx @param {number} sy */
function _planArrastre(data, e, sx, sy) {
  // A bubble collapsed into the dock has no panel on the board to swap with;
  // a minimised panel stands for no place on the board (swapping it would
  // hand its collapsed height to the other panel), so it never swaps, and
  // nothing swaps with one.
  const intercambio = data.minimizado
    ? []
    : state.pantallas.filter((p) => p !== data && _tieneCaja(p) && !(p.flotante && p.burbuja) && !p.minimizado);
  return {
    px: e.clientX,
    py: e.clientY,
    sx,
    sy,
    width: data.width,
    height: data.height,
    tablero: _tablero(),
    iman: data.flotante ? [] : _otrosIman(data),
    intercambio: /** @type {any[]} */ (intercambio),
  };
}

/**
 * A press on the header starts a drag. (The panel's own press handler has
 * already brought it to the front and given it its dragging look.)
 * @param {PointerEvent} e @param {Pantalla} data @param {HTMLElement} el
 */
export function iniciarArrastre(e, data, el) {
  if (e.button !== 0) return;
  e.preventDefault();
  const sx = parseFloat(el.style.left) || 0;
  const sy = parseFloat(el.style.top) || 0;
  _arrastre = {
    data,
    el,
    sx,
    sy,
    plan: _planArrastre(data, e, sx, sy),
    candidato: null,
    timer: null,
    armado: null,
    lift: null,
  };
}

/**
 * Lifts the dragged panel on the drag's first move. The host takes its
 * picture from what the shell last painted at the element's place: the
 * panel as it was at the press when the drag starts within a frame (its
 * press look has waited, frente.js), else with its dragging look. Meanwhile
 * the element holds still; then the picture catches up with the record.
 * @param {NonNullable<typeof _arrastre>} a
 */
async function _levantar(a) {
  a.lift = 'pendiente';
  // A host that can follows the pointer itself from the lift on: it places
  // the panel, and the shell hears only of a guide or a swap candidate that
  // changes, with no pointer moves meanwhile.
  const { plan } = a;
  const seguir = {
    press: { x: plan.px, y: plan.py },
    start: { x: plan.sx, y: plan.sy },
    board: { width: plan.tablero.ancho, top: plan.tablero.top, bottom: plan.tablero.alto },
    snap: plan.iman,
    swap: plan.intercambio,
    /** @param {{ x: number, y: number, guideV: number|null, guideH: number|null, swap: number }} paso */
    onStep: (paso) => {
      if (_arrastre !== a) return;
      _aplicarPaso(a, { x: paso.x, y: paso.y, guiaV: paso.guideV, guiaH: paso.guideH, intercambio: paso.swap });
    },
  };
  // The element is hidden as soon as the host is asked: the host has taken
  // its picture by the time the shell paints that, and the two repaints
  // (the lift's and the hidden element's) fall in one frame.
  // The press's look comes with it, painted under the picture.
  const ocultar = () => {
    a.el.classList.add('levantada');
    document.body.classList.add('con-levantada');
    cumplirAlFrente();
  };
  const modo = _arrastre === a ? await levantar(a.data.id, a.el, { sigue: () => _arrastre === a, seguir, alPedir: ocultar }) : false;
  if (_arrastre !== a) return;
  if (!modo) {
    cumplirAlFrente();
    _mostrarElemento(a.el);
    a.lift = 'no';
    aplicarCaja(a.el, { x: a.data.x, y: a.data.y });
    solicitar();
    return;
  }
  a.lift = 'si';
  // Catches up with the pointer, unless the host follows it (it put the
  // panel where the pointer is already).
  if (modo !== 'sigue') moverLevantada(a.data.x, a.data.y);
}

/** The element of a panel no longer (or never) lifted shows again. @param {HTMLElement} el */
function _mostrarElemento(el) {
  el.classList.remove('levantada');
  document.body.classList.remove('con-levantada');
}

function _limpiarIntercambio() {
  if (!_arrastre) return;
  clearTimeout(_arrastre.timer);
  _arrastre.timer = null;
  _arrastre.armado = null;
  for (const p of document.querySelectorAll('.mini-pantalla.swap-target')) p.classList.remove('swap-target');
}

/**
 * The panel's place, guides and swap candidate for one step of the drag,
 * worked out here (a pointer move) or by the host that follows the lifted
 * panel.
 * @param {NonNullable<typeof _arrastre>} a
 * @param {{ x: number, y: number, guiaV: number|null, guiaH: number|null, intercambio: number }} paso
 */
function _aplicarPaso(a, paso) {
  const { data } = a;
  data.x = paso.x;
  data.y = paso.y;
  if (!data.flotante) _mostrarGuias(paso);
  const candidato = paso.intercambio >= 0 ? /** @type {any} */ (a.plan.intercambio[paso.intercambio] ?? null) : null;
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
}

/** @param {PointerEvent} e */
function _moverArrastre(e) {
  const a = _arrastre;
  if (!a) return;
  const paso = pasoArrastre(a.plan, e.clientX, e.clientY);
  _aplicarPaso(a, paso);
  if (a.lift === null) _levantar(a);
  if (a.lift === 'si') moverLevantada(paso.x, paso.y);
  else if (a.lift === 'no') {
    aplicarCaja(a.el, { x: paso.x, y: paso.y });
    solicitar();
  }
}

/**
 * Whether a panel dropped without a swap returns to where its drag started:
 * auto-arrange is on, the panel is one that arrangement places, and it now
 * covers part of another such panel.
 * @param {Pantalla} data
 */
function _vuelveASuSitio(data) {
  if (!autoTileActivo() || !_arreglable(data) || !_tieneCaja(data)) return false;
  return state.pantallas.some((p) => p !== data && _arreglable(p) && _tieneCaja(p) && seSolapan(/** @type {any} */ (data), /** @type {any} */ (p)));
}

/** Panels that auto-arrange places: not minimised, not empty, not floating. @param {Pantalla} p */
function _arreglable(p) {
  return !p.minimizado && !p.isEmpty && !p.flotante;
}

/** @param {PointerEvent} [e] the release */
function _soltarArrastre(e) {
  const a = _arrastre;
  if (!a) return;
  // The release's place is the drag's last step: while the host follows a
  // lifted panel, no pointer move came here.
  if (a.lift === 'si' && e && e.type === 'pointerup') _aplicarPaso(a, pasoArrastre(a.plan, e.clientX, e.clientY));
  hideGuides();
  a.el.classList.remove('dragging');
  const objetivo = a.armado;
  if (objetivo) {
    intercambiar(/** @type {any} */ (a.data), { x: a.sx, y: a.sy }, /** @type {any} */ (objetivo));
    const elObj = elementoPanel(objetivo.id);
    if (elObj) aplicarCaja(elObj, objetivo);
  } else if (_vuelveASuSitio(a.data)) {
    // While auto-arrange is on the board is tiled: a panel dropped over others
    // without a swap goes back to its tile rather than covering them.
    a.data.x = a.sx;
    a.data.y = a.sy;
  }
  // The element (held still while lifted) takes the panel's final place;
  // a swap also gives it the target's size.
  aplicarCaja(a.el, objetivo ? a.data : { x: a.data.x, y: a.data.y });
  // Also a panel whose lift is still being asked for: it was hidden then.
  _mostrarElemento(a.el);
  if (a.lift === 'si') {
    if (objetivo) {
      // The picture has the old size: it goes at once, and the page follows
      // the element on the next frame.
      bajar(true);
    } else {
      // The picture and the page go to the final place, and the picture
      // goes once the element shows again under it.
      moverLevantada(a.data.x, a.data.y, true);
      bajar();
    }
  }
  _limpiarIntercambio();
  _arrastre = null;
  guardarEstado();
  solicitar();
}

// ---------------------------------------------------------------- resize

/**
 * @type {null | { data: Pantalla, el: HTMLElement, dir: string, px: number, py: number,
 *   inicio: {x: number, y: number, width: number, height: number}, marco: {w: number, h: number},
 *   tablero: ReturnType<typeof _tablero> }}
 */
let _redimension = null;

/**
 * The panels shown on the board, as the pointer finds them: their boxes on
 * screen and stacking values (a read of the layout, once per press).
 */
function _panelesMostrados() {
  const out = [];
  for (const p of state.pantallas) {
    const pel = elementoPanel(p.id);
    if (!pel || pel.classList.contains('minimizada')) continue;
    const r = pel.getBoundingClientRect();
    if (r.width === 0 || r.height === 0) continue;
    const z = parseInt(getComputedStyle(pel).zIndex, 10);
    out.push({ id: p.id, data: p, el: pel, caja: { x: r.left, y: r.top, width: r.width, height: r.height }, z: Number.isFinite(z) ? z : 1 });
  }
  return out;
}

/**
 * A press on a resize handle: it resizes the panel the pointer is over (on
 * a border shared with the panel beside, the handle on top may be that
 * panel's neighbour's), which comes to the front.
 * @param {PointerEvent} e @param {Pantalla} propio @param {HTMLElement} elPropio @param {string} dirPropia
 */
export function iniciarRedimension(e, propio, elPropio, dirPropia) {
  if (e.button !== 0) return;
  e.preventDefault();
  e.stopPropagation();
  const paneles = _panelesMostrados();
  const r0 = elPropio.getBoundingClientRect();
  const eleccion = elegirRedimension(
    { id: propio.id, caja: { x: r0.left, y: r0.top, width: r0.width, height: r0.height }, dir: dirPropia },
    paneles,
    e.clientX,
    e.clientY,
  );
  const otro = paneles.find((p) => p.id === eleccion.id && p.id !== propio.id);
  const data = otro ? otro.data : propio;
  const el = otro ? otro.el : elPropio;
  const dir = eleccion.dir;
  traerAlFrente(data, el, true);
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
  _redimension = { data, el, dir, px: e.clientX, py: e.clientY, inicio, marco, tablero: _tablero() };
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
    tablero: r.tablero,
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
  aplicarCaja(el, caja);
  solicitar(data.id);
}

function _soltarRedimension() {
  if (!_redimension) return;
  _redimension = null;
  hideGuides();
  guardarEstado();
  solicitar();
}

// Pointer moves and releases are followed on the whole window, so a fast
// pointer that leaves the panel keeps dragging it.
if (typeof window !== 'undefined') {
  window.addEventListener('pointermove', (e) => {
    if (_arrastre) _moverArrastre(e);
    else if (_redimension) _moverRedimension(e);
  });
  /** @param {PointerEvent} e */
  const soltar = (e) => {
    if (_arrastre) _soltarArrastre(e);
    else if (_redimension) _soltarRedimension();
    for (const el of document.querySelectorAll('.mini-pantalla.dragging')) el.classList.remove('dragging');
  };
  window.addEventListener('pointerup', soltar);
  window.addEventListener('pointercancel', soltar);
}
