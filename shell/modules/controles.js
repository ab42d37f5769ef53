// @ts-check
// How a panel's header shows a record: its name, the lock toggle and the crop
// button. Used by the panel, by crop and by page reports alike.
import { elementoPanel } from './dom.js';
import { buscarPantalla } from './state.js';
import { nombreSitio } from './urls.js';
import { t } from './i18n.js';
import { cambiarIcono } from './iconos.js';
import { cortarTexto } from './links-calculo.js';

/** @typedef {import('./utils.js').Pantalla} Pantalla */

/**
 * Gives an element the text of `clave`, kept in the current language: the
 * language switch fills every element marked this way again.
 * @param {Element} el @param {string} clave
 */
export function rotular(el, clave) {
  el.setAttribute('data-i18n', clave);
  el.textContent = t(clave);
}

/** Like `rotular`, for the tooltip. @param {Element} el @param {string} clave */
export function rotularTooltip(el, clave) {
  el.setAttribute('data-i18n-title', clave);
  el.setAttribute('title', t(clave));
}

/** Name shown in a panel's title. @param {Pantalla} data */
export function nombrePanel(data) {
  if (data.nombre) return String(data.nombre);
  if (data.tituloPagina && String(data.tituloPagina).trim()) {
    const tt = String(data.tituloPagina).trim();
    return cortarTexto(tt, 40);
  }
  return nombreSitio(data.url) || t('label_mini_screen');
}

/**
 * Shows the lock state on a panel's toggle.
 * @param {Pantalla} data @param {HTMLElement|null} [el]
 */
export function pintarCandado(data, el) {
  const b = (el || elementoPanel(data.id))?.querySelector('.toggle-interact');
  if (!b) return;
  const interactivo = data.interactuar !== false;
  b.classList.toggle('active', interactivo);
  cambiarIcono(b, interactivo ? 'candadoAbierto' : 'candadoCerrado');
  const txt = b.querySelector('.interact-text');
  if (txt) rotular(txt, interactivo ? 'label_interactive' : 'label_locked');
  rotularTooltip(b, interactivo ? 'tooltip_interact_active' : 'tooltip_locked_active');
}

/**
 * Paints a panel's crop button: scissors and "Crop Area" while whole, the
 * circular arrow and "Reset crop" while cropped.
 * @param {Element|null|undefined} btn @param {Pantalla} data
 */
export function pintarBotonRecorte(btn, data) {
  if (!btn) return;
  const recortado = !!data.crop;
  cambiarIcono(btn, recortado ? 'recargar' : 'tijeras');
  rotularTooltip(btn, recortado ? 'tooltip_crop_reset' : 'tooltip_crop_view');
}

/** Writes the panel name into the title of a web panel. @param {string} id */
export function actualizarNombrePanel(id) {
  const data = buscarPantalla(id);
  const titulo = elementoPanel(id)?.querySelector('.panel-title');
  if (!data || data.isNote || !titulo) return;
  titulo.textContent = nombrePanel(data);
}
