// @ts-check
// The downloads list as data: the host's two download events, the list of
// this run, and a row's texts. Pure, so node:test covers it.

export const MAX_DESCARGAS = 20;
export const ESTADOS = Object.freeze(['en_curso', 'completada', 'interrumpida']);

/**
 * @typedef {{ ruta: string, url: string, label: string, estado: string }} Descarga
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
 * "descarga-estado": `{"ruta", "estado"}` with one of the three state words;
 * null otherwise.
 * @param {unknown} payload
 * @returns {{ ruta: string, estado: string }|null}
 */
export function leerEstado(payload) {
  const o = _objeto(payload);
  if (!o || typeof o.ruta !== 'string' || o.ruta === '') return null;
  if (typeof o.estado !== 'string' || !ESTADOS.includes(o.estado)) return null;
  return { ruta: o.ruta, estado: o.estado };
}

/**
 * The list after a download started: the new one first, at most 20.
 * @param {Descarga[]} lista @param {{ ruta: string, url: string, label: string }} inicio
 * @returns {Descarga[]}
 */
export function conDescarga(lista, inicio) {
  return [{ ...inicio, estado: 'en_curso' }, ...lista].slice(0, MAX_DESCARGAS);
}

/**
 * Sets the state of the newest entry with exactly that path; answers whether
 * there was one.
 * @param {Descarga[]} lista @param {{ ruta: string, estado: string }} cambio
 */
export function aplicarEstado(lista, cambio) {
  const d = lista.find((x) => x.ruta === cambio.ruta);
  if (!d) return false;
  d.estado = cambio.estado;
  return true;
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
