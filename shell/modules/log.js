// @ts-check
// The bridge token and the shell's diagnostic log line, sent through the
// bridge's log route and printed by the native host.
import { invocar } from './host.js';

export const PUERTO_PUENTE = 14233;

/** The bridge token; "" until known or when fetching it failed. */
export let ZT_BRIDGE_TOKEN = '';

/** Asks the host for the bridge token and keeps it. */
export async function cargarTokenPuente() {
  try {
    const t = await invocar('get_bridge_token');
    ZT_BRIDGE_TOKEN = typeof t === 'string' ? t : '';
  } catch {
    ZT_BRIDGE_TOKEN = '';
  }
  return ZT_BRIDGE_TOKEN;
}

/**
 * Sends one diagnostic line to the bridge; silent without a token, never waits
 * and ignores every failure.
 * @param {string} msg
 */
export function ztLog(msg) {
  if (ZT_BRIDGE_TOKEN === '') return;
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
