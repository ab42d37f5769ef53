// @ts-check
// A fast start. Whenever the shown views settle, the owner hands the host a
// start plan (each shown view's label, address, place, zoom, clip and
// container, in stacking order). At the next start the host makes those views while this
// document still loads; the owner adopts each one its panel asks for, at the
// same address, instead of making it again, and closes the rest.
//
// Also here: what an earlier load of the shell document left behind under
// the labels this one needs, which is closed before a view is made.
import { buscarPantalla } from '../state.js';
import { buscarWebview, etiquetasWebviews, guardarPlanInicio, tomarVistasPreparadas } from '../host.js';
import { labelDeTab } from '../utils.js';
import { procesoSeparado } from '../storage.js';
import { contenedorDe } from '../contenedores.js';
import { ztLog } from '../log.js';
import { cerrar } from './capa.js';
import { minis, miniSiHay, pila } from './registro.js';

/** @typedef {import('../host.js').WebviewHandle} WebviewHandle */

/**
 * A view the host made at start from the last start plan, not adopted yet.
 * @typedef {{ label: string, url: string, x: number, y: number, width: number, height: number,
 *   zoom: number, separate: boolean, container?: string, clip?: Record<string, any>, handle: WebviewHandle, rango: number }} VistaPreparada
 */

/** Labels this document has made views under. */
const _propios = new Set();
/**
 * Labels of views that an earlier load of the shell document left behind,
 * asked once per document; null when the host could not say (then each label
 * is looked up on its own). @type {Promise<Set<string>|null>|null}
 */
let _restos = null;
/** @type {Promise<Map<string, VistaPreparada>>|null} */
let _preparadas = null;
/** The panels rendered last, once their views were requested. */
let _ultimoLote = /** @type {Promise<void>} */ (Promise.resolve());

/** This document makes (or adopts) a view under this label. @param {string} label */
export function anotarPropio(label) {
  _propios.add(label);
}

/** The panels rendered last have asked for their views once `lote` completes. @param {Promise<void>} lote */
export function ponerUltimoLote(lote) {
  _ultimoLote = lote;
}

/** Asks the host once for the views made from the plan and for what an earlier document left. */
export function restosDeAntes() {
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

/**
 * At start, before the stored board renders: asks the host for the views it
 * made from the start plan (and for what an earlier document left).
 */
export function prepararArranque() {
  restosDeAntes();
  // The plan also says how large the window is: the next start opens it so.
  window.addEventListener('resize', planPendiente);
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
    for (const v of sobrantes) await cerrar(v.handle, v.label);
    if (sobrantes.length > 0) ztLog(`vistas del plan de inicio sin panel: ${sobrantes.length}`);
  });
}

/**
 * The view made from the plan under this label, when it shows this address
 * in the process the setting asks for and in the mini-screen's container;
 * one made for something else is closed.
 * @param {string} id @param {string} label @param {string} url
 */
export async function tomarPreparada(id, label, url) {
  if (!_preparadas) return null;
  const prep = await _preparadas;
  const v = prep.get(label);
  if (!v) return null;
  prep.delete(label);
  const sinSesion = !miniSiHay(id)?.sesiones.has(label);
  const mismoContenedor = (v.container || '') === contenedorDe(buscarPantalla(id));
  if (v.url === url && v.separate === procesoSeparado() && mismoContenedor && sinSesion) return v;
  await cerrar(v.handle, label);
  return null;
}

/**
 * Closes what an earlier shell document left under these labels; answers how
 * many views it closed.
 * @param {Iterable<string>} labels
 */
export async function cerrarRestos(labels) {
  const restos = await restosDeAntes();
  let cerrados = 0;
  for (const lbl of labels) {
    if (restos && !restos.has(lbl)) continue;
    restos?.delete(lbl);
    const h = await buscarWebview(lbl);
    if (h && (await cerrar(h, lbl))) cerrados++;
  }
  return cerrados;
}

// ------------------------------------------------------------ the plan

const CAMPOS_CLIP = ['x', 'y', 'w', 'h', 'radius', 'holes', 'roundHoles', 'enable'];
/** What identifies a clip, whatever the order of its fields. @param {Record<string, any>} args */
export function claveClip(args) {
  return JSON.stringify(CAMPOS_CLIP.map((k) => args[k] ?? null));
}

let _planTimer = /** @type {ReturnType<typeof setTimeout>|null} */ (null);
/** The plan the host keeps, as text; null until one was sent. */
let _planEnviado = /** @type {string|null} */ (null);
/** The plan is sent this long after the views last changed (not during a drag). */
const RETARDO_PLAN = 1000;
/**
 * The host makes at most this many views at start and refuses a longer plan;
 * a refused plan would also lose the window's size, so only the top ones go.
 */
const MAX_VISTAS_PLAN = 64;

/** The views changed: the plan is sent once they settle. */
export function planPendiente() {
  if (_planTimer !== null) clearTimeout(_planTimer);
  _planTimer = setTimeout(_enviarPlan, RETARDO_PLAN);
}

/**
 * The address a page of this mini-screen loads when its view is made again.
 * @param {string} id @param {string} label
 */
export function urlDe(id, label) {
  const data = buscarPantalla(id);
  if (!data) return '';
  const tab = Array.isArray(data.tabs) ? data.tabs.find((t) => labelDeTab(id, t) === label) : null;
  return (tab && tab.url) || data.url || '';
}

/**
 * The views to make at the next start: every shown, placed active view of a
 * web page, bottom → top (the top ones when there are too many), with what
 * it was last sent.
 */
function _planActual() {
  /** @type {Map<string, import('./registro.js').Vista>} */
  const activas = new Map();
  for (const m of minis()) if (m.activa && !m.dormida) activas.set(m.activa.label, m.activa);
  const views = [];
  for (const label of pila) {
    const v = activas.get(label);
    const e = v?.enviado;
    if (!v || !e || !v.creada || e.visible !== true || !e.pos || !e.tam || v.parada) continue;
    const url = urlDe(v.id, label);
    if (!/^https?:\/\/./.test(url)) continue;
    const [x, y] = e.pos.split(',').map(Number);
    const [width, height] = e.tam.split(',').map(Number);
    const zoom = typeof e.zoom === 'number' && e.zoom > 0.05 && e.zoom <= 10 ? e.zoom : 1;
    /** @type {Record<string, any>} */
    const plan = { label, url, x, y, width, height, zoom, separate: procesoSeparado() };
    const contenedor = contenedorDe(buscarPantalla(v.id));
    if (contenedor) plan.container = contenedor;
    if (v.clip && e.clip === claveClip(v.clip)) plan.clip = v.clip;
    views.push(plan);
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
