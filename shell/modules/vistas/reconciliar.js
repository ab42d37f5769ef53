// @ts-check
// One pass of the view owner: read the layout of every panel at once (no
// writes in between), let the planner say what every active web view should
// have, and send each view only what differs from what it last received.
// Also here: the hidden views that fall asleep and the sleeping panels that
// show again, the background tabs (hidden, asleep once due) and the popup
// hook every created view gets once.
import { buscarPantalla } from '../state.js';
import { elementoPanel } from '../dom.js';
import { invocar } from '../host.js';
import { ocultoPorEstado } from '../utils.js';
import { clicSoloAlFrente, minutosParaDormir } from '../storage.js';
import { leerOverlays, leerPaneles, observarOverlays, VENTANA_REFRESCO } from '../mascaras.js';
import { ztLog } from '../log.js';
import { anotar, cambios, focusedPantallaId, hayVistas, levantada, minis, olvidarVista, pila, ponerPila, soltarSiVacia } from './registro.js';
import { opRechazable } from './capa.js';
import { registrarPaso, solicitarDurante } from './pedidos.js';
import { claveClip, planPendiente } from './plan-inicio.js';
import { elevacionesNecesarias, ordenDeseado, planVistas } from './plan-calculo.js';
import { debeDormir, despertar, dormir, dormirVista, todasPuedenDormir } from './dormir.js';

/** @typedef {import('./registro.js').Vista} Vista */
/** @typedef {import('./plan-calculo.js').VistaLeida} VistaLeida */
/** @typedef {import('./plan-calculo.js').Deseado} Deseado */

let _cambiosVistos = 0;

/** One pass; the start plan is looked at again when anything sent changed. */
export function reconciliar() {
  try {
    if (hayVistas()) _reconciliar();
    else _marcarCubiertos(new Set());
  } finally {
    if (cambios() !== _cambiosVistos) {
      _cambiosVistos = cambios();
      planPendiente();
    }
  }
}
registrarPaso(reconciliar);

/** Starts the observer that keeps the holes in step with menus and moving panels (once). */
export function iniciarObservadorMascaras() {
  observarOverlays(() => solicitarDurante(VENTANA_REFRESCO));
}

function _reconciliar() {
  // --- Read: layout once for the whole board.
  const { rects: fijos, menu } = leerOverlays();
  const paneles = leerPaneles();
  /** @type {(VistaLeida & { v: Vista })[]} */
  let vistas = [];
  for (const m of minis()) {
    const v = m.activa;
    const data = buscarPantalla(m.id);
    if (!v || !data || data.isNote || !v.creada) continue;
    vistas.push({ v, id: m.id, label: v.label, data, lectura: paneles.get(m.id), sinPagina: v.sinPagina, parada: v.parada });
  }

  // --- Sleep and wake.
  const ahora = Date.now();
  const minutos = minutosParaDormir();
  vistas = vistas.filter(({ v, data }) => {
    if (!ocultoPorEstado(data)) {
      v.ocultaDesde = null;
      return true;
    }
    if (debeDormir(v, data, ahora, minutos) && todasPuedenDormir(v.id, data)) {
      dormir(v.id);
      return false;
    }
    return true;
  });
  for (const m of [...minis()]) {
    if (!m.dormida) continue;
    const data = buscarPantalla(m.id);
    if (!data) {
      m.dormida = false;
      soltarSiVacia(m.id);
    } else if (!ocultoPorEstado(data)) despertar(m.id, data);
  }

  // --- Plan, then send what differs, phase by phase.
  const deseados = planVistas({
    vistas,
    foco: focusedPantallaId,
    menu,
    levantada: levantada?.label ?? null,
    fijos,
    paneles,
    dpr: window.devicePixelRatio || 1,
    soloAlFrente: clicSoloAlFrente(),
  });
  const pares = vistas.map((x, i) => /** @type {[Vista, Deseado]} */ ([x.v, deseados[i]]));

  /** Panels whose page is shown over their content area. */
  const cubiertos = new Set();
  for (const [v, q] of pares) {
    _colocar(v, q);
    if (q.visible) cubiertos.add(v.id);
  }
  _marcarCubiertos(cubiertos);
  for (const [v, q] of pares) _pagina(v, q);
  _apilar(ordenDeseado(vistas));
  for (const [v, q] of pares) {
    if (!q.clip) continue;
    const clave = claveClip(q.clip);
    if (v.enviado.clip !== clave) {
      v.clip = q.clip;
      anotar(v, 'clip', clave, invocar('set_webview_clip', { label: v.label, ...q.clip }));
    }
  }
  _fondos(ahora, minutos);
  _enganchar();
}

/** Shown or hidden, place and size. @param {Vista} v @param {Deseado} q */
function _colocar(v, q) {
  const e = v.enviado;
  if (e.visible !== q.visible) anotar(v, 'visible', q.visible, opRechazable(v.h, q.visible ? 'show' : 'hide'));
  if (q.pos) {
    const pos = `${q.pos.x},${q.pos.y}`;
    if (e.pos !== pos) anotar(v, 'pos', pos, opRechazable(v.h, 'setPosition', q.pos.x, q.pos.y));
  }
  if (q.tam) {
    const tam = `${q.tam.width},${q.tam.height}`;
    if (e.tam !== tam) anotar(v, 'tam', tam, opRechazable(v.h, 'setSize', q.tam.width, q.tam.height));
  }
}

/**
 * Input (and the panel's focus overlay that takes the click instead), zoom,
 * and the page's scripts in one message when both are due.
 * @param {Vista} v @param {Deseado} q
 */
function _pagina(v, q) {
  const e = v.enviado;
  const overlay = /** @type {HTMLElement|null} */ (elementoPanel(v.id)?.querySelector('.focus-overlay') ?? null);
  if (overlay) {
    const display = q.interactivo ? 'none' : '';
    if (overlay.style.display !== display) overlay.style.display = display;
  }
  if (e.interactivo !== q.interactivo || e.teclado !== q.teclado) {
    const envio = invocar('set_webview_interactive', { label: v.label, interactive: q.interactivo, keyboard: q.teclado });
    anotar(v, 'interactivo', q.interactivo, envio);
    anotar(v, 'teclado', q.teclado, envio);
  }
  if (q.zoom !== null && e.zoom !== q.zoom) anotar(v, 'zoom', q.zoom, invocar('set_webview_zoom', { label: v.label, factor: q.zoom }));
  const scripts = /** @type {['estilo'|'layout', string][]} */ ([]);
  if (q.estilo !== null && e.estilo !== q.estilo) scripts.push(['estilo', q.estilo]);
  if (q.layout !== null && e.layout !== q.layout) scripts.push(['layout', q.layout]);
  if (scripts.length > 0) {
    const envio = invocar('execute_webview_script', { label: v.label, js: scripts.map(([, js]) => js).join('\n') });
    for (const [campo, js] of scripts) anotar(v, campo, js, envio);
  }
}

/**
 * Raises what the wanted order needs. Every view this document made is in
 * the known stacking, shown or not; only the active created ones are put in
 * order. @param {string[]} deseado
 */
function _apilar(deseado) {
  const existentes = new Set();
  for (const m of minis()) for (const l of m.vistas.keys()) existentes.add(l);
  ponerPila(pila.filter((l) => existentes.has(l)));
  for (const label of elevacionesNecesarias(pila, deseado)) {
    ponerPila([...pila.filter((l) => l !== label), label]);
    invocar('raise_webview', { label }).catch(() => {
      // Not known to be on top after all: raised again next time.
      ponerPila(pila.filter((l) => l !== label));
    });
  }
}

/**
 * Background tabs: hidden until chosen; one hidden for longer than the
 * sleep setting, and free to sleep, is closed (its tab keeps the address and
 * gets a web view again when it is chosen).
 * @param {number} ahora @param {number} minutos
 */
function _fondos(ahora, minutos) {
  for (const m of minis()) {
    for (const v of [...m.vistas.values()]) {
      if (v === m.activa || !v.creada) continue;
      if (v.enviado.visible !== false) anotar(v, 'visible', false, opRechazable(v.h, 'hide'));
      const data = buscarPantalla(m.id);
      if (data && debeDormir(v, data, ahora, minutos)) {
        olvidarVista(v);
        dormirVista(v);
        ztLog('pestaña dormida ' + v.label);
      }
    }
  }
}

/**
 * Every created web view of every tab, shown or not, is hooked once: the
 * interception survives reloads, and a second one would duplicate every
 * popup.
 */
function _enganchar() {
  for (const m of minis()) {
    for (const v of m.vistas.values()) {
      if (!v.creada || v.enviado.hook) continue;
      v.enviado.hook = true;
      const label = v.label;
      invocar('hook_popup', { label }).then(
        () => ztLog('hook_popup OK para ' + label),
        (err) => ztLog('hook_popup ERROR para ' + label + ' (wv-' + m.id + '): ' + err),
      );
    }
  }
}

/**
 * Class `con-vista` on exactly the panels whose page is shown over their
 * content area: what lies under a page (the placeholder) is not drawn, so a
 * drag does not repaint it under every panel it passes.
 * @param {Set<string>} ids
 */
function _marcarCubiertos(ids) {
  for (const el of document.querySelectorAll('.mini-pantalla.con-vista')) {
    if (!ids.has(el.id.slice('pantalla-'.length))) el.classList.remove('con-vista');
  }
  for (const id of ids) {
    const el = elementoPanel(id);
    if (el && !el.classList.contains('con-vista')) el.classList.add('con-vista');
  }
}
