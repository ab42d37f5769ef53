// @ts-check
// What assistive technology and keyboard users need beyond each control's
// own name: names that follow the language where no marked text carries
// them, and the focus moving into a menu or dialog as it opens and back to
// the button that opened it as it closes. It watches the menus rather than
// wiring each one, so every way of opening and closing them (a click, a
// second click, Escape, a click outside, the palette) moves the focus alike;
// and the entries of the toolbar's lists, which a click opens, reached and
// chosen with the keyboard too.
import { $ } from './dom.js';
import { alCambiarIdioma, t } from './i18n.js';
import { DROPDOWNS_TOOLBAR } from './toolbar.js';

/** What can take the focus inside a menu or dialog, first one first. */
const ENFOCABLES = 'input:not([type="hidden"]), select, textarea, button, summary, a[href], [tabindex]:not([tabindex="-1"])';

/** Each menu or dialog that a toolbar button opens: [button, menu]. */
function _pares() {
  return [
    ...Object.entries(DROPDOWNS_TOOLBAR).map(([btn, { dropdown }]) => [btn, dropdown]),
    ['accountBtn', 'accountDropdown'],
    ['toolbarMoreBtn', 'toolbarMoreDropdown'],
  ];
}

/** @param {HTMLElement} el */
function _abierto(el) {
  return el.isConnected && !el.classList.contains('hidden') && getComputedStyle(el).display !== 'none';
}

/** @param {HTMLElement} menu */
function _primero(menu) {
  for (const el of menu.querySelectorAll(ENFOCABLES)) {
    const h = /** @type {HTMLElement} */ (el);
    if (h.offsetParent !== null || getComputedStyle(h).position === 'fixed') return h;
  }
  return null;
}

/**
 * The focus goes into an open menu. A dropdown fades in from `visibility:
 * hidden`, where nothing takes the focus, so it tries again on the frames
 * that follow until the menu shows or closes.
 * @param {HTMLElement} btn @param {HTMLElement} menu
 */
function _entrar(btn, menu, intentos = 10) {
  const destino = _primero(menu) ?? menu;
  if (destino === menu) menu.tabIndex = -1;
  destino.focus({ preventScroll: true });
  if (document.activeElement === destino || intentos <= 0) return;
  requestAnimationFrame(() => {
    const activo = document.activeElement;
    if (_abierto(menu) && (activo === btn || activo === document.body)) _entrar(btn, menu, intentos - 1);
  });
}

/**
 * A menu changed: its button says whether it is open; opened, it takes the
 * focus (its first control, else the menu itself); closed while it held the
 * focus, the focus goes back to its button.
 * @param {HTMLElement} btn @param {HTMLElement} menu @param {boolean} antes
 */
function _cambio(btn, menu, antes) {
  const ahora = _abierto(menu);
  if (ahora === antes) return ahora;
  btn.setAttribute('aria-expanded', String(ahora));
  const activo = document.activeElement;
  if (ahora) {
    // Only when the focus is on its button or nowhere: a field someone is
    // typing into elsewhere keeps it.
    if (activo === btn || activo === document.body || activo === null) _entrar(btn, menu);
  } else if (activo === document.body || (activo && menu.contains(activo))) {
    btn.focus({ preventScroll: true });
  }
  return ahora;
}

/**
 * The entries of the toolbar's lists that a click acts on, by list: they
 * take the keyboard as buttons do (Tab, Enter, Space); the arrows move
 * between them.
 */
const ENTRADAS = Object.freeze([
  '#tabsList > .tab-item',
  '#workspacesList .ws-nombre',
  '#favoritesList .fav-abrir',
  '#historyList > .tab-item',
  '#downloadsList > .tab-item',
]);
const MARCA = 'data-zt-entrada';

/** Marks the entries the lists hold now. */
function _marcarEntradas() {
  for (const el of document.querySelectorAll(ENTRADAS.join(', '))) {
    if (el.hasAttribute(MARCA)) continue;
    el.setAttribute(MARCA, '');
    el.setAttribute('tabindex', '0');
    el.setAttribute('role', 'button');
  }
}

/** @param {KeyboardEvent} e */
function _teclaEnEntrada(e) {
  const el = /** @type {HTMLElement|null} */ (e.target instanceof HTMLElement ? e.target : null);
  if (!el) return;
  if (el.hasAttribute(MARCA) && (e.key === 'Enter' || e.key === ' ')) {
    e.preventDefault();
    el.click();
    return;
  }
  if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
  const menu = el.closest('.tabs-dropdown');
  if (!menu) return;
  const paradas = /** @type {HTMLElement[]} */ ([...menu.querySelectorAll(`[${MARCA}], input, button`)]).filter((p) => p.offsetParent !== null);
  const i = paradas.indexOf(el);
  if (i < 0 || paradas.length === 0) return;
  e.preventDefault();
  paradas[(i + (e.key === 'ArrowDown' ? 1 : paradas.length - 1)) % paradas.length].focus();
}

function _nombres() {
  $('accountDropdown')?.setAttribute('aria-label', t('btn_settings'));
}

let _iniciado = false;

/** Starts watching the menus and naming what has no marked text (once). */
export function initAccesibilidad() {
  if (_iniciado) return;
  _iniciado = true;
  _nombres();
  alCambiarIdioma(_nombres);
  _marcarEntradas();
  new MutationObserver(_marcarEntradas).observe(document.getElementById('controls') ?? document.body, { childList: true, subtree: true });
  document.addEventListener('keydown', _teclaEnEntrada);
  for (const [btnId, menuId] of _pares()) {
    const btn = $(btnId);
    const menu = $(menuId);
    if (!btn || !menu) continue;
    btn.setAttribute('aria-controls', menuId);
    if (!btn.hasAttribute('aria-haspopup')) btn.setAttribute('aria-haspopup', menuId === 'accountDropdown' ? 'dialog' : 'true');
    let abierto = _abierto(menu);
    btn.setAttribute('aria-expanded', String(abierto));
    new MutationObserver(() => (abierto = _cambio(btn, menu, abierto))).observe(menu, { attributes: true, attributeFilter: ['class', 'style', 'hidden'] });
  }
}
