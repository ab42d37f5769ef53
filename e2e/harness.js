// Test harness for the shell in Chromium (Debian's `chromium` package driven
// by playwright-core): a static server for shell/ on 127.0.0.1, a headless
// browser, and pages that load the real shell with the fake host injected.
import http from 'node:http';
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const AQUI = path.dirname(fileURLToPath(import.meta.url));
export const RAIZ_SHELL = path.resolve(AQUI, '../shell');
export const FAKE_HOST = path.join(AQUI, 'fake-host.js');
const CHROMIUM = process.env.CHROMIUM_PATH || '/usr/bin/chromium';

const TIPOS = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

/** Serves shell/ on 127.0.0.1 at a free port. */
export async function iniciarServidor() {
  const server = http.createServer(async (req, res) => {
    const ruta = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const archivo = path.resolve(RAIZ_SHELL, '.' + (ruta === '/' ? '/index.html' : ruta));
    if (!archivo.startsWith(RAIZ_SHELL + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    try {
      const cuerpo = await fs.readFile(archivo);
      res.writeHead(200, { 'Content-Type': TIPOS[path.extname(archivo)] || 'application/octet-stream', 'Cache-Control': 'no-store' });
      res.end(cuerpo);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const { port } = /** @type {import('node:net').AddressInfo} */ (server.address());
  return { url: `http://127.0.0.1:${port}/`, cerrar: () => new Promise((ok) => server.close(ok)) };
}

export async function lanzarNavegador() {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
      '--disable-quic',
    ],
  });
}

/**
 * Opens the shell in a fresh context (its own storage) with the fake host.
 * @param {import('playwright-core').Browser} browser
 * @param {string} base server address
 * @param {{ config?: object, almacen?: Record<string,string>, cuota?: boolean, sinHost?: boolean, reloj?: boolean, viewport?: { width: number, height: number } }} [op]
 *   answers { context, page, errores (page errors), lineasLog (bodies posted to the bridge's log route) }
 *   almacen: local-storage items put in place before the first load only
 *   viewport: the window's size from the start (default 1280 × 800)
 *   cuota: local storage refuses a write (QuotaExceededError) that would make
 *     its keys and values longer than `window.__ZT_CUOTA__` characters, which
 *     the test sets (and `fijarCuota` sets to what is stored now plus a
 *     margin); no limit until it is set
 *   reloj: the page's timers, animation frames and clock are Playwright's fake
 *     clock, paused from the start; the test moves time with
 *     `page.clock.runFor(ms)`
 */
export async function abrirShell(browser, base, op = {}) {
  const context = await browser.newContext({ viewport: op.viewport ?? { width: 1280, height: 800 } });
  if (op.reloj) {
    await context.clock.install({ time: 1_000_000 });
    await context.clock.pauseAt(1_001_000);
  }
  const page = await context.newPage();
  const errores = [];
  page.on('pageerror', (e) => errores.push(String(e)));
  // The bridge is not running in tests: its routes answer 204, and the
  // diagnostic lines posted to its log route are kept here.
  const lineasLog = [];
  await page.route('http://127.0.0.1:14233/**', (r) => {
    const req = r.request();
    if (new URL(req.url()).pathname === '/log') lineasLog.push(req.postData() ?? '');
    return r.fulfill({ status: 204, body: '' });
  });
  if (op.cuota) {
    await page.addInitScript(() => {
      const escribir = Storage.prototype.setItem;
      const uso = (s) => {
        let n = 0;
        for (let i = 0; i < s.length; i++) n += s.key(i).length + s.getItem(s.key(i)).length;
        return n;
      };
      Storage.prototype.setItem = function (k, v) {
        const cuota = window.__ZT_CUOTA__;
        if (this === window.localStorage && typeof cuota === 'number') {
          const antes = this.getItem(k);
          const despues = uso(this) - (antes === null ? 0 : k.length + antes.length) + k.length + String(v).length;
          if (despues > cuota) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
        }
        return escribir.call(this, k, v);
      };
    });
  }
  if (op.almacen) {
    await page.addInitScript((items) => {
      if (sessionStorage.getItem('__sembrado__')) return;
      sessionStorage.setItem('__sembrado__', '1');
      for (const [k, v] of Object.entries(items)) localStorage.setItem(k, v);
    }, op.almacen);
  }
  if (!op.sinHost) {
    if (op.config) await page.addInitScript((c) => (window.__FAKE_HOST_CONFIG__ = c), op.config);
    await page.addInitScript({ path: FAKE_HOST });
  }
  await page.goto(base + 'index.html');
  await page.waitForFunction(() => document.readyState === 'complete');
  return { context, page, errores, lineasLog };
}

/**
 * Lets local storage hold only `margen` characters more than it holds now
 * (a shell opened with `cuota`); answers the new limit.
 */
export function fijarCuota(page, margen = 0) {
  return page.evaluate((m) => {
    let n = 0;
    for (let i = 0; i < localStorage.length; i++) n += localStorage.key(i).length + localStorage.getItem(localStorage.key(i)).length;
    window.__ZT_CUOTA__ = n + m;
    return window.__ZT_CUOTA__;
  }, margen);
}

/** Calls recorded by the fake host, optionally filtered by op. */
export function llamadas(page, op) {
  return page.evaluate((o) => window.__FAKE_HOST__.calls.filter((c) => !o || c.op === o), op ?? null);
}

/** Waits (bounded) until the fake host has recorded `n` calls of `op`. */
export function esperarLlamadas(page, op, n = 1, timeout = 5000) {
  return page.waitForFunction(
    ([o, k]) => window.__FAKE_HOST__.calls.filter((c) => c.op === o).length >= k,
    [op, n],
    { timeout },
  );
}

/** Runs a function of one shell module inside the page: modulo('pantallas.js', 'crearPantalla', ...args). */
export function modulo(page, archivo, funcion, ...args) {
  return page.evaluate(
    async ([a, f, xs]) => {
      const m = await import('/modules/' + a);
      const r = await m[f](...xs);
      return r === undefined ? null : JSON.parse(JSON.stringify(r));
    },
    [archivo, funcion, args],
  );
}

/**
 * Clicks a control of a panel's header (by its class): in the header, or
 * through the header's menu when the panel is too narrow to show it.
 */
export async function clicEnCabecera(page, id, clase) {
  const sel = `#pantalla-${id} .${clase}`;
  // The header refits in its resize observer, after the frame that changed
  // the panel, and again when the web font arrives: let both happen first.
  await page.evaluate(async () => {
    await document.fonts.ready;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  });
  if (await page.isVisible(sel)) return page.click(sel);
  await page.click(`#pantalla-${id} .header-more-btn`);
  await page.click(`#panelMoreDropdown [data-control="${clase}"]`);
}
