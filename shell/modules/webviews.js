// @ts-check
// The one owner of the mini-screens' child web views. It creates and closes
// them, keeps their registries, and is the only place that decides what each
// one should have: where it lies, whether it shows, its clip region with the
// holes of the overlay list, its zoom, its page's layout and style scripts,
// whether it takes input, its place in the native stacking order and its
// popup hook.
//
// Other modules change records and call `solicitar(id)`. Once per animation
// frame the owner reads the layout of every panel at once (no writes in
// between), computes what every active web view should have, compares it with
// what it last sent to that view, and sends only the differences. Timers and
// observers are requests too, so when nothing changed nothing is sent.
//
// What was sent is remembered per label. A failed send is forgotten, so the
// next reconciliation sends it again. When a view's page commits a load, its
// page-side state (layout and style scripts, zoom) counts as not yet sent.
//
// Hidden pages stay alive unless the user chose a sleep setting. Then a view
// hidden (minimised, a background tab) for longer than the setting is closed;
// the record keeps its address, and the view is made again at its place when
// the panel shows again, getting its crop, zoom and input state like any new
// view. Before it closes, the view's session state (history and scroll
// positions) is taken and kept in memory only; the new view restores it, so
// the page comes back where it was. A page never sleeps while it matters
// hidden: a bubble's page, a title with an unread count, sound playing, a
// download running (dormir-calculo.js).
//
// A page whose web process ends (a crash, the memory limit) stops: its view
// is hidden (the panel says so when it is the active page), and the page is
// reloaded once by itself; a page that stops again within a minute waits for
// the user's click, in the background as much as in front.
//
// A fast start: whenever the shown views settle, the owner hands the host a
// start plan (each shown view's label, address, place, zoom and clip, in
// stacking order). At the next start the host makes those views while this
// document still loads; the owner adopts each one its panel asks for, at the
// same address, instead of making it again, and closes the rest.
import { buscarPantalla } from './state.js';
import { contenidoDe, elementoPanel } from './dom.js';
import {
  buscarWebview,
  crearWebviewNativo,
  escuchar,
  etiquetasWebviews,
  guardarPlanInicio,
  invocar,
  moverVistaLevantada,
  soltarVistaLevantada,
  tomarVistasPreparadas,
} from './host.js';
import { dosFrames, esperar, idDeLabel, labelActivo, labelDeTab, labelsDe, ocultoPorEstado, tamanoColocacion, tamanoCreacion } from './utils.js';
import { asegurarTabs } from './tabs.js';
import { guardarEstado, minutosParaDormir, procesoSeparado } from './storage.js';
import { estadoGuardable, motivoDespierta, plazoCumplido, trasParada } from './dormir-calculo.js';
import { leerEstado, leerInicio } from './descargas-calculo.js';
import { argsClip, leerOverlays, leerPaneles, observarOverlays, overlaysDe, paginaDeseada, VENTANA_REFRESCO } from './mascaras.js';
import { SCRIPT_RECARGA, scriptEstiloPagina } from './paginas.js';
import { ztLog } from './log.js';

/** @typedef {import('./host.js').WebviewHandle} WebviewHandle */
/** @typedef {import('./utils.js').Pantalla} Pantalla */

/** Active-web-view registry: mini-screen id → handle of its active page. */
export const webviewsActivos = new Map();
/** @type {Map<string, Map<string, WebviewHandle>>} id → (label → handle) of every live web view. */
export const panelWv = new Map();
/** @type {Map<string, (ResizeObserver|MutationObserver)[]>} */
export const webviewObservers = new Map();
/** id → repeating reconciliation request. */
export const timersPeriodicos = new Map();

/** The focused mini-screen's id, or null. */
export let focusedPantallaId = /** @type {string|null} */ (null);

/** @param {string|null} id */
export function setFocusedPantallaId(id) {
  focusedPantallaId = id;
}

export const RETARDO_INICIO = 25;
export const REAPLICAR_INICIO = [500, 2000, 5000];
export const PERIODO_REAPLICAR = 3000;
export const REAPLICAR_RECARGA = [700, 1600];

// ------------------------------------------------------------ callbacks

/**
 * What higher layers do when a view reports something. Registered once at
 * start-up (main.js); this module never imports them.
 * @type {{ alCrearse: (data: Pantalla) => void, titulo: (id: string, label: string, titulo: unknown) => void }}
 */
const _manejadores = { alCrearse: () => {}, titulo: () => {} };

/** @param {Partial<typeof _manejadores>} m */
export function registrarManejadoresWebview(m) {
  Object.assign(_manejadores, m);
}

// ------------------------------------------------------------ what was sent

/**
 * What was last sent to one web view, by label. An absent field was never
 * sent (or its send failed, or the page it reached is gone).
 * @typedef {{ visible?: boolean, pos?: string, tam?: string, interactivo?: boolean, estilo?: string,
 *   zoom?: number, layout?: string, clip?: string, hook?: boolean }} Enviado
 */
/** @type {Map<string, Enviado>} */
const _enviado = new Map();
/** Clip arguments last sent, by label (what the start plan gives each view). */
const _clipEnviado = new Map();
/** Labels whose created event arrived while they were registered. */
const _creados = new Set();
/** Labels bottom → top as the host stacks the views whose order is known. */
let _pila = /** @type {string[]} */ ([]);
/** Creation generation per mini-screen: closing or re-creating stops a creation in flight. */
const _generacion = new Map();
/**
 * Labels whose page has not committed its first load yet: scripts sent now
 * would reach the empty document that the page replaces, so they wait for
 * the commit (hosts that report commits only).
 */
const _sinPagina = new Set();
/** Label → when (Date.now()) it was first reconciled as hidden. */
const _ocultaDesde = new Map();
/** Mini-screens whose web view sleeps. */
export const dormidas = new Set();
/**
 * Session states of sleeping pages, in memory only: id → (label → the state
 * and the address the page was asleep on). A state is given to the next view
 * made under its label for that same address, once; an address changed
 * meanwhile loads as asked. Dropped when the mini-screen or its tab closes.
 * @type {Map<string, Map<string, { estado: string, url: string }>>}
 */
export const sesiones = new Map();
/** Pages that stopped (their web process ended) and were not reloaded since: label → mini-screen id. */
export const paradas = new Map();
/** Label → when (Date.now()) its page stopped, the recent quick stops only. */
const _tiemposParada = new Map();
export const RETARDO_RECARGA_PARADA = 1500;
/** Labels whose page plays sound now, as the host reports. */
const _sonando = new Set();
/** Downloads running: the file's path → the label of the view it started in. */
const _descargas = new Map();

/** @param {string} label */
function _de(label) {
  let e = _enviado.get(label);
  if (!e) {
    e = {};
    _enviado.set(label, e);
  }
  return e;
}

/** @param {string} label */
function _olvidarLabel(label) {
  if (_enviado.has(label)) _planPendiente();
  _enviado.delete(label);
  _clipEnviado.delete(label);
  _rangoPreparada.delete(label);
  _creados.delete(label);
  _ocultaDesde.delete(label);
  _sinPagina.delete(label);
  _sonando.delete(label);
  // A new view under the label has a live page.
  paradas.delete(label);
  _pila = _pila.filter((l) => l !== label);
  if (_levantada?.label === label) _levantada = null;
}

/**
 * Marks a field as sent with `valor`; if the send fails, and nothing newer
 * was sent meanwhile, the field counts as not sent again.
 * @template {keyof Enviado} K
 * @param {string} label @param {K} campo @param {Enviado[K]} valor @param {Promise<any>} envio
 */
function _anotar(label, campo, valor, envio) {
  const e = _de(label);
  e[campo] = valor;
  _cambios++;
  envio.catch(() => {
    const x = _enviado.get(label);
    if (x && x[campo] === valor) delete x[campo];
  });
}

/**
 * One window-layer operation on a handle; answers whether it succeeded.
 * @param {WebviewHandle|null|undefined} h @param {'show'|'hide'|'close'|'setPosition'|'setSize'} op
 * @param {...number} args
 */
async function _llamarCapa(h, op, ...args) {
  if (!h) return false;
  try {
    await /** @type {any} */ (h)[op](...args);
    return true;
  } catch {
    return false;
  }
}

/** @param {WebviewHandle} h @param {string} op @param {...number} args */
function _opRechazable(h, op, ...args) {
  return Promise.resolve().then(() => /** @type {any} */ (h)[op](...args));
}

/**
 * The page of this label is a new one: its page-side state (the style and
 * layout scripts) was not sent to it. The zoom belongs to the view and
 * outlives its pages.
 * @param {string} label
 */
export function marcarPaginaNueva(label) {
  const e = _enviado.get(label);
  if (!e) return;
  delete e.estilo;
  delete e.layout;
}

// ------------------------------------------------------------ leftovers

/** Labels this document has made views under. */
const _propios = new Set();
/**
 * Labels of views that an earlier load of the shell document left behind,
 * asked once per document; null when the host could not say (then each label
 * is looked up on its own). @type {Promise<Set<string>|null>|null}
 */
let _restos = null;

function _restosDeAntes() {
  if (!_restos) {
    const preparadas = tomarVistasPreparadas().then((vs) => new Map(vs.map((v, rango) => [v.label, { ...v, rango }])));
    _preparadas = preparadas;
    // The views made from the start plan are adopted or closed on their own.
    _restos = Promise.all([etiquetasWebviews(), preparadas]).then(([ls, prep]) =>
      ls ? new Set(ls.filter((l) => !_propios.has(l) && !prep.has(l))) : null,
    );
  }
  return _restos;
}

// ------------------------------------------------------------ the start plan

/**
 * A view the host made at start from the last start plan, not adopted yet.
 * @typedef {{ label: string, url: string, x: number, y: number, width: number, height: number,
 *   zoom: number, separate: boolean, clip?: Record<string, any>, handle: WebviewHandle, rango: number }} VistaPreparada
 */
/** @type {Promise<Map<string, VistaPreparada>>|null} */
let _preparadas = null;
/** Stacking rank of the adopted views made from the plan: below every view made later. */
const _rangoPreparada = new Map();
/** The panels rendered last, once their views were requested. */
let _ultimoLote = /** @type {Promise<void>} */ (Promise.resolve());

/**
 * At start, before the stored board renders: asks the host for the views it
 * made from the start plan (and for what an earlier document left).
 */
export function prepararArranque() {
  _restosDeAntes();
  // The plan also says how large the window is: the next start opens it so.
  window.addEventListener('resize', _planPendiente);
}

/**
 * After the stored board rendered: once its panels have asked for their
 * views, the views made from the plan that none adopted are closed.
 */
export function soltarPreparadasSobrantes() {
  const preparadas = _preparadas;
  if (!preparadas) return Promise.resolve();
  return _ultimoLote.then(async () => {
    const prep = await preparadas;
    const sobrantes = [...prep.values()];
    prep.clear();
    for (const v of sobrantes) await _cerrar(v.handle, v.label);
    if (sobrantes.length > 0) ztLog(`vistas del plan de inicio sin panel: ${sobrantes.length}`);
  });
}

/**
 * The view made from the plan under this label, when it shows this address
 * in the process the setting asks for; one made for something else is closed.
 * @param {string} id @param {string} label @param {string} url
 */
async function _tomarPreparada(id, label, url) {
  if (!_preparadas) return null;
  const prep = await _preparadas;
  const v = prep.get(label);
  if (!v) return null;
  prep.delete(label);
  const sinSesion = !sesiones.get(id)?.has(label);
  if (v.url === url && v.separate === procesoSeparado() && sinSesion) return v;
  await _cerrar(v.handle, label);
  return null;
}

const CAMPOS_CLIP = ['x', 'y', 'w', 'h', 'radius', 'holes', 'roundHoles', 'enable'];
/** What identifies a clip, whatever the order of its fields. @param {Record<string, any>} args */
function _claveClip(args) {
  return JSON.stringify(CAMPOS_CLIP.map((k) => args[k] ?? null));
}

/** Changes sent since the plan was last looked at. */
let _cambios = 0;
let _cambiosVistos = 0;
let _planTimer = /** @type {ReturnType<typeof setTimeout>|null} */ (null);
/** The plan the host keeps, as text; null until one was sent. */
let _planEnviado = /** @type {string|null} */ (null);
/** The plan is sent this long after the views last changed (not during a drag). */
export const RETARDO_PLAN = 1000;
/**
 * The host makes at most this many views at start and refuses a longer plan;
 * a refused plan would also lose the window's size, so only the top ones go.
 */
export const MAX_VISTAS_PLAN = 64;

function _planPendiente() {
  if (_planTimer !== null) clearTimeout(_planTimer);
  _planTimer = setTimeout(_enviarPlan, RETARDO_PLAN);
}

/**
 * The views to make at the next start: every shown, placed active view of a
 * web page, bottom → top (the top ones when there are too many), with what
 * it was last sent.
 */
function _planActual() {
  /** @type {Map<string, string>} */
  const idDe = new Map();
  for (const [id, h] of webviewsActivos) idDe.set(h.label, id);
  const views = [];
  for (const label of _pila) {
    const id = idDe.get(label);
    const e = _enviado.get(label);
    if (id === undefined || !e || !_creados.has(label) || e.visible !== true || !e.pos || !e.tam) continue;
    if (paradas.has(label) || dormidas.has(id)) continue;
    const url = _urlDe(id, label);
    if (!/^https?:\/\/./.test(url)) continue;
    const [x, y] = e.pos.split(',').map(Number);
    const [width, height] = e.tam.split(',').map(Number);
    const zoom = typeof e.zoom === 'number' && e.zoom > 0.05 && e.zoom <= 10 ? e.zoom : 1;
    /** @type {Record<string, any>} */
    const v = { label, url, x, y, width, height, zoom, separate: procesoSeparado() };
    const clip = _clipEnviado.get(label);
    if (clip && e.clip === _claveClip(clip)) v.clip = clip;
    views.push(v);
  }
  return {
    window: { width: Math.round(window.innerWidth), height: Math.round(window.innerHeight) },
    views: views.slice(-MAX_VISTAS_PLAN),
  };
}

function _enviarPlan() {
  _planTimer = null;
  const plan = _planActual();
  const texto = JSON.stringify(plan);
  if (texto === _planEnviado) return;
  _planEnviado = texto;
  guardarPlanInicio(plan).catch((e) => {
    if (_planEnviado === texto) _planEnviado = null;
    ztLog('plan de inicio no guardado: ' + e);
  });
}

/**
 * Closes what an earlier shell document left under these labels; answers how
 * many views it closed.
 * @param {Iterable<string>} labels
 */
async function _cerrarRestos(labels) {
  const restos = await _restosDeAntes();
  let cerrados = 0;
  for (const lbl of labels) {
    if (restos && !restos.has(lbl)) continue;
    restos?.delete(lbl);
    const h = await buscarWebview(lbl);
    if (h && (await _cerrar(h, lbl))) cerrados++;
  }
  return cerrados;
}

// ------------------------------------------------------------ requests

let _frame = /** @type {number|null} */ (null);
/** Until this time (performance.now()), every frame reconciles again. */
let _hasta = 0;
/** @type {(() => void)[]} */
let _esperas = [];

function _programar() {
  if (_frame === null) _frame = requestAnimationFrame(_alFrame);
}

function _alFrame() {
  _frame = null;
  try {
    reconciliar();
  } finally {
    if (performance.now() < _hasta) _programar();
    const esperas = _esperas;
    _esperas = [];
    for (const ok of esperas) ok();
  }
}

/**
 * Asks for a reconciliation on the next animation frame. Every view is
 * reconciled (a move of one panel changes the holes of the others); many
 * requests in one frame make one reconciliation.
 * @param {string} [_id] the mini-screen whose record changed
 */
export function solicitar(_id) {
  _programar();
}

/** Reconciles on every animation frame for `ms` from now (overlays on the move). @param {number} ms */
export function solicitarDurante(ms) {
  _hasta = Math.max(_hasta, performance.now() + ms);
  _programar();
}

/** Completes after the next reconciliation has run. */
export function reconciliado() {
  return new Promise((ok) => {
    _esperas.push(() => ok(undefined));
    _programar();
  });
}

/** After any change of menus, geometry or visibility. */
export function sincronizarVisibilidadWebviews() {
  _programar();
}

/** During drags: the same request (requests are coalesced per frame anyway). */
export function sincronizarWebviewsThrottled() {
  _programar();
}

/** Focus or lock changed for this record. @param {Pantalla} data */
export function actualizarInteractividadWebview(data) {
  if (data) solicitar(data.id);
}

/** Starts the observer that keeps the holes in step with menus and moving panels (once). */
export function iniciarObservadorMascaras() {
  observarOverlays(() => solicitarDurante(VENTANA_REFRESCO));
}

// ------------------------------------------------------------ reconciliation

/**
 * The native stacking order the board asks for: active created views by
 * their panel's stacking value, board order breaking ties.
 * @param {{ label: string, z: number, i: number }[]} vistas
 */
function _ordenDeseado(vistas) {
  return [...vistas].sort((a, b) => a.z - b.z || a.i - b.i).map((v) => v.label);
}

/**
 * Labels to raise, in order, to turn the known stacking into the wanted one:
 * the longest start of the wanted order that the known order already holds
 * (in that order) stays; everything after it is raised.
 * @param {string[]} conocido bottom → top @param {string[]} deseado bottom → top
 */
export function elevacionesNecesarias(conocido, deseado) {
  let j = 0;
  let k = 0;
  for (; k < deseado.length; k++) {
    while (j < conocido.length && conocido[j] !== deseado[k]) j++;
    if (j >= conocido.length) break;
    j++;
  }
  return deseado.slice(k);
}

/**
 * One reconciliation: read every panel once, then send to each active web
 * view what differs from what it last received.
 */
export function reconciliar() {
  if (panelWv.size === 0 && webviewsActivos.size === 0 && dormidas.size === 0) {
    _marcarCubiertos(new Set());
    return;
  }
  try {
    _reconciliar();
  } finally {
    if (_cambios !== _cambiosVistos) {
      _cambiosVistos = _cambios;
      _planPendiente();
    }
  }
}

function _reconciliar() {
  // --- Read: layout once for the whole board.
  const d = window.devicePixelRatio || 1;
  const { rects: fijos, menu } = leerOverlays();
  const paneles = leerPaneles();

  /** @type {{ id: string, data: Pantalla, h: WebviewHandle, label: string, lectura: import('./mascaras.js').LecturaPanel|undefined }[]} */
  let vistas = [];
  for (const [id, h] of webviewsActivos) {
    const data = buscarPantalla(id);
    if (!data || data.isNote || !_creados.has(h.label)) continue;
    vistas.push({ id, data, h, label: h.label, lectura: paneles.get(id) });
  }

  // --- Sleep and wake.
  const ahora = Date.now();
  const minutos = minutosParaDormir();
  vistas = vistas.filter((v) => {
    if (!ocultoPorEstado(v.data)) {
      _ocultaDesde.delete(v.label);
      return true;
    }
    if (_debeDormir(v.id, v.label, v.data, ahora, minutos) && _todasPuedenDormir(v.id, v.data)) {
      _dormir(v.id);
      return false;
    }
    return true;
  });
  for (const id of [...dormidas]) {
    const data = buscarPantalla(id);
    if (!data) dormidas.delete(id);
    else if (!ocultoPorEstado(data)) _despertar(id, data);
  }

  // --- Compute and send, phase by phase.
  /** Panels whose page is shown over their content area. */
  const cubiertos = new Set();
  for (const v of vistas) {
    const e = _de(v.label);
    const visible = !ocultoPorEstado(v.data) && !paradas.has(v.label);
    if (e.visible !== visible) _anotar(v.label, 'visible', visible, _opRechazable(v.h, visible ? 'show' : 'hide'));
    if (visible) cubiertos.add(v.id);
    const r = v.lectura?.contenido;
    if (!r || r.width === 0 || r.height === 0) continue;
    const pos = `${Math.round(r.left)},${Math.round(r.top)}`;
    // A lifted panel's view is moved by the host with its picture.
    if (e.pos !== pos && v.label !== _levantada?.label) _anotar(v.label, 'pos', pos, _opRechazable(v.h, 'setPosition', Math.round(r.left), Math.round(r.top)));
    const t = tamanoColocacion(r, v.data);
    const tam = `${t.width},${t.height}`;
    if (e.tam !== tam) _anotar(v.label, 'tam', tam, _opRechazable(v.h, 'setSize', t.width, t.height));
  }

  _marcarCubiertos(cubiertos);

  for (const v of vistas) {
    const e = _de(v.label);
    const bloqueado = v.data.interactuar === false;
    // While a menu is open no page takes input (a click over one closes the menu).
    const interactivo = !bloqueado && focusedPantallaId === v.id && !menu;
    const overlay = /** @type {HTMLElement|null} */ (elementoPanel(v.id)?.querySelector('.focus-overlay') ?? null);
    if (overlay) {
      const display = interactivo ? 'none' : '';
      if (overlay.style.display !== display) overlay.style.display = display;
    }
    if (e.interactivo !== interactivo) {
      _anotar(v.label, 'interactivo', interactivo, invocar('set_webview_interactive', { label: v.label, interactive: interactivo }));
    }
    // The page's scripts: its style, and (unless minimised: a minimised page
    // keeps what it has until it shows again) its layout, in one message
    // when both are due.
    const estilo = scriptEstiloPagina(bloqueado);
    const p = v.data.minimizado ? null : paginaDeseada(v.data, v.lectura?.contenido ?? null);
    if (p && e.zoom !== p.zoom) _anotar(v.label, 'zoom', p.zoom, invocar('set_webview_zoom', { label: v.label, factor: p.zoom }));
    if (_sinPagina.has(v.label)) continue;
    const scripts = /** @type {['estilo'|'layout', string][]} */ ([]);
    if (e.estilo !== estilo) scripts.push(['estilo', estilo]);
    if (p && p.layout !== null && e.layout !== p.layout) scripts.push(['layout', p.layout]);
    if (scripts.length > 0) {
      const envio = invocar('execute_webview_script', { label: v.label, js: scripts.map(([, js]) => js).join('\n') });
      for (const [campo, js] of scripts) _anotar(v.label, campo, js, envio);
    }
  }

  // Every view this document made is in the stacking, shown or not; only the
  // active created ones are put in order.
  const existentes = new Set();
  for (const mapa of panelWv.values()) for (const l of mapa.keys()) existentes.add(l);
  _pila = _pila.filter((l) => existentes.has(l));
  const deseado = _ordenDeseado(vistas.map((v, i) => ({ label: v.label, z: v.lectura ? v.lectura.z : 0, i })));
  for (const label of elevacionesNecesarias(_pila, deseado)) {
    _pila = _pila.filter((l) => l !== label);
    _pila.push(label);
    invocar('raise_webview', { label }).catch(() => {
      // Not known to be on top after all: raised again next time.
      _pila = _pila.filter((l) => l !== label);
    });
  }

  for (const v of vistas) {
    const r = v.lectura?.contenido;
    if (!r || !v.lectura) continue;
    const args = argsClip(r, overlaysDe(v.lectura, fijos, paneles), d, v.data);
    if (!args) continue;
    const clave = _claveClip(args);
    if (_de(v.label).clip !== clave) {
      _clipEnviado.set(v.label, args);
      _anotar(v.label, 'clip', clave, invocar('set_webview_clip', { label: v.label, ...args }));
    }
  }

  // Background tabs: hidden until chosen; one hidden for longer than the
  // sleep setting, and free to sleep, is closed (its tab keeps the address
  // and gets a web view again when it is chosen).
  for (const [id, mapa] of panelWv) {
    const activo = webviewsActivos.get(id);
    for (const [label, h] of [...mapa]) {
      if (h === activo || !_creados.has(label)) continue;
      const e = _de(label);
      if (e.visible !== false) _anotar(label, 'visible', false, _opRechazable(h, 'hide'));
      const data = buscarPantalla(id);
      if (data && _debeDormir(id, label, data, ahora, minutos)) {
        mapa.delete(label);
        _olvidarLabel(label);
        _dormirVista(id, label, h);
        ztLog('pestaña dormida ' + label);
      }
    }
  }

  // Every created web view of every tab, shown or not, is hooked once: the
  // interception survives reloads, and a second one would duplicate every
  // popup.
  for (const [id, mapa] of panelWv) {
    for (const label of mapa.keys()) {
      if (!_creados.has(label)) continue;
      const e = _de(label);
      if (e.hook) continue;
      e.hook = true;
      invocar('hook_popup', { label }).then(
        () => ztLog('hook_popup OK para ' + label),
        (err) => ztLog('hook_popup ERROR para ' + label + ' (wv-' + id + '): ' + err),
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

// ------------------------------------------------------------ lifting

/**
 * The panel lifted for a drag, if any, with its view's place against the
 * panel's box.
 * @type {null | { id: string, label: string, dx: number, dy: number }}
 */
let _levantada = null;

/** @typedef {import('./host.js').SeguirLevantada} SeguirLevantada */

/** The drop shadow of a dragged panel: the style sheet's (its main layer in dark mode). */
function _sombraArrastre() {
  const oscuro = document.body.classList.contains('dark-mode');
  return { y: 16, blur: 40, alpha: oscuro ? 0.4 : 0.2 };
}

/**
 * Lifts a panel off the board for a drag. The host shows a picture of the
 * panel as the shell shows it now (so its look must already be painted)
 * just under its page, and moves both on moverLevantada(); the shell's
 * document then stands still while the panel moves, and the panel's own
 * element should be hidden (class `levantada`) while it is lifted. False,
 * and nothing changed, when the panel shows no page, the host cannot lift, or
 * `op.sigue()` says the drag ended while the host was asked. With
 * `op.seguir`, a host that can moves the panel with the pointer itself from
 * then on, and the shell hears of it through `seguir.onStep` instead of
 * pointer moves: the answer is then 'sigue' ('mueve': the shell moves it).
 * `op.alPedir` runs as soon as the host has been asked: the host takes the
 * picture before the shell paints again, so the element may be hidden then
 * (and shown again if the answer is false).
 * @param {string} id @param {HTMLElement} el
 * @param {{ sigue?: () => boolean, seguir?: SeguirLevantada, alPedir?: () => void }} [op]
 * @returns {Promise<false|'mueve'|'sigue'>}
 */
export async function levantar(id, el, op = {}) {
  const { sigue = () => true, seguir, alPedir } = op;
  const h = webviewsActivos.get(id);
  if (_levantada || !h || typeof h.lift !== 'function' || !_creados.has(h.label)) return false;
  const e = _de(h.label);
  if (e.visible !== true || !e.pos) return false;
  const caja = el.getBoundingClientRect();
  const [vx, vy] = e.pos.split(',').map(Number);
  const x = Math.round(caja.left);
  const y = Math.round(caja.top);
  const radio = parseFloat(getComputedStyle(el).borderTopLeftRadius) || 0;
  /** @type {'mueve'|'sigue'} */
  let modo = 'mueve';
  try {
    const box = { x, y, width: Math.round(caja.width), height: Math.round(caja.height), radius: Math.round(radio), shadow: _sombraArrastre() };
    const pedido = seguir ? h.lift(box, seguir) : h.lift(box);
    alPedir?.();
    const r = await pedido;
    modo = r && r.follows === true ? 'sigue' : 'mueve';
  } catch (err) {
    ztLog('no se pudo levantar ' + h.label + ': ' + err);
    return false;
  }
  if (webviewsActivos.get(id) !== h || !sigue()) {
    soltarVistaLevantada();
    return false;
  }
  _levantada = { id, label: h.label, dx: vx - x, dy: vy - y };
  return modo;
}

/**
 * Moves the lifted panel's box to x, y (its view goes with it). `siempre`:
 * even to where the shell last put it (the host may have moved it since).
 * @param {number} x @param {number} y @param {boolean} [siempre]
 */
export function moverLevantada(x, y, siempre = false) {
  const l = _levantada;
  if (!l) return;
  const pos = `${Math.round(x) + l.dx},${Math.round(y) + l.dy}`;
  if (!siempre && _de(l.label).pos === pos) return;
  _anotar(l.label, 'pos', pos, moverVistaLevantada(x, y));
}

/**
 * Ends the lift. Normally once the panel's element shows again where its
 * view is, so the picture goes after the element has been painted and
 * nothing flickers; `yaMismo`: at once (the element took another size, and
 * the view is placed on the next frame).
 * @param {boolean} [yaMismo]
 */
export async function bajar(yaMismo = false) {
  if (!_levantada) return;
  const l = _levantada;
  if (!yaMismo) await dosFrames();
  if (_levantada === l) _levantada = null;
  solicitar();
  await soltarVistaLevantada();
}

// ------------------------------------------------------------ lifecycle

/** Closes a hidden mini-screen's web view; its record keeps what makes it again. @param {string} id */
function _dormir(id) {
  dormidas.add(id);
  elementoPanel(id)?.classList.remove('parada');
  elementoPanel(id)?.classList.add('dormida');
  _desconectarObservers(id);
  const mapa = panelWv.get(id);
  panelWv.delete(id);
  const activo = webviewsActivos.get(id);
  webviewsActivos.delete(id);
  const todos = mapa ? [...mapa] : [];
  if (activo && !todos.some(([, h]) => h === activo)) todos.push([activo.label, activo]);
  for (const [lbl, h] of todos) {
    _olvidarLabel(lbl);
    _dormirVista(id, lbl, h);
  }
  ztLog('webview dormido wv-' + id);
}

/**
 * Whether a hidden page is due to sleep now. While something keeps it awake
 * (dormir-calculo.js) its hidden time starts again, so it sleeps only after
 * the full setting with nothing to keep it.
 * @param {string} id @param {string} label @param {Pantalla} data @param {number} ahora @param {number} minutos
 */
function _debeDormir(id, label, data, ahora, minutos) {
  if (_motivoDespierta(id, label, data) !== null) {
    _ocultaDesde.set(label, ahora);
    return false;
  }
  const desde = _ocultaDesde.get(label) ?? ahora;
  _ocultaDesde.set(label, desde);
  return plazoCumplido(desde, ahora, minutos);
}

/**
 * A mini-screen sleeps with all its pages: none of them may be kept awake.
 * @param {string} id @param {Pantalla} data
 */
function _todasPuedenDormir(id, data) {
  for (const label of panelWv.get(id)?.keys() ?? []) if (_motivoDespierta(id, label, data) !== null) return false;
  return true;
}

/**
 * What keeps one page of a mini-screen awake, or null.
 * @param {string} id @param {string} label @param {Pantalla} data
 */
function _motivoDespierta(id, label, data) {
  const tab = Array.isArray(data.tabs) ? data.tabs.find((t) => labelDeTab(id, t) === label) : null;
  const activa = webviewsActivos.get(id)?.label === label;
  let descargando = false;
  for (const l of _descargas.values()) if (l === label) descargando = true;
  return motivoDespierta({
    burbuja: !!data.flotante,
    titulo: activa ? (data.tituloPagina ?? tab?.titulo) : tab?.titulo,
    sonando: _sonando.has(label),
    descargando,
  });
}

/**
 * Once at start: the download events tell which pages have a download
 * running (those never sleep).
 */
export function seguirDescargas() {
  escuchar('descarga-iniciada', (e) => {
    const inicio = leerInicio(e.payload);
    if (inicio && inicio.label) _descargas.set(inicio.ruta, inicio.label);
  }).catch(() => null);
  escuchar('descarga-estado', (e) => {
    const cambio = leerEstado(e.payload);
    if (cambio && cambio.estado !== 'en_curso') _descargas.delete(cambio.ruta);
  }).catch(() => null);
}

/**
 * The address a page of this mini-screen loads when its view is made again.
 * @param {string} id @param {string} label
 */
function _urlDe(id, label) {
  const data = buscarPantalla(id);
  if (!data) return '';
  const tab = Array.isArray(data.tabs) ? data.tabs.find((t) => labelDeTab(id, t) === label) : null;
  return (tab && tab.url) || data.url || '';
}

/**
 * Closes one sleeping page's view after taking its session state. Its
 * handlers go at once; the state is read and the view closed in the
 * mini-screen's queue, so a view made again for it waits for both.
 * @param {string} id @param {string} label @param {WebviewHandle} h
 */
function _dormirVista(id, label, h) {
  _soltarEscuchas(h);
  if (!sesiones.has(id)) sesiones.set(id, new Map());
  const url = _urlDe(id, label);
  enColaPanel(id, async () => {
    let estado = null;
    if (typeof h.sessionState === 'function') {
      try {
        estado = await h.sessionState();
      } catch (e) {
        ztLog(`estado de sesion no disponible ${label}: ${e}`);
      }
    }
    // A mini-screen closed meanwhile keeps nothing.
    const estados = sesiones.get(id);
    if (typeof estado === 'string' && estado !== '' && !estadoGuardable(estado)) {
      ztLog(`estado de sesion demasiado grande ${label}: ${estado.length}; despertara en su direccion`);
    } else if (estados && estadoGuardable(estado)) {
      estados.set(label, { estado: /** @type {string} */ (estado), url });
    }
    await _cerrar(h, label);
  });
}

/**
 * The session state kept for a label, taken out (it is given once), when it
 * was kept for this address.
 * @param {string} id @param {string} label @param {string} url
 */
function _tomarSesion(id, label, url) {
  const estados = sesiones.get(id);
  const guardado = estados?.get(label);
  estados?.delete(label);
  return guardado && guardado.url === url ? guardado.estado : undefined;
}

/** The panel shows again: its web view is made at its place. @param {string} id @param {Pantalla} data */
function _despertar(id, data) {
  dormidas.delete(id);
  elementoPanel(id)?.classList.remove('dormida');
  const contenido = contenidoDe(id);
  if (contenido) actualizarWebview(id, data.url || '', contenido);
}

/**
 * What each handle this module made listens to, so that closing it drops
 * them: a view made later under the same label (a reloaded template reuses
 * ids) must never get an old view's created event.
 * @type {WeakMap<WebviewHandle, (() => void)[]>}
 */
const _escuchas = new WeakMap();

/** @param {WebviewHandle} h */
function _soltarEscuchas(h) {
  for (const quitar of _escuchas.get(h) || []) {
    try {
      quitar();
    } catch {
      // a handle that cannot unlisten any more has nothing left to deliver
    }
  }
  _escuchas.delete(h);
}

/** Closes a web view; a failure is logged with its label. @param {WebviewHandle} h @param {string} [label] */
async function _cerrar(h, label) {
  _soltarEscuchas(h);
  try {
    await h.close();
    return true;
  } catch (e) {
    console.error('No se pudo cerrar el webview', label || h.label, e);
    return false;
  }
}

/** @param {string} id */
function _desconectarObservers(id) {
  const obs = webviewObservers.get(id);
  if (obs) for (const o of obs) o.disconnect();
  webviewObservers.delete(id);
}

/** @param {string} id */
export function pararTimerPeriodico(id) {
  const t = timersPeriodicos.get(id);
  if (t !== undefined) clearInterval(t);
  timersPeriodicos.delete(id);
}

/** Every 3000 ms, a request: a page that rebuilt itself gets what it lacks. @param {string} id */
function _iniciarTimerPeriodico(id) {
  pararTimerPeriodico(id);
  const t = setInterval(() => {
    if (!buscarPantalla(id)) {
      pararTimerPeriodico(id);
      return;
    }
    solicitar(id);
  }, PERIODO_REAPLICAR);
  timersPeriodicos.set(id, t);
}

/** @param {string} id */
function _nuevaGeneracion(id) {
  const g = (_generacion.get(id) || 0) + 1;
  _generacion.set(id, g);
  return g;
}

/**
 * Panels rendered in the current task, whose web views are requested
 * together. @type {{ data: Pantalla, contenido: HTMLElement }[] | null}
 */
let _lote = null;

/**
 * Panel start, for every web record that is rendered: 25 ms later its web
 * view is requested; then reconciliation is requested at 500, 2000 and
 * 5000 ms and every 3000 ms until it closes. The panels rendered in one task
 * (a whole board at start-up) have their views requested in one task too, so
 * the shell lays out and paints once for all of them, not once per view.
 * @param {Pantalla} data @param {HTMLElement} contenido
 */
export function iniciarPanel(data, contenido) {
  // What an earlier shell document left is asked for now, once, so that the
  // answer is there when the view is made.
  _restosDeAntes();
  if (_lote) {
    _lote.push({ data, contenido });
    return;
  }
  const lote = [{ data, contenido }];
  _lote = lote;
  queueMicrotask(() => {
    if (_lote === lote) _lote = null;
  });
  _ultimoLote = new Promise((hecho) => {
    setTimeout(() => {
      Promise.all(lote.map((p) => _iniciarVista(p.data, p.contenido))).then(() => hecho(), () => hecho());
    }, RETARDO_INICIO);
  });
}

/** @param {Pantalla} data @param {HTMLElement} contenido */
async function _iniciarVista(data, contenido) {
  const id = data.id;
  if (buscarPantalla(id) !== data || !contenido.isConnected) return;
  if (!(await actualizarWebview(id, data.url || '', contenido))) return;
  for (const ms of REAPLICAR_INICIO) setTimeout(() => solicitar(id), ms);
  _iniciarTimerPeriodico(id);
}

/** The chain of web-view operations of each mini-screen, by id. */
const _colas = new Map();

/**
 * Runs `fn` after every earlier operation of this mini-screen that went
 * through here has completed: creating, switching, adding and closing its
 * web views never interleave, so no tab ends up with two web views and the
 * active registry never points at a view another step replaced.
 * @template T @param {string} id @param {() => Promise<T>} fn @returns {Promise<T>}
 */
export function enColaPanel(id, fn) {
  const previa = _colas.get(id) || Promise.resolve();
  const esta = previa.then(fn, fn);
  const fin = esta.then(
    () => undefined,
    () => undefined,
  );
  _colas.set(id, fin);
  fin.then(() => {
    if (_colas.get(id) === fin) _colas.delete(id);
  });
  return esta;
}

/**
 * Creates the active page's web view of a mini-screen over its content area,
 * after closing what the registries hold and any leftover under its labels.
 * Completes once the web view has been requested; answers whether it was.
 * @param {string} id @param {string} urlFallback @param {HTMLElement} contenido
 */
export function actualizarWebview(id, urlFallback, contenido) {
  const gen = _nuevaGeneracion(id);
  return enColaPanel(id, () => _actualizarWebview(id, urlFallback, contenido, gen));
}

/** @param {string} id @param {string} urlFallback @param {HTMLElement} contenido @param {number} gen */
async function _actualizarWebview(id, urlFallback, contenido, gen) {
  const data = buscarPantalla(id);
  if (!data || _generacion.get(id) !== gen) return false;
  dormidas.delete(id);
  elementoPanel(id)?.classList.remove('dormida', 'parada');
  _desconectarObservers(id);
  // New tab keys name the web views; store them before any web view bears them.
  if (asegurarTabs(data)) guardarEstado();
  const label = labelActivo(data);
  const tab = /** @type {any[]} */ (data.tabs)[/** @type {number} */ (data.tabActiva)];
  const url = (tab && tab.url) || urlFallback;

  const mapa = panelWv.get(id);
  const activo = webviewsActivos.get(id);
  webviewsActivos.delete(id);
  const yaCerrados = new Set();
  if (mapa) {
    const viejos = [...mapa];
    mapa.clear();
    for (const [lbl, h] of viejos) {
      yaCerrados.add(h);
      _olvidarLabel(lbl);
      await _cerrar(h, lbl);
    }
  }
  if (activo && !yaCerrados.has(activo)) {
    _olvidarLabel(activo.label);
    await _cerrar(activo);
  }

  const preparada = await _tomarPreparada(id, label, url);
  if (!preparada && (await _cerrarRestos(labelsDe(data))) > 0) await esperar(50);

  // The mini-screen may have been closed, re-rendered or asked again while we waited.
  if (_generacion.get(id) !== gen || buscarPantalla(id) !== data || !contenido.isConnected) {
    if (preparada) await _cerrar(preparada.handle, label);
    return false;
  }

  const h = preparada ? _adoptar(id, preparada) : _crearVista(id, label, url, contenido);
  if (!h) return false;
  webviewsActivos.set(id, h);
  _observar(id, contenido);
  // A view made from the plan already exists: it is created now.
  if (preparada) _alCrearse(id, label, h);
  return true;
}

/**
 * Enters a view made from the start plan in the mini-screen's registry as if
 * this document had made it: the host made it at the planned place, shown,
 * taking input, with the planned zoom and clip, below every view made later.
 * Its first load may have committed already, so its page-side state is sent
 * at once (a commit after that sends it again).
 * @param {string} id @param {VistaPreparada} v
 */
function _adoptar(id, v) {
  const { label, handle: h } = v;
  if (!panelWv.has(id)) panelWv.set(id, new Map());
  /** @type {Map<string, WebviewHandle>} */ (panelWv.get(id)).set(label, h);
  _olvidarLabel(label);
  _propios.add(label);
  /** @type {Enviado} */
  const e = { pos: `${v.x},${v.y}`, tam: `${v.width},${v.height}`, visible: true, interactivo: true, zoom: v.zoom };
  if (v.clip) {
    e.clip = _claveClip(v.clip);
    _clipEnviado.set(label, v.clip);
  }
  _enviado.set(label, e);
  let j = 0;
  while (j < _pila.length && (_rangoPreparada.get(_pila[j]) ?? Infinity) < v.rango) j++;
  _pila.splice(j, 0, label);
  _rangoPreparada.set(label, v.rango);
  _escuchar(id, label, h, false);
  ztLog('webview adoptado del plan de inicio wv-' + id);
  return h;
}

/**
 * Requests one web view of a mini-screen under `label` at its content area,
 * enters it in the mini-screen's registry and listens to it.
 * @param {string} id @param {string} label @param {string} url @param {HTMLElement|null} contenido
 */
function _crearVista(id, label, url, contenido) {
  const data = buscarPantalla(id);
  if (!data) return null;
  const g = contenido ? tamanoCreacion(contenido.getBoundingClientRect(), data) : { x: 60, y: 60, width: 400, height: 300 };
  const h = crearWebviewNativo(label, url, g, _tomarSesion(id, label, url));
  if (!h) return null;
  if (!panelWv.has(id)) panelWv.set(id, new Map());
  /** @type {Map<string, WebviewHandle>} */ (panelWv.get(id)).set(label, h);
  _olvidarLabel(label);
  _propios.add(label);
  // The host makes the view at this rectangle, shown, taking input and above
  // every view made before it: that much is already sent.
  _enviado.set(label, { pos: `${g.x},${g.y}`, tam: `${g.width},${g.height}`, visible: true, interactivo: true });
  _pila.push(label);
  _escuchar(id, label, h, true);
  return h;
}

/**
 * Listens to a view of a mini-screen: its title, load commits, the end of
 * its web process and its created event.
 * @param {string} id @param {string} label @param {WebviewHandle} h
 * @param {boolean} nueva the page has not committed its first load (scripts wait for it)
 */
function _escuchar(id, label, h, nueva) {
  const escuchas = [h.onTitleChanged((titulo) => _manejadores.titulo(id, label, titulo))];
  if (typeof h.onLoadCommitted === 'function') {
    if (nueva) _sinPagina.add(label);
    escuchas.push(
      h.onLoadCommitted(() => {
        _sinPagina.delete(label);
        marcarPaginaNueva(label);
        solicitar(id);
      }),
    );
  }
  if (typeof h.onProcessTerminated === 'function') {
    escuchas.push(h.onProcessTerminated((motivo) => _alTerminar(id, label, h, motivo)));
  }
  if (typeof h.onAudioChanged === 'function') {
    escuchas.push(
      h.onAudioChanged((sonando) => {
        if (panelWv.get(id)?.get(label) !== h) return;
        if (sonando === true) _sonando.add(label);
        else _sonando.delete(label);
      }),
    );
  }
  escuchas.push(h.once('error', (err) => console.error('Error del webview', label, err)));
  if (nueva) escuchas.push(h.once('created', () => _alCrearse(id, label, h)));
  _escuchas.set(
    h,
    escuchas.filter((f) => typeof f === 'function'),
  );
}

/** The panel's observers request a reconciliation when it moves or resizes. @param {string} id @param {HTMLElement} contenido */
function _observar(id, contenido) {
  _desconectarObservers(id);
  const panel = elementoPanel(id);
  const rObs = new ResizeObserver(() => solicitar(id));
  rObs.observe(contenido);
  const mObs = new MutationObserver(() => solicitar(id));
  if (panel) mObs.observe(panel, { attributes: true, attributeFilter: ['style', 'class'] });
  webviewObservers.set(id, [rObs, mObs]);
}

/**
 * Makes the active tab's web view the mini-screen's active one, creating it
 * first when the tab has none (after closing any leftover the window layer
 * still holds under its label). Its page-side state counts as not sent, so
 * the next reconciliation shows, places, clips and lays it out afresh. Call
 * it inside `enColaPanel`. Answers whether the tab has a web view now.
 * @param {string} id
 */
export async function activarWebviewTab(id) {
  const data = buscarPantalla(id);
  if (!data) return false;
  if (asegurarTabs(data)) guardarEstado();
  // A sleeping mini-screen makes its active page when it shows again.
  if (dormidas.has(id)) return false;
  const gen = _generacion.get(id);
  const label = labelActivo(data);
  let h = panelWv.get(id)?.get(label) ?? null;
  if (!h) {
    // Left over from before the shell document was reloaded.
    if ((await _cerrarRestos([label])) > 0) await esperar(40);
    const contenido = contenidoDe(id);
    if (_generacion.get(id) !== gen || buscarPantalla(id) !== data || labelActivo(data) !== label) return false;
    const tab = /** @type {any[]} */ (data.tabs)[/** @type {number} */ (data.tabActiva)];
    h = _crearVista(id, label, (tab && tab.url) || 'about:blank', contenido);
    if (!h) return false;
    if (contenido && !webviewObservers.has(id)) _observar(id, contenido);
    if (!timersPeriodicos.has(id)) _iniciarTimerPeriodico(id);
  }
  webviewsActivos.set(id, h);
  _ocultaDesde.delete(label);
  marcarPaginaNueva(label);
  // A tab whose page stopped in the background says so once chosen.
  _pintarParada(id);
  solicitar(id);
  return true;
}

/**
 * Closes the web view of one tab: the registered handle, then whatever the
 * window layer still finds under its label. Call it inside `enColaPanel`.
 * @param {string} id @param {string} label
 */
export async function cerrarWebviewTab(id, label) {
  const mapa = panelWv.get(id);
  const h = mapa?.get(label);
  mapa?.delete(label);
  sesiones.get(id)?.delete(label);
  _tiemposParada.delete(label);
  if (h && webviewsActivos.get(id) === h) webviewsActivos.delete(id);
  _olvidarLabel(label);
  // A view that closed held the label: nothing else can be under it.
  if (h && (await _cerrar(h, label))) return;
  const resto = await buscarWebview(label);
  if (resto) await _cerrar(resto, label);
}

/**
 * The created event of a mini-screen's web view: from now on it is
 * reconciled (shown or hidden, placed, clipped, given input, raised, hooked).
 * @param {string} id @param {string} label @param {WebviewHandle} h
 */
function _alCrearse(id, label, h) {
  const data = buscarPantalla(id);
  if (!data || panelWv.get(id)?.get(label) !== h) {
    // Closed or replaced while it was being created: nothing else closes it
    // now. Closing goes by label, so not while a newer view holds that label.
    _soltarEscuchas(h);
    const otro = [...panelWv.values()].some((m) => m.has(label) && m.get(label) !== h);
    if (!otro) _llamarCapa(h, 'close');
    return;
  }
  _creados.add(label);
  if (webviewsActivos.get(id) === h && !ocultoPorEstado(data)) {
    _manejadores.alCrearse(data);
  } else {
    // A background tab stays hidden until chosen, a minimised panel's or a
    // collapsed bubble's page until it shows again.
    _anotar(label, 'visible', false, _opRechazable(h, 'hide'));
  }
  ztLog('webview creado wv-' + id);
  solicitar(id);
}

/**
 * A view's web process ended. The page stops: its view is hidden (the panel
 * says so while it is the active page) and it is reloaded after a moment,
 * unless it keeps stopping (trasParada): then it waits for the user's
 * reload, also when it is a background tab.
 * @param {string} id @param {string} label @param {WebviewHandle} h @param {unknown} motivo
 */
function _alTerminar(id, label, h, motivo) {
  if (panelWv.get(id)?.get(label) !== h) return;
  ztLog(`pagina detenida ${label} (${String(motivo)})`);
  _sinPagina.add(label);
  _sonando.delete(label);
  marcarPaginaNueva(label);
  const { paradas: tiempos, recargar } = trasParada(_tiemposParada.get(label) ?? [], Date.now());
  _tiemposParada.set(label, tiempos);
  paradas.set(label, id);
  _pintarParada(id);
  solicitar(id);
  if (!recargar) {
    ztLog('pagina detenida otra vez, espera a que la recarguen ' + label);
    return;
  }
  setTimeout(() => {
    if (paradas.get(label) === id && panelWv.get(id)?.get(label) === h) _recargarParada(id, label, h);
  }, RETARDO_RECARGA_PARADA);
}

/** Class `parada` on the panel exactly while its active page is stopped. @param {string} id */
function _pintarParada(id) {
  const h = webviewsActivos.get(id);
  const parada = !!h && paradas.get(h.label) === id;
  const el = elementoPanel(id);
  if (el && el.classList.contains('parada') !== parada) el.classList.toggle('parada', parada);
}

/**
 * Reloads the active page when it stopped (the panel's button): the view
 * gets a new web process and shows again.
 * @param {string} id
 */
export function recargarParada(id) {
  const h = webviewsActivos.get(id);
  const data = buscarPantalla(id);
  const label = h ? h.label : data ? labelActivo(data) : '';
  if (paradas.get(label) !== id) return;
  _recargarParada(id, label, h);
}

/**
 * Reloads one stopped page of a mini-screen, in front or in the background;
 * an active page without a view that can reload is made again.
 * @param {string} id @param {string} label @param {WebviewHandle|undefined} h
 */
function _recargarParada(id, label, h) {
  paradas.delete(label);
  _pintarParada(id);
  ztLog('recargando pagina detenida ' + label);
  if (h && h.label === label && typeof h.reload === 'function') {
    _opRechazable(h, 'reload').catch((e) => ztLog('recarga fallida ' + label + ': ' + e));
    solicitar(id);
    return;
  }
  const data = buscarPantalla(id);
  const contenido = contenidoDe(id);
  if (data && contenido && labelActivo(data) === label) actualizarWebview(id, data.url || '', contenido);
}

/**
 * Applies the record's minimised state to its panel; the view follows on the
 * next reconciliation (hidden while minimised).
 * @param {Pantalla} data @param {HTMLElement|null} [el]
 */
export function aplicarMinimizado(data, el) {
  const panel = el || elementoPanel(data.id);
  if (panel) panel.classList.toggle('minimizada', !!data.minimizado);
  solicitar(data.id);
}

/**
 * Reloads the active page inside its web view; the popup hook survives. The
 * page's load commit marks its page-side state as not sent.
 * @param {Pantalla} data
 */
export function recargarWebviewEnSitio(data) {
  if (!webviewsActivos.has(data.id)) return;
  invocar('execute_webview_script', { label: labelActivo(data), js: SCRIPT_RECARGA }).catch(() => null);
  for (const ms of REAPLICAR_RECARGA) setTimeout(() => solicitar(data.id), ms);
}

/**
 * Closes every web view of a mini-screen that the registries hold and forgets
 * them; a creation still in flight for it stops. Everything is forgotten
 * before the first await; completes once every close was attempted.
 * @param {string} id
 */
export async function destroyWebview(id) {
  _nuevaGeneracion(id);
  dormidas.delete(id);
  sesiones.delete(id);
  for (const label of [..._tiemposParada.keys()]) if (idDeLabel(label) === id) _tiemposParada.delete(label);
  _desconectarObservers(id);
  const mapa = panelWv.get(id);
  panelWv.delete(id);
  const activo = webviewsActivos.get(id);
  webviewsActivos.delete(id);
  const todos = mapa ? [...mapa] : [];
  if (activo && !todos.some(([, h]) => h === activo)) todos.push([activo.label, activo]);
  for (const [lbl] of todos) _olvidarLabel(lbl);
  for (const [lbl, h] of todos) await _cerrar(h, lbl);
}

/** Hides every web view of every mini-screen; completes when all hides were answered. */
export async function ocultarTodosLosWebviews() {
  const todos = [];
  for (const mapa of panelWv.values()) {
    for (const h of mapa.values()) {
      // The next reconciliation shows again what should show.
      _de(h.label).visible = false;
      todos.push(_llamarCapa(h, 'hide'));
    }
  }
  await Promise.all(todos);
}

/** Before the shell document unloads, close every web view it knows, without waiting. */
export function cerrarTodoAlDescargar() {
  const vistos = new Set();
  for (const mapa of panelWv.values()) {
    for (const h of mapa.values()) {
      vistos.add(h);
      _llamarCapa(h, 'close');
    }
  }
  for (const h of webviewsActivos.values()) if (!vistos.has(h)) _llamarCapa(h, 'close');
}

/** Registers the unload clean-up once. */
export function instalarCierreAlDescargar() {
  window.addEventListener('pagehide', cerrarTodoAlDescargar);
}
