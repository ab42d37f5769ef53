// The command palette in Chromium against the fake host, with the keyboard
// only: what comes first for what is typed on a real board, opening an
// address, jumping to a panel or a tab, loading a template, running an
// action, and the way out (Escape gives the keyboard back). While it is
// open the pages are cut away under it.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { abrirShell, esperarLlamadas, llamadas, navegador, servidor, usarNavegador } from './harness.js';

usarNavegador();

function registro(id, x, extra = {}) {
  return {
    id, url: `https://site-${id}.example/`, isEmpty: false, x, y: 80, width: 380, height: 300,
    zoom: 0.6, modo: 'adaptar', interactuar: true, zIndex: Number(id),
    tabs: [{ url: `https://site-${id}.example/`, titulo: null, wid: 'ta' }], tabActiva: 0, ...extra,
  };
}

const TABLERO = [
  registro('1', 20, { nombre: 'Inbox' }),
  registro('2', 420, {
    tabs: [{ url: 'https://weather.example/', titulo: 'Weather', wid: 'ta' }, { url: 'https://radar.example/map', titulo: 'Radar map', wid: 'tb' }],
    tabActiva: 0, url: 'https://weather.example/', tituloPagina: 'Weather',
  }),
];
const PLANTILLA = [registro('7', 60, { url: 'https://template-page.example/', tabs: [{ url: 'https://template-page.example/', titulo: null, wid: 'ta' }] })];

async function tablero(t, idioma = 'en') {
  const s = await abrirShell(navegador, servidor.url, {
    almacen: {
      miniPantallasState: JSON.stringify(TABLERO),
      zt_autotile: '0',
      user_lang: idioma,
      favoritesState: JSON.stringify([{ name: 'Daily news', url: 'https://news.example/', addedAt: 1 }]),
      zt_historial: JSON.stringify([{ url: 'https://history-only.example/page', ts: 1 }]),
      workspacesState: JSON.stringify({ Trabajo: PLANTILLA }),
      zt_workspaces_orden: JSON.stringify(['Trabajo']),
      zt_plantillas: 'v2',
    },
  });
  t.after(() => s.context.close());
  await s.page.waitForFunction(() => window.__FAKE_HOST__.calls.filter((c) => c.op === 'hook_popup').length >= 2);
  return s;
}

const atajo = (page, nombre) => page.evaluate((n) => window.__FAKE_HOST__.shortcut(n), nombre);
const guardado = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('miniPantallasState')));
const filas = (page) => page.locator('#zt-palette .paleta-fila').evaluateAll((ls) => ls.map((l) => l.querySelector('.paleta-titulo')?.textContent));

async function abrir(page) {
  await atajo(page, 'palette');
  await page.waitForFunction(() => document.activeElement?.classList.contains('paleta-campo'));
}

describe('what comes first', () => {
  test('for each typed text on a board with panels, tabs, lists and templates', async (t) => {
    const { page, errores } = await tablero(t);
    // [typed, the first row's text]
    const casos = [
      ['inbox', 'Inbox'],
      ['radar', 'Radar map'],
      ['wether', 'Weather'],
      ['news', 'Daily news'],
      ['history-only', 'history-only.example/page'],
      ['trabajo', 'Trabajo'],
      ['dark', 'Light or dark theme'],
      ['deutsch', 'Language: Deutsch (DE)'],
      ['example.org', 'Open example.org'],
      ['zzqv qqz', 'Search the web for zzqv qqz'],
    ];
    await abrir(page);
    for (const [texto, primero] of casos) {
      await page.fill('#zt-palette .paleta-campo', texto);
      assert.equal((await filas(page))[0], primero, texto);
    }
    assert.deepEqual(errores, []);
  });
});

describe('with the keyboard only', () => {
  test('an address typed and Enter opens it as a new mini-screen; the palette closes', async (t) => {
    const { page } = await tablero(t);
    await abrir(page);
    assert.ok((await page.evaluate(async () => (await import('/modules/mascaras.js')).leerOverlays())).menu, 'the pages give way to the palette');
    await page.keyboard.type('example.org/path');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('miniPantallasState')).length === 3);
    assert.equal((await guardado(page))[2].url, 'https://example.org/path');
    assert.equal(await page.isVisible('#zt-palette'), false);
    const nuevo = (await guardado(page))[2].id;
    await page.waitForFunction((id) => String(window.__FAKE_HOST__.focused()).startsWith(`wv-${id}`), nuevo);
  });

  test('arrows choose among the results; Enter on a tab switches to it and gives its page the keyboard', async (t) => {
    const { page } = await tablero(t);
    await abrir(page);
    await page.keyboard.type('example');
    const antes = await filas(page);
    const i = antes.indexOf('Radar map');
    assert.ok(i > 0, antes.join(' | '));
    for (let k = 0; k < i; k++) await page.keyboard.press('ArrowDown');
    assert.equal(await page.locator('#zt-palette [aria-selected="true"] .paleta-titulo').textContent(), 'Radar map');
    assert.equal(
      await page.getAttribute('#zt-palette .paleta-campo', 'aria-activedescendant'),
      await page.locator('#zt-palette [aria-selected="true"]').getAttribute('id'),
    );
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.__FAKE_HOST__.focused() === 'wv-2__tb');
    assert.equal((await guardado(page))[1].tabActiva, 1);
    // Up from the first row goes round to the last.
    await abrir(page);
    await page.keyboard.press('ArrowUp');
    const todas = await filas(page);
    assert.equal(await page.locator('#zt-palette [aria-selected="true"] .paleta-titulo').textContent(), todas.at(-1));
  });

  test('a template loads; an action runs; the recent choice then leads with nothing typed', async (t) => {
    const { page } = await tablero(t);
    await abrir(page);
    await page.keyboard.type('trabajo');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('miniPantallasState')).map((p) => p.id).join() === '7');
    await abrir(page);
    await page.keyboard.type('dark theme');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.body.classList.contains('dark-mode'));
    await abrir(page);
    assert.deepEqual((await filas(page)).slice(0, 2), ['Light or dark theme', 'Trabajo']);
  });

  test('Escape closes it and gives the keyboard back to the page that had it', async (t) => {
    const { page } = await tablero(t);
    await atajo(page, 'panel-1');
    await page.waitForFunction(() => window.__FAKE_HOST__.focused() === 'wv-1__ta');
    await abrir(page);
    assert.equal(await page.evaluate(() => window.__FAKE_HOST__.focused()), 'main', 'the shell holds the keyboard while it is open');
    await page.keyboard.type('zzz');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.__FAKE_HOST__.focused() === 'wv-1__ta');
    assert.equal(await page.isVisible('#zt-palette'), false);
    // Opened again, it starts empty.
    await abrir(page);
    assert.equal(await page.inputValue('#zt-palette .paleta-campo'), '');
  });

  test('a toolbar menu opens from it', async (t) => {
    const { page } = await tablero(t);
    await abrir(page);
    await page.keyboard.type('menu favorites');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#favoritesDropdown:not(.hidden)');
    await esperarLlamadas(page, 'set_webview_clip');
    assert.ok((await llamadas(page, 'set_webview_clip')).length > 0);
  });
});
