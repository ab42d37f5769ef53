// @ts-check
// Which hidden pages may sleep, and the bounds around sleeping: the choices
// the settings card offers, how large a kept session state may be, and when
// a page that keeps stopping is left for the user to reload. Data in, data
// out; node:test covers it without a document.
import { _noLeidosDelTitulo } from './links-calculo.js';

/** The minutes the settings card offers; 0 is never. */
export const OPCIONES_DORMIR = Object.freeze([0, 10, 30, 60]);

/**
 * The longest session state (base64 text) kept for a sleeping page; the
 * host answers none above it and refuses one above it.
 */
export const MAX_ESTADO_SESION = 2 * 1024 * 1024;

/**
 * What a page says about itself, for the sleep rule.
 * @typedef {{ burbuja?: boolean, titulo?: unknown, sonando?: boolean, descargando?: boolean }} PaginaOculta
 */

/**
 * Why a hidden page stays awake whatever the setting, or null when it may
 * sleep: a bubble's page (the dock shows its news), a title with an unread
 * count (or dot), sound playing, a download running.
 * @param {PaginaOculta} p
 * @returns {'burbuja'|'no-leidos'|'sonido'|'descarga'|null}
 */
export function motivoDespierta(p) {
  if (p.burbuja) return 'burbuja';
  if (_noLeidosDelTitulo(p.titulo) !== null) return 'no-leidos';
  if (p.sonando) return 'sonido';
  if (p.descargando) return 'descarga';
  return null;
}

/**
 * Whether a page hidden since `desde` has been hidden long enough to sleep
 * at `ahora` under a setting of `minutos` (0 or less, or not a number: never).
 * @param {number} desde @param {number} ahora @param {number} minutos
 */
export function plazoCumplido(desde, ahora, minutos) {
  if (!Number.isFinite(minutos) || minutos <= 0) return false;
  return ahora - desde >= minutos * 60000;
}

/** A session state worth keeping: a non-empty text within the bound. @param {unknown} estado */
export function estadoGuardable(estado) {
  return typeof estado === 'string' && estado !== '' && estado.length <= MAX_ESTADO_SESION;
}

/** Stops within this many ms of each other count as quick. */
export const VENTANA_PARADAS = 60000;
/** Quick stops in a row after which a page waits for the user's reload. */
export const PARADAS_RAPIDAS = 2;

/**
 * The page's stop times once it stopped again at `ahora` (kept only while
 * they are quick), and whether it is reloaded by itself or waits for the
 * user: a page reloads by itself until it has stopped PARADAS_RAPIDAS times,
 * each within VENTANA_PARADAS of the one before.
 * @param {readonly number[]} previas @param {number} ahora
 * @returns {{ paradas: number[], recargar: boolean }}
 */
export function trasParada(previas, ahora) {
  const ultima = previas.at(-1);
  const seguidas = ultima !== undefined && ahora - ultima < VENTANA_PARADAS ? [...previas, ahora] : [ahora];
  const paradas = seguidas.slice(-PARADAS_RAPIDAS);
  return { paradas, recargar: paradas.length < PARADAS_RAPIDAS };
}
