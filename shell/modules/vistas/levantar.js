// @ts-check
// The lift: a panel taken off the board for a drag. The host shows a picture
// of the panel just under its page and moves both; the shell's document
// stands still meanwhile.
import { moverVistaLevantada, soltarVistaLevantada } from '../host.js';
import { dosFrames } from '../utils.js';
import { ztLog } from '../log.js';
import { activaDe, anotar, levantada, ponerLevantada, vistaDe } from './registro.js';
import { solicitar } from './pedidos.js';

/** @typedef {import('../host.js').SeguirLevantada} SeguirLevantada */

/** The drop shadow of a dragged panel: the style sheet's (its main layer in dark mode). */
function _sombraArrastre() {
  const oscuro = document.body.classList.contains('dark-mode');
  return { y: 16, blur: 40, alpha: oscuro ? 0.4 : 0.2 };
}

/**
 * Lifts a panel off the board for a drag. The host shows a picture of the
 * panel as the shell last painted it (a look given since is not in it) just
 * under its page, and moves both on moverLevantada(); the shell's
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
  const v = activaDe(id);
  const h = v?.h;
  if (levantada || !v || !h || typeof h.lift !== 'function' || !v.creada) return false;
  const e = v.enviado;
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
  if (activaDe(id) !== v || !sigue()) {
    soltarVistaLevantada();
    return false;
  }
  ponerLevantada({ id, label: v.label, dx: vx - x, dy: vy - y });
  return modo;
}

/**
 * Moves the lifted panel's box to x, y (its view goes with it). `siempre`:
 * even to where the shell last put it (the host may have moved it since).
 * @param {number} x @param {number} y @param {boolean} [siempre]
 */
export function moverLevantada(x, y, siempre = false) {
  const l = levantada;
  if (!l) return;
  const v = vistaDe(l.id, l.label);
  if (!v) return;
  const pos = `${Math.round(x) + l.dx},${Math.round(y) + l.dy}`;
  if (!siempre && v.enviado.pos === pos) return;
  anotar(v, 'pos', pos, moverVistaLevantada(x, y));
}

/**
 * Ends the lift. Normally once the panel's element shows again where its
 * view is, so the picture goes after the element has been painted and
 * nothing flickers; `yaMismo`: at once (the element took another size, and
 * the view is placed on the next frame).
 * @param {boolean} [yaMismo]
 */
export async function bajar(yaMismo = false) {
  if (!levantada) return;
  const l = levantada;
  if (!yaMismo) await dosFrames();
  if (levantada === l) ponerLevantada(null);
  solicitar();
  await soltarVistaLevantada();
}
