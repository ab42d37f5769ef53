// @ts-check
// The tab list that the extension sends: pure, so it is tested without a
// browser. Takes the browser's tab objects, returns what goes on the wire.

/**
 * Longest inline (`data:`) favicon sent, in characters. Pages may inline
 * icons of hundreds of KiB; the list is re-sent every 30 s, so those are
 * dropped and the application shows its default icon instead.
 */
export const MAX_FAVICON_INLINE = 8192;

/**
 * @typedef {{ url?: string, pendingUrl?: string, title?: string, favIconUrl?: string, incognito?: boolean }} TabNavegador
 * @typedef {{ url: string, title: string, favIconUrl: string }} PestanaEnviada
 */

/** @param {unknown} s */
function _esWeb(s) {
  if (typeof s !== 'string' || !/^https?:/i.test(s)) return false;
  try {
    const u = new URL(s);
    return (u.protocol === 'http:' || u.protocol === 'https:') && u.hostname !== '';
  } catch {
    return false;
  }
}

/** @param {unknown} s */
function _favicon(s) {
  if (typeof s !== 'string') return '';
  if (/^data:/i.test(s)) return s.length <= MAX_FAVICON_INLINE ? s : '';
  return _esWeb(s) ? s : '';
}

/**
 * The user's open web pages, in the browser's order: http and https tabs
 * only (a tab still loading counts with the address it is going to), never a
 * private (incognito) tab. Every entry has the three fields as text; a
 * missing title or an unusable favicon is "".
 * @param {unknown} tabs result of `chrome.tabs.query({})`
 * @returns {PestanaEnviada[]}
 */
export function pestanasParaEnviar(tabs) {
  /** @type {PestanaEnviada[]} */
  const lista = [];
  if (!Array.isArray(tabs)) return lista;
  for (const tab of /** @type {TabNavegador[]} */ (tabs)) {
    if (!tab || typeof tab !== 'object' || tab.incognito) continue;
    const url = _esWeb(tab.url) ? tab.url : _esWeb(tab.pendingUrl) ? tab.pendingUrl : null;
    if (!url) continue;
    lista.push({
      url,
      title: typeof tab.title === 'string' ? tab.title.trim() : '',
      favIconUrl: _favicon(tab.favIconUrl),
    });
  }
  return lista;
}
