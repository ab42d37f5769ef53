// @ts-check
// The one shared state object of the shell. Its containers are never replaced:
// loading refills them in place, so every module may hold on to them.
import { nuevoId } from './utils.js';

/**
 * @typedef {import('./utils.js').Pantalla} Pantalla
 * @typedef {{ name: string, url: string, addedAt: number, contenedor?: string }} Favorito
 */

/**
 * `ordenWorkspaces`: the templates' names in the order they were first
 * stored (the map's own key order puts names that look like numbers first).
 * @type {{ pantallas: Pantalla[], workspaces: Record<string, Pantalla[]>, ordenWorkspaces: string[], favorites: Favorito[] }}
 */
export const state = {
  pantallas: [],
  workspaces: {},
  ordenWorkspaces: [],
  favorites: [],
};

/** Zoom of every web mini-screen the shell creates. */
export const ZOOM_MINI = 0.6;

/**
 * Host-name fragments of sites that do not display well inside a mini-screen:
 * messaging, social networks, video streaming, a professional network, code
 * hosting, short video, and one provider's web mail and account login.
 */
export const STUBBORN_DOMAINS = Object.freeze([
  'web.whatsapp.com',
  'telegram.org',
  'facebook.com',
  'instagram.com',
  'twitter.com',
  'x.com',
  'netflix.com',
  'linkedin.com',
  'github.com',
  'tiktok.com',
  'mail.google.com',
  'accounts.google.com',
]);

/**
 * True when `url` is an absolute address whose host name contains a fragment
 * of the stubborn list.
 * @param {unknown} url
 */
export function isStubbornUrl(url) {
  if (typeof url !== 'string') return false;
  let host;
  try {
    host = new URL(url).hostname.toLowerCase();
  } catch {
    return false;
  }
  if (!host) return false;
  return STUBBORN_DOMAINS.some((f) => host.includes(f));
}

let _ultimoId = 0;

/** A new record id, distinct from every record on the board and from the last one given. */
export function generarId() {
  const usados = new Set(state.pantallas.map((p) => String(p.id)));
  let ahora = Date.now();
  if (ahora <= _ultimoId) ahora = _ultimoId + 1;
  const id = nuevoId(ahora, usados);
  _ultimoId = Number(id);
  return id;
}

/** @param {string} id */
export function buscarPantalla(id) {
  return state.pantallas.find((p) => p.id === id) || null;
}
