// @ts-check
// The downloads list as data: the host's two download events, the list of
// this run, and a row's texts. Pure, so node:test covers it.

export const MAX_DESCARGAS = 20;
export const ESTADOS = Object.freeze(['en_curso', 'completada', 'interrumpida']);

/**
 * `inicio`, `fin`: when it started and ended (ms since 1970; `fin` null while
 * in progress); `bytes`: the finished file's size, null when the host did
 * not say.
 * @typedef {{ ruta: string, url: string, label: string, estado: string, inicio: number, fin: number|null, bytes: number|null }} Descarga
 */

/** @param {unknown} payload */
function _objeto(payload) {
  let v = payload;
  if (typeof payload === 'string') {
    try {
      v = JSON.parse(payload);
    } catch {
      return null;
    }
  }
  return v !== null && typeof v === 'object' && !Array.isArray(v) ? /** @type {Record<string, unknown>} */ (v) : null;
}

/** @param {unknown} v */
const _texto = (v) => (typeof v === 'string' ? v : '');

/**
 * "descarga-iniciada": `{"ruta", "url", "label", "documento"}`. Answers null
 * when it is not such an object or has no path; a missing address or label
 * reads "", and `documento` (whether the web view had shown a page of its
 * own) is there only when the host said so.
 * @param {unknown} payload
 * @returns {{ ruta: string, url: string, label: string, documento?: boolean }|null}
 */
export function leerInicio(payload) {
  const o = _objeto(payload);
  if (!o || typeof o.ruta !== 'string' || o.ruta === '') return null;
  const inicio = { ruta: o.ruta, url: _texto(o.url), label: _texto(o.label) };
  return typeof o.documento === 'boolean' ? { ...inicio, documento: o.documento } : inicio;
}

/**
 * "descarga-estado": `{"ruta", "estado"}` with one of the three state words,
 * and `bytes` (the file's size, a whole number of bytes) when the host
 * knows it; null otherwise. A `bytes` that is no such number is left out.
 * @param {unknown} payload
 * @returns {{ ruta: string, estado: string, bytes?: number }|null}
 */
export function leerEstado(payload) {
  const o = _objeto(payload);
  if (!o || typeof o.ruta !== 'string' || o.ruta === '') return null;
  if (typeof o.estado !== 'string' || !ESTADOS.includes(o.estado)) return null;
  const cambio = { ruta: o.ruta, estado: o.estado };
  return Number.isSafeInteger(o.bytes) && /** @type {number} */ (o.bytes) >= 0 ? { ...cambio, bytes: /** @type {number} */ (o.bytes) } : cambio;
}

/**
 * The list after a download started at `ahora`: the new one first, at most 20.
 * @param {Descarga[]} lista @param {{ ruta: string, url: string, label: string }} inicio @param {number} [ahora]
 * @returns {Descarga[]}
 */
export function conDescarga(lista, inicio, ahora = 0) {
  const { ruta, url, label } = inicio;
  return [{ ruta, url, label, estado: 'en_curso', inicio: ahora, fin: null, bytes: null }, ...lista].slice(0, MAX_DESCARGAS);
}

/**
 * Sets the state of the newest entry with exactly that path (and its size
 * when reported, and its end time when it finished); answers whether there
 * was one.
 * @param {Descarga[]} lista @param {{ ruta: string, estado: string, bytes?: number }} cambio @param {number} [ahora]
 */
export function aplicarEstado(lista, cambio, ahora = 0) {
  const d = lista.find((x) => x.ruta === cambio.ruta);
  if (!d) return false;
  d.estado = cambio.estado;
  if (typeof cambio.bytes === 'number') d.bytes = cambio.bytes;
  d.fin = cambio.estado === 'en_curso' ? null : ahora;
  return true;
}

const _UNIDADES = /** @type {const} */ (['byte', 'kilobyte', 'megabyte', 'gigabyte', 'terabyte']);

/**
 * A file size as people read it, in the given language: bytes below 1 KiB,
 * else the largest unit of 1024 that keeps the number at 1 or more, with
 * one decimal below 10 ("820 bytes", "19.5 kB", "1.4 MB", "12 MB").
 * @param {number} bytes @param {string} [locale]
 */
export function tamanoLegible(bytes, locale) {
  let v = Math.max(0, bytes);
  let i = 0;
  while (v >= 1024 && i < _UNIDADES.length - 1) {
    v /= 1024;
    i++;
  }
  const decimales = i > 0 && v < 10 ? 1 : 0;
  try {
    return new Intl.NumberFormat(locale, { style: 'unit', unit: _UNIDADES[i], unitDisplay: i === 0 ? 'long' : 'short', maximumFractionDigits: decimales }).format(v);
  } catch {
    return `${v.toFixed(decimales)} ${['B', 'KB', 'MB', 'GB', 'TB'][i]}`;
  }
}

/** The file's name: what follows the last "/" or "\", or the whole path when that is empty. @param {string} ruta */
export function nombreArchivo(ruta) {
  const i = Math.max(ruta.lastIndexOf('/'), ruta.lastIndexOf('\\'));
  const nombre = ruta.slice(i + 1);
  return nombre === '' ? ruta : nombre;
}

/** The text key of a row's state line. @param {string} estado */
export function claveEstado(estado) {
  if (estado === 'completada') return 'downloads_done';
  if (estado === 'interrumpida') return 'downloads_failed';
  return 'downloads_progress';
}
