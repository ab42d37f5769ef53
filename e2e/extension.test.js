// The companion browser extension in a real Chromium: it is loaded unpacked
// into a fresh profile and posts the browser's tabs to a stub of the
// application's bridge. The stub listens on a free port and a copy of the
// extension is pointed at it (only destino.js differs), so the test neither
// needs port 14233 nor sends anything to an application that may be running
// on this machine.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { EventEmitter } from 'node:events';
import { chromium } from 'playwright-core';
import { ARGUMENTOS_CHROMIUM, CHROMIUM, escucharLocal as escuchar } from './harness.js';

const EXTENSION = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../extension');
const PLAZO = 10_000;

/**
 * Answers like the application's bridge on its tabs route and records every
 * request. While `caido` is set it drops every request unanswered, as when
 * the application is not running.
 */
async function puenteFalso() {
  const eventos = new EventEmitter();
  const puente = { peticiones: [], intentos: 0, caido: false, eventos, port: 0, cerrar: () => {} };
  const server = http.createServer((req, res) => {
    let cuerpo = '';
    req.setEncoding('utf8');
    req.on('data', (d) => (cuerpo += d));
    req.on('end', () => {
      if (puente.caido) {
        puente.intentos++;
        eventos.emit('intento');
        req.socket.destroy();
        return;
      }
      const p = { method: req.method, path: req.url, origin: req.headers.origin ?? '', tipo: req.headers['content-type'] ?? '', cuerpo };
      puente.peticiones.push(p);
      const origen = { 'Access-Control-Allow-Origin': p.origin || '*' };
      if (req.method === 'OPTIONS') {
        res.writeHead(200, { ...origen, 'Access-Control-Allow-Methods': 'POST, OPTIONS', 'Access-Control-Allow-Headers': 'Content-Type' }).end();
      } else if (req.method === 'POST' && req.url?.startsWith('/tabs')) {
        res.writeHead(200, { ...origen, 'Content-Type': 'text/plain; charset=UTF-8' }).end('OK');
      } else {
        res.writeHead(403).end();
      }
      eventos.emit('peticion', p);
    });
  });
  puente.port = await escuchar(server);
  puente.cerrar = () => {
    server.closeAllConnections();
    return new Promise((ok) => server.close(ok));
  };
  return puente;
}

/** A few ordinary web pages on another local port. */
async function sitio() {
  const server = http.createServer((req, res) => {
    const nombre = new URL(req.url ?? '/', 'http://x').pathname.slice(1);
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(`<!doctype html><title>Página ${nombre}</title><p>${nombre}`);
  });
  const port = await escuchar(server);
  return {
    url: (p) => `http://127.0.0.1:${port}/${p}`,
    cerrar: () => {
      server.closeAllConnections();
      return new Promise((ok) => server.close(ok));
    },
  };
}

/** The POSTs to /tabs received so far, each with its parsed list. */
const envios = (puente) =>
  puente.peticiones.filter((p) => p.method === 'POST').map((p) => ({ ...p, lista: JSON.parse(p.cuerpo) }));

/**
 * Waits (bounded) for the first POST from index `desde` on whose list
 * satisfies `cumple`; the failure message shows what did arrive.
 */
function esperarEnvio(puente, cumple, desde = 0, que = 'a matching tab list') {
  return new Promise((ok, mal) => {
    const mirar = () => {
      const e = envios(puente).slice(desde).find((x) => cumple(x.lista));
      if (!e) return false;
      clearTimeout(reloj);
      puente.eventos.off('peticion', mirar);
      ok(e);
      return true;
    };
    const reloj = setTimeout(() => {
      puente.eventos.off('peticion', mirar);
      mal(new Error(`no POST with ${que} within ${PLAZO} ms; received: ${JSON.stringify(envios(puente).slice(desde).map((x) => x.lista))}`));
    }, PLAZO);
    puente.eventos.on('peticion', mirar);
    mirar();
  });
}

const direcciones = (lista) => lista.map((t) => t.url).sort();
const mismas = (a, b) => JSON.stringify(direcciones(a)) === JSON.stringify([...b].sort());

let puente;
let paginas;
let perfil;
let copia;
let contexto;
let trabajador;
let idExtension;

before(async () => {
  puente = await puenteFalso();
  paginas = await sitio();
  perfil = await fs.mkdtemp(path.join(os.tmpdir(), 'zt-ext-perfil-'));
  copia = await fs.mkdtemp(path.join(os.tmpdir(), 'zt-ext-'));
  await fs.cp(EXTENSION, copia, { recursive: true, filter: (f) => !f.includes(`${path.sep}tests`) });
  await fs.writeFile(path.join(copia, 'destino.js'), `export const DESTINO = 'http://127.0.0.1:${puente.port}/tabs';\n`);
  contexto = await chromium.launchPersistentContext(perfil, {
    executablePath: CHROMIUM,
    headless: true,
    // Playwright turns extensions off by default.
    ignoreDefaultArgs: ['--disable-extensions'],
    args: [...ARGUMENTOS_CHROMIUM, `--disable-extensions-except=${copia}`, `--load-extension=${copia}`],
  });
  trabajador = contexto.serviceWorkers()[0] ?? (await contexto.waitForEvent('serviceworker', { timeout: PLAZO }));
  idExtension = new URL(trabajador.url()).host;
});

after(async () => {
  await contexto?.close();
  await puente?.cerrar();
  await paginas?.cerrar();
  for (const d of [perfil, copia]) if (d) await fs.rm(d, { recursive: true, force: true });
});

describe('companion extension in Chromium', () => {
  test('posts the tab list at install, to /tabs, from its extension origin, and keeps a 30 s alarm', async () => {
    const primero = await esperarEnvio(puente, Array.isArray, 0, 'any list');
    assert.equal(primero.path, '/tabs');
    assert.equal(primero.origin, `chrome-extension://${idExtension}`);
    assert.match(primero.tipo, /^application\/json/);
    assert.deepEqual(primero.lista, [], 'the start page (about:blank) is not a web page');
    const alarmas = () => trabajador.evaluate(() => chrome.alarms.getAll());
    await esperarCondicion(async () => (await alarmas()).length > 0, 'the alarm');
    assert.deepEqual((await alarmas()).map((a) => [a.name, a.periodInMinutes]), [['zt-reenviar', 0.5]]);
  });

  test('sends only the http pages, with their titles, and again after a tab closes', async () => {
    const desde = envios(puente).length;
    const uno = await contexto.newPage();
    await uno.goto(paginas.url('uno'));
    const dos = await contexto.newPage();
    await dos.goto(paginas.url('dos'));
    const datos = await contexto.newPage();
    await datos.goto('data:text/html,<title>datos</title>');
    await (await contexto.newPage()).goto('about:blank');

    const web = [paginas.url('uno'), paginas.url('dos')];
    const lleno = await esperarEnvio(puente, (l) => mismas(l, web) && l.every((t) => t.title.startsWith('Página')), desde, 'the two web pages and their titles');
    assert.deepEqual(
      lleno.lista.map((t) => [t.url, t.title, Object.keys(t).sort().join()]).sort(),
      [
        [paginas.url('dos'), 'Página dos', 'favIconUrl,title,url'],
        [paginas.url('uno'), 'Página uno', 'favIconUrl,title,url'],
      ],
    );

    // Let the page loads' last sends go out, so the next send is the close's own.
    await esperarCalma(puente);
    const antes = envios(puente).length;
    await dos.close();
    const tras = await esperarEnvio(puente, (l) => mismas(l, [paginas.url('uno')]), antes, 'only the page left open');
    assert.equal(tras.origin, `chrome-extension://${idExtension}`);
    assert.ok(envios(puente).every((e) => e.path === '/tabs' && e.origin === `chrome-extension://${idExtension}`));
  });

  test('stays quiet while the application is down and sends again once it is back', async () => {
    // Count what the worker writes to its console and any uncaught error.
    await trabajador.evaluate(() => {
      const g = /** @type {any} */ (globalThis);
      g.__registro = { debug: 0, otros: [], sinCapturar: [] };
      for (const nivel of ['log', 'info', 'warn', 'error']) {
        const original = console[nivel].bind(console);
        console[nivel] = (...a) => (g.__registro.otros.push(`${nivel}: ${a.join(' ')}`), original(...a));
      }
      const debug = console.debug.bind(console);
      console.debug = (...a) => (g.__registro.debug++, debug(...a));
      addEventListener('unhandledrejection', (e) => g.__registro.sinCapturar.push(String(e.reason)));
      addEventListener('error', (e) => g.__registro.sinCapturar.push(String(e.message)));
    });
    const registro = () => trabajador.evaluate(() => /** @type {any} */ (globalThis).__registro);

    puente.caido = true;
    const tres = await contexto.newPage();
    await tres.goto(paginas.url('tres'));
    await esperarCondicion(async () => (await registro()).debug === 1, 'the one quiet line after a failed send');
    const intentos = puente.intentos;
    assert.ok(intentos >= 1, 'the send reached the stub and was dropped');

    await tres.goto(paginas.url('tres?otra'));
    await esperarCondicion(async () => puente.intentos > intentos, 'a second attempt while down');

    puente.caido = false;
    const desde = envios(puente).length;
    await tres.goto(paginas.url('tres?vuelta'));
    await esperarEnvio(puente, (l) => mismas(l, [paginas.url('uno'), paginas.url('tres?vuelta')]), desde, 'the pages once the application is back');
    const r = await registro();
    assert.equal(r.debug, 1, 'one line for the whole outage');
    assert.deepEqual(r.otros, []);
    assert.deepEqual(r.sinCapturar, []);
  });
});

/** Waits (bounded) until the stub has had no request for a while. */
function esperarCalma(puente, quieto = 1000) {
  return new Promise((ok, mal) => {
    let reloj = setTimeout(fin, quieto);
    const otra = () => {
      clearTimeout(reloj);
      reloj = setTimeout(fin, quieto);
    };
    const limite = setTimeout(() => {
      clearTimeout(reloj);
      puente.eventos.off('peticion', otra);
      mal(new Error(`the extension kept sending for ${PLAZO} ms`));
    }, PLAZO);
    function fin() {
      clearTimeout(limite);
      puente.eventos.off('peticion', otra);
      ok();
    }
    puente.eventos.on('peticion', otra);
  });
}

/** Polls an async condition until it holds, for at most PLAZO ms. */
async function esperarCondicion(cumple, que) {
  const fin = Date.now() + PLAZO;
  while (!(await cumple())) {
    if (Date.now() > fin) throw new Error(`timed out waiting for ${que}`);
    await new Promise((ok) => setTimeout(ok, 25));
  }
}
