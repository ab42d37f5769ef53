// Keyboard shortcuts in Chromium against the fake host: the host reports a
// shortcut by name (the real host takes the keys, native/core/shortcuts.h)
// and the shell acts on the active panel: walking the board in order with a
// focus ring and the keyboard, closing and bringing back (Ctrl+Shift+T and
// Ctrl+Z share one history), zoom, reload, history, the address bar, and the
// list in the settings card.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { abrirShell, esperarCreada, esperarLlamadas, llamadas, navegador, servidor, usarNavegador } from './harness.js';

usarNavegador();

const CROP = { absX: 5, absY: 6, absW: 300, absH: 200, origWebviewW: 1280, origWebviewH: 720 };

function registro(id, x, extra = {}) {
  return {
    id, url: `https://site-${id}.example/`, isEmpty: false, x, y: 80, width: 360, height: 300,
    zoom: 0.6, modo: 'adaptar', interactuar: true, zIndex: Number(id),
    tabs: [{ url: `https://site-${id}.example/`, titulo: null, wid: 'ta' }], tabActiva: 0, ...extra,
  };
}

const TABLERO = [
  registro('1', 20),
  registro('2', 400, {
    tabs: [{ url: 'https://site-2.example/', titulo: 'Two', wid: 'ta' }, { url: 'https://other.example/', titulo: 'Other', wid: 'tb' }],
    tabActiva: 1, url: 'https://other.example/',
  }),
  registro('3', 780, { zoom: 0.8, modo: 'recortar', crop: CROP, freezeSize: true, origW: 400, origH: 300, interactuar: false }),
];

async function tablero(t, registros = TABLERO, idioma = 'en') {
  const s = await abrirShell(navegador, servidor.url, {
    almacen: { miniPantallasState: JSON.stringify(registros), zt_autotile: '0', user_lang: idioma },
  });
  t.after(() => s.context.close());
  await s.page.waitForFunction((n) => window.__FAKE_HOST__.calls.filter((c) => c.op === 'hook_popup').length >= n, registros.length);
  return s;
}

const atajo = (page, nombre) => page.evaluate((n) => window.__FAKE_HOST__.shortcut(n), nombre);
const guardado = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('miniPantallasState')));
const enfocada = (page) => page.evaluate(() => window.__FAKE_HOST__.focused());
/** The panel with the focus ring and the active look, and the view holding the keyboard. */
async function activo(page) {
  return page.evaluate(() => ({
    anillo: [...document.querySelectorAll('.mini-pantalla.foco-teclado')].map((e) => e.id),
    activa: [...document.querySelectorAll('.mini-pantalla.activa')].map((e) => e.id),
    teclado: window.__FAKE_HOST__.focused(),
  }));
}

describe('moving between panels', () => {
  test('next and previous walk the board in order and wrap; a number goes to that panel; the ring and the keyboard follow', async (t) => {
    const { page, errores } = await tablero(t);
    // Panel 3 is on top: the shortcuts start from it.
    await atajo(page, 'next-panel');
    await page.waitForFunction(() => window.__FAKE_HOST__.focused() === 'wv-1__ta');
    assert.deepEqual(await activo(page), { anillo: ['pantalla-1'], activa: ['pantalla-1'], teclado: 'wv-1__ta' });
    await atajo(page, 'next-panel');
    await page.waitForFunction(() => window.__FAKE_HOST__.focused() === 'wv-2__tb');
    assert.deepEqual(await activo(page), { anillo: ['pantalla-2'], activa: ['pantalla-2'], teclado: 'wv-2__tb' }, 'the active tab takes the keyboard');
    await atajo(page, 'previous-panel');
    await atajo(page, 'previous-panel');
    await page.waitForFunction(() => window.__FAKE_HOST__.focused() === 'wv-3__ta');
    assert.deepEqual((await activo(page)).anillo, ['pantalla-3'], 'previous wraps round to the last');
    await atajo(page, 'panel-2');
    await page.waitForFunction(() => window.__FAKE_HOST__.focused() === 'wv-2__tb');
    await atajo(page, 'panel-9');
    assert.deepEqual((await activo(page)).anillo, ['pantalla-2'], 'a place with no panel changes nothing');
    const z = await page.evaluate(() => [...document.querySelectorAll('.mini-pantalla')].map((e) => [e.id, Number(getComputedStyle(e).zIndex)]));
    assert.equal(z.sort((a, b) => b[1] - a[1])[0][0], 'pantalla-2', 'the panel moved to is in front');
    // The pointer takes the ring away.
    await page.mouse.click(640, 700);
    assert.deepEqual((await activo(page)).anillo, []);
    assert.deepEqual(errores, []);
  });
});

describe('closing and bringing back', () => {
  test('Ctrl+W closes the active tab, then the panel; Ctrl+Shift+T brings both back as they were', async (t) => {
    const { page, errores } = await tablero(t);
    const antes = await guardado(page);
    const zoomDe3 = async () => (await llamadas(page, 'set_webview_zoom')).filter((c) => c.label === 'wv-3__ta').at(-1)?.args.factor;
    const zoomAntes = await zoomDe3();
    await atajo(page, 'panel-3');
    await atajo(page, 'close-tab');
    await page.waitForFunction(() => !document.getElementById('pantalla-3'));
    await esperarLlamadas(page, 'close');
    assert.deepEqual((await guardado(page)).map((p) => p.id), ['1', '2']);
    await page.waitForFunction(() => window.__FAKE_HOST__.focused() === 'wv-2__tb');
    assert.deepEqual(await activo(page), { anillo: ['pantalla-2'], activa: ['pantalla-2'], teclado: 'wv-2__tb' }, 'the panel then on top takes the keyboard');

    await atajo(page, 'panel-2');
    await atajo(page, 'close-tab');
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('miniPantallasState')).find((p) => p.id === '2').tabs.length === 1);
    assert.ok(await page.locator('#pantalla-2').count(), 'a panel with several tabs keeps the panel');

    // Newest first: the tab returns to its panel…
    await atajo(page, 'reopen-closed');
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('miniPantallasState')).find((p) => p.id === '2').tabs.length === 2);
    const dos = (await guardado(page)).find((p) => p.id === '2');
    assert.equal(dos.tabs[1].url, 'https://other.example/');
    // …then the cropped panel, with its place, size, crop and zoom.
    await page.evaluate(() => window.__FAKE_HOST__.clearCalls());
    await atajo(page, 'reopen-closed');
    await page.waitForSelector('#pantalla-3');
    await page.waitForFunction(() => window.__FAKE_HOST__.calls.filter((c) => c.op === 'hook_popup' && c.label === 'wv-3__ta').length >= 1);
    await page.waitForFunction(() => window.__FAKE_HOST__.focused() === 'wv-3__ta');
    const tres = (await guardado(page)).find((p) => p.id === '3');
    const viejo = antes.find((p) => p.id === '3');
    for (const k of ['url', 'x', 'y', 'width', 'height', 'zoom', 'crop', 'modo', 'interactuar', 'tabs']) assert.deepEqual(tres[k], viejo[k], k);
    assert.equal(await zoomDe3(), zoomAntes, 'the page is drawn at the zoom it had');
    // Nothing more to bring back.
    await atajo(page, 'reopen-closed');
    assert.equal((await guardado(page)).length, 3);
    assert.deepEqual(errores, []);
  });

  test('the header close button feeds the same list', async (t) => {
    const { page } = await tablero(t, [registro('1', 20)]);
    await page.click('#pantalla-1 .close-btn');
    await page.waitForFunction(() => !document.getElementById('pantalla-1'));
    await atajo(page, 'reopen-closed');
    await page.waitForSelector('#pantalla-1');
    assert.equal((await guardado(page))[0].url, 'https://site-1.example/');
  });
});

describe('one history for Ctrl+Z and Ctrl+Shift+T', () => {
  const tab = (wid) => ({ url: `https://${wid}.example/`, titulo: wid.toUpperCase(), wid });
  const estado = (page) =>
    page.evaluate(async () =>
      (await import('/modules/state.js')).state.pantallas.map((p) => ({ id: p.id, tabs: (p.tabs ?? []).map((x) => x.wid), activa: p.tabActiva })),
    );
  /** Waits (bounded) until the board's ids and panel 1's tabs are these. */
  const esperar = (page, ids, tabs1) =>
    page.waitForFunction(
      async ([i, t1]) => {
        const ps = (await import('/modules/state.js')).state.pantallas;
        return ps.map((p) => p.id).join() === i.join() && (ps.find((p) => p.id === '1')?.tabs ?? []).map((x) => x.wid).join() === t1.join();
      },
      [ids, tabs1],
      { timeout: 5000 },
    );
  const chips = (page) => page.$$eval('#pantalla-1 .tab-chip .tab-chip-txt', (es) => es.map((e) => e.textContent));

  test('closes of tabs and panels, undone and reopened in turn: each comes back once, a tab at its old place, a panel whole', async (t) => {
    const { page, errores } = await tablero(t, [
      registro('1', 20, { tabs: [tab('ta'), tab('tb'), tab('tc')], tabActiva: 1, url: 'https://tb.example/', tituloPagina: 'TB' }),
      registro('2', 400, { contenedor: 'trabajo', nombre: 'Mail' }),
      registro('3', 780),
    ]);
    const antes2 = (await guardado(page)).find((p) => p.id === '2');
    // Ctrl+W on the middle tab, shown; Ctrl+W on panel 2; the first tab's close mark.
    await atajo(page, 'panel-1');
    await atajo(page, 'close-tab');
    await esperar(page, ['1', '2', '3'], ['ta', 'tc']);
    await atajo(page, 'panel-2');
    await atajo(page, 'close-tab');
    await esperar(page, ['1', '3'], ['ta', 'tc']);
    await page.click('#pantalla-1 .tab-chip:first-child .tab-chip-x');
    await esperar(page, ['1', '3'], ['tc']);

    // Ctrl+Z: the last close, the background tab, back first in the strip; the shown tab stays shown.
    await page.keyboard.press('Control+z');
    await esperar(page, ['1', '3'], ['ta', 'tc']);
    assert.deepEqual((await estado(page))[0], { id: '1', tabs: ['ta', 'tc'], activa: 1 });
    // Ctrl+Shift+T: the panel, whole (a field the shortcut knows nothing of included), at its place.
    await atajo(page, 'reopen-closed');
    await esperar(page, ['1', '2', '3'], ['ta', 'tc']);
    await page.waitForFunction(() => window.__FAKE_HOST__.focused() === 'wv-2__ta');
    const vuelto = (await guardado(page)).find((p) => p.id === '2');
    assert.deepEqual({ ...vuelto, zIndex: 0 }, { ...antes2, zIndex: 0 });
    const enDocumento = await page.$$eval('.mini-pantalla', (es) => es.map((e) => e.id));
    assert.deepEqual(enDocumento, ['pantalla-1', 'pantalla-2', 'pantalla-3'], 'drawn at its place, so Tab goes from panel to panel in board order');
    // Ctrl+Z: the middle tab, back in the middle and shown, its view made again.
    await page.keyboard.press('Control+z');
    await esperar(page, ['1', '2', '3'], ['ta', 'tb', 'tc']);
    assert.deepEqual((await estado(page))[0], { id: '1', tabs: ['ta', 'tb', 'tc'], activa: 1 });
    assert.deepEqual(await chips(page), ['TA', 'TB', 'TC']);
    await esperarCreada(page, 'wv-1__tb');
    assert.equal((await guardado(page))[0].url, 'https://tb.example/', 'the panel shows the tab again');

    // Nothing is left to bring back: neither key brings a thing twice.
    await atajo(page, 'reopen-closed');
    await page.keyboard.press('Control+z');
    await page.keyboard.press('Control+z');
    // One more reopening waits behind those in the queue, and finds nothing.
    assert.equal(await page.evaluate(async () => (await import('/modules/deshacer.js')).reabrirCerrado()), null);
    assert.deepEqual(await estado(page), [
      { id: '1', tabs: ['ta', 'tb', 'tc'], activa: 1 },
      { id: '2', tabs: ['ta'], activa: 0 },
      { id: '3', tabs: ['ta'], activa: 0 },
    ]);
    const pasos = await page.evaluate(async () => (await import('/modules/deshacer.js')).pasosDisponibles());
    assert.deepEqual(pasos, { deshacer: 0, rehacer: 3 });
    // Redo closes the middle tab again; Ctrl+Shift+T puts it back in the middle.
    await page.keyboard.press('Control+Shift+Z');
    await esperar(page, ['1', '2', '3'], ['ta', 'tc']);
    await atajo(page, 'reopen-closed');
    await esperar(page, ['1', '2', '3'], ['ta', 'tb', 'tc']);
    assert.deepEqual(errores, []);
  });

  test('a panel closed before another step comes back on its own; that step stays to undo', async (t) => {
    const { page } = await tablero(t);
    await atajo(page, 'panel-2');
    await atajo(page, 'close-tab');
    await esperar(page, ['1', '2', '3'], ['ta']);
    await page.click('#pantalla-3 .close-btn');
    await esperar(page, ['1', '2'], ['ta']);
    // A move of panel 1 by its grip after the close.
    const b = await page.locator('#pantalla-1 .drag-handle').boundingBox();
    await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
    await page.mouse.down();
    await page.mouse.move(b.x + b.width / 2 + 40, b.y + b.height / 2 + 30, { steps: 4 });
    await page.mouse.up();
    const movido = (await guardado(page))[0];
    assert.notEqual(movido.x, 20);

    await atajo(page, 'reopen-closed');
    await esperar(page, ['1', '2', '3'], ['ta']);
    assert.deepEqual((await guardado(page)).find((p) => p.id === '3').crop, CROP);
    assert.equal((await guardado(page))[0].x, movido.x, 'the move is kept');
    await page.keyboard.press('Control+z');
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('miniPantallasState'))[0].x === 20, null, { timeout: 5000 });
    // Then the tab closed first.
    await atajo(page, 'reopen-closed');
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('miniPantallasState')).find((p) => p.id === '2').tabs.length === 2, null, { timeout: 5000 });
    assert.deepEqual((await guardado(page)).map((p) => p.id), ['1', '2', '3']);
  });
});

describe('acting on the active page', () => {
  test('zoom in, out and back to the default; reload; back and forward', async (t) => {
    const { page } = await tablero(t, [registro('1', 20)]);
    await atajo(page, 'panel-1');
    await atajo(page, 'zoom-in');
    await atajo(page, 'zoom-in');
    assert.equal((await guardado(page))[0].zoom, 0.8);
    assert.equal(await page.locator('#pantalla-1 .zoom-text-val').textContent(), '80%');
    await atajo(page, 'zoom-out');
    assert.equal((await guardado(page))[0].zoom, 0.7);
    await atajo(page, 'zoom-reset');
    assert.equal((await guardado(page))[0].zoom, 0.6);
    await page.evaluate(() => window.__FAKE_HOST__.clearCalls());
    await atajo(page, 'reload');
    await atajo(page, 'back');
    await atajo(page, 'forward');
    await esperarLlamadas(page, 'navegar_historial', 2);
    const hist = (await llamadas(page, 'navegar_historial')).map((c) => [c.args.label, c.args.atras]);
    assert.deepEqual(hist, [['wv-1__ta', true], ['wv-1__ta', false]]);
    assert.ok((await llamadas(page, 'execute_webview_script')).some((c) => c.label === 'wv-1__ta' && c.args.js.includes('location.reload')));
  });

  test('Ctrl+L opens the address bar with the address selected and the keyboard in the shell; Ctrl+T opens a new mini-screen there', async (t) => {
    const { page } = await tablero(t, [registro('1', 20)]);
    await atajo(page, 'panel-1');
    await atajo(page, 'focus-address');
    await page.waitForFunction(() => document.activeElement?.classList.contains('url-input'));
    assert.equal(await enfocada(page), 'main');
    const sel = await page.evaluate(() => {
      const i = /** @type {HTMLInputElement} */ (document.activeElement);
      return [i.value, i.selectionStart, i.selectionEnd];
    });
    assert.deepEqual(sel, ['https://site-1.example/', 0, 'https://site-1.example/'.length]);
    await page.keyboard.type('example.org');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('miniPantallasState'))[0].url === 'https://example.org');

    await atajo(page, 'new-panel');
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('miniPantallasState')).length === 2);
    const nuevo = (await guardado(page))[1];
    assert.equal(await page.evaluate(() => document.activeElement?.closest('.mini-pantalla')?.id), `pantalla-${nuevo.id}`);
    assert.ok(await page.evaluate(() => document.activeElement?.classList.contains('url-input')));
    // Its page, made meanwhile, leaves the keyboard to the address bar.
    await page.waitForFunction((id) => window.__FAKE_HOST__.calls.some((c) => c.op === 'hook_popup' && c.label.startsWith(`wv-${id}`)), nuevo.id);
    assert.equal(await enfocada(page), 'main');
    assert.ok(await page.evaluate(() => document.activeElement?.classList.contains('url-input')));
  });
});

describe('the settings card', () => {
  test('lists every shortcut with its keys in the user language, and follows a language change', async (t) => {
    const { page } = await tablero(t, [registro('1', 20)], 'de');
    await page.click('#accountBtn');
    await page.click('.atajos-ajustes summary');
    const filas = await page.evaluate(() => [...document.querySelectorAll('.atajos-lista dt')].map((dt) => [dt.textContent, /** @type {HTMLElement} */ (dt.nextElementSibling).textContent]));
    assert.equal(filas.length, 14);
    assert.deepEqual(filas.find(([n]) => n === 'Geschlossenes wieder öffnen'), ['Geschlossenes wieder öffnen', 'Strg+Umschalt+T']);
    assert.deepEqual(filas.find(([n]) => n === 'Seite neu laden'), ['Seite neu laden', 'Strg+R / F5']);
    await page.selectOption('#accountLangSelect', 'fr');
    await page.waitForFunction(() => document.querySelector('.atajos-ajustes summary')?.textContent === 'Raccourcis clavier');
    const fr = await page.evaluate(() => [...document.querySelectorAll('.atajos-lista dd')].map((d) => d.textContent));
    assert.ok(fr.includes('Ctrl+Maj+Tab'), fr.join(' | '));
  });
});
