// @ts-check
// Turning text into an address, and names taken from addresses. Pure.

/** Home page of the web search service. */
export const BUSCADOR_INICIO = 'https://www.google.com/';
/** Search address; the text goes into the query key `q`. */
export const BUSCADOR_BUSQUEDA = 'https://www.google.com/search?q=';

/** @param {string} s */
function _esAbsoluta(s) {
  // Some engines' parsers accept white space inside a host and encode it;
  // an address with white space is never a valid absolute address here.
  if (/\s/.test(s)) return false;
  try {
    new URL(s);
    return true;
  } catch {
    return false;
  }
}

/** @param {string} texto */
function _busqueda(texto) {
  return BUSCADOR_BUSQUEDA + encodeURIComponent(texto);
}

/**
 * Text to address: a web address is kept, a bare domain gets "https://",
 * several words or one word without a dot become a search. "" when the text
 * cannot become an address.
 * @param {unknown} url
 */
export function procesarUrl(url) {
  const t = typeof url === 'string' ? url.trim() : '';
  if (t === '') return '';
  const web = /^(https?):\/\//i.exec(t);
  if (web) {
    // The scheme in any letter case; kept in lower case, the rest unchanged.
    const direccion = web[1].toLowerCase() + t.slice(web[1].length);
    return _esAbsoluta(direccion) ? direccion : '';
  }
  // Any other scheme ("mailto:", "file:", "javascript:") names no web page:
  // the text is searched for, never glued behind "https://". A host followed
  // by a port ("example.com:8080") is not a scheme.
  if (/^[a-z][a-z0-9+.-]*:(?!\d+(?:[/?#]|$))/i.test(t)) return _busqueda(t);
  if (t.includes(' ') || !t.includes('.')) return _busqueda(t);
  const con = 'https://' + t;
  return _esAbsoluta(con) ? con : _busqueda(con);
}

/** Whether a text is a web address (http or https, any letter case). @param {unknown} s */
export function esDireccionWeb(s) {
  return typeof s === 'string' && /^https?:\/\/\S/i.test(s);
}

/** Host of the favicon service (path /s2/favicons, keys domain and sz). */
export const SERVICIO_FAVICON = 'https://www.google.com';

/** The favicon image of a host name (64 px unless asked otherwise). @param {string} host @param {number} [sz] */
export function urlFavicon(host, sz = 64) {
  return `${SERVICIO_FAVICON}/s2/favicons?domain=${encodeURIComponent(host)}&sz=${sz}`;
}

/**
 * Host name without a leading "www.", "" when the address does not parse.
 * @param {unknown} url
 */
export function hostSinWww(url) {
  if (typeof url !== 'string') return '';
  try {
    return new URL(url).hostname.replace(/^www\./, '');
  } catch {
    return '';
  }
}
