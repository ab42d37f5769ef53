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
 * Whether a text typed without a scheme names a machine or a local network
 * name, which opens over "http://": localhost and its subdomains, a dotted
 * IPv4 address, an IPv6 address in brackets, each with an optional port and
 * path; and a single label with a letter in it that is followed by a port
 * or a "/" ("intranet:8080/x", "nas/"). A single word alone stays a search.
 * @param {string} t trimmed, without spaces
 */
function _esHostHttp(t) {
  const m = /^(\[[0-9a-f:.]+\]|[^/?#:@[\]]+)(:\d{1,5})?([/?#].*)?$/i.exec(t);
  if (!m) return false;
  const host = m[1].toLowerCase();
  const [puerto, resto] = [m[2], m[3]];
  if (host.startsWith('[')) return true;
  if (host === 'localhost' || host.endsWith('.localhost')) return true;
  if (/^\d{1,3}(\.\d{1,3}){3}$/.test(host)) return true;
  return !host.includes('.') && /[a-z]/.test(host) && (Boolean(puerto) || (resto ?? '').startsWith('/'));
}

/**
 * Text to address: a web address is kept; localhost, an IP address or a
 * single-label host with a port or path gets "http://"; any other bare
 * domain gets "https://"; several words or one word without a dot become a
 * search. "" when the text cannot become an address.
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
  if (t.includes(' ')) return _busqueda(t);
  if (_esHostHttp(t)) {
    const local = 'http://' + t;
    return _esAbsoluta(local) ? local : _busqueda(t);
  }
  if (!t.includes('.')) return _busqueda(t);
  const con = 'https://' + t;
  return _esAbsoluta(con) ? con : _busqueda(con);
}

/**
 * The plain "http://" address to try when the secure one that `procesarUrl`
 * gave a text typed without a scheme cannot be reached; "" for any other
 * text (one with a scheme, a search, a local address).
 * @param {unknown} url
 */
export function respaldoHttp(url) {
  const t = typeof url === 'string' ? url.trim() : '';
  return t !== '' && procesarUrl(t) === 'https://' + t ? 'http://' + t : '';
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
