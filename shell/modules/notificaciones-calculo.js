// @ts-check
// Pages' notifications, the pure part: the site a page belongs to, the
// stored answers per site, whether a panel's notifications reach the desktop,
// the unread mark they leave and what a click on one brings forward.

/**
 * Where the answers are kept: by site for the default container (the text
 * older versions wrote), by "<container id> <site>" for any other.
 */
export const CLAVE_PERMISOS = 'zt_notification_permissions';
/** The one "do not disturb" switch. */
export const CLAVE_NO_MOLESTAR = 'zt_do_not_disturb';

/** @typedef {'allow'|'block'} Respuesta */
/** @typedef {Record<string, Respuesta>} Respuestas */

/**
 * The site of an http(s) address as the host names it ("https://host[:port]",
 * lower case, no default port), or null for any other address.
 * @param {unknown} url
 */
export function sitioDe(url) {
  if (typeof url !== 'string') return null;
  let u;
  try {
    u = new URL(url);
  } catch {
    return null;
  }
  if ((u.protocol !== 'http:' && u.protocol !== 'https:') || !u.hostname) return null;
  return `${u.protocol}//${u.host}`.toLowerCase();
}

/** Whether `texto` is a site as written by sitioDe. @param {unknown} texto */
export function esSitio(texto) {
  return typeof texto === 'string' && sitioDe(texto) === texto;
}

const _ID_CONTENEDOR = /^[a-z0-9][a-z0-9-]{0,31}$/;

/**
 * The key of an answer: the site alone in the default container ("").
 * @param {string} contenedor @param {string} sitio
 */
export function claveRespuesta(contenedor, sitio) {
  return contenedor ? `${contenedor} ${sitio}` : sitio;
}

/**
 * The container and site of a stored key, or null when it is neither a site
 * nor a container id and a site.
 * @param {string} clave @returns {{ contenedor: string, sitio: string }|null}
 */
export function partirClave(clave) {
  if (esSitio(clave)) return { contenedor: '', sitio: clave };
  const i = clave.indexOf(' ');
  if (i < 0) return null;
  const contenedor = clave.slice(0, i);
  const sitio = clave.slice(i + 1);
  return _ID_CONTENEDOR.test(contenedor) && esSitio(sitio) ? { contenedor, sitio } : null;
}

/**
 * The stored answers from their text: entries that are not a site with
 * "allow" or "block" are dropped (and named in `descartadas`); text that is
 * not a JSON object gives none.
 * @param {string|null} texto
 * @returns {{ respuestas: Respuestas, descartadas: string[] }}
 */
export function leerRespuestas(texto) {
  /** @type {Respuestas} */
  const respuestas = {};
  /** @type {string[]} */
  const descartadas = [];
  if (texto === null || texto === '') return { respuestas, descartadas };
  let v;
  try {
    v = JSON.parse(texto);
  } catch {
    return { respuestas, descartadas: [texto] };
  }
  if (!v || typeof v !== 'object' || Array.isArray(v)) return { respuestas, descartadas: [texto] };
  for (const [sitio, r] of Object.entries(v)) {
    if (partirClave(sitio) && (r === 'allow' || r === 'block')) respuestas[sitio] = r;
    else descartadas.push(sitio);
  }
  return { respuestas, descartadas };
}

/**
 * A copy with one answer set, for a site in a container ("": the default one).
 * @param {Respuestas} respuestas @param {string} sitio @param {boolean} permitir @param {string} [contenedor]
 * @returns {Respuestas}
 */
export function conRespuesta(respuestas, sitio, permitir, contenedor = '') {
  /** @type {Respuesta} */
  const r = permitir ? 'allow' : 'block';
  return { ...respuestas, [claveRespuesta(contenedor, sitio)]: r };
}

/**
 * A copy without the answers of one container.
 * @param {Respuestas} respuestas @param {string} contenedor
 * @returns {Respuestas}
 */
export function sinContenedor(respuestas, contenedor) {
  return Object.fromEntries(Object.entries(respuestas).filter(([k]) => partirClave(k)?.contenedor !== contenedor));
}

/**
 * The answers for the settings list: the default container's first, then by
 * container, each by site; `contenedor` only when not the default one.
 * @param {Respuestas} respuestas
 * @returns {{ sitio: string, permitido: boolean, contenedor?: string }[]}
 */
export function listaSitios(respuestas) {
  return Object.keys(respuestas)
    .map((k) => ({ k, p: partirClave(k) }))
    .filter((x) => x.p !== null)
    .sort((a, b) => {
      const pa = /** @type {{ contenedor: string, sitio: string }} */ (a.p);
      const pb = /** @type {{ contenedor: string, sitio: string }} */ (b.p);
      return pa.contenedor === pb.contenedor ? (pa.sitio < pb.sitio ? -1 : pa.sitio > pb.sitio ? 1 : 0) : pa.contenedor < pb.contenedor ? -1 : 1;
    })
    .map(({ k, p }) => {
      const { contenedor, sitio } = /** @type {{ contenedor: string, sitio: string }} */ (p);
      const fila = { sitio, permitido: respuestas[k] === 'allow' };
      return contenedor ? { ...fila, contenedor } : fila;
    });
}

/**
 * Whether a panel's notifications are kept off the desktop: its own mute, or
 * "do not disturb" for all.
 * @param {{ silenciado?: boolean, [k: string]: any }} data @param {boolean} noMolestar
 */
export function sinEscritorio(data, noMolestar) {
  return noMolestar || data.silenciado === true;
}

/**
 * The unread count of a panel with its notifications: the count its pages'
 * titles give when there is one; else a dot (0) while a notification waits
 * to be seen; else none.
 * @param {number|null} deLasPaginas @param {boolean} pendiente
 * @returns {number|null}
 */
export function cuentaAviso(deLasPaginas, pendiente) {
  if (deLasPaginas !== null) return deLasPaginas;
  return pendiente ? 0 : null;
}

/**
 * What a click on a page's desktop notification brings forward, in order:
 * the panel restored from minimised, its bubble opened, the page's tab made
 * active (its index), then the panel raised and focused.
 * @param {{ minimizado?: boolean, flotante?: boolean, burbuja?: boolean, tabs?: { wid?: string }[], tabActiva?: number }} data
 * @param {string} id @param {string} label
 * @returns {{ restaurar: boolean, abrirBurbuja: boolean, tab: number|null }}
 */
export function pasosAlClic(data, id, label) {
  let tab = null;
  if (Array.isArray(data.tabs)) {
    const i = data.tabs.findIndex((t) => (t && t.wid ? `wv-${id}__${t.wid}` : `wv-${id}`) === label);
    if (i >= 0 && i !== (data.tabActiva ?? 0)) tab = i;
  }
  return {
    restaurar: data.minimizado === true,
    abrirBurbuja: data.flotante === true && data.burbuja === true,
    tab,
  };
}

/**
 * A payload of the host's notification events, or null when it is not one:
 * a JSON object whose listed keys are strings (`flags`: booleans).
 * @param {unknown} payload @param {string[]} textos @param {string[]} [flags]
 * @returns {Record<string, any>|null}
 */
export function leerEvento(payload, textos, flags = []) {
  let v;
  try {
    v = typeof payload === 'string' ? JSON.parse(payload) : payload;
  } catch {
    return null;
  }
  if (!v || typeof v !== 'object') return null;
  for (const k of textos) if (typeof v[k] !== 'string') return null;
  for (const k of flags) if (typeof v[k] !== 'boolean') return null;
  return v;
}
