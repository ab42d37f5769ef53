// @ts-check
// The toolbar fits its window in every language. While everything fits it
// keeps its normal look (the style sheet narrows it in steps with the window).
// When it does not, labelled buttons drop their labels one by one in the order
// of ORDEN_ETIQUETAS and show their icon only (the tooltip and the accessible
// name keep the text); then the toolbar tightens its gaps; then controls move
// one by one into the overflow menu `toolbarMoreBtn`, in the order of
// ORDEN_DESBORDE. The document therefore never grows wider than the window.
//
// The fit is worked out again whenever the toolbar changes width (the window
// was resized), its texts change (language switch, auto-arrange mode, version
// badge) or the web font arrives.
import { $ } from './dom.js';

/** Controls that can leave the toolbar, the first to go first. */
export const ORDEN_DESBORDE = Object.freeze([
  'darkModeBtn',
  'downloadsBtn',
  'historyBtn',
  'addNoteBtn',
  'openFavoritesBtn',
  'openWorkspacesBtn',
  'openTabsBtn',
  'autoTileBtn',
  'accountBtn',
]);

/** Labelled buttons that show their icon only when space runs short, the first first. */
export const ORDEN_ETIQUETAS = Object.freeze(['addNoteBtn', 'openFavoritesBtn', 'openWorkspacesBtn', 'openTabsBtn', 'autoTileBtn']);

export const ID_MAS = 'toolbarMoreBtn';
export const ID_MENU_MAS = 'toolbarMoreDropdown';
const ID_ENVOLTURA_MAS = 'toolbarMoreWrap';
const ID_LISTA_MAS = 'toolbarMoreList';
/** The window width from which the style sheet itself hides the labels. */
const CONSULTA_SOLO_ICONOS = '(max-width: 720px)';

/** Ids of the controls now in the overflow menu, in toolbar order. @type {string[]} */
let _fuera = [];

/** Controls now in the overflow menu, in toolbar order. */
export function controlesDesbordados() {
  return [..._fuera];
}

/**
 * The toolbar's slot of a control: its dropdown wrapper, or the button itself.
 * @param {HTMLElement} btn
 */
function _hueco(btn) {
  const p = btn.parentElement;
  return p && p.classList.contains('tabs-dropdown-container') ? p : btn;
}

/** @param {HTMLElement} bar */
function _cabe(bar) {
  const limite = bar.getBoundingClientRect().right - parseFloat(getComputedStyle(bar).paddingRight || '0') + 0.5;
  for (const el of bar.children) {
    const r = el.getBoundingClientRect();
    if (r.width > 0 && r.right > limite) return false;
  }
  return true;
}

/**
 * The control's text as the menu shows it: its label, else its tooltip, else
 * its accessible name.
 * @param {HTMLElement} btn
 */
export function textoDeControl(btn) {
  const etiqueta = btn.querySelector('.tb-label');
  if (etiqueta) {
    const modo = btn.querySelector('.auto-modo')?.textContent?.trim();
    return [etiqueta.textContent?.trim(), modo].filter(Boolean).join(' ');
  }
  const propio = btn.hasAttribute('data-i18n') ? (btn.textContent || '').trim() : '';
  return propio || btn.getAttribute('title') || btn.getAttribute('aria-label') || btn.id;
}

/**
 * Buttons whose label is hidden keep it as their accessible name; shown
 * labels need none. (The auto-arrange button's name is its tooltip then.)
 * @param {HTMLElement} bar @param {boolean} todos every label is hidden
 */
function _nombresAccesibles(bar, todos) {
  for (const btn of bar.querySelectorAll('.tb-btn[data-i18n]')) {
    if (btn.id === 'addBtn') continue;
    if (todos || btn.classList.contains('tb-sin-etiqueta')) btn.setAttribute('aria-label', textoDeControl(/** @type {HTMLElement} */ (btn)));
    else btn.removeAttribute('aria-label');
  }
}

/**
 * The automatic left margin that pushes the right-hand group to the right end
 * belongs to the Note button; when that button is in the menu, the first
 * control after it that is still shown takes the margin.
 * @param {HTMLElement} bar
 */
function _empujar(bar) {
  for (const el of bar.querySelectorAll('.tb-empuja')) el.classList.remove('tb-empuja');
  const nota = $('addNoteBtn');
  if (!nota || !nota.classList.contains('tb-desbordado')) return;
  for (let el = nota.nextElementSibling; el; el = el.nextElementSibling) {
    if (el.classList.contains('tb-desbordado') || el.hasAttribute('hidden')) continue;
    el.classList.add('tb-empuja');
    return;
  }
}

/**
 * Dropdowns that open to the right of their button but would run past the
 * window's right edge open to the left instead.
 * @param {HTMLElement} bar
 */
function _alinearDropdowns(bar) {
  const ancho = document.documentElement.clientWidth;
  for (const dd of bar.querySelectorAll('.tabs-dropdown')) {
    const cont = dd.parentElement;
    let izquierda = false;
    if (cont && !dd.classList.contains('dropdown-derecha') && !cont.classList.contains('tb-desbordado')) {
      const r = cont.getBoundingClientRect();
      izquierda = r.width > 0 && r.left + /** @type {HTMLElement} */ (dd).offsetWidth > ancho - 8;
    }
    // toggle() leaves the attribute alone when nothing changes: a rewritten
    // class on a dropdown would make every clip region refresh.
    dd.classList.toggle('tb-a-la-izquierda', izquierda);
  }
}

/** Rebuilds the overflow menu's entries: one per control in it, in toolbar order. */
export function rellenarMenuMas() {
  const lista = $(ID_LISTA_MAS);
  if (!lista) return;
  const filas = [];
  for (const id of _fuera) {
    const btn = $(id);
    if (!btn) continue;
    const fila = document.createElement('button');
    fila.type = 'button';
    fila.className = 'tab-item tb-menu-item';
    fila.setAttribute('role', 'menuitem');
    fila.dataset.para = id;
    const icono = btn.querySelector('svg');
    if (icono) {
      const copia = /** @type {SVGElement} */ (icono.cloneNode(true));
      copia.removeAttribute('id');
      copia.setAttribute('width', '16');
      copia.setAttribute('height', '16');
      fila.append(copia);
    }
    const texto = document.createElement('span');
    texto.className = 'tab-title';
    texto.textContent = textoDeControl(btn);
    fila.append(texto);
    if (id === 'autoTileBtn') {
      const punto = document.createElement('span');
      punto.className = 'auto-dot';
      fila.append(punto);
      fila.classList.toggle('activo', btn.classList.contains('activo'));
    }
    filas.push(fila);
  }
  lista.replaceChildren(...filas);
  _marcarAviso();
}

/** The overflow button shows the new-downloads dot while the downloads button is in its menu. */
function _marcarAviso() {
  const dot = $('downloadsDot');
  const visto = !!dot && dot.style.display !== 'none';
  $(ID_MAS)?.classList.toggle('con-aviso', visto && _fuera.includes('downloadsBtn'));
}

/** Works out which controls fit and moves the rest into the overflow menu. */
export function ajustarToolbar() {
  const bar = $('controls');
  const envoltura = $(ID_ENVOLTURA_MAS);
  if (!bar || !envoltura) return;
  /** @param {string[]} ids */
  const presentes = (ids) => /** @type {HTMLElement[]} */ (ids.map((id) => $(id)).filter((b) => !!b));
  const etiquetas = presentes([...ORDEN_ETIQUETAS]);
  const desbordables = presentes([...ORDEN_DESBORDE]);
  // Everything back in place, then one step at a time until it fits.
  bar.classList.remove('tb-solo-iconos');
  for (const b of etiquetas) b.classList.remove('tb-sin-etiqueta');
  for (const b of desbordables) _hueco(b).classList.remove('tb-desbordado');
  envoltura.hidden = true;
  _empujar(bar);
  /** @type {(() => void)[]} */
  const pasos = [
    ...etiquetas.map((b) => () => b.classList.add('tb-sin-etiqueta')),
    () => bar.classList.add('tb-solo-iconos'),
    ...desbordables.map((b) => () => {
      envoltura.hidden = false;
      _hueco(b).classList.add('tb-desbordado');
      _empujar(bar);
    }),
  ];
  for (const paso of pasos) {
    if (_cabe(bar)) break;
    paso();
  }
  const todas = bar.classList.contains('tb-solo-iconos') || window.matchMedia(CONSULTA_SOLO_ICONOS).matches;
  _nombresAccesibles(bar, todas);
  _alinearDropdowns(bar);
  // Toolbar order, so the menu reads like the toolbar it stands in for.
  const fuera = new Set(desbordables.filter((b) => _hueco(b).classList.contains('tb-desbordado')).map((b) => b.id));
  _fuera = [...bar.querySelectorAll('.tb-btn')].map((b) => b.id).filter((id) => fuera.has(id));
  if (!_fuera.length) {
    $(ID_MENU_MAS)?.classList.toggle('hidden', true);
    $(ID_MAS)?.setAttribute('aria-expanded', 'false');
  }
  rellenarMenuMas();
}

let _iniciado = false;

/** Keeps the toolbar fitted from now on (once). */
export function iniciarAjusteToolbar() {
  const bar = $('controls');
  if (_iniciado || !bar) return;
  _iniciado = true;
  const lista = $(ID_LISTA_MAS);
  new ResizeObserver(() => ajustarToolbar()).observe(bar);
  new MutationObserver((cambios) => {
    if (cambios.some((c) => !(lista && lista.contains(c.target)))) ajustarToolbar();
  }).observe(bar, { subtree: true, childList: true, characterData: true });
  const dot = $('downloadsDot');
  if (dot) new MutationObserver(() => _marcarAviso()).observe(dot, { attributes: true, attributeFilter: ['style'] });
  window.addEventListener('resize', () => ajustarToolbar());
  document.fonts?.addEventListener?.('loadingdone', () => ajustarToolbar());
  document.fonts?.ready?.then(() => ajustarToolbar());
  ajustarToolbar();
}
