// @ts-check
// Favorites: adding one from a panel's star, and the favorites menu.
import { state } from './state.js';
import { guardarEstado } from './storage.js';
import { $, crearEl } from './dom.js';
import { t } from './i18n.js';
import { hostLocal, urlFavicon } from './urls.js';
import { cerrarDropdown } from './toolbar.js';
import { solicitar } from './webviews.js';
import { abrirDireccion } from './apertura.js';
import { cabeEnLista } from './almacen-calculo.js';
import { marcarElemento } from './contenedores.js';

/**
 * The name of a favorite without one: the host name without a leading
 * "www." (for a machine, an IP address or localhost, the host with its
 * port), or the address itself when it does not parse.
 * @param {string} url
 */
export function nombreFavorito(url) {
  const local = hostLocal(url);
  if (local) return local;
  try {
    return new URL(url).hostname.replace(/^www\./, '') || url;
  } catch {
    return url;
  }
}

/**
 * Adds a favorite unless one with exactly that address in that container
 * exists ("" or absent: the default one, which the entry then does not
 * name). An address too long for a list is not added.
 * @param {unknown} url @param {string} [name] @param {string} [contenedor]
 * @returns {boolean} whether it was added
 */
export function agregarFavorito(url, name, contenedor = '') {
  if (typeof url !== 'string' || url === '' || !cabeEnLista(url)) return false;
  const en = contenedor || '';
  if (state.favorites.some((f) => f !== null && typeof f === 'object' && f.url === url && (f.contenedor || '') === en)) return false;
  state.favorites.push({ name: name || nombreFavorito(url), url, addedAt: Date.now(), ...(en ? { contenedor: en } : {}) });
  guardarEstado();
  return true;
}

/** @param {import('./state.js').Favorito} f */
function _fila(f) {
  const fila = crearEl('div', 'tab-item fav-item');
  const c = marcarElemento(fila, f.contenedor || '');
  if (c) fila.title = c.nombre;
  const abrir = crearEl('div', 'fav-abrir');
  let host = '';
  try {
    host = new URL(f.url).hostname;
  } catch {
    host = '';
  }
  if (host) {
    const img = /** @type {HTMLImageElement} */ (crearEl('img', 'fav-icono'));
    img.alt = '';
    img.addEventListener('error', () => (img.style.display = 'none'));
    img.src = urlFavicon(host, 32);
    abrir.append(img);
  }
  abrir.append(crearEl('span', 'tab-title', String(f.name ?? f.url)));
  abrir.addEventListener('click', () => {
    abrirDireccion(f.url, f.contenedor || '');
    cerrarDropdown('favoritesDropdown');
    solicitar();
  });
  const borrar = crearEl('span', 'delete-fav-btn', '×');
  borrar.title = t('tooltip_delete');
  borrar.addEventListener('click', () => {
    const i = state.favorites.indexOf(f);
    if (i >= 0) state.favorites.splice(i, 1);
    guardarEstado();
    renderFavorites();
  });
  fila.append(abrir, borrar);
  return fila;
}

/** Rebuilds the favorites list, oldest first. */
export function renderFavorites() {
  const cont = $('favoritesList');
  if (!cont) return;
  cont.replaceChildren();
  if (state.favorites.length === 0) {
    cont.append(crearEl('div', 'lista-vacia fav-vacia', t('msg_no_favorites')));
    return;
  }
  for (const f of state.favorites) cont.append(_fila(f));
}
