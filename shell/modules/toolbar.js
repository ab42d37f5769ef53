// @ts-check
// The toolbar: its dropdowns (open, close, what each also closes, the
// outside-click rules), the settings dropdown, the version badge and the
// update check.
import { $ } from './dom.js';
import { rellenar, t } from './i18n.js';
import { clienteActualizador, versionApp } from './host.js';
import { ocultarTodosLosWebviews, solicitar } from './webviews.js';
import { ID_MAS, ID_MENU_MAS, rellenarMenuMas } from './desborde.js';
import { progresoDescarga } from './actualizacion-calculo.js';

export const ID_AJUSTES = 'accountDropdown';
export const RETARDO_ACTUALIZACION = 4000;
/** The host's error for an install stopped by the offer's cancel(). */
export const ACTUALIZACION_CANCELADA = 'update-cancelled';

/** The toolbar's dropdown buttons and their dropdowns. */
const BOTONES_DROPDOWN = /** @type {const} */ ([
  ['openTabsBtn', 'tabsDropdown'],
  ['openWorkspacesBtn', 'workspacesDropdown'],
  ['openFavoritesBtn', 'favoritesDropdown'],
  ['historyBtn', 'historyDropdown'],
  ['downloadsBtn', 'downloadsDropdown'],
]);

/**
 * Each dropdown button: its dropdown and the ones it closes as it opens. Only
 * one menu is open at a time, so each closes every other.
 * @type {Record<string, { dropdown: string, cierra: string[] }>}
 */
export const DROPDOWNS_TOOLBAR = Object.fromEntries(
  BOTONES_DROPDOWN.map(([btn, dd]) => [btn, { dropdown: dd, cierra: BOTONES_DROPDOWN.map(([, o]) => o).filter((o) => o !== dd) }]),
);

/** @param {string} id */
export function dropdownAbierto(id) {
  const el = $(id);
  return !!el && !el.classList.contains('hidden');
}

/** @param {string} id */
export function cerrarDropdown(id) {
  $(id)?.classList.add('hidden');
}

/**
 * Wires one dropdown button: a click toggles its dropdown, closes the others
 * of its row, fills it when it opens, and goes no further than the button.
 * @param {string} botonId @param {() => void} [alAbrir]
 */
export function cablearDropdown(botonId, alAbrir) {
  const cfg = DROPDOWNS_TOOLBAR[botonId];
  const btn = $(botonId);
  if (!cfg || !btn) return;
  btn.addEventListener('click', (e) => {
    e.stopPropagation();
    const dd = $(cfg.dropdown);
    if (!dd) return;
    const abrir = dd.classList.contains('hidden');
    for (const otro of cfg.cierra) cerrarDropdown(otro);
    if (abrir) _cerrarAjustes();
    dd.classList.toggle('hidden', !abrir);
    if (abrir && alAbrir) {
      try {
        alAbrir();
      } catch (err) {
        console.error('No se pudo llenar', cfg.dropdown, err);
      }
    }
    solicitar();
  });
}

/** @param {Element|null} el @param {EventTarget|null} target */
function _dentro(el, target) {
  return !!el && target instanceof Node && el.contains(target);
}

/**
 * Whether a click is on a control: the control itself, or its entry in the
 * overflow menu, which stands in for it.
 * @param {string} id @param {EventTarget|null} target
 */
function _sobreControl(id, target) {
  if (_dentro($(id), target)) return true;
  const fila = target instanceof Element ? target.closest('[data-para]') : null;
  return !!fila && fila.getAttribute('data-para') === id;
}

/** @param {EventTarget|null} target */
function _cerrarMenuMas(target) {
  const menu = $(ID_MENU_MAS);
  if (!menu || menu.classList.contains('hidden')) return false;
  if (_dentro(menu, target) || _dentro($(ID_MAS), target)) return false;
  menu.classList.add('hidden');
  $(ID_MAS)?.setAttribute('aria-expanded', 'false');
  return true;
}

/**
 * What a click that reached the document closes. The history and downloads
 * rules each run a visibility pass when they close something; the others
 * share the pass after them.
 *
 * It runs as the click reaches the document on its way in, before any
 * element's own handler, so a button that keeps its click to itself (a
 * panel's close button, the address bar's marks) still closes open menus.
 * Clicks on the dropdown buttons are left to those buttons: each closes its
 * own row of dropdowns.
 * @param {MouseEvent} e
 */
export function clicFueraDeMenus(e) {
  const tgt = e.target;
  if (Object.keys(DROPDOWNS_TOOLBAR).some((id) => _dentro($(id), tgt))) {
    if (_cerrarMenuMas(tgt)) solicitar();
    return;
  }
  /** @param {string} dd @param {string} btn @param {(t: EventTarget|null) => boolean} [extra] */
  const regla = (dd, btn, extra) => {
    const el = $(dd);
    if (!el || el.classList.contains('hidden')) return false;
    if (_dentro(el, tgt) || _sobreControl(btn, tgt) || (extra && extra(tgt))) return false;
    el.classList.add('hidden');
    return true;
  };
  regla('tabsDropdown', 'openTabsBtn');
  regla('workspacesDropdown', 'openWorkspacesBtn', (x) => x instanceof Element && !!x.closest('.delete-workspace-btn'));
  regla('favoritesDropdown', 'openFavoritesBtn');
  _cerrarMenuMas(tgt);
  const ajustes = $(ID_AJUSTES);
  if (ajustes && getComputedStyle(ajustes).display !== 'none' && !_dentro(ajustes, tgt) && !_sobreControl('accountBtn', tgt)) {
    ajustes.style.display = 'none';
  }
  solicitar();
  if (regla('historyDropdown', 'historyBtn')) solicitar();
  if (regla('downloadsDropdown', 'downloadsBtn')) solicitar();
}

/** Every click that reaches the document closes the menus it is not in; so does Escape. */
export function cablearCierreExterior() {
  document.addEventListener('click', (e) => clicFueraDeMenus(e), true);
  document.addEventListener('keydown', (e) => escapeCierraMenus(e));
}

/**
 * The overflow button toggles its menu, filled afresh as it opens; an entry
 * closes the menu and does what its control does.
 */
export function cablearMenuMas() {
  const btn = $(ID_MAS);
  btn?.addEventListener('click', () => {
    const menu = $(ID_MENU_MAS);
    if (!menu) return;
    const abrir = menu.classList.contains('hidden');
    if (abrir) rellenarMenuMas();
    menu.classList.toggle('hidden', !abrir);
    btn.setAttribute('aria-expanded', String(abrir));
    solicitar();
  });
  $('toolbarMoreList')?.addEventListener('click', (e) => {
    const fila = e.target instanceof Element ? e.target.closest('[data-para]') : null;
    const control = fila ? $(fila.getAttribute('data-para') || '') : null;
    if (!control) return;
    cerrarDropdown(ID_MENU_MAS);
    btn?.setAttribute('aria-expanded', 'false');
    control.click();
  });
}

/** Hides the settings card; answers whether it was shown. */
function _cerrarAjustes() {
  const a = $(ID_AJUSTES);
  if (!a || getComputedStyle(a).display === 'none') return false;
  a.style.display = 'none';
  return true;
}

/**
 * `accountBtn` shows the settings card and closes every dropdown; a second
 * click hides the card again.
 */
export function cablearAjustes() {
  $('accountBtn')?.addEventListener('click', () => {
    const a = $(ID_AJUSTES);
    if (a && !_cerrarAjustes()) {
      for (const { dropdown } of Object.values(DROPDOWNS_TOOLBAR)) cerrarDropdown(dropdown);
      a.style.display = 'flex';
    }
    solicitar();
  });
}

/**
 * Escape closes whatever is open: the dropdowns, the overflow menu and the
 * settings card; on a dialog it does what the dialog's own way out does (the
 * first-run language dialog continues with the language chosen, the
 * update's progress cancels when it can).
 * @param {KeyboardEvent} e
 */
export function escapeCierraMenus(e) {
  if (e.key !== 'Escape' || e.defaultPrevented) return;
  const visible = (/** @type {string} */ id) => {
    const el = $(id);
    return !!el && getComputedStyle(el).display !== 'none';
  };
  if (visible('langWelcomeModal')) {
    $('welcomeLangBtn')?.click();
    return;
  }
  if (visible('updateModal')) {
    const cancelar = /** @type {HTMLButtonElement|null} */ ($('updateCancelBtn'));
    if (cancelar && !cancelar.disabled) cancelar.click();
    return;
  }
  let cerro = _cerrarAjustes();
  for (const { dropdown } of Object.values(DROPDOWNS_TOOLBAR)) {
    if (dropdownAbierto(dropdown)) {
      cerrarDropdown(dropdown);
      cerro = true;
    }
  }
  if (dropdownAbierto(ID_MENU_MAS)) {
    cerrarDropdown(ID_MENU_MAS);
    $(ID_MAS)?.setAttribute('aria-expanded', 'false');
    cerro = true;
  }
  if (cerro) solicitar();
}

/** Asks for the application version and shows it in the badge. */
export async function mostrarVersion() {
  try {
    const v = await versionApp();
    const badge = $('app-version-badge');
    if (badge && v) badge.textContent = 'v' + v;
  } catch (e) {
    console.error('Error obteniendo la version:', e);
  }
}

/**
 * Offers a newer version. Every web view is hidden before a blocking dialog
 * (it freezes the document and would leave them unclipped over it) and comes
 * back with the visibility pass at the end, whatever the answer. The download
 * shows its progress with a Cancel button; how it ended, installed,
 * cancelled or failed, is said before the pages come back.
 */
export async function verificarActualizaciones() {
  const cliente = clienteActualizador();
  if (!cliente) return;
  try {
    const update = await cliente.check();
    if (!update) return;
    await ocultarTodosLosWebviews();
    const pregunta = rellenar(t('msg_update_available'), { version: String(update.version) });
    if (window.confirm(pregunta)) {
      await ocultarTodosLosWebviews();
      const desenlace = await _descargarEInstalar(update);
      await ocultarTodosLosWebviews();
      window.alert(desenlace);
    }
    solicitar();
  } catch (e) {
    console.error('Error al verificar actualizaciones:', e);
    solicitar();
  }
}

/**
 * Downloads and installs with the progress dialog up; answers the message
 * that says how it ended. The dialog is on the overlay list, so a visibility
 * pass meanwhile leaves every page cut away under it.
 * @param {{ version: string, downloadAndInstall: (onProgress?: (p: { received: number, total: number }) => void) => Promise<void>, cancel?: () => Promise<void> }} update
 * @returns {Promise<string>}
 */
async function _descargarEInstalar(update) {
  const modal = $('updateModal');
  const barra = /** @type {HTMLProgressElement|null} */ ($('updateProgress'));
  const texto = $('updateProgressText');
  const cancelar = /** @type {HTMLButtonElement|null} */ ($('updateCancelBtn'));
  const titulo = $('updateTitle');
  if (titulo) titulo.textContent = rellenar(t('update_downloading'), { version: String(update.version) });
  if (texto) texto.textContent = '';
  if (barra) barra.value = 0;
  const alCancelar = () => {
    if (cancelar) cancelar.disabled = true;
    if (typeof update.cancel === 'function') update.cancel().catch((e) => console.error('Error al cancelar la actualización:', e));
  };
  if (cancelar) {
    cancelar.disabled = typeof update.cancel !== 'function';
    cancelar.textContent = t('update_cancel');
    cancelar.addEventListener('click', alCancelar);
  }
  if (modal) modal.style.display = 'flex';
  try {
    await update.downloadAndInstall((p) => {
      const { porcentaje, texto: linea } = progresoDescarga(p);
      if (texto) texto.textContent = linea;
      if (!barra) return;
      if (porcentaje === null) barra.removeAttribute('value');
      else barra.value = porcentaje;
    });
    return t('msg_update_installed');
  } catch (e) {
    if (e === ACTUALIZACION_CANCELADA) return t('msg_update_cancelled');
    console.error('Error al instalar la actualización:', e);
    return rellenar(t('msg_update_failed'), { reason: String(e) });
  } finally {
    cancelar?.removeEventListener('click', alCancelar);
    if (modal) modal.style.display = 'none';
  }
}
