// @ts-check
// What every active web view should have, from one reading of the board:
// whether it shows, where it lies and how large it is, whether it takes
// input, its native zoom, its page's style and layout scripts, its clip
// region with the holes of the overlay list, and the native stacking order.
// Data in, data out: the reconciler compares the answer with what it last
// sent to each view and sends the differences.
import { ocultoPorEstado, tamanoColocacion } from '../utils.js';
import { argsClip, overlaysDe, paginaDeseada } from '../mascaras.js';
import { scriptEstiloPagina } from '../paginas.js';

/** @typedef {import('../utils.js').Pantalla} Pantalla */
/** @typedef {import('../utils.js').Rect} Rect */
/** @typedef {import('../mascaras.js').LecturaPanel} LecturaPanel */

/**
 * One active, created view as the planner sees it.
 * @typedef {{ id: string, label: string, data: Pantalla, lectura: LecturaPanel|undefined,
 *   sinPagina: boolean, parada: boolean }} VistaLeida
 */

/**
 * What one view should have. `interactivo`: it takes the pointer (a click
 * reaches its page); `teclado`: keys reach its page too. A null field is left as it is: `pos` and `tam`
 * while its content area has no size (or, for `pos`, while the host moves
 * the lifted panel's view); `zoom` and `layout` while it is minimised (it
 * keeps what it has until it shows again); `estilo` and `layout` while its
 * page has not committed its first load; `clip` while there is no content
 * area to clip to.
 * @typedef {{ id: string, label: string, visible: boolean,
 *   pos: { x: number, y: number }|null, tam: { width: number, height: number }|null,
 *   interactivo: boolean, teclado: boolean, zoom: number|null, estilo: string|null, layout: string|null,
 *   clip: Record<string, any>|null }} Deseado
 */

/**
 * The wanted state of every view, in the order given.
 * Every unlocked page takes the pointer, so the first click on a page in the
 * back reaches it (and brings its panel forward); with `soloAlFrente` (the
 * user's setting) only the focused one does, and a click on another only
 * focuses it. Keys only ever reach the focused panel's page.
 * @param {{ vistas: VistaLeida[], foco: string|null, menu: boolean, levantada: string|null,
 *   fijos: Rect[], paneles: Map<string, LecturaPanel>, dpr: number, soloAlFrente?: boolean }} lectura
 * @returns {Deseado[]}
 */
export function planVistas({ vistas, foco, menu, levantada, fijos, paneles, dpr, soloAlFrente = false }) {
  return vistas.map((v) => {
    const r = v.lectura?.contenido ?? null;
    const conTamano = !!r && r.width !== 0 && r.height !== 0;
    const bloqueado = v.data.interactuar === false;
    const p = v.data.minimizado ? null : paginaDeseada(v.data, r);
    return {
      id: v.id,
      label: v.label,
      visible: !ocultoPorEstado(v.data) && !v.parada,
      pos: r && conTamano && v.label !== levantada ? { x: Math.round(r.left), y: Math.round(r.top) } : null,
      tam: r && conTamano ? _tam(tamanoColocacion(r, v.data)) : null,
      // While a menu is open no page takes input (a click over one closes the menu).
      interactivo: !bloqueado && !menu && (foco === v.id || !soloAlFrente),
      teclado: !bloqueado && !menu && foco === v.id,
      zoom: p ? p.zoom : null,
      estilo: v.sinPagina ? null : scriptEstiloPagina(bloqueado),
      layout: v.sinPagina || !p ? null : p.layout,
      clip: r && v.lectura ? argsClip(r, overlaysDe(v.lectura, fijos, paneles), dpr, v.data) : null,
    };
  });
}

/** @param {{ width: number, height: number }} t */
function _tam({ width, height }) {
  return { width, height };
}

/**
 * The native stacking order the board asks for, bottom → top: the views by
 * their panel's stacking value, the order given breaking ties (a view whose
 * panel was not read counts as 0).
 * @param {VistaLeida[]} vistas
 */
export function ordenDeseado(vistas) {
  return vistas
    .map((v, i) => ({ label: v.label, z: v.lectura ? v.lectura.z : 0, i }))
    .sort((a, b) => a.z - b.z || a.i - b.i)
    .map((v) => v.label);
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
