// @ts-check
// The light and dark themes: the class `dark-mode` on the body, the theme
// button's icon (a sun while dark, a moon while light) and the legacy key.
import { $ } from './dom.js';
import { cambiarIcono } from './iconos.js';
import { guardarEstado } from './storage.js';

/** Older key of the theme; "dark" starts the shell dark. */
export const CLAVE_TEMA_LEGADO = 'mp_theme';

export function esOscuro() {
  return document.body.classList.contains('dark-mode');
}

/** The theme button shows a sun while dark and a moon while light. */
export function pintarBotonTema() {
  const btn = $('darkModeBtn');
  if (!btn) return;
  cambiarIcono(btn, esOscuro() ? 'sol' : 'luna');
  btn.querySelector('svg')?.setAttribute('id', 'moonIcon');
}

/** A stored `mp_theme` of "dark" turns the dark theme on. */
export function aplicarTemaLegado() {
  let v = null;
  try {
    v = localStorage.getItem(CLAVE_TEMA_LEGADO);
  } catch {
    v = null;
  }
  if (v !== 'dark') return;
  document.body.classList.add('dark-mode');
  pintarBotonTema();
}

/** The theme button: switches the theme and saves (the state stores it). */
export function alternarTema() {
  document.body.classList.toggle('dark-mode');
  pintarBotonTema();
  guardarEstado();
  // The user's choice is now in the saved state; a leftover "dark" in the
  // older key would otherwise turn a light choice dark again at the next start.
  try {
    localStorage.removeItem(CLAVE_TEMA_LEGADO);
  } catch {
    // storage unavailable: the saved state still holds the choice
  }
}

export function cablearBotonTema() {
  $('darkModeBtn')?.addEventListener('click', () => alternarTema());
}
