// @ts-check
// A page whose web process ends (a crash, the memory limit) stops: its view
// is hidden (the panel says so when it is the active page), and the page is
// reloaded once by itself; a page that stops again within a minute waits for
// the user's click, in the background as much as in front.
import { buscarPantalla } from '../state.js';
import { contenidoDe, elementoPanel } from '../dom.js';
import { labelActivo } from '../utils.js';
import { trasParada } from '../dormir-calculo.js';
import { ztLog } from '../log.js';
import { activaDe, marcarVistaNueva, mini, vistaDe } from './registro.js';
import { opRechazable } from './capa.js';
import { solicitar } from './pedidos.js';

/** @typedef {import('./registro.js').Vista} Vista */
/** Makes a mini-screen's active page again. @typedef {(id: string, urlFallback: string, contenido: HTMLElement) => unknown} Rehacer */

const RETARDO_RECARGA_PARADA = 1500;

/**
 * A view's web process ended. The page stops: its view is hidden (the panel
 * says so while it is the active page) and it is reloaded after a moment,
 * unless it keeps stopping (trasParada): then it waits for the user's
 * reload, also when it is a background tab.
 * @param {Vista} v @param {unknown} motivo @param {Rehacer} rehacer
 */
export function alTerminar(v, motivo, rehacer) {
  const { id, label } = v;
  if (vistaDe(id, label) !== v) return;
  ztLog(`pagina detenida ${label} (${String(motivo)})`);
  v.sinPagina = true;
  v.sonando = false;
  marcarVistaNueva(v);
  const m = mini(id);
  const { paradas: tiempos, recargar: recargaSola } = trasParada(m.tiemposParada.get(label) ?? [], Date.now());
  m.tiemposParada.set(label, tiempos);
  v.parada = true;
  pintarParada(id);
  solicitar(id);
  if (!recargaSola) {
    ztLog('pagina detenida otra vez, espera a que la recarguen ' + label);
    return;
  }
  setTimeout(() => {
    if (v.parada && vistaDe(id, label) === v) recargar(v, rehacer);
  }, RETARDO_RECARGA_PARADA);
}

/** Class `parada` on the panel exactly while its active page is stopped. @param {string} id */
export function pintarParada(id) {
  const v = activaDe(id);
  const parada = !!v && v.parada;
  const el = elementoPanel(id);
  if (el && el.classList.contains('parada') !== parada) el.classList.toggle('parada', parada);
}

/**
 * The stopped page the panel's button reloads: its active page, when it
 * stopped.
 * @param {string} id
 */
export function paradaActiva(id) {
  const data = buscarPantalla(id);
  const v = activaDe(id) ?? (data ? vistaDe(id, labelActivo(data)) : null);
  return v && v.parada ? v : null;
}

/**
 * Reloads one stopped page of a mini-screen, in front or in the background;
 * an active page without a view that can reload is made again.
 * @param {Vista} v @param {Rehacer} rehacer
 */
export function recargar(v, rehacer) {
  const { id, label, h } = v;
  v.parada = false;
  pintarParada(id);
  ztLog('recargando pagina detenida ' + label);
  if (typeof h.reload === 'function') {
    opRechazable(h, 'reload').catch((e) => ztLog('recarga fallida ' + label + ': ' + e));
    solicitar(id);
    return;
  }
  const data = buscarPantalla(id);
  const contenido = contenidoDe(id);
  if (data && contenido && labelActivo(data) === label) rehacer(id, data.url || '', contenido);
}
