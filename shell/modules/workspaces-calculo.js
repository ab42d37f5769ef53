// @ts-check
// Templates as data: the example templates, the name-to-records map (names
// are whatever the user typed, so "__proto__" or "constructor" are names like
// any other), copies, and fitting a loaded board into a smaller window. Pure,
// so node:test covers it.
import { MARGEN } from './orden-calculo.js';

/** @typedef {import('./utils.js').Pantalla} Pantalla */

/**
 * One example panel in the form every example takes.
 * @param {string} id @param {string} url @param {number} x @param {number} y
 * @param {number} width @param {number} height @param {Record<string, unknown>} [extra]
 * @returns {Pantalla}
 */
function _ejemplo(id, url, x, y, width, height, extra = {}) {
  return { id, url, isEmpty: false, x, y, width, height, panX: 0, panY: 0, zoom: 1, modo: 'adaptar', interactuar: true, zIndex: 1, ...extra };
}

/** The example templates, by name, in the order they are offered. */
export const PLANTILLAS_EJEMPLO = Object.freeze(
  /** @type {[string, Pantalla[]][]} */ ([
    [
      'Estudio',
      [
        _ejemplo('est-yt', 'https://www.youtube.com/', 16, 52, 780, 460),
        _ejemplo('est-doc', 'https://docs.google.com/document/', 808, 52, 456, 300),
        _ejemplo('est-ia', 'https://gemini.google.com/app', 808, 360, 456, 330),
        _ejemplo('est-nota', '', 16, 520, 780, 170, { isNote: true, noteText: 'Mis apuntes…' }),
      ],
    ],
    [
      'Trading',
      [
        _ejemplo('trd-tv', 'https://www.tradingview.com/chart/', 16, 52, 800, 430),
        _ejemplo('trd-inv', 'https://www.investing.com/', 828, 52, 436, 320),
        _ejemplo('trd-x', 'https://x.com/', 828, 380, 436, 310),
        _ejemplo('trd-bin', 'https://www.binance.com/', 16, 490, 800, 200),
      ],
    ],
    [
      'Trabajo remoto',
      [
        _ejemplo('rem-mail', 'https://mail.google.com/', 16, 52, 620, 320),
        _ejemplo('rem-cal', 'https://calendar.google.com/', 648, 52, 616, 320),
        _ejemplo('rem-wa', 'https://web.whatsapp.com/', 16, 380, 620, 310),
        _ejemplo('rem-not', 'https://www.notion.so/', 648, 380, 616, 310),
      ],
    ],
  ]),
);

/**
 * A deep copy in the stored form of records (what a save and a reload give),
 * so that later edits of either side never reach the other.
 * @template T @param {T} v @returns {T}
 */
export function copiaProfunda(v) {
  return JSON.parse(JSON.stringify(v));
}

/**
 * Puts a template under a name as an own property: a name such as
 * "__proto__" is stored like any other. A new name goes last in `orden`; an
 * existing one keeps its place.
 * @param {Record<string, Pantalla[]>} mapa @param {string} nombre @param {Pantalla[]} lista
 * @param {string[]} [orden] the names in the order they were first stored
 */
export function ponerWorkspace(mapa, nombre, lista, orden) {
  const nueva = !Object.hasOwn(mapa, nombre);
  Object.defineProperty(mapa, nombre, { value: lista, writable: true, enumerable: true, configurable: true });
  if (orden && (nueva || !orden.includes(nombre))) orden.push(nombre);
}

/**
 * Takes a template out of the map and of the order. Answers how to put it
 * back exactly where it was, or null when there was none.
 * @param {Record<string, Pantalla[]>} mapa @param {string[]} orden @param {string} nombre
 * @returns {(() => void)|null}
 */
export function quitarWorkspace(mapa, orden, nombre) {
  if (!Object.hasOwn(mapa, nombre)) return null;
  const lista = mapa[nombre];
  const i = orden.indexOf(nombre);
  delete mapa[nombre];
  if (i >= 0) orden.splice(i, 1);
  return () => {
    Object.defineProperty(mapa, nombre, { value: lista, writable: true, enumerable: true, configurable: true });
    if (i >= 0 && !orden.includes(nombre)) orden.splice(Math.min(i, orden.length), 0, nombre);
  };
}

/** @param {Record<string, Pantalla[]>} mapa @param {string} nombre */
export function tieneWorkspace(mapa, nombre) {
  return Object.hasOwn(mapa, nombre);
}

/**
 * Adds the example templates that the map does not hold yet (a template the
 * user saved under one of those names stays as it is), after the others.
 * Answers whether any was added.
 * @param {Record<string, Pantalla[]>} mapa @param {string[]} [orden]
 */
export function sembrarEn(mapa, orden) {
  let alguna = false;
  for (const [nombre, lista] of PLANTILLAS_EJEMPLO) {
    if (tieneWorkspace(mapa, nombre)) continue;
    ponerWorkspace(mapa, nombre, copiaProfunda(lista), orden);
    alguna = true;
  }
  return alguna;
}

/**
 * Fits loaded panels into the usable board when they run past its right or
 * bottom edge: the whole layout is scaled down as one (never up), so
 * neighbours keep their gaps and nothing starts to overlap. Bubble windows
 * are left to the dock. Changes the records.
 * @param {Pantalla[]} lista
 * @param {import('./orden-calculo.js').Tablero} t usable width, window height, top bar height
 */
export function encajarWorkspace(lista, t) {
  const paneles = lista.filter((p) => !p.flotante && [p.x, p.y, p.width, p.height].every(Number.isFinite));
  if (paneles.length === 0) return;
  const alto = (/** @type {Pantalla} */ p) => (p.minimizado && Number.isFinite(p.alturaPrevia) ? p.alturaPrevia : p.height);
  const derecha = Math.max(...paneles.map((p) => p.x + p.width));
  const abajo = Math.max(...paneles.map((p) => p.y + alto(p)));
  const sx = derecha > t.ancho - MARGEN ? (t.ancho - MARGEN) / derecha : 1;
  const sy = abajo > t.alto - MARGEN ? (t.alto - MARGEN - t.top) / Math.max(1, abajo - t.top) : 1;
  for (const p of paneles) {
    if (sx < 1) {
      p.x = Math.round(p.x * sx);
      p.width = Math.round(p.width * sx);
    }
    if (sy < 1) {
      p.y = Math.round(t.top + Math.max(0, p.y - t.top) * sy);
      if (p.minimizado) {
        if (Number.isFinite(p.alturaPrevia)) p.alturaPrevia = Math.round(p.alturaPrevia * sy);
      } else {
        p.height = Math.round(p.height * sy);
      }
    }
    if (p.y < t.top) p.y = t.top;
  }
}
