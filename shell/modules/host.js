// @ts-check
// The only module that touches the host's global interface (window.__ZENTILE__,
// docs/HOST-INTERFACE.md). Without it (a plain browser) every native call is
// logged once per operation and skipped: commands reject, look-ups answer null
// and no web view is created.

/**
 * @typedef {{
 *   label: string,
 *   show(): Promise<void>, hide(): Promise<void>, close(): Promise<void>, reload?: () => Promise<void>,
 *   focus?: () => Promise<void>,
 *   setPosition(x: number, y: number): Promise<void>,
 *   setSize(w: number, h: number): Promise<void>,
 *   once(kind: 'created'|'error', handler: (payload: any) => void): () => void,
 *   onTitleChanged(handler: (title: any) => void): () => void,
 *   onLoadCommitted?: (handler: () => void) => () => void,
 *   onProcessTerminated?: (handler: (reason: any) => void) => () => void,
 *   onAudioChanged?: (handler: (playing: boolean) => void) => () => void,
 *   onLoadFailed?: (handler: (fallo: { url: string, code: string }) => void) => () => void,
 *   onPressed?: (handler: () => void) => () => void,
 *   sessionState?: () => Promise<string|null>,
 *   lift?: (caja: { x: number, y: number, width: number, height: number, radius?: number,
 *     shadow?: { y: number, blur: number, alpha: number } }, follow?: SeguirLevantada) => Promise<void | { follows: true }>,
 * }} WebviewHandle
 */

/**
 * A lifted panel the host moves with the pointer itself: where the drag
 * started, the board, the boxes to snap to and to swap with, and who hears
 * of the first place and of each change of a guide or of the swap candidate
 * (an index into `swap`, -1 for none).
 * @typedef {{ press: { x: number, y: number }, start: { x: number, y: number },
 *   board: { width: number, top: number, bottom: number },
 *   snap: { x: number, y: number, width: number, height: number }[],
 *   swap: { x: number, y: number, width: number, height: number }[],
 *   onStep: (paso: { x: number, y: number, guideV: number|null, guideH: number|null, swap: number }) => void,
 * }} SeguirLevantada
 */

import { procesoSeparado } from './storage.js';

export const SIN_HOST = 'host ausente';

const _avisados = new Set();

function _zt() {
  const w = /** @type {any} */ (globalThis);
  return w.__ZENTILE__ ?? null;
}

/** @param {string} op */
function _sinHost(op) {
  if (_avisados.has(op)) return;
  _avisados.add(op);
  console.info(`[zentile] sin host nativo: se omite ${op}`);
}

/**
 * Sends a native command. Rejects with the host's error text.
 * @param {string} comando @param {Record<string, any>} [args]
 * @returns {Promise<any>}
 */
export async function invocar(comando, args = {}) {
  const zt = _zt();
  if (!zt) {
    _sinHost(comando);
    throw SIN_HOST;
  }
  return zt.invoke(comando, args);
}

/**
 * A command whose failure is ignored (cosmetic commands: the next pass sends
 * it again). Never rejects; answers null on failure.
 * @param {string} comando @param {Record<string, any>} [args]
 */
export function invocarSinFallo(comando, args = {}) {
  return invocar(comando, args).catch(() => null);
}

/**
 * Subscribes to a host event. Answers the unlisten function, or null without
 * an event bus.
 * @param {string} evento @param {(e: { event: string, payload: any }) => void} handler
 */
export async function escuchar(evento, handler) {
  const zt = _zt();
  if (!zt || typeof zt.listen !== 'function') {
    _sinHost('listen ' + evento);
    return null;
  }
  return zt.listen(evento, handler);
}

export function hayBusDeEventos() {
  const zt = _zt();
  return !!zt && typeof zt.listen === 'function';
}

/** Application version text, or null. */
export async function versionApp() {
  const zt = _zt();
  if (!zt) {
    _sinHost('version');
    return null;
  }
  return zt.version();
}

/** The updater client, or null when the host offers none. */
export function clienteActualizador() {
  const zt = _zt();
  return zt && zt.updater ? zt.updater : null;
}

/**
 * Creates a child web view of the main window. Answers the handle, or null
 * without a host.
 * @param {string} label @param {string} url
 * @param {{ x: number, y: number, width: number, height: number }} rect logical pixels
 * @param {string} [sesion] an earlier view's session state: the new view takes
 *   its history and shows its current page where it was scrolled
 * @param {string} [contenedor] the container whose browsing data the view
 *   uses ("" or absent: the default one)
 * @returns {WebviewHandle|null}
 */
export function crearWebviewNativo(label, url, rect, sesion, contenedor) {
  const zt = _zt();
  if (!zt) {
    _sinHost('webview.create');
    return null;
  }
  const opciones = { x: rect.x, y: rect.y, width: rect.width, height: rect.height };
  // Pages of one site share a web process unless the user chose one per page.
  if (procesoSeparado()) Object.assign(opciones, { separateProcess: true });
  if (sesion) Object.assign(opciones, { sessionState: sesion });
  if (contenedor) Object.assign(opciones, { container: contenedor });
  return zt.webview.create(label, url, opciones);
}

/**
 * The labels of every child web view the window layer holds now, or null
 * when they cannot be learnt (no host, a failure).
 * @returns {Promise<string[]|null>}
 */
export async function etiquetasWebviews() {
  const zt = _zt();
  if (!zt) {
    _sinHost('webview.labels');
    return null;
  }
  try {
    const ls = await zt.webview.labels();
    return Array.isArray(ls) ? ls.map(String) : null;
  } catch (e) {
    console.error('labels falló', e);
    return null;
  }
}

/**
 * The web view under that label, or null (also on failure).
 * @param {string} label
 * @returns {Promise<WebviewHandle|null>}
 */
export async function buscarWebview(label) {
  const zt = _zt();
  if (!zt) {
    _sinHost('webview.getByLabel');
    return null;
  }
  try {
    return (await zt.webview.getByLabel(label)) || null;
  } catch (e) {
    console.error('getByLabel falló para', label, e);
    return null;
  }
}

/**
 * The views the host made at start from the last start plan, each with its
 * handle (they are the caller's from now on); [] without a host, on failure
 * and after the first call.
 * @returns {Promise<{ label: string, url: string, x: number, y: number, width: number, height: number,
 *   zoom: number, separate: boolean, container?: string, clip?: Record<string, any>, handle: WebviewHandle }[]>}
 */
export async function tomarVistasPreparadas() {
  const zt = _zt();
  if (!zt || typeof zt.webview?.prepared !== 'function') {
    _sinHost('webview.prepared');
    return [];
  }
  try {
    const vs = await zt.webview.prepared();
    return Array.isArray(vs) ? vs.filter((v) => v && typeof v.label === 'string' && v.handle) : [];
  } catch (e) {
    console.error('prepared falló', e);
    return [];
  }
}

/**
 * Hands the host the views to make at the next start. Rejects with the
 * host's text.
 * @param {{ window: { width: number, height: number }, views: Record<string, any>[] }} plan
 */
export async function guardarPlanInicio(plan) {
  const zt = _zt();
  if (!zt || typeof zt.webview?.startPlan !== 'function') {
    _sinHost('webview.startPlan');
    throw SIN_HOST;
  }
  return zt.webview.startPlan(plan);
}

/**
 * Moves the panel lifted for a drag (its picture and its view) to x, y.
 * Rejects with the host's text.
 * @param {number} x @param {number} y
 */
export async function moverVistaLevantada(x, y) {
  const zt = _zt();
  if (!zt || typeof zt.webview?.moveLift !== 'function') {
    _sinHost('webview.moveLift');
    throw SIN_HOST;
  }
  return zt.webview.moveLift(x, y);
}

/** Ends the lift of a panel; never rejects. */
export async function soltarVistaLevantada() {
  const zt = _zt();
  if (!zt || typeof zt.webview?.dropLift !== 'function') return;
  try {
    await zt.webview.dropLift();
  } catch (e) {
    console.error('dropLift falló', e);
  }
}

/**
 * Gives a web view the keyboard ('main': the shell's own view, which takes
 * it back from a page). Answers whether the view took it; never rejects.
 * @param {string} label
 */
export async function enfocarVista(label) {
  const h = await buscarWebview(label);
  if (!h || typeof h.focus !== 'function') return false;
  try {
    await h.focus();
    return true;
  } catch (e) {
    console.error('focus falló para', label, e);
    return false;
  }
}
