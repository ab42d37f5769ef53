// @ts-check
// The bridge token and the shell's diagnostic log line, sent through the
// bridge's log route and printed by the native host.
import { invocar } from './host.js';

export const PUERTO_PUENTE = 14233;

/** The bridge token; "" until known or when fetching it failed. */
export let ZT_BRIDGE_TOKEN = '';

/** Lines logged before the token is known, at most this many (the oldest go first). */
export const MAX_EN_ESPERA = 100;
/** @type {string[]} */
let _enEspera = [];
/** Whether the token was asked for and the answer is in (token or not). */
let _tokenResuelto = false;

/** Asks the host for the bridge token and keeps it; sends the lines that waited for it. */
export async function cargarTokenPuente() {
  try {
    const t = await invocar('get_bridge_token');
    ZT_BRIDGE_TOKEN = typeof t === 'string' ? t : '';
  } catch {
    ZT_BRIDGE_TOKEN = '';
  }
  _tokenResuelto = true;
  const esperan = _enEspera;
  _enEspera = [];
  if (ZT_BRIDGE_TOKEN !== '') for (const m of esperan) _enviar(m);
  return ZT_BRIDGE_TOKEN;
}

/**
 * Sends one diagnostic line to the bridge, never waits and ignores every
 * failure. A line logged before the token arrived waits for it; without a
 * token after all, it is dropped.
 * @param {string} msg
 */
export function ztLog(msg) {
  if (ZT_BRIDGE_TOKEN === '') {
    if (_tokenResuelto) return;
    _enEspera.push(String(msg));
    if (_enEspera.length > MAX_EN_ESPERA) _enEspera.shift();
    return;
  }
  _enviar(msg);
}

/** @param {string} msg */
function _enviar(msg) {
  try {
    fetch(`http://127.0.0.1:${PUERTO_PUENTE}/log?t=${ZT_BRIDGE_TOKEN}`, {
      method: 'POST',
      headers: { 'Content-Type': 'text/plain' },
      body: String(msg),
    }).catch(() => {});
  } catch {
    // no fetch: nothing to do
  }
}
