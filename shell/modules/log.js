// @ts-check
// The bridge token and port, and the shell's diagnostic log line, sent
// through the bridge's log route and printed by the native host.
import { invocar } from './host.js';

/** The bridge token; "" until known or when fetching it (or the port) failed. */
export let ZT_BRIDGE_TOKEN = '';
/** The port the host's bridge listens on; 0 until known or when fetching it failed. */
export let PUERTO_PUENTE = 0;

/** Lines logged before the token is known, at most this many (the oldest go first). */
export const MAX_EN_ESPERA = 100;
/** @type {string[]} */
let _enEspera = [];
/** Whether the token was asked for and the answer is in (token or not). */
let _tokenResuelto = false;

/**
 * Asks the host for the bridge token and port and keeps them; sends the lines
 * that waited for them. Without either, the bridge is out of reach: the token
 * stays "".
 */
export async function cargarTokenPuente() {
  const [t, p] = await Promise.all([
    invocar('get_bridge_token').catch(() => ''),
    invocar('get_bridge_port').catch(() => 0),
  ]);
  const puerto = Number.isInteger(p) && p > 0 && p < 65536 ? p : 0;
  PUERTO_PUENTE = puerto;
  ZT_BRIDGE_TOKEN = typeof t === 'string' && puerto !== 0 ? t : '';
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
