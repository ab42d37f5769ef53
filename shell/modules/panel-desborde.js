// @ts-check
// A panel's header fits its panel from the smallest panel up. The drag grip,
// the title and the close button always stay in the header; the other
// controls give way one by one in the order of ORDEN_PLIEGUE and move into
// the header's overflow menu, opened from its "more" button just before the
// close button. The title is what the user reads to tell the panels apart,
// so the controls that can be missed (the zoom group first) leave until the
// title has TITULO_HOLGADO; the ones used all the time (reload, the lock,
// minimising) leave only when the title would drop below TITULO_MIN. When a
// wide part (the zoom group) had to go, smaller ones that went before it come
// back where they fit, the more important first. (The style sheet narrows
// the paddings and hides the lock's word in narrow panels before anything
// moves.)
//
// The fit is worked out again whenever a header or its right-hand group
// changes width (the panel was resized, a text changed) and when the web font
// arrives. One menu serves every panel: it lives in the document's body,
// outside the header that clips its contents, and it is one of the overlays
// that web views cut holes for. Opened from the keyboard it takes the focus;
// the arrows move in it, Escape gives the focus back to its button, and Tab
// goes on to the close button, the next control in the header.
import { $ } from './dom.js';
import { t } from './i18n.js';
import { solicitar } from './webviews.js';

/**
 * Header parts that can leave the header, the first to go first, as the class
 * that finds each. The zoom group moves as a whole.
 */
export const ORDEN_PLIEGUE = Object.freeze([
  'container-btn',
  'mute-btn',
  'header-zoom',
  'fav-btn',
  'tier-chip',
  'crop-toggle-btn',
  'tab-add-btn',
  'fwd-btn',
  'back-btn',
  'reload-btn',
  'toggle-interact',
  'min-btn',
]);

/** The parts of ORDEN_PLIEGUE that are always at hand: they leave only for TITULO_MIN. */
export const ESENCIALES = Object.freeze(['reload-btn', 'toggle-interact', 'min-btn']);

/** Width the title keeps however narrow the panel, CSS pixels. */
export const TITULO_MIN = 40;
/** Width the title is given before a control that can be missed stays in the header. */
export const TITULO_HOLGADO = 96;

export const ID_MENU_CABECERA = 'panelMoreDropdown';
const CLASE_MAS = 'header-more-btn';
const CLASE_PLEGADO = 'cab-plegado';

/** The header whose menu is open, and its more button. @type {{ header: HTMLElement, btn: HTMLElement } | null} */
let _abierto = null;
/** True while an entry passes its click on to its control (that click closes nothing). */
let _reenviando = false;

/**
 * Whether the header's parts fit and its title has at least `minimo`.
 * @param {HTMLElement} header @param {number} [minimo]
 */
function _cabe(header, minimo = TITULO_MIN) {
  const titulo = header.querySelector('.panel-title');
  if (titulo && titulo.getBoundingClientRect().width < minimo - 0.5) return false;
  const hr = header.getBoundingClientRect();
  const limite = hr.right - parseFloat(getComputedStyle(header).paddingRight || '0') + 0.5;
  for (const el of header.children) {
    if (el.classList.contains('url-bar')) continue;
    const r = el.getBoundingClientRect();
    if (r.width > 0 && r.right > limite) return false;
  }
  return true;
}

/**
 * Works out which controls of one header fit and folds the rest into its
 * menu. Nothing happens to a header that is not shown (a collapsed bubble).
 * @param {HTMLElement} header
 */
export function ajustarCabecera(header) {
  ajustarCabeceras([header]);
}

/**
 * Fits many headers at once. Each header goes through the same steps as on
 * its own, but the headers take each step together: every step writes to all
 * of them and then reads all of them, so the document is laid out once per
 * step instead of once per step of every header (a board of many panels
 * starts and refits in a few layouts).
 * @param {Iterable<HTMLElement>} headers
 */
export function ajustarCabeceras(headers) {
  const vivos = [...new Set(headers)].filter((h) => h.isConnected);
  // Write: every part back in its header, the more button away.
  for (const header of vivos) {
    for (const el of header.querySelectorAll('.' + CLASE_PLEGADO)) el.classList.remove(CLASE_PLEGADO);
    const mas = _mas(header);
    if (mas) mas.hidden = true;
  }
  // Read: which headers need folding, and the parts each can fold (parts the
  // panel does not show, a note's or a bubble window's, are not folded).
  /** @type {{ header: HTMLElement, partes: HTMLElement[], opcionales: number, i: number, fuera: HTMLElement[], listo: boolean }[]} */
  const estrechos = [];
  for (const header of vivos) {
    if (header.getBoundingClientRect().width === 0) continue;
    /** @type {HTMLElement[]} */
    const partes = [];
    for (const clase of ORDEN_PLIEGUE) {
      const el = /** @type {HTMLElement|null} */ (header.querySelector('.' + clase));
      if (el && el.getBoundingClientRect().width > 0) partes.push(el);
    }
    // A bubble window shows only its zoom: nothing there is worth less than the title's room.
    const burbuja = !!header.closest('.flotante');
    const opcionales = burbuja ? 0 : partes.filter((el) => !_esencial(el)).length;
    if (_cabe(header, opcionales > 0 ? TITULO_HOLGADO : TITULO_MIN)) continue;
    estrechos.push({ header, partes, opcionales, i: 0, fuera: [], listo: false });
  }
  for (const e of estrechos) {
    const mas = _mas(e.header);
    if (mas) mas.hidden = false;
  }
  // Fold one part more in every header that does not fit yet, until all fit
  // or have nothing left to fold.
  for (;;) {
    const activos = estrechos.filter((e) => !e.listo && e.i < e.partes.length);
    if (activos.length === 0) break;
    for (const e of activos) {
      const el = e.partes[e.i++];
      el.classList.add(CLASE_PLEGADO);
      e.fuera.push(el);
    }
    // While a part that can be missed is left, the title asks for its comfortable room.
    for (const e of activos) if (_cabe(e.header, e.i < e.opcionales ? TITULO_HOLGADO : TITULO_MIN)) e.listo = true;
  }
  // A wide part that had to go may leave room for smaller ones that went
  // before it: they come back, the more important first, while they fit.
  const vueltas = estrechos.map((e) => ({ header: e.header, partes: e.fuera.slice(0, -1).reverse(), burbuja: e.opcionales === 0 }));
  for (let k = 0; ; k++) {
    const prueba = vueltas.filter((v) => k < v.partes.length);
    if (prueba.length === 0) break;
    for (const v of prueba) v.partes[k].classList.remove(CLASE_PLEGADO);
    const noCaben = prueba.filter((v) => !_cabe(v.header, v.burbuja || _esencial(v.partes[k]) ? TITULO_MIN : TITULO_HOLGADO));
    for (const v of noCaben) v.partes[k].classList.add(CLASE_PLEGADO);
  }
  for (const e of estrechos) {
    const mas = _mas(e.header);
    if (mas && e.fuera.length === 0) mas.hidden = true;
  }
  for (const header of vivos) _anotarAjuste(header);
  for (const header of vivos) _alPlegar(header);
}

/** @param {HTMLElement} el */
function _esencial(el) {
  return ESENCIALES.some((c) => el.classList.contains(c));
}

/** @param {HTMLElement} header */
function _mas(header) {
  return /** @type {HTMLElement|null} */ (header.querySelector('.' + CLASE_MAS));
}

/**
 * The width of each header's right-hand group right after its last fit: the
 * fit itself changes that width, and that change needs no second fit.
 * @type {WeakMap<Element, number>}
 */
const _anchoTrasAjuste = new WeakMap();

/** @param {HTMLElement} header */
function _anotarAjuste(header) {
  const der = header.querySelector('.header-controls');
  if (der) _anchoTrasAjuste.set(der, der.getBoundingClientRect().width);
}

/** The open menu follows its header's new fit, or closes when it has nothing left to show. @param {HTMLElement} header */
function _alPlegar(header) {
  if (!_abierto || _abierto.header !== header) return;
  if (plegados(header).length === 0) cerrarMenuCabecera();
  else _rellenar();
}

/**
 * The controls of a header now in its menu, in header order: each as the
 * element whose click does what the entry does.
 * @param {HTMLElement} header
 * @returns {HTMLElement[]}
 */
export function plegados(header) {
  /** @type {HTMLElement[]} */
  const out = [];
  for (const el of header.querySelectorAll('.' + CLASE_PLEGADO)) {
    if (el.classList.contains('header-zoom')) {
      for (const b of el.querySelectorAll('.zoom-out-btn, .zoom-in-btn')) out.push(/** @type {HTMLElement} */ (b));
    } else {
      out.push(/** @type {HTMLElement} */ (el));
    }
  }
  return out;
}

/** The text a menu entry shows for a control. @param {HTMLElement} control */
function _texto(control) {
  if (control.classList.contains('toggle-interact')) return control.querySelector('.interact-text')?.textContent || control.title;
  // The chip's tooltip explains it at length; its menu entry names it.
  if (control.classList.contains('tier-chip')) return t('menu_tier');
  return control.title || control.getAttribute('aria-label') || '';
}

/** @param {HTMLElement} control */
function _fila(control) {
  const fila = document.createElement('button');
  fila.type = 'button';
  fila.className = 'tab-item tb-menu-item';
  fila.setAttribute('role', 'menuitem');
  const clave = [...ORDEN_PLIEGUE, 'zoom-out-btn', 'zoom-in-btn'].find((c) => control.classList.contains(c));
  if (clave) fila.dataset.control = clave;
  const icono = control.querySelector('svg');
  if (icono) {
    const copia = /** @type {SVGElement} */ (icono.cloneNode(true));
    copia.setAttribute('width', '16');
    copia.setAttribute('height', '16');
    fila.append(copia);
  } else {
    // The tier chip has no icon: the same room keeps the texts in line.
    fila.append(Object.assign(document.createElement('span'), { className: 'cab-menu-hueco' }));
  }
  const texto = document.createElement('span');
  texto.className = 'tab-title';
  texto.textContent = _texto(control);
  fila.append(texto);
  // What the control shows beside its icon: the zoom value, the tier's label.
  if (control.classList.contains('zoom-out-btn') || control.classList.contains('zoom-in-btn')) {
    const val = control.parentElement?.querySelector('.zoom-text-val');
    fila.append(Object.assign(document.createElement('span'), { className: 'cab-menu-valor', textContent: val?.textContent || '' }));
  } else if (control.classList.contains('tier-chip')) {
    const chip = document.createElement('span');
    chip.className = [...control.classList].filter((c) => c.startsWith('tier-')).join(' ');
    chip.textContent = control.textContent;
    fila.append(chip);
  } else if (control.classList.contains('toggle-interact')) {
    fila.classList.toggle('cab-activo', control.classList.contains('active'));
  }
  fila.addEventListener('click', () => {
    // Zoom entries keep the menu open for the next step; the others close it.
    const seguir = control.classList.contains('zoom-out-btn') || control.classList.contains('zoom-in-btn');
    if (!seguir) cerrarMenuCabecera();
    _reenviando = true;
    try {
      control.click();
    } finally {
      _reenviando = false;
    }
    if (seguir && _abierto) _rellenar();
  });
  return fila;
}

function _menu() {
  let menu = $(ID_MENU_CABECERA);
  if (menu) return menu;
  menu = document.createElement('div');
  menu.id = ID_MENU_CABECERA;
  menu.className = 'tabs-dropdown hidden';
  menu.setAttribute('role', 'menu');
  const lista = document.createElement('div');
  lista.className = 'tabs-list';
  menu.append(lista);
  menu.addEventListener('keydown', _teclaEnMenu);
  document.body.append(menu);
  return menu;
}

/** @returns {HTMLElement[]} */
function _filas() {
  return [...($(ID_MENU_CABECERA)?.querySelectorAll('[role="menuitem"]') ?? [])].map((f) => /** @type {HTMLElement} */ (f));
}

/** @param {KeyboardEvent} e */
function _teclaEnMenu(e) {
  if (!_abierto) return;
  const filas = _filas();
  const i = filas.indexOf(/** @type {HTMLElement} */ (document.activeElement));
  /** @type {Record<string, number>} */
  const destino = { ArrowDown: i + 1, ArrowUp: i - 1, Home: 0, End: filas.length - 1 };
  if (e.key in destino && filas.length > 0) {
    e.preventDefault();
    filas[(destino[e.key] + filas.length) % filas.length].focus();
  } else if (e.key === 'Tab') {
    e.preventDefault();
    const { header } = _abierto;
    cerrarMenuCabecera();
    if (!e.shiftKey) /** @type {HTMLElement|null} */ (header.querySelector('.close-btn'))?.focus();
  }
}

/** Fills the open menu and hangs it under its button, inside the window. */
function _rellenar() {
  if (!_abierto) return;
  const menu = _menu();
  // The entry with the keyboard keeps it across the refill.
  const enFoco = _filas().indexOf(/** @type {HTMLElement} */ (document.activeElement));
  menu.querySelector('.tabs-list')?.replaceChildren(...plegados(_abierto.header).map(_fila));
  if (enFoco >= 0) _filas()[Math.min(enFoco, _filas().length - 1)]?.focus({ preventScroll: true });
  const r = _abierto.btn.getBoundingClientRect();
  const ancho = menu.offsetWidth;
  const izquierda = Math.max(4, Math.min(r.right - ancho, document.documentElement.clientWidth - ancho - 4));
  menu.style.left = Math.round(izquierda) + 'px';
  menu.style.top = Math.round(r.bottom + 4) + 'px';
}

/** Closes the header menu if it is open; the focus it held goes back to its button. */
export function cerrarMenuCabecera() {
  if (!_abierto) return;
  const { btn } = _abierto;
  btn.setAttribute('aria-expanded', 'false');
  _abierto = null;
  const menu = $(ID_MENU_CABECERA);
  const teniaFoco = !!menu && menu.contains(document.activeElement);
  menu?.classList.add('hidden');
  if (teniaFoco) btn.focus({ preventScroll: true });
  solicitar();
}

/**
 * The more button of a header: opens the menu under it (its first entry
 * takes the focus when the keyboard opened it), or closes it when it is this
 * header's.
 * @param {HTMLElement} header @param {HTMLElement} btn @param {boolean} teclado
 */
function _alternar(header, btn, teclado) {
  const mio = _abierto && _abierto.header === header;
  cerrarMenuCabecera();
  if (mio) return;
  _abierto = { header, btn };
  btn.setAttribute('aria-expanded', 'true');
  _rellenar();
  _menu().classList.remove('hidden');
  if (teclado) _entrar(btn);
  solicitar();
}

/**
 * The menu's first entry takes the focus. The menu fades in from
 * `visibility: hidden`, where nothing takes the focus, so it tries again on
 * the frames that follow while the menu stays open and the focus on its
 * button.
 * @param {HTMLElement} btn
 */
function _entrar(btn, intentos = 10) {
  const fila = _filas()[0];
  if (!fila || !_abierto || _abierto.btn !== btn) return;
  fila.focus({ preventScroll: true });
  if (document.activeElement === fila || intentos <= 0) return;
  requestAnimationFrame(() => {
    if (document.activeElement === btn || document.activeElement === document.body) _entrar(btn, intentos - 1);
  });
}

const _observador = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver((entradas) => {
  /** @type {Set<HTMLElement>} */
  const porAjustar = new Set();
  for (const e of entradas) {
    const header = /** @type {HTMLElement|null} */ (e.target.closest('.header-bar'));
    if (!header || porAjustar.has(header)) continue;
    if (!header.isConnected) {
      _olvidar(header);
      continue;
    }
    // The right-hand group at the width the last fit left it: nothing to refit.
    if (e.target !== header && _anchoTrasAjuste.get(e.target) === e.target.getBoundingClientRect().width) continue;
    porAjustar.add(header);
  }
  ajustarCabeceras(porAjustar);
});

/** @param {HTMLElement} header */
function _olvidar(header) {
  for (const el of [header, header.querySelector('.header-controls')]) if (el) _observador?.unobserve(el);
  if (_abierto && _abierto.header === header) cerrarMenuCabecera();
}

let _global = false;

/** Once: clicks outside the menu close it; the web font's arrival refits every header. */
function _cablearGlobal() {
  if (_global) return;
  _global = true;
  document.addEventListener(
    'click',
    (e) => {
      if (!_abierto || _reenviando) return;
      const tgt = e.target instanceof Node ? e.target : null;
      const menu = $(ID_MENU_CABECERA);
      if (tgt && (menu?.contains(tgt) || _abierto.btn.contains(tgt))) return;
      cerrarMenuCabecera();
    },
    true,
  );
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') cerrarMenuCabecera();
  });
  const todas = () => ajustarCabeceras(/** @type {NodeListOf<HTMLElement>} */ (document.querySelectorAll('.mini-pantalla .header-bar')));
  document.fonts?.addEventListener?.('loadingdone', todas);
  document.fonts?.ready?.then(todas);
}

/**
 * Keeps one header fitted from now on: call it with the header's more button
 * once the header holds all its parts. A header that leaves the document is
 * forgotten at its next size change (it becomes 0 wide).
 * @param {HTMLElement} header @param {HTMLElement} btn
 */
export function vigilarCabecera(header, btn) {
  _cablearGlobal();
  btn.classList.add(CLASE_MAS);
  btn.hidden = true;
  btn.setAttribute('aria-haspopup', 'menu');
  btn.setAttribute('aria-expanded', 'false');
  btn.setAttribute('aria-controls', ID_MENU_CABECERA);
  // A click the keyboard made (Enter, Space) has no pointer press: detail 0.
  btn.addEventListener('click', (e) => _alternar(header, btn, e.detail === 0));
  if (!_observador) return;
  _observador.observe(header);
  const der = header.querySelector('.header-controls');
  if (der) _observador.observe(der);
}
