// @ts-check
// Sleep. Hidden pages stay alive unless the user chose a sleep setting. Then
// a view hidden (minimised, a background tab) for longer than the setting is
// closed; the record keeps its address, and the view is made again at its
// place when the panel shows again, getting its crop, zoom and input state
// like any new view. Before it closes, the view's session state (history and
// scroll positions) is taken and kept in memory only; the new view restores
// it, so the page comes back where it was. A page never sleeps while it
// matters hidden: a bubble's page, a title with an unread count, sound
// playing, a download running (dormir-calculo.js).
import { contenidoDe, elementoPanel } from '../dom.js';
import { escuchar } from '../host.js';
import { labelDeTab } from '../utils.js';
import { estadoGuardable, motivoDespierta, plazoCumplido } from '../dormir-calculo.js';
import { leerEstado, leerInicio } from '../descargas-calculo.js';
import { ztLog } from '../log.js';
import { mini, miniSiHay, olvidarVista } from './registro.js';
import { cerrarVista, soltarEscuchas } from './capa.js';
import { urlDe } from './plan-inicio.js';
import { actualizarWebview, desconectarObservers, enColaPanel } from './ciclo.js';

/** @typedef {import('../utils.js').Pantalla} Pantalla */
/** @typedef {import('./registro.js').Vista} Vista */
/** @typedef {import('./registro.js').Mini} Mini */

/** Downloads running: the file's path → the label of the view it started in. */
const _descargas = new Map();

/**
 * Once at start: the download events tell which pages have a download
 * running (those never sleep).
 */
export function seguirDescargas() {
  escuchar('descarga-iniciada', (e) => {
    const inicio = leerInicio(e.payload);
    if (inicio && inicio.label) _descargas.set(inicio.ruta, inicio.label);
  }).catch(() => null);
  escuchar('descarga-estado', (e) => {
    const cambio = leerEstado(e.payload);
    if (cambio && cambio.estado !== 'en_curso') _descargas.delete(cambio.ruta);
  }).catch(() => null);
}

/**
 * What keeps one page of a mini-screen awake, or null.
 * @param {Vista} v @param {Pantalla} data
 */
function _motivoDespierta(v, data) {
  const tab = Array.isArray(data.tabs) ? data.tabs.find((t) => labelDeTab(v.id, t) === v.label) : null;
  const activa = miniSiHay(v.id)?.activa === v;
  let descargando = false;
  for (const l of _descargas.values()) if (l === v.label) descargando = true;
  return motivoDespierta({
    burbuja: !!data.flotante,
    titulo: activa ? (data.tituloPagina ?? tab?.titulo) : tab?.titulo,
    sonando: v.sonando,
    descargando,
  });
}

/**
 * Whether a hidden page is due to sleep now. While something keeps it awake
 * its hidden time starts again, so it sleeps only after the full setting
 * with nothing to keep it.
 * @param {Vista} v @param {Pantalla} data @param {number} ahora @param {number} minutos
 */
export function debeDormir(v, data, ahora, minutos) {
  if (_motivoDespierta(v, data) !== null) {
    v.ocultaDesde = ahora;
    return false;
  }
  const desde = v.ocultaDesde ?? ahora;
  v.ocultaDesde = desde;
  return plazoCumplido(desde, ahora, minutos);
}

/** A mini-screen sleeps with all its pages: none of them may be kept awake. @param {string} id @param {Pantalla} data */
export function todasPuedenDormir(id, data) {
  for (const v of miniSiHay(id)?.vistas.values() ?? []) if (_motivoDespierta(v, data) !== null) return false;
  return true;
}

/** Closes a hidden mini-screen's web views; its record keeps what makes them again. @param {string} id */
export function dormir(id) {
  const m = mini(id);
  m.dormida = true;
  elementoPanel(id)?.classList.remove('parada');
  elementoPanel(id)?.classList.add('dormida');
  desconectarObservers(id);
  const todas = [...m.vistas.values()];
  for (const v of todas) {
    olvidarVista(v);
    dormirVista(v);
  }
  ztLog('webview dormido wv-' + id);
}

/**
 * Closes one sleeping page's view, already forgotten, after taking its
 * session state. Its handlers go at once; the state is read and the view
 * closed in the mini-screen's queue, so a view made again for it waits for
 * both.
 * @param {Vista} v
 */
export function dormirVista(v) {
  const { id, label, h } = v;
  soltarEscuchas(v);
  const url = urlDe(id, label);
  // A mini-screen closed meanwhile keeps nothing: closing starts a new map.
  const estados = mini(id).sesiones;
  enColaPanel(id, async () => {
    let estado = null;
    if (typeof h.sessionState === 'function') {
      try {
        estado = await h.sessionState();
      } catch (e) {
        ztLog(`estado de sesion no disponible ${label}: ${e}`);
      }
    }
    const vigentes = miniSiHay(id)?.sesiones === estados;
    if (typeof estado === 'string' && estado !== '' && !estadoGuardable(estado)) {
      ztLog(`estado de sesion demasiado grande ${label}: ${estado.length}; despertara en su direccion`);
    } else if (vigentes && estadoGuardable(estado)) {
      estados.set(label, { estado: /** @type {string} */ (estado), url });
    }
    await cerrarVista(v);
  });
}

/** The panel shows again: its web view is made at its place. @param {string} id @param {Pantalla} data */
export function despertar(id, data) {
  mini(id).dormida = false;
  elementoPanel(id)?.classList.remove('dormida');
  const contenido = contenidoDe(id);
  if (contenido) actualizarWebview(id, data.url || '', contenido);
}
