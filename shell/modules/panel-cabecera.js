// @ts-check
// The header of a panel: its controls left to right, the address bar laid
// over it, renaming by double click, and minimising.
import { crearEl, elementoPanel } from './dom.js';
import { guardarEstado } from './storage.js';
import { invocarSinFallo } from './host.js';
import { labelActivo } from './utils.js';
import { esDireccionWeb, procesarUrl } from './urls.js';
import { alCambiarIdioma, t } from './i18n.js';
import { icono, cambiarIcono } from './iconos.js';
import { pasoZoom, textoZoom } from './zoom.js';
import { agregarFavorito } from './favoritos.js';
import { solicitar, aplicarMinimizado, recargarWebviewEnSitio } from './webviews.js';
import { tierLabel, ciclarTier } from './orden.js';
import { tierDe } from './orden-calculo.js';
import { alternarRecorte } from './recorte.js';
import { nombrePanel, pintarCandado, rotular, rotularTooltip } from './controles.js';
import { state } from './state.js';
import { iniciarArrastre } from './panel-arrastre.js';
import { anotarDireccionEscrita, navegarPanel } from './direcciones.js';
import { agregarTab, renderTabs } from './tabs-panel.js';
import { ajustarCabeceras, vigilarCabecera } from './panel-desborde.js';
import { botonSilencio, enviarRemitente } from './notificaciones.js';
import { botonContenedor } from './contenedores-menu.js';
import { contenedorDe } from './contenedores.js';

/** @typedef {import('./utils.js').Pantalla} Pantalla */

/** A single click on the title opens the address bar this much later, unless a second click makes it a double click. */
export const RETARDO_CLIC_TITULO = 230;
/** The address bar closes this long after it lost the focus. */
export const RETARDO_BLUR_URL = 120;
/** How long the star stays amber after adding a favorite. */
export const DESTELLO_FAVORITO = 1500;

/** Event on a panel's header that opens its address bar with the address selected (Ctrl+L, Ctrl+T). */
export const EVENTO_ABRIR_BARRA = 'zt-abrir-barra';
/** Controls whose press does not bring the panel forward at once (their click does). */
export const SEL_CONTROLES = '.control-btn, .toggle-interact, .close-btn';
/** Header parts whose press never starts a drag. */
const SEL_SIN_ARRASTRE = `${SEL_CONTROLES}, .panel-title, .url-bar, button, input`;

/**
 * What the close button does: closing a mini-screen belongs to the
 * lifecycle (pantallas.js), which registers it at start.
 * @type {(id: string) => void}
 */
let _cerrarPantalla = () => {};

/** @param {(id: string) => void} fn */
export function alCerrarPanel(fn) {
  _cerrarPantalla = fn;
}

/**
 * @param {string} clase @param {string} clave the tooltip's text key @param {HTMLElement|SVGElement|null} contenido
 * @returns {HTMLButtonElement}
 */
function _boton(clase, clave, contenido) {
  const b = /** @type {HTMLButtonElement} */ (crearEl('button', clase));
  b.type = 'button';
  if (clave) rotularTooltip(b, clave);
  if (contenido) b.append(contenido);
  return b;
}

/** @param {HTMLElement} btn @param {boolean} minimizado */
function _pintarMinimizar(btn, minimizado) {
  cambiarIcono(btn, minimizado ? 'abajo' : 'minimizar');
  rotularTooltip(btn, minimizado ? 'tooltip_restore_panel' : 'tooltip_minimize_panel');
}

/** @param {Pantalla} data @param {HTMLElement} el @param {HTMLElement} btn */
function _alternarMinimizado(data, el, btn) {
  data.minimizado = !data.minimizado;
  if (data.minimizado) {
    data.alturaPrevia = data.height;
    aplicarMinimizado(data, el);
    data.height = Math.round(el.getBoundingClientRect().height);
  } else {
    if (typeof data.alturaPrevia === 'number') {
      data.height = data.alturaPrevia;
      el.style.height = data.alturaPrevia + 'px';
    }
    aplicarMinimizado(data, el);
  }
  _pintarMinimizar(btn, !!data.minimizado);
  guardarEstado();
}

/** Restores a minimised panel as its header's button does. @param {Pantalla} data */
export function restaurarMinimizado(data) {
  const el = elementoPanel(data.id);
  const btn = el?.querySelector(':scope > .header-bar .min-btn');
  if (data.minimizado && el && btn instanceof HTMLElement) _alternarMinimizado(data, el, btn);
}

/**
 * The address bar of a web panel: open, go, close.
 * @param {Pantalla} data @param {HTMLElement} header
 */
function _barraUrl(data, header) {
  const bar = crearEl('div', 'url-bar');
  const input = /** @type {HTMLInputElement} */ (crearEl('input', 'url-input'));
  input.type = 'text';
  input.spellcheck = false;
  const ir = _boton('url-go', 'tooltip_go', icono('adelante', 14));
  const cerrar = _boton('url-close', 'close_btn', icono('cruz', 14));
  bar.append(input, ir, cerrar);
  header.append(bar);

  /** @type {any} */
  let timerBlur = null;
  const cerrarBarra = () => {
    clearTimeout(timerBlur);
    bar.classList.remove('activa');
    if (document.activeElement === input) input.blur();
  };
  const abrir = () => {
    clearTimeout(timerBlur);
    input.value = data.url || '';
    bar.classList.add('activa');
    input.focus();
    input.select();
  };
  const irA = () => {
    const url = procesarUrl(input.value.trim());
    if (!url) {
      cerrarBarra();
      return;
    }
    anotarDireccionEscrita(data.id, input.value);
    navegarPanel(data, url);
    cerrarBarra();
  };
  bar.addEventListener('pointerdown', (e) => e.stopPropagation());
  input.addEventListener('keydown', (e) => {
    e.stopPropagation();
    if (e.key === 'Enter') {
      e.preventDefault();
      irA();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      cerrarBarra();
    }
  });
  // The bar closes once the focus has left it (its own buttons keep it
  // open); at once when the focus went to a control the bar lies over, so
  // that control shows its focus.
  bar.addEventListener('focusout', (e) => {
    clearTimeout(timerBlur);
    if (e.relatedTarget instanceof Node && !bar.contains(e.relatedTarget)) {
      bar.classList.remove('activa');
      return;
    }
    timerBlur = setTimeout(() => {
      if (!bar.contains(document.activeElement)) bar.classList.remove('activa');
    }, RETARDO_BLUR_URL);
  });
  ir.addEventListener('click', (e) => {
    e.stopPropagation();
    irA();
  });
  cerrar.addEventListener('click', (e) => {
    e.stopPropagation();
    cerrarBarra();
  });
  return abrir;
}

/**
 * Title: one click opens the address bar (230 ms later), a double click
 * renames the panel.
 * @param {Pantalla} data @param {HTMLElement} titulo @param {(() => void)|null} abrirBarra
 */
function _cablearTitulo(data, titulo, abrirBarra) {
  /** @type {any} */
  let timerClic = null;
  let renombrando = false;

  /** @param {boolean} conservar */
  const terminar = (conservar) => {
    if (!renombrando) return;
    renombrando = false;
    titulo.contentEditable = 'false';
    titulo.classList.remove('renombrando');
    if (conservar) {
      const texto = (titulo.textContent || '').trim();
      data.nombre = texto === '' ? null : texto;
      guardarEstado();
      enviarRemitente(data);
    }
    titulo.textContent = data.isNote ? t('label_mini_note') : nombrePanel(data);
  };

  titulo.addEventListener('click', () => {
    if (renombrando || !abrirBarra) return;
    if (timerClic !== null) {
      clearTimeout(timerClic);
      timerClic = null;
      return;
    }
    timerClic = setTimeout(() => {
      timerClic = null;
      abrirBarra();
    }, RETARDO_CLIC_TITULO);
  });
  if (data.isNote) return;
  titulo.addEventListener('dblclick', (e) => {
    e.preventDefault();
    clearTimeout(timerClic);
    timerClic = null;
    if (renombrando) return;
    renombrando = true;
    titulo.classList.add('renombrando');
    try {
      titulo.contentEditable = 'plaintext-only';
    } catch {
      titulo.contentEditable = 'true';
    }
    titulo.focus();
    const sel = window.getSelection();
    if (sel) {
      const rango = document.createRange();
      rango.selectNodeContents(titulo);
      sel.removeAllRanges();
      sel.addRange(rango);
    }
  });
  titulo.addEventListener('keydown', (e) => {
    if (!renombrando) return;
    e.stopPropagation();
    if (e.key === 'Enter') {
      e.preventDefault();
      terminar(true);
      titulo.blur();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      terminar(false);
      titulo.blur();
    }
  });
  titulo.addEventListener('blur', () => terminar(true));
}

/**
 * The header of a panel, left to right.
 * @param {Pantalla} data @param {HTMLElement} el
 */
export function cabecera(data, el) {
  const web = !data.isNote;
  const header = crearEl('div', 'header-bar');

  const izq = crearEl('div', 'header-left');
  const asa = crearEl('span', 'drag-handle');
  rotularTooltip(asa, 'tooltip_drag');
  asa.append(icono('grip', 14));
  izq.append(asa);
  if (web) {
    const atras = _boton('back-btn control-btn', 'tooltip_back', icono('atras', 14));
    const adelante = _boton('fwd-btn control-btn', 'tooltip_forward', icono('adelante', 14));
    const recargar = _boton('reload-btn control-btn', 'tooltip_reload', icono('recargar', 14));
    atras.addEventListener('click', () => invocarSinFallo('navegar_historial', { label: labelActivo(data), atras: true }));
    adelante.addEventListener('click', () => invocarSinFallo('navegar_historial', { label: labelActivo(data), atras: false }));
    recargar.addEventListener('click', () => {
      if (data.url) recargarWebviewEnSitio(data);
    });
    izq.append(atras, adelante, recargar);
  }
  const titulo = crearEl('span', 'panel-title', data.isNote ? t('label_mini_note') : nombrePanel(data));
  if (data.isNote) titulo.setAttribute('data-i18n', 'label_mini_note');
  rotularTooltip(titulo, 'tooltip_rename');
  izq.append(titulo);
  // Room beside the title for a mark of the panel's own (an unread count);
  // it takes no space while empty.
  izq.append(crearEl('span', 'header-badge-slot'));
  // Shown while the panel's web view sleeps (class `dormida` on the panel).
  if (web) {
    const dormida = crearEl('span', 'sleep-badge');
    rotular(dormida, 'label_sleeping');
    izq.append(dormida);
  }
  header.append(izq);

  if (web) {
    const zoom = crearEl('div', 'header-zoom');
    const menos = _boton('zoom-out-btn', 'tooltip_zoom_out', icono('lupaMenos', 14));
    const val = crearEl('span', 'zoom-text-val', textoZoom(data.zoom));
    const mas = _boton('zoom-in-btn', 'tooltip_zoom_in', icono('lupaMas', 14));
    menos.addEventListener('click', () => pasoZoom(data, false));
    mas.addEventListener('click', () => pasoZoom(data, true));
    zoom.append(menos, val, mas);
    header.append(zoom);
  }

  const der = crearEl('div', 'header-controls');
  if (web) {
    const chip = _boton(`control-btn tier-chip tier-${tierDe(data)}`, 'tooltip_tier', null);
    chip.textContent = tierLabel(tierDe(data));
    chip.addEventListener('click', () => ciclarTier(data, chip));

    const recorte = _boton('crop-toggle-btn control-btn', data.crop ? 'tooltip_crop_reset' : 'tooltip_crop_view', icono(data.crop ? 'recargar' : 'tijeras', 14));
    recorte.addEventListener('click', () => alternarRecorte(data.id));

    const candado = _boton('toggle-interact', '', icono('candadoAbierto', 12));
    candado.append(crearEl('span', 'interact-text'));
    candado.addEventListener('click', () => {
      data.interactuar = data.interactuar === false;
      pintarCandado(data, el);
      solicitar(data.id);
      guardarEstado();
    });

    const fav = _boton('fav-btn control-btn', 'tooltip_add_favorite', icono('estrella', 14));
    /** @type {any} */
    let timerFav = null;
    fav.addEventListener('click', () => {
      // Only web pages are favorites: a blank tab or a browser page is not.
      if (!esDireccionWeb(data.url)) return;
      agregarFavorito(data.url, undefined, contenedorDe(data));
      fav.classList.add('destello');
      clearTimeout(timerFav);
      timerFav = setTimeout(() => fav.classList.remove('destello'), DESTELLO_FAVORITO);
    });
    der.append(chip, recorte, candado, fav);
  }
  if (web) der.append(botonContenedor(data), botonSilencio(data));
  const minimizar = _boton('min-btn control-btn', '', icono('minimizar', 14));
  _pintarMinimizar(minimizar, !!data.minimizado);
  minimizar.addEventListener('click', () => _alternarMinimizado(data, el, minimizar));
  der.append(minimizar);

  /** @type {(() => void)|null} */
  let abrirBarra = null;
  if (web) {
    const nueva = _boton('tab-add-btn control-btn', 'tooltip_newtab', icono('pestanaNueva', 14));
    // The user types where the new tab should go.
    nueva.addEventListener('click', () => {
      agregarTab(data).then((i) => {
        if (i >= 0) abrirBarra?.();
      });
    });
    der.append(nueva);
  }
  // Controls that do not fit the header wait in the menu behind this button.
  const mas = _boton('control-btn', 'tooltip_more', icono('puntos', 14));
  const cerrar = _boton('close-btn', 'tooltip_delete', icono('cruz', 14));
  cerrar.addEventListener('click', (e) => {
    e.stopPropagation();
    _cerrarPantalla(data.id);
  });
  der.append(mas, cerrar);
  header.append(der);
  vigilarCabecera(header, mas);

  if (web) abrirBarra = _barraUrl(data, header);
  header.addEventListener(EVENTO_ABRIR_BARRA, () => abrirBarra?.());
  _cablearTitulo(data, titulo, abrirBarra);

  header.addEventListener('pointerdown', (e) => {
    const tgt = /** @type {Element} */ (e.target);
    if (tgt.closest && tgt.closest(SEL_SIN_ARRASTRE)) return;
    iniciarArrastre(e, data, el);
  });
  return header;
}

/**
 * Headers already drawn take a new language: the texts made from a record
 * (a web panel's name when it falls back to a generic one, the tier chip,
 * the tab strip), and each header fits its controls again. Marked texts and
 * tooltips follow by themselves.
 */
export function rotularCabeceras() {
  for (const data of state.pantallas) {
    const el = elementoPanel(data.id);
    if (!el) continue;
    const titulo = el.querySelector('.panel-title');
    if (titulo && !data.isNote && !titulo.classList.contains('renombrando')) titulo.textContent = nombrePanel(data);
    const chip = el.querySelector('.tier-chip');
    if (chip) chip.textContent = tierLabel(tierDe(data));
    renderTabs(data);
  }
  // Texts of another length: each header fits its controls afresh.
  ajustarCabeceras(/** @type {NodeListOf<HTMLElement>} */ (document.querySelectorAll('.mini-pantalla .header-bar')));
}
alCambiarIdioma(rotularCabeceras);
