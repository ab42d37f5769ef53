// @ts-check
// Pure helpers for what reaches the board from outside: dropped link data,
// unread counts read from page titles, names cut to a length, popup
// requests and their bound, and the desktop browser's tab list. Nothing here touches the
// document, the storage or the host, so node:test covers all of it.

import { esDireccionWeb } from './urls.js';
import { LARGO_MAX_DIRECCION, LARGO_MAX_ICONO, MAX_PESTANAS_NAVEGADOR, acotarTitulo } from './almacen-calculo.js';

export { esDireccionWeb };

/**
 * The address carried by dropped data: from a "text/uri-list", the first line
 * that is neither empty nor a "#" comment; otherwise the trimmed plain text.
 * "" when there is none.
 * @param {string|null|undefined} uriList @param {string|null|undefined} texto
 */
export function direccionSoltada(uriList, texto) {
  for (const linea of String(uriList ?? '').split(/\r?\n|\r/)) {
    const l = linea.trim();
    if (l !== '' && !l.startsWith('#')) return l;
  }
  return String(texto ?? '').trim();
}

/**
 * The first `n` characters of a text, "…" after them when it was longer.
 * Characters are code points: a character made of two UTF-16 units (an
 * emoji) is kept whole or left out whole.
 * @param {string} texto @param {number} n @param {string} [sufijo]
 */
export function cortarTexto(texto, n, sufijo = '…') {
  const s = String(texto);
  if (s.length <= n) return s;
  const cps = Array.from(s);
  return cps.length > n ? cps.slice(0, n).join('') + sufijo : s;
}

const _CONTADOR = /\((\d+)\+?\)|\[(\d+)\+?\]|^\s*(\d+)\+?\s+/;
const _PUNTOS = ['•', '·', '*', '🔴', '●'];

/**
 * Unread count a page puts in its title: the first number in parentheses or
 * square brackets, or leading digits followed by a space, when above 0;
 * 0 for a title that begins with a dot mark; null otherwise.
 * @param {unknown} titulo
 * @returns {number|null}
 */
export function _noLeidosDelTitulo(titulo) {
  if (typeof titulo !== 'string' || titulo === '') return null;
  const m = _CONTADOR.exec(titulo);
  if (m) {
    const n = Number(m[1] ?? m[2] ?? m[3]);
    if (n > 0) return n;
  }
  const inicio = titulo.trimStart();
  return _PUNTOS.some((p) => inicio.startsWith(p)) ? 0 : null;
}

/** Text of a badge for a count: the number, "99+" above 99, "" for a dot. @param {number} n */
export function textoAviso(n) {
  if (n <= 0) return '';
  return n > 99 ? '99+' : String(n);
}

/**
 * Unread count of a mini-screen from the titles of all its pages, the
 * background tabs included: the sum of their counts; 0 (a dot) when no page
 * counts but one shows a dot mark; null when none has news.
 * @param {unknown[]} titulos
 * @returns {number|null}
 */
export function noLeidosDePaginas(titulos) {
  let suma = 0;
  let punto = false;
  for (const tt of titulos) {
    const n = _noLeidosDelTitulo(tt);
    if (n === null) continue;
    if (n === 0) punto = true;
    suma += n;
  }
  return suma > 0 ? suma : punto ? 0 : null;
}

/**
 * The count the user has seen on a panel after its count became `n`: none
 * once the news is gone; lower when the count fell (reading is no news);
 * unchanged when it rose, so the rise shows as new. Bringing the panel to
 * the front sets it to the current count.
 * @param {number|null} n @param {number|null} visto
 * @returns {number|null}
 */
export function vistoTrasCambio(n, visto) {
  if (n === null || visto === null) return null;
  return Math.min(n, visto);
}

/**
 * How a panel's badge looks: hidden without news; else its text, whether it
 * is a plain dot, and muted when the user has seen this count already.
 * @param {number|null} n @param {number|null} visto
 * @returns {{ texto: string, punto: boolean, apagado: boolean } | null}
 */
export function vistaAviso(n, visto) {
  if (n === null) return null;
  return { texto: textoAviso(n), punto: n === 0, apagado: visto !== null && n <= visto };
}

/** Popups of one address within this many ms count as one. */
export const POPUP_REPETIDO_MS = 1000;
/** Without the user's gesture, one page opens at most POPUPS_MAX popups within POPUPS_VENTANA_MS. */
export const POPUPS_VENTANA_MS = 10_000;
export const POPUPS_MAX = 5;

/**
 * A page's request for a new window: the address, the label of the web view
 * that asked ("" when unknown) and whether it followed a click or key press
 * of the user, and whether it asks for a new tab of that page's panel (a link
 * followed with the middle button or Ctrl held).
 * @typedef {{ url: string, origen: string, gesto: boolean, pestana: boolean }} PedidoPopup
 */

/**
 * The request in a "crear-minipantalla-popup" payload: the host's JSON object
 * `{"url", "label", "gesto", "pestana"}`, or a bare address (no source, no
 * gesture, no tab).
 * The address is trimmed. Null when there is no text address.
 * @param {unknown} payload
 * @returns {PedidoPopup|null}
 */
export function leerPopup(payload) {
  if (typeof payload !== 'string') return null;
  const texto = payload.trim();
  if (!texto.startsWith('{')) return { url: texto, origen: '', gesto: false, pestana: false };
  let o;
  try {
    o = JSON.parse(texto);
  } catch {
    return null;
  }
  if (!o || typeof o !== 'object' || typeof o.url !== 'string') return null;
  return {
    url: o.url.trim(),
    origen: typeof o.label === 'string' ? o.label : '',
    gesto: o.gesto === true,
    pestana: o.pestana === true,
  };
}

/**
 * The bound on popups, as browsers keep it: one that follows the user's
 * gesture always opens ("ok"). Any other opens unless it repeats an address
 * opened less than a second ago ("repetido", a page opening itself in a loop)
 * or its page already opened `maximo` popups without a gesture within the
 * window ("exceso"). Each page has its own count; only opened popups count.
 */
export function crearLimitePopups(maximo = POPUPS_MAX, ventanaMs = POPUPS_VENTANA_MS, repetidoMs = POPUP_REPETIDO_MS) {
  /** @type {{ url: string, origen: string, gesto: boolean, t: number }[]} */
  let abiertos = [];
  /** @param {PedidoPopup} pedido @param {number} ahora @returns {'ok'|'repetido'|'exceso'} */
  return (pedido, ahora) => {
    abiertos = abiertos.filter((a) => ahora - a.t < ventanaMs && ahora >= a.t);
    if (!pedido.gesto) {
      if (abiertos.some((a) => a.url === pedido.url && ahora - a.t < repetidoMs)) return 'repetido';
      if (abiertos.filter((a) => !a.gesto && a.origen === pedido.origen).length >= maximo) return 'exceso';
    }
    abiertos.push({ ...pedido, t: ahora });
    return 'ok';
  };
}

/** Blocked popups kept per page, for the notice that opens them. */
export const POPUPS_BLOQUEADOS_MAX = 20;

/**
 * The addresses a page's notice offers after one more was blocked: each once,
 * in the order blocked, the newest POPUPS_BLOQUEADOS_MAX.
 * @param {readonly string[]} lista @param {string} url
 */
export function conBloqueado(lista, url) {
  return [...lista.filter((u) => u !== url), url].slice(-POPUPS_BLOQUEADOS_MAX);
}

/**
 * @typedef {{ url: string, title?: string, favIconUrl?: string }} PestanaNavegador
 */

/**
 * The tab list in a "chrome-tabs-updated" payload, or null when the payload
 * is no JSON array (then nothing changes). An entry that is no object with a
 * text `url` (or whose address is too long to open) is skipped and the others
 * are kept; fields other than text are dropped, a title is cut to 1,000
 * characters, an icon address that is too long is dropped, and at most 500
 * tabs are kept.
 * @param {unknown} payload
 * @returns {PestanaNavegador[]|null}
 */
export function leerPestanas(payload) {
  let v;
  try {
    v = typeof payload === 'string' ? JSON.parse(payload) : payload;
  } catch {
    return null;
  }
  if (!Array.isArray(v)) return null;
  /** @type {PestanaNavegador[]} */
  const lista = [];
  for (const e of v) {
    if (lista.length >= MAX_PESTANAS_NAVEGADOR) break;
    if (!e || typeof e !== 'object' || typeof e.url !== 'string' || e.url.length > LARGO_MAX_DIRECCION) continue;
    /** @type {PestanaNavegador} */
    const p = { url: e.url };
    if (typeof e.title === 'string') p.title = acotarTitulo(e.title);
    if (typeof e.favIconUrl === 'string' && e.favIconUrl.length <= LARGO_MAX_ICONO) p.favIconUrl = e.favIconUrl;
    lista.push(p);
  }
  return lista;
}
