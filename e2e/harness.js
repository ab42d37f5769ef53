// The shared set-up of the browser tests: the real shell in Debian's
// `chromium` (driven by playwright-core), served from shell/ on 127.0.0.1,
// against the fake host (fake-host.js, with the host's command table from
// command-table.json).
//
// A test file calls `usarNavegador()` once at its top level: it starts the
// browser (and, unless told otherwise, the static server) before the file's
// tests and closes both after them; `navegador` and `servidor` are then the
// live ones. In a test:
//
//   const { page } = await abrir(t, { almacen: almacenTablero([registro('1')]) });
//
// opens the shell in a context of its own, closed when the test `t` ends.
// `registro` comes from `fabricaRegistros({...})`, one stored web panel per
// id, and `almacenTablero` stores a board of them. The rest are readers and
// waits over what the fake host recorded (`llamadas`, `esperarLlamadas`,
// `esperarCreada`, `esperarVisible`, `vistas`), the stored board
// (`guardado`), `registrarDialogos` for the blocking dialogs, and `modulo`
// to run a shell module's function in the page. `abrirShell` is the opener
// underneath, for a browser of one's own; FAKE_HOST is the fake host as one
// script, for a page set up by hand.
import http from 'node:http';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { before, after } from 'node:test';
import { chromium } from 'playwright-core';

const AQUI = path.dirname(fileURLToPath(import.meta.url));
export const RAIZ_SHELL = path.resolve(AQUI, '../shell');
export const CHROMIUM = process.env.CHROMIUM_PATH || '/usr/bin/chromium';
/** Chromium's switches for every test browser: headless, quiet, no network of its own. */
export const ARGUMENTOS_CHROMIUM = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
  '--disable-quic',
];

/**
 * The fake host as one classic script, for `page.addInitScript({ path })`:
 * the host's command table (command-table.json), then fake-host.js. Written
 * once per test process into a temporary folder, removed at exit.
 */
export const FAKE_HOST = (() => {
  const tablas = JSON.parse(fs.readFileSync(path.join(AQUI, 'command-table.json'), 'utf8'));
  const fuente = fs.readFileSync(path.join(AQUI, 'fake-host.js'), 'utf8');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zt-fake-host-'));
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  const archivo = path.join(dir, 'fake-host.js');
  fs.writeFileSync(archivo, `window.__FAKE_HOST_TABLES__ = ${JSON.stringify(tablas)};\n${fuente}`);
  return archivo;
})();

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
      const cuerpo = await fsp.readFile(archivo);
      res.writeHead(200, { 'Content-Type': TIPOS[path.extname(archivo)] || 'application/octet-stream', 'Cache-Control': 'no-store' });
      res.end(cuerpo);
    } catch {
      res.writeHead(404).end();
    }
  });
  const port = await escucharLocal(server);
  return { url: `http://127.0.0.1:${port}/`, cerrar: () => new Promise((ok) => server.close(ok)) };
}

/** Starts `server` on 127.0.0.1 at a free port; answers the port. @param {http.Server} server */
export async function escucharLocal(server) {
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return /** @type {import('node:net').AddressInfo} */ (server.address()).port;
}

export async function lanzarNavegador() {
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: ARGUMENTOS_CHROMIUM });
}

/** The browser of this test file (set by usarNavegador's start). @type {import('playwright-core').Browser} */
export let navegador;
/** The shell's static server of this test file: { url, cerrar }. */
export let servidor;

/**
 * Starts the browser (and the shell's server unless `conServidor` is false)
 * before this file's tests and closes them after; call once, at top level.
 */
export function usarNavegador({ conServidor = true } = {}) {
  before(async () => {
    if (conServidor) servidor = await iniciarServidor();
    navegador = await lanzarNavegador();
  });
  after(async () => {
    await navegador?.close();
    await servidor?.cerrar();
  });
}

/**
 * abrirShell on this file's browser and server, closed when test `t` ends.
 * @param {import('node:test').TestContext} t
 * @param {Parameters<typeof abrirShell>[2]} [op]
 */
export async function abrir(t, op) {
  const s = await abrirShell(navegador, servidor.url, op);
  t.after(() => s.context.close());
  return s;
}

/**
 * Opens the shell in a fresh context (its own storage) with the fake host.
 * @param {import('playwright-core').Browser} browser
 * @param {string} base server address
 * @param {{ config?: object, almacen?: Record<string,string>, cuota?: boolean, sinHost?: boolean, reloj?: boolean, relojDesde?: Date | number, antes?: (page: import('playwright-core').Page) => Promise<void> | void, viewport?: { width: number, height: number } }} [op]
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
 *   relojDesde: the fake clock from this time, running until the test pauses it
 *   antes(page): more set-up of the page (init scripts, handlers) before it loads
 */
export async function abrirShell(browser, base, op = {}) {
  const context = await browser.newContext({ viewport: op.viewport ?? { width: 1280, height: 800 } });
  if (op.reloj) {
    await context.clock.install({ time: 1_000_000 });
    await context.clock.pauseAt(1_001_000);
  } else if (op.relojDesde !== undefined) {
    await context.clock.install({ time: op.relojDesde });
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
  await op.antes?.(page);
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

/**
 * The local storage of a board of these records, placed by hand, in English;
 * `extra` adds or replaces items.
 */
export function almacenTablero(registros, extra = {}) {
  return { miniPantallasState: JSON.stringify(registros), zt_autotile: '0', user_lang: 'en', ...extra };
}

/**
 * A maker of stored web-panel records: `registro(id, extra)` answers one at
 * https://site-<id>.example/ with one tab (wid 'ta'), 400 × 300 at
 * (100, 100), zoom 0.6, `extra` last. `forma` changes that for every record
 * of a file: url(id), x, y (numbers or functions of the id), width, height,
 * pan (panX/panY of 0 are stored), pestana (the tab's wid, or a function of
 * the id; null: a record without tabs).
 */
export function fabricaRegistros(forma = {}) {
  const { url = (id) => `https://site-${id}.example/`, x = 100, y = 100, width = 400, height = 300, pan = false, pestana = 'ta' } = forma;
  const valor = (v, id) => (typeof v === 'function' ? v(id) : v);
  return (id, extra = {}) => ({
    id,
    url: url(id),
    isEmpty: false,
    x: valor(x, id),
    y: valor(y, id),
    width,
    height,
    ...(pan ? { panX: 0, panY: 0 } : {}),
    zoom: 0.6,
    modo: 'adaptar',
    interactuar: true,
    zIndex: 2,
    ...(pestana === null ? {} : { tabs: [{ url: url(id), titulo: null, wid: valor(pestana, id) }], tabActiva: 0 }),
    ...extra,
  });
}

/** Each toolbar button and the menu it opens. */
export const MENUS_TOOLBAR = [
  ['openTabsBtn', 'tabsDropdown'],
  ['openWorkspacesBtn', 'workspacesDropdown'],
  ['openFavoritesBtn', 'favoritesDropdown'],
  ['historyBtn', 'historyDropdown'],
  ['downloadsBtn', 'downloadsDropdown'],
  ['accountBtn', 'accountDropdown'],
];

/** Waits (bounded) until the created event of `label` was handled (the popup hook is its last step). */
export function esperarCreada(page, label, timeout = 5000) {
  return page.waitForFunction(
    (l) => window.__FAKE_HOST__.calls.some((c) => c.op === 'hook_popup' && c.label === l),
    label,
    { timeout },
  );
}

/** Waits (bounded) until the fake host's view of `label` exists, was created, and is shown (or hidden). */
export function esperarVisible(page, label, visible, timeout = 8000) {
  return page.waitForFunction(
    ([l, v]) => {
      const x = window.__FAKE_HOST__.views()[l];
      return !!x && x.created && x.visible === v;
    },
    [label, visible],
    { timeout },
  );
}

/** The fake host's open views: { label: { url, x, y, width, height, visible, ... } }. */
export const vistas = (page) => page.evaluate(() => window.__FAKE_HOST__.views());

/** The board as stored (the records' JSON in local storage). */
export const guardado = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('miniPantallasState')));

/**
 * Keeps each blocking dialog (confirm, alert) the page opens in
 * `window.__dialogos`, with what the fake host's web views showed as it
 * opened: [{ tipo, texto, vistas: [visible, ...] }], and answers each with
 * `responder(dialog)`. Before the page loads.
 * @param {import('playwright-core').Page} page
 * @param {(d: import('playwright-core').Dialog) => Promise<void>} responder
 */
export function registrarDialogos(page, responder) {
  page.on('dialog', responder);
  return page.addInitScript(() => {
    window.__dialogos = [];
    for (const tipo of ['confirm', 'alert']) {
      const original = window[tipo].bind(window);
      window[tipo] = (texto) => {
        window.__dialogos.push({ tipo, texto, vistas: Object.values(window.__FAKE_HOST__.views()).map((v) => v.visible) });
        return original(texto);
      };
    }
  });
}
