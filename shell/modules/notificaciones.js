// @ts-check
// Pages' notifications: the prompt over a page that asks to show them, the
// answers per site in each container (kept here and handed to the host at start, which gives
// them to the engine), the settings list of sites, the per-panel mute and
// "do not disturb", the unread mark a notification leaves, and what a click
// on a desktop notification brings forward.
import { buscarPantalla, state } from './state.js';
import { $, crearEl, elementoPanel } from './dom.js';
import { guardarEstado } from './storage.js';
import { alCambiarIdioma, rellenar, t } from './i18n.js';
import { escuchar, invocar, invocarSinFallo } from './host.js';
import { icono } from './iconos.js';
import { idDeLabel, labelsDe } from './utils.js';
import { nombrePanel } from './controles.js';
import { focusedPantallaId, solicitar } from './webviews.js';
import { ID_PREGUNTA_NOTIFICACIONES as ID_PREGUNTA } from './mascaras.js';
import { actualizarAvisoPanel, marcarNotificacion } from './avisos.js';
import { traerAlFrente } from './frente.js';
import { abrirBurbuja } from './burbujas.js';
import { cambiarTab } from './tabs-panel.js';
import { buscarContenedor } from './contenedores.js';
import {
  CLAVE_NO_MOLESTAR,
  CLAVE_PERMISOS,
  claveRespuesta,
  conRespuesta,
  partirClave,
  sinContenedor,
  esSitio,
  leerEvento,
  leerRespuestas,
  listaSitios,
  pasosAlClic,
  sinEscritorio,
} from './notificaciones-calculo.js';

/** @typedef {import('./utils.js').Pantalla} Pantalla */
/** @typedef {import('./notificaciones-calculo.js').Respuestas} Respuestas */


/** @type {Respuestas} */
let _respuestas = {};
/** Pages waiting for an answer, oldest first; the first one's prompt is shown. */
let _esperando = /** @type {{ label: string, site: string, container: string }[]} */ ([]);
/** What each view's host side was last told (name and mute), by label. */
const _enviados = new Map();
/** What restores a minimised panel (the header's own toggle). */
let _restaurar = /** @type {(data: Pantalla) => void} */ (() => {});

function _leerRespuestas() {
  let texto = null;
  try {
    texto = globalThis.localStorage?.getItem(CLAVE_PERMISOS) ?? null;
  } catch {
    texto = null;
  }
  const { respuestas, descartadas } = leerRespuestas(texto);
  if (descartadas.length) console.error('notification answers skipped:', descartadas);
  return respuestas;
}

/** @returns {boolean} whether the answers were stored */
function _guardarRespuestas() {
  try {
    globalThis.localStorage?.setItem(CLAVE_PERMISOS, JSON.stringify(_respuestas));
    return true;
  } catch (e) {
    console.error('the notification answers could not be saved', e);
    return false;
  }
}

/** Whether "do not disturb" is on. */
export function noMolestar() {
  try {
    return globalThis.localStorage?.getItem(CLAVE_NO_MOLESTAR) === '1';
  } catch {
    return false;
  }
}

/** The answers per site, keyed as stored (a copy). */
export function respuestasNotificaciones() {
  return { ..._respuestas };
}

/**
 * What set_notification_permission carries for a site of a container: the
 * container only when it is not the default one.
 * @param {string} sitio @param {boolean} permitir @param {string} contenedor
 */
function _argsPermiso(sitio, permitir, contenedor) {
  return contenedor ? { site: sitio, allowed: permitir, container: contenedor } : { site: sitio, allowed: permitir };
}

/**
 * Keeps the answer for a site in a container ("": the default one), tells
 * the host (which answers that container's pages of the site still
 * waiting), closes their prompts and redraws the settings list.
 * @param {string} sitio @param {boolean} permitir @param {string} [contenedor]
 */
export function responderSitio(sitio, permitir, contenedor = '') {
  if (!esSitio(sitio)) return;
  _respuestas = conRespuesta(_respuestas, sitio, permitir, contenedor);
  _guardarRespuestas();
  invocarSinFallo('set_notification_permission', _argsPermiso(sitio, permitir, contenedor));
  _esperando = _esperando.filter((p) => p.site !== sitio || p.container !== contenedor);
  _pintarPregunta();
  pintarListaSitios();
}

/**
 * Forgets the answers of a container the host removed (it forgot them too),
 * and any prompt of its pages. Answers whether the rest is stored.
 * @param {string} contenedor
 */
export function olvidarRespuestasDe(contenedor) {
  if (!contenedor) return true;
  _respuestas = sinContenedor(_respuestas, contenedor);
  _esperando = _esperando.filter((p) => p.container !== contenedor);
  const ok = _guardarRespuestas();
  _pintarPregunta();
  pintarListaSitios();
  return ok;
}

/** The name a container is shown by beside a site; "" for the default one. @param {string} contenedor */
function _nombreContenedor(contenedor) {
  return contenedor ? (buscarContenedor(contenedor)?.nombre ?? contenedor) : '';
}

/** What a view's host side holds before it is told anything: no name (it uses the page's title), not muted. */
const _SIN_DECIR = JSON.stringify(['', false]);

/**
 * Tells the host under which name a panel's pages notify and whether they
 * reach the desktop, when that differs from what it holds: a panel the user
 * named sends its name (otherwise the host uses the page's title, which is
 * the panel's name then too). Views not made yet are told when they are
 * (`nueva`: a view was just made, which holds nothing yet).
 * @param {Pantalla} data @param {boolean} [nueva]
 */
export function enviarRemitente(data, nueva = false) {
  if (!data || data.isNote) return;
  if (nueva) for (const label of labelsDe(data)) _enviados.delete(label);
  const muted = sinEscritorio(data, noMolestar());
  const name = data.nombre ? nombrePanel(data) : '';
  for (const label of labelsDe(data)) {
    const clave = JSON.stringify([name, muted]);
    if ((_enviados.get(label) ?? _SIN_DECIR) === clave) continue;
    _enviados.set(label, clave);
    invocar('set_webview_notifications', { label, name, muted }).catch(() => _enviados.delete(label));
  }
}

function _enviarTodos() {
  for (const p of state.pantallas) enviarRemitente(p);
}

/** Mutes or unmutes a panel's desktop notifications (stored with the record). @param {Pantalla} data */
export function alternarSilencio(data) {
  data.silenciado = data.silenciado !== true;
  guardarEstado();
  enviarRemitente(data);
  const btn = elementoPanel(data.id)?.querySelector('.mute-btn');
  if (btn instanceof HTMLElement) pintarSilencio(btn, data);
}

/** The header's mute button as the record says. @param {HTMLElement} btn @param {Pantalla} data */
export function pintarSilencio(btn, data) {
  const mudo = data.silenciado === true;
  btn.replaceChildren(icono(mudo ? 'campanaTachada' : 'campana', 14));
  const clave = mudo ? 'tooltip_unmute_notifications' : 'tooltip_mute_notifications';
  btn.setAttribute('data-i18n-title', clave);
  btn.title = t(clave);
  btn.classList.toggle('activo', mudo);
}

/** A panel header's mute button. @param {Pantalla} data */
export function botonSilencio(data) {
  const btn = crearEl('button', 'mute-btn control-btn');
  btn.setAttribute('type', 'button');
  pintarSilencio(btn, data);
  btn.addEventListener('click', () => alternarSilencio(data));
  return btn;
}

// ---- The prompt ----

/**
 * Where the prompt goes: over the top of the asking page's panel, or under the toolbar.
 * @param {HTMLElement} el @param {string} label
 */
function _colocarPregunta(el, label) {
  const id = idDeLabel(label);
  const panel = id ? elementoPanel(id) : null;
  const caja = panel?.querySelector('.iframe-wrapper')?.getBoundingClientRect();
  const ancho = Math.min(420, window.innerWidth - 16);
  if (caja && caja.width > 0 && caja.height > 0) {
    el.style.left = Math.max(8, Math.min(caja.left + 8, window.innerWidth - ancho - 8)) + 'px';
    el.style.top = Math.max(8, caja.top + 8) + 'px';
  } else {
    el.style.left = Math.max(8, (window.innerWidth - ancho) / 2) + 'px';
    el.style.top = '64px';
  }
  el.style.width = ancho + 'px';
}

function _pintarPregunta() {
  let el = $(ID_PREGUNTA);
  const primero = _esperando[0];
  if (!primero) {
    if (el) el.style.display = 'none';
    solicitar('');
    return;
  }
  if (!el) {
    el = crearEl('div', 'notif-prompt');
    el.id = ID_PREGUNTA;
    el.setAttribute('role', 'alertdialog');
    document.body.append(el);
  }
  const texto = crearEl('span', 'notif-prompt-text');
  const en = _nombreContenedor(primero.container);
  texto.textContent = en
    ? rellenar(t('notif_prompt_container'), { site: primero.site, container: en })
    : rellenar(t('notif_prompt'), { site: primero.site });
  const permitir = crearEl('button', 'notif-allow');
  permitir.setAttribute('type', 'button');
  permitir.textContent = t('notif_allow');
  permitir.addEventListener('click', () => responderSitio(primero.site, true, primero.container));
  const bloquear = crearEl('button', 'notif-block');
  bloquear.setAttribute('type', 'button');
  bloquear.textContent = t('notif_block');
  bloquear.addEventListener('click', () => responderSitio(primero.site, false, primero.container));
  el.replaceChildren(texto, permitir, bloquear);
  el.dataset.site = primero.site;
  el.style.display = '';
  _colocarPregunta(el, primero.label);
  // The page under the prompt is cut away where it lies.
  solicitar('');
}

/** @param {unknown} payload */
function _alPedirPermiso(payload) {
  const v = leerEvento(payload, ['label', 'site']);
  if (!v || !esSitio(v.site)) return;
  const contenedor = typeof v.container === 'string' ? v.container : '';
  const sabida = _respuestas[claveRespuesta(contenedor, v.site)];
  // Answered already (by another page of the site, or before the host knew).
  if (sabida) {
    invocarSinFallo('set_notification_permission', _argsPermiso(v.site, sabida === 'allow', contenedor));
    return;
  }
  if (!_esperando.some((p) => p.site === v.site && p.container === contenedor)) _esperando.push({ label: v.label, site: v.site, container: contenedor });
  _pintarPregunta();
}

/** @param {unknown} payload */
function _alMostrarse(payload) {
  const v = leerEvento(payload, ['label', 'title'], ['desktop']);
  const id = v ? idDeLabel(v.label) : null;
  if (!id || !buscarPantalla(id)) return;
  // The panel in front is being looked at already.
  if (focusedPantallaId !== id) marcarNotificacion(id);
  actualizarAvisoPanel(id);
}

/** @param {unknown} payload */
async function _alClic(payload) {
  const v = leerEvento(payload, ['label']);
  const id = v ? idDeLabel(v.label) : null;
  const data = id ? buscarPantalla(id) : null;
  if (!v || !data) return;
  const pasos = pasosAlClic(data, data.id, v.label);
  if (pasos.restaurar) _restaurar(data);
  if (pasos.abrirBurbuja) abrirBurbuja(data);
  if (pasos.tab !== null) await cambiarTab(data, pasos.tab);
  traerAlFrente(data);
}

// ---- Settings ----

/** Redraws the settings list of sites with their answers. */
export function pintarListaSitios() {
  const lista = $('notifSitesList');
  if (!lista) return;
  const filas = listaSitios(_respuestas);
  if (filas.length === 0) {
    const vacia = crearEl('div', 'notif-site-empty');
    vacia.textContent = t('settings_notifications_none');
    lista.replaceChildren(vacia);
    return;
  }
  lista.replaceChildren(
    ...filas.map(({ sitio, permitido, contenedor = '' }) => {
      const fila = crearEl('div', 'notif-site');
      fila.dataset.site = sitio;
      if (contenedor) fila.dataset.contenedor = contenedor;
      const nombre = crearEl('span', 'notif-site-name');
      const en = _nombreContenedor(contenedor);
      nombre.textContent = en ? rellenar(t('notif_site_in_container'), { site: sitio, container: en }) : sitio;
      const eleccion = /** @type {HTMLSelectElement} */ (crearEl('select', 'notif-site-answer'));
      for (const [valor, clave] of [['allow', 'notif_allowed'], ['block', 'notif_blocked']]) {
        const op = document.createElement('option');
        op.value = valor;
        op.textContent = t(clave);
        eleccion.append(op);
      }
      eleccion.value = permitido ? 'allow' : 'block';
      eleccion.setAttribute('aria-label', nombre.textContent);
      eleccion.addEventListener('change', () => responderSitio(sitio, eleccion.value === 'allow', contenedor));
      fila.append(nombre, eleccion);
      return fila;
    }),
  );
}

/**
 * Starts the feature: the stored answers go to the host, its events are
 * heard, and the settings card is wired. `restaurar` brings a minimised
 * panel back.
 * @param {{ restaurar: (data: Pantalla) => void }} acciones
 */
export function initNotificaciones(acciones) {
  _restaurar = acciones.restaurar;
  _respuestas = _leerRespuestas();
  for (const [clave, r] of Object.entries(_respuestas)) {
    const p = partirClave(clave);
    if (p) invocarSinFallo('set_notification_permission', _argsPermiso(p.sitio, r === 'allow', p.contenedor));
  }
  escuchar('notification-permission-requested', (e) => _alPedirPermiso(e.payload));
  escuchar('notification-shown', (e) => _alMostrarse(e.payload));
  escuchar('notification-clicked', (e) => _alClic(e.payload));
  const dnd = /** @type {HTMLInputElement|null} */ ($('doNotDisturbInput'));
  if (dnd) {
    dnd.checked = noMolestar();
    dnd.addEventListener('change', () => {
      try {
        globalThis.localStorage?.setItem(CLAVE_NO_MOLESTAR, dnd.checked ? '1' : '0');
      } catch (e) {
        console.error('the do-not-disturb setting could not be saved', e);
      }
      _enviarTodos();
    });
  }
  pintarListaSitios();
  alCambiarIdioma(() => {
    pintarListaSitios();
    if (_esperando.length) _pintarPregunta();
  });
  window.addEventListener('resize', () => {
    const el = $(ID_PREGUNTA);
    if (el && _esperando[0] && el.style.display !== 'none') _colocarPregunta(el, _esperando[0].label);
  });
}
