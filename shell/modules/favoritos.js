// @ts-check
// Favorites: adding one from a panel's star.
import { state } from './state.js';
import { guardarEstado } from './storage.js';

/**
 * The name of a favorite without one: the host name with the first "www."
 * removed, or the address itself when it does not parse.
 * @param {string} url
 */
export function nombreFavorito(url) {
  try {
    return new URL(url).hostname.replace('www.', '');
  } catch {
    return url;
  }
}

/**
 * Adds a favorite unless one with exactly that address exists.
 * @param {unknown} url @param {string} [name]
 * @returns {boolean} whether it was added
 */
export function agregarFavorito(url, name) {
  if (typeof url !== 'string' || url === '') return false;
  if (state.favorites.some((f) => f.url === url)) return false;
  state.favorites.push({ name: name || nombreFavorito(url), url, addedAt: Date.now() });
  guardarEstado();
  return true;
}
