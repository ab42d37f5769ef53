// @ts-check
// The settings card's containers: each one with its panel count, its name
// and colour to change, and deleting it. Deleting asks first, in the card
// itself, whether its panels move to the default container or close; then
// its panels' views close, the host removes its data from disk
// (`remove_container`), and only once the host did so do the panels move or
// close and the container leave the list. A refusal of the host is shown in
// the container's row and changes nothing: the panels get their views back
// in that container.
import { buscarPantalla, state } from './state.js';
import { $, crearEl } from './dom.js';
import { alCambiarIdioma, rellenar, t } from './i18n.js';
import { guardarEstado } from './storage.js';
import { invocar } from './host.js';
import { destroyWebview } from './webviews.js';
import { cerrarPantalla } from './pantallas.js';
import { olvidarRespuestasDe } from './notificaciones.js';
import { alCambiarContenedores, cambiarContenedor, listaContenedores, quitarContenedor } from './contenedores.js';
import { olvidarEnPlantillas, panelesPorContenedor, planBorrado, ponerContenedor } from './contenedores-calculo.js';
import { paletaDeColores, pintarMarcaPanel, rehacerVistas } from './contenedores-menu.js';

/** @typedef {import('./contenedores-calculo.js').Contenedor} Contenedor */

const ID_LISTA = 'containersList';

/** The container whose delete question is open, with the answer chosen so far. @type {{ id: string, modo: 'mover'|'cerrar' } | null} */
let _preguntando = null;
/** Errors to show under a container's row, by id, until the list is drawn for another reason. @type {Map<string, string>} */
const _errores = new Map();
/** Containers being deleted now: their row takes no second delete. @type {Set<string>} */
const _borrando = new Set();

/**
 * Deletes a container: its panels' views close, the host removes its data,
 * and then its panels move to the default container or close (`modo`), the
 * templates forget it and it leaves the list. Answers null when it is gone,
 * or the reason it is not (the host's text, or a save that failed).
 * @param {string} id @param {'mover'|'cerrar'} modo
 * @returns {Promise<string|null>}
 */
export async function borrarContenedor(id, modo) {
  const plan = planBorrado(state.pantallas, id, modo);
  const suyos = [...plan.mover, ...plan.cerrar];
  // The host keeps a container's data while a view of it is open.
  for (const pid of suyos) await destroyWebview(pid);
  try {
    await invocar('remove_container', { id });
  } catch (e) {
    for (const pid of suyos) {
      const data = buscarPantalla(pid);
      if (data) await rehacerVistas(data);
    }
    return String(e);
  }
  for (const pid of plan.cerrar) {
    const data = buscarPantalla(pid);
    if (!data) continue;
    // What reopens it (undo, the closed list) opens it in the default container.
    ponerContenedor(data, '');
    await cerrarPantalla(pid);
  }
  for (const pid of plan.mover) {
    const data = buscarPantalla(pid);
    if (!data) continue;
    ponerContenedor(data, '');
    pintarMarcaPanel(data);
    await rehacerVistas(data);
  }
  olvidarEnPlantillas(state.workspaces, id);
  for (const f of state.favorites) if (f && f.contenedor === id) delete f.contenedor;
  olvidarRespuestasDe(id);
  const guardado = guardarEstado();
  // The data is gone either way; the list says what is stored.
  if (!quitarContenedor(id) || !guardado) return t('container_save_failed');
  return null;
}

/** @param {number} n */
function _textoCuenta(n) {
  return n === 1 ? t('container_panels_one') : rellenar(t('container_panels'), { n: String(n) });
}

/**
 * One container's row: name, count, colours, delete (and, while asked, the
 * question).
 * @param {Contenedor} c @param {number} n
 */
function _fila(c, n) {
  const fila = crearEl('div', 'cont-fila');
  fila.dataset.contenedor = c.id;
  fila.style.setProperty('--zt-contenedor', c.color);
  const cabeza = crearEl('div', 'cont-fila-cabeza');
  const nombre = /** @type {HTMLInputElement} */ (crearEl('input', 'cont-nombre'));
  nombre.type = 'text';
  nombre.maxLength = 40;
  nombre.value = c.nombre;
  nombre.setAttribute('aria-label', rellenar(t('container_name_for'), { container: c.nombre }));
  nombre.addEventListener('keydown', (e) => {
    e.stopPropagation();
    if (e.key === 'Enter') nombre.blur();
  });
  nombre.addEventListener('change', () => {
    if (nombre.value.trim() === '' || !cambiarContenedor(c.id, { nombre: nombre.value })) {
      nombre.value = c.nombre;
      if (nombre.value.trim() !== '') _mostrarError(c.id, t('container_save_failed'));
    }
  });
  const cuenta = crearEl('span', 'cont-cuenta', _textoCuenta(n));
  const borrar = /** @type {HTMLButtonElement} */ (crearEl('button', 'cont-borrar', t('container_delete')));
  borrar.type = 'button';
  borrar.disabled = _borrando.has(c.id);
  borrar.addEventListener('click', () => {
    _preguntando = { id: c.id, modo: 'mover' };
    _errores.delete(c.id);
    pintarListaContenedores();
    /** @type {HTMLElement|null} */ ($(ID_LISTA)?.querySelector('.cont-borrado input:checked') ?? null)?.focus();
  });
  cabeza.append(nombre, cuenta, borrar);
  const colores = paletaDeColores(c.color, rellenar(t('container_color_for'), { container: c.nombre }), (color) => {
    if (!cambiarContenedor(c.id, { color })) _mostrarError(c.id, t('container_save_failed'));
    // The list is drawn again: the focus stays on the colour chosen.
    /** @type {HTMLElement|null} */ ($(ID_LISTA)?.querySelector(`[data-contenedor="${c.id}"] .cont-color[data-color="${color}"]`) ?? null)?.focus();
  });
  fila.append(cabeza, colores);
  if (_preguntando?.id === c.id) fila.append(_pregunta(c));
  const error = crearEl('div', 'cont-error', _errores.get(c.id) ?? '');
  error.setAttribute('role', 'alert');
  fila.append(error);
  return fila;
}

/** The delete question of a container, in its row. @param {Contenedor} c */
function _pregunta(c) {
  const caja = crearEl('div', 'cont-borrado');
  caja.setAttribute('role', 'group');
  const texto = crearEl('div', 'cont-borrado-texto', rellenar(t('container_delete_ask'), { container: c.nombre }));
  texto.id = 'cont-borrado-texto-' + c.id;
  caja.setAttribute('aria-labelledby', texto.id);
  caja.append(texto);
  for (const [modo, clave] of /** @type {const} */ ([['mover', 'container_delete_move'], ['cerrar', 'container_delete_close']])) {
    const etiqueta = crearEl('label', 'cont-borrado-modo');
    const radio = /** @type {HTMLInputElement} */ (crearEl('input'));
    radio.type = 'radio';
    radio.name = 'cont-borrado-' + c.id;
    radio.value = modo;
    radio.checked = _preguntando?.modo === modo;
    radio.addEventListener('change', () => {
      if (radio.checked && _preguntando) _preguntando.modo = modo;
    });
    etiqueta.append(radio, crearEl('span', '', t(clave)));
    caja.append(etiqueta);
  }
  const acciones = crearEl('div', 'cont-acciones');
  const cancelar = /** @type {HTMLButtonElement} */ (crearEl('button', 'cont-borrado-cancelar', t('container_cancel')));
  cancelar.type = 'button';
  cancelar.addEventListener('click', () => {
    _preguntando = null;
    pintarListaContenedores();
  });
  const si = /** @type {HTMLButtonElement} */ (crearEl('button', 'cont-borrado-si', t('container_delete')));
  si.type = 'button';
  si.addEventListener('click', async () => {
    const modo = _preguntando?.modo ?? 'mover';
    _preguntando = null;
    _borrando.add(c.id);
    pintarListaContenedores();
    let motivo;
    try {
      motivo = await borrarContenedor(c.id, modo);
    } finally {
      _borrando.delete(c.id);
    }
    if (motivo !== null) _mostrarError(c.id, rellenar(t('container_delete_failed'), { reason: motivo }));
    else pintarListaContenedores();
  });
  acciones.append(cancelar, si);
  caja.append(acciones);
  return caja;
}

/** @param {string} id @param {string} texto */
function _mostrarError(id, texto) {
  _errores.set(id, texto);
  pintarListaContenedores();
}

/** Redraws the settings list of containers with their panel counts. */
export function pintarListaContenedores() {
  const lista = $(ID_LISTA);
  if (!lista) return;
  const contenedores = listaContenedores();
  for (const id of [..._errores.keys()]) if (!contenedores.some((c) => c.id === id)) _errores.delete(id);
  if (contenedores.length === 0) {
    lista.replaceChildren(crearEl('div', 'notif-site-empty', t('settings_containers_none')));
    return;
  }
  const cuentas = panelesPorContenedor(state.pantallas, contenedores);
  lista.replaceChildren(...contenedores.map((c) => _fila(c, cuentas.get(c.id) ?? 0)));
}

let _iniciado = false;

/** Once at start: the list is drawn, and again when the card opens, the containers change or the language does. */
export function initAjustesContenedores() {
  if (_iniciado) return;
  _iniciado = true;
  pintarListaContenedores();
  alCambiarContenedores(pintarListaContenedores);
  alCambiarIdioma(pintarListaContenedores);
  $('accountBtn')?.addEventListener('click', () => {
    _preguntando = null;
    _errores.clear();
    pintarListaContenedores();
  });
}
