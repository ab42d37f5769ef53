// @ts-check
// The command palette's search: what it can offer, how well each offer
// matches the typed text (forgiving typos), and the order of the results,
// recent choices first. Pure: the palette (paleta.js) gathers the offers
// from the board, the lists and the menus and does what the chosen one says.
import { procesarUrl, BUSCADOR_BUSQUEDA } from './urls.js';

/**
 * One offer. `clave` names it for the recent list ("panel:<id>",
 * "tab:<id>:<i>", "fav:<url>", "hist:<url>", "tpl:<name>", "act:<name>",
 * "dir:" for the typed address and "web:" for the search); `tipo` says what
 * choosing it does; `titulo` and `detalle` are the texts searched and shown.
 * @typedef {{ clave: string, tipo: 'panel'|'tab'|'favorito'|'historial'|'plantilla'|'accion'|'direccion'|'busqueda',
 *   titulo: string, detalle: string, [k: string]: any }} Oferta
 */

/** How many results the palette shows. */
export const MAX_RESULTADOS = 12;
/** How many recent choices are kept. */
export const MAX_RECIENTES = 20;

/** Order of the kinds when two offers match equally well. */
const RANGO_TIPO = Object.freeze({ panel: 0, tab: 1, accion: 2, plantilla: 3, favorito: 4, historial: 5, direccion: 6, busqueda: 7 });

/** Lower case, without accents, with runs of white space as one space. @param {unknown} s */
export function normalizar(s) {
  return String(s ?? '')
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .replace(/\s+/g, ' ')
    .trim();
}

/**
 * Edit distance with transpositions (Damerau, optimal string alignment)
 * between a and b, or limite + 1 once it is certainly above `limite`.
 * @param {string} a @param {string} b @param {number} limite
 */
export function distancia(a, b, limite) {
  if (Math.abs(a.length - b.length) > limite) return limite + 1;
  /** @type {number[][]} */
  const d = [];
  for (let i = 0; i <= a.length; i++) d.push([i]);
  for (let j = 1; j <= b.length; j++) d[0][j] = j;
  for (let i = 1; i <= a.length; i++) {
    let minFila = Infinity;
    for (let j = 1; j <= b.length; j++) {
      const coste = a[i - 1] === b[j - 1] ? 0 : 1;
      let v = Math.min(d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + coste);
      if (i > 1 && j > 1 && a[i - 1] === b[j - 2] && a[i - 2] === b[j - 1]) v = Math.min(v, d[i - 2][j - 2] + 1);
      d[i][j] = v;
      minFila = Math.min(minFila, v);
    }
    if (minFila > limite) return limite + 1;
  }
  return d[a.length][b.length];
}

/** Typos forgiven in a term of this length. @param {number} n */
function _erratas(n) {
  return n >= 7 ? 2 : n >= 4 ? 1 : 0;
}

/**
 * How well one typed term matches a (normalized) text: 0 not at all, up to
 * 100 for the text's start. Word starts beat the middle of a word, which
 * beats letters in order, which beat a word with a typo or two.
 * @param {string} termino @param {string} texto
 */
function _puntuarTermino(termino, texto) {
  if (texto.startsWith(termino)) return 100;
  const palabras = texto.split(/[^a-z0-9]+/).filter(Boolean);
  if (palabras.some((p) => p.startsWith(termino))) return 80;
  if (texto.includes(termino)) return 60;
  const e = _erratas(termino.length);
  if (e > 0) {
    let mejor = e + 1;
    for (const p of palabras) {
      // The word as typed so far: its start of the term's length, give or take the typos.
      for (let n = termino.length - e; n <= termino.length + e; n++) {
        if (n < 1 || n > p.length) continue;
        mejor = Math.min(mejor, distancia(termino, p.slice(0, n), e));
      }
    }
    if (mejor <= e) return 40 - 10 * mejor;
  }
  // Letters in order inside one word ("gml" in "gmail"), for terms of three or more.
  if (termino.length >= 3 && palabras.some((p) => _enOrden(termino, p))) return 15;
  return 0;
}

/** @param {string} a @param {string} b */
function _enOrden(a, b) {
  let i = 0;
  for (const c of b) if (c === a[i]) i++;
  return i === a.length;
}

/**
 * How well a query matches an offer, 0 when it does not: every typed word
 * must match the title or the detail; the title counts a little more.
 * @param {string} consulta normalized @param {Oferta} oferta
 */
export function puntuar(consulta, oferta) {
  if (consulta === '') return 1;
  const titulo = normalizar(oferta.titulo);
  const detalle = normalizar(oferta.detalle);
  let total = 0;
  const terminos = consulta.split(' ');
  for (const t of terminos) {
    const s = Math.max(_puntuarTermino(t, titulo), 0.9 * _puntuarTermino(t, detalle));
    if (s === 0) return 0;
    total += s;
  }
  return total / terminos.length;
}

/**
 * What typed text opens as a new mini-screen: the address it names, and a
 * web search for it. A search comes last.
 * @param {string} texto as typed
 * @returns {Oferta[]}
 */
export function ofertasDeTexto(texto) {
  const t = texto.trim();
  if (t === '') return [];
  const url = procesarUrl(t);
  if (!url) return [];
  const busqueda = BUSCADOR_BUSQUEDA + encodeURIComponent(t);
  if (url.startsWith(BUSCADOR_BUSQUEDA)) return [{ clave: 'web:', tipo: 'busqueda', titulo: t, detalle: '', url: busqueda }];
  return [
    { clave: 'dir:', tipo: 'direccion', titulo: t, detalle: url, url },
    { clave: 'web:', tipo: 'busqueda', titulo: t, detalle: '', url: busqueda },
  ];
}

/**
 * Score of the typed address: below any offer whose address holds the text
 * (an open panel, a favorite), above one that matches only with typos.
 */
const PUNTOS_DIRECCION = 50;
/** Bonus of the newest recent choice; older ones get less, in steps. */
const BONO_RECIENTE = 30;

/**
 * The results for a query: the offers that match, best first, at most
 * `max`. A recent choice gets a bonus that falls with its age, so among
 * close matches the recent one wins; with nothing typed the recent choices
 * lead, then the open panels. The typed address or search is added as its
 * own offer.
 * @param {string} texto as typed @param {Oferta[]} ofertas
 * @param {string[]} recientes keys of recent choices, newest first
 * @returns {Oferta[]}
 */
export function resultados(texto, ofertas, recientes = [], max = MAX_RESULTADOS) {
  const consulta = normalizar(texto);
  const rango = new Map(recientes.map((k, i) => [k, i]));
  /** @type {{ o: Oferta, s: number, i: number }[]} */
  const puntuadas = [];
  ofertas.forEach((o, i) => {
    const base = puntuar(consulta, o);
    if (base <= 0) return;
    const r = rango.get(o.clave);
    const bono = r === undefined ? 0 : BONO_RECIENTE * (1 - r / MAX_RECIENTES);
    puntuadas.push({ o, s: base + bono, i });
  });
  for (const o of ofertasDeTexto(texto)) {
    puntuadas.push({ o, s: o.tipo === 'direccion' ? PUNTOS_DIRECCION : 0.5, i: ofertas.length });
  }
  puntuadas.sort(
    (a, b) =>
      b.s - a.s ||
      /** @type {Record<string, number>} */ (RANGO_TIPO)[a.o.tipo] - /** @type {Record<string, number>} */ (RANGO_TIPO)[b.o.tipo] ||
      a.i - b.i,
  );
  return puntuadas.slice(0, max).map((p) => p.o);
}

/**
 * The recent list after a choice: its key first, once, within the bound.
 * The typed address and the search are not kept (their text changes).
 * @param {string[]} recientes @param {string} clave
 */
export function conReciente(recientes, clave, max = MAX_RECIENTES) {
  if (clave === 'dir:' || clave === 'web:') return recientes;
  return [clave, ...recientes.filter((k) => k !== clave)].slice(0, max);
}

/**
 * The stored recent list, or [] when the text is not a list of keys.
 * @param {string|null} texto
 */
export function leerRecientes(texto) {
  if (!texto) return [];
  try {
    const v = JSON.parse(texto);
    return Array.isArray(v) ? v.filter((k) => typeof k === 'string').slice(0, MAX_RECIENTES) : [];
  } catch {
    return [];
  }
}
