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
 * Whether a host name names a machine rather than a domain: an IPv4 or IPv6
 * address, or localhost (with its subdomains).
 * @param {string} hostname as URL parses it (IPv6 in brackets)
 */
export function esHostLocal(hostname) {
  const h = hostname.toLowerCase();
  if (h === 'localhost' || h.endsWith('.localhost')) return true;
  if (h.startsWith('[') && h.endsWith(']')) return true;
  // URL has already turned every IPv4 form ("0x7f.1", "2130706433") into four decimals.
  return /^\d{1,3}(\.\d{1,3}){3}$/.test(h);
}

/** @param {unknown} url @returns {URL|null} */
function _url(url) {
  if (typeof url !== 'string') return null;
  try {
    return new URL(url);
  } catch {
    return null;
  }
}

/**
 * For an address on a machine (an IP address or localhost), its whole host
 * with the port ("127.0.0.1:8000", "[::1]:3000", "localhost:5173"); "" for
 * any other address.
 * @param {unknown} url
 */
export function hostLocal(url) {
  const u = _url(url);
  return u && u.hostname && esHostLocal(u.hostname) ? u.host : '';
}

/**
 * The short name of an address's site, as a panel without a name of its own
 * shows it: the host without a leading "www.", cut at its first dot, first
 * letter in upper case; for a machine the whole host with its port, since
 * its first label tells nothing. "" when the address has no host.
 * @param {unknown} url
 */
export function nombreSitio(url) {
  const local = hostLocal(url);
  if (local) return local;
  const corto = (_url(url)?.hostname ?? '').replace(/^www\./, '').split('.')[0];
  return corto ? corto.charAt(0).toUpperCase() + corto.slice(1) : '';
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
