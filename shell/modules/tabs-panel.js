// @ts-check
// The tabs of a panel: the strip of chips under the header, and adding,
// switching and closing tabs. Every tab has a web view of its own, made the
// first time the tab shows and kept while it is in the background (hidden,
// not closed), so a page keeps its state across switches. The records
// change here; the view owner (webviews.js) makes, shows, hides and places
// the web views, and every operation on one panel waits for the previous
// one to finish.
import { buscarPantalla } from './state.js';
import { crearEl, elementoPanel } from './dom.js';
import { guardarEstado } from './storage.js';
import { rellenar, t } from './i18n.js';
import { icono } from './iconos.js';
import { labelDeTab } from './utils.js';
import { asegurarTabs, indiceTrasCerrar, nombreTab } from './tabs.js';
import { conTabRepuesta } from './deshacer-calculo.js';
import { activarWebviewTab, cerrarWebviewTab, enColaPanel } from './webviews.js';
import { actualizarNombrePanel } from './controles.js';
import { actualizarAvisoPanel } from './avisos.js';
import { anotarTabCerrada } from './pasos.js';

/** @typedef {import('./utils.js').Pantalla} Pantalla */
/** @typedef {import('./utils.js').Tab} Tab */

/** The active tab keeps what the record says about the page it shows. @param {Pantalla} data */
function _guardarEnActiva(data) {
  const tab = /** @type {Tab[]} */ (data.tabs)[/** @type {number} */ (data.tabActiva)];
  if (!tab) return;
  if (typeof data.url === 'string' && data.url !== '') tab.url = data.url;
  tab.titulo = data.tituloPagina ?? null;
}

/** The record takes the page of its (new) active tab. @param {Pantalla} data */
function _tomarDeActiva(data) {
  const tab = /** @type {Tab[]} */ (data.tabs)[/** @type {number} */ (data.tabActiva)];
  data.url = tab.url;
  data.tituloPagina = tab.titulo ?? null;
}

/** Strip, panel name and badge show the record; the state is saved. @param {Pantalla} data */
function _pintarYGuardar(data) {
  renderTabs(data);
  actualizarNombrePanel(data.id);
  actualizarAvisoPanel(data.id);
  guardarEstado();
}

/**
 * Redraws the tab strip of a rendered web panel: hidden with fewer than two
 * tabs, otherwise one chip per tab with its name and a close mark.
 * @param {Pantalla|null|undefined} data
 */
export function renderTabs(data) {
  if (!data || data.isNote || data.isEmpty) return;
  const tira = elementoPanel(data.id)?.querySelector('.tab-strip');
  if (!tira) return;
  // New tab keys name web views: they are stored before any view bears them.
  if (asegurarTabs(data)) guardarEstado();
  const tabs = /** @type {Tab[]} */ (data.tabs);
  // A chip that had the keyboard hands it to the chip drawn at its place.
  const foco = document.activeElement instanceof HTMLElement && tira.contains(document.activeElement) ? document.activeElement : null;
  const antes = foco ? { i: [...tira.children].indexOf(/** @type {Element} */ (foco.closest('.tab-chip'))), x: foco.classList.contains('tab-chip-x') } : null;
  tira.replaceChildren();
  if (tabs.length < 2) {
    tira.classList.remove('visible');
    // The strip went with the keyboard in it: the panel's content, next in order, takes it.
    if (antes) /** @type {HTMLElement|null|undefined} */ (elementoPanel(data.id)?.querySelector('.contenido-foco'))?.focus({ preventScroll: true });
    return;
  }
  tira.classList.add('visible');
  tabs.forEach((tab, i) => {
    const chip = crearEl('span', 'tab-chip' + (i === data.tabActiva ? ' activa' : ''));
    const nombre = nombreTab(tab);
    chip.title = nombre;
    // Two buttons, in the keyboard's order as on the screen: the tab, then its close mark.
    const elegir = /** @type {HTMLButtonElement} */ (crearEl('button', 'tab-chip-txt', nombre));
    elegir.type = 'button';
    if (i === data.tabActiva) elegir.setAttribute('aria-current', 'true');
    const x = /** @type {HTMLButtonElement} */ (crearEl('button', 'tab-chip-x'));
    x.type = 'button';
    x.title = t('close_btn');
    x.setAttribute('aria-label', rellenar(t('label_close_tab'), { name: nombre }));
    x.append(icono('cruz', 9));
    chip.append(elegir, x);
    // A press on a chip never starts a panel drag.
    chip.addEventListener('pointerdown', (e) => e.stopPropagation());
    // The tab is looked up when the operation runs: an earlier one still
    // waiting may have moved it, or closed it (then nothing happens).
    chip.addEventListener('click', (e) => {
      e.stopPropagation();
      const cerrar = !!(/** @type {Element} */ (e.target).closest('.tab-chip-x'));
      enColaPanel(data.id, () => (cerrar ? _cerrar : _cambiar)(data, /** @type {Tab[]} */ (data.tabs).indexOf(tab)));
    });
    tira.append(chip);
  });
  if (antes && antes.i >= 0) {
    const chip = tira.children[Math.min(antes.i, tira.children.length - 1)];
    /** @type {HTMLElement|null} */ (chip?.querySelector(antes.x ? '.tab-chip-x' : '.tab-chip-txt'))?.focus({ preventScroll: true });
  }
}

/**
 * Adds a tab (on `urlInicial`, else a blank page) and makes it active.
 * Answers the new tab's index, or -1 when the panel is gone.
 * @param {Pantalla} data @param {string} [urlInicial]
 * @returns {Promise<number>}
 */
export function agregarTab(data, urlInicial) {
  return enColaPanel(data.id, async () => {
    if (buscarPantalla(data.id) !== data || data.isNote) return -1;
    asegurarTabs(data);
    _guardarEnActiva(data);
    const url = urlInicial || 'about:blank';
    const tabs = /** @type {Tab[]} */ (data.tabs);
    tabs.push({ url, titulo: null });
    asegurarTabs(data);
    data.tabActiva = tabs.length - 1;
    data.url = url;
    data.tituloPagina = null;
    _pintarYGuardar(data);
    await activarWebviewTab(data.id);
    return tabs.length - 1;
  });
}

/**
 * Adds a tab on `url` behind the active one, as a browser opens a link with
 * the middle button: the page shown stays, and the new tab gets its web view
 * when it is chosen. Answers the new tab's index, or -1 when the panel is
 * gone or is a note.
 * @param {Pantalla} data @param {string} url
 * @returns {Promise<number>}
 */
export function agregarTabAlFondo(data, url) {
  return enColaPanel(data.id, async () => {
    if (buscarPantalla(data.id) !== data || data.isNote) return -1;
    asegurarTabs(data);
    _guardarEnActiva(data);
    const tabs = /** @type {Tab[]} */ (data.tabs);
    tabs.push({ url, titulo: null });
    asegurarTabs(data);
    _pintarYGuardar(data);
    return tabs.length - 1;
  });
}

/**
 * Switches to tab `i`: the page being left is hidden (not closed), the
 * chosen one is shown, made first if it has no web view yet. The active
 * index or one out of range changes nothing.
 * @param {Pantalla} data @param {number} i
 * @returns {Promise<void>}
 */
export function cambiarTab(data, i) {
  return enColaPanel(data.id, () => _cambiar(data, i));
}

/** @param {Pantalla} data @param {number} i */
async function _cambiar(data, i) {
  if (buscarPantalla(data.id) !== data) return;
  asegurarTabs(data);
  const tabs = /** @type {Tab[]} */ (data.tabs);
  if (!Number.isInteger(i) || i < 0 || i >= tabs.length || i === data.tabActiva) return;
  _guardarEnActiva(data);
  data.tabActiva = i;
  _tomarDeActiva(data);
  _pintarYGuardar(data);
  await activarWebviewTab(data.id);
}

/**
 * Closes tab `i` and its web view, a step that can be undone (the undo and
 * Ctrl+Shift+T put it back at its place). The last tab is the panel itself
 * and closes with it; closing it here, or an index out of range, changes
 * nothing.
 * @param {Pantalla} data @param {number} i
 * @returns {Promise<void>}
 */
export function cerrarTab(data, i) {
  return enColaPanel(data.id, () => _cerrar(data, i));
}

/**
 * Closes the tab with key `wid` again (a redo), as no new step.
 * @param {Pantalla} data @param {string|undefined} wid
 * @returns {Promise<void>}
 */
export function quitarTab(data, wid) {
  return enColaPanel(data.id, () => _cerrar(data, (data.tabs ?? []).findIndex((tab) => tab.wid === wid), false));
}

/**
 * Puts a closed tab back into its panel's strip at its old place, shown
 * again when it was the one shown (an undo). Answers whether it went back:
 * not when the panel is gone or a note, nor when the tab is there already.
 * @param {Pantalla} data @param {import('./deshacer-calculo.js').TabCerrada} cerrada
 * @returns {Promise<boolean>}
 */
export function reponerTab(data, cerrada) {
  return enColaPanel(data.id, async () => {
    if (buscarPantalla(data.id) !== data || data.isNote) return false;
    asegurarTabs(data);
    _guardarEnActiva(data);
    const r = conTabRepuesta(/** @type {Tab[]} */ (data.tabs), /** @type {number} */ (data.tabActiva), cerrada);
    if (!r) return false;
    data.tabs = r.tabs;
    asegurarTabs(data);
    data.tabActiva = r.activa;
    _tomarDeActiva(data);
    _pintarYGuardar(data);
    await activarWebviewTab(data.id);
    return true;
  });
}

/** @param {Pantalla} data @param {number} i @param {boolean} [anotar] whether the close is a step of its own */
async function _cerrar(data, i, anotar = true) {
  if (buscarPantalla(data.id) !== data) return;
  asegurarTabs(data);
  const tabs = /** @type {Tab[]} */ (data.tabs);
  if (tabs.length < 2 || !Number.isInteger(i) || i < 0 || i >= tabs.length) return;
  const activa = /** @type {number} */ (data.tabActiva);
  const label = labelDeTab(data.id, tabs[i]);
  _guardarEnActiva(data);
  if (anotar) anotarTabCerrada({ id: data.id, tab: tabs[i], indice: i, activa: i === activa });
  tabs.splice(i, 1);
  data.tabActiva = indiceTrasCerrar(activa, i, tabs.length + 1);
  if (i === activa) _tomarDeActiva(data);
  _pintarYGuardar(data);
  await cerrarWebviewTab(data.id, label);
  // The strip may have gone, which moves the content area: the active
  // page is placed and laid out afresh either way.
  await activarWebviewTab(data.id);
}
