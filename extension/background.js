// @ts-check
// Sends the browser's open web pages to the Zentile application on this
// computer: shortly after any tab changes, when the browser starts or the
// extension is installed, and every 30 s in case the application started
// after the browser. While the application is not running the sends fail;
// that is the normal case and costs one quiet console line per outage.
/* global chrome */
import { DESTINO } from './destino.js';
import { pestanasParaEnviar } from './pestanas.js';

const ESPERA_MS = 300; // a burst of tab events (a page loading) becomes one send
const ALARMA = 'zt-reenviar';
const PERIODO_MIN = 0.5; // 30 s, the shortest period browsers allow
const PLAZO_MS = 5000; // a hung application must not hold up later sends
const AVISADO = 'ausenteAvisado'; // session storage key

/** @type {ReturnType<typeof setTimeout> | undefined} */
let temporizador;
let enviando = false;
let otraVez = false;
/**
 * Whether this outage has had its console line: unknown (undefined) until
 * the worker first needs it, as the browser may have restarted the worker
 * since; kept in session storage so a restarted worker does not repeat it.
 * @type {boolean | undefined}
 */
let ausenteAvisado;

function programarEnvio() {
  clearTimeout(temporizador);
  temporizador = setTimeout(enviar, ESPERA_MS);
}

/** One send at a time, so an older list never arrives after a newer one. */
async function enviar() {
  if (enviando) {
    otraVez = true;
    return;
  }
  enviando = true;
  try {
    do {
      otraVez = false;
      await _enviarUnaVez();
    } while (otraVez);
  } finally {
    enviando = false;
  }
}

async function _enviarUnaVez() {
  let cuerpo;
  try {
    cuerpo = JSON.stringify(pestanasParaEnviar(await chrome.tabs.query({})));
  } catch {
    return; // the browser is shutting down
  }
  try {
    const r = await fetch(DESTINO, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: cuerpo,
      cache: 'no-store',
      credentials: 'omit',
      signal: AbortSignal.timeout(PLAZO_MS),
    });
    if (!r.ok) throw new Error(`HTTP ${r.status}`);
    if (ausenteAvisado !== false) {
      ausenteAvisado = false;
      await _guardarAvisado(false);
    }
  } catch (e) {
    await _avisarAusencia(e);
  }
}

/** @param {unknown} e */
async function _avisarAusencia(e) {
  if (ausenteAvisado === undefined) ausenteAvisado = await _leerAvisado();
  if (ausenteAvisado) return;
  ausenteAvisado = true;
  await _guardarAvisado(true);
  console.debug(`Zentile is not reachable (${e instanceof Error ? e.message : e}); the tabs are sent again when it is.`);
}

async function _leerAvisado() {
  try {
    return Boolean((await chrome.storage.session.get(AVISADO))[AVISADO]);
  } catch {
    return false;
  }
}

/** @param {boolean} avisado */
async function _guardarAvisado(avisado) {
  try {
    if (avisado) await chrome.storage.session.set({ [AVISADO]: true });
    else await chrome.storage.session.remove(AVISADO);
  } catch {
    // Without session storage a restarted worker may say it once more.
  }
}

async function asegurarAlarma() {
  if (!(await chrome.alarms.get(ALARMA))) {
    await chrome.alarms.create(ALARMA, { delayInMinutes: PERIODO_MIN, periodInMinutes: PERIODO_MIN });
  }
}

function alArrancar() {
  asegurarAlarma().catch(() => {});
  programarEnvio();
}

// Alarms may be lost when the browser restarts; every wake-up checks.
asegurarAlarma().catch(() => {});

// Listeners are registered at the top level so the browser wakes this worker
// for them.
chrome.runtime.onInstalled.addListener(alArrancar);
chrome.runtime.onStartup.addListener(alArrancar);
chrome.alarms.onAlarm.addListener((a) => {
  if (a.name === ALARMA) programarEnvio();
});
chrome.tabs.onCreated.addListener(programarEnvio);
chrome.tabs.onRemoved.addListener(programarEnvio);
chrome.tabs.onReplaced.addListener(programarEnvio);
chrome.tabs.onMoved.addListener(programarEnvio);
chrome.tabs.onAttached.addListener(programarEnvio);
chrome.tabs.onDetached.addListener(programarEnvio);
chrome.tabs.onUpdated.addListener((_id, cambio) => {
  if ('url' in cambio || 'title' in cambio || 'favIconUrl' in cambio || 'status' in cambio) programarEnvio();
});
