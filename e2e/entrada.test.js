// Pointer and keys of the pages, in Chromium against the fake host: every
// unlocked page takes clicks and only the focused panel's page takes keys; a
// press on a page brings its panel forward; the setting that keeps the old
// model (a click on a page in the back only brings it forward); and a link
// opened with the middle button becomes a tab behind the page.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { abrir, almacenTablero, esperarCreada, fabricaRegistros, fijarCuota, guardado, llamadas, usarNavegador, vistas } from './harness.js';

usarNavegador();

const registro = fabricaRegistros({ x: (id) => (id === '1' ? 40 : 600), y: 100 });
const L1 = 'wv-1__ta';
const L2 = 'wv-2__ta';

/** A board of panels 1 and 2 side by side, both created; answers the opened shell. */
async function tablero(t, registros = [registro('1'), registro('2')], op = {}) {
  const s = await abrir(t, { ...op, almacen: almacenTablero(registros, op.almacenExtra ?? {}) });
  for (const r of registros) await esperarCreada(s.page, `wv-${r.id}__ta`);
  return s;
}

const foco = (page) => page.evaluate(async () => (await import('/modules/webviews.js')).focusedPantallaId);

/** Waits until every named view has the input state given: [pointer, keys]. */
function esperarEntrada(page, esperado) {
  return page.waitForFunction(
    (e) => {
      const vs = window.__FAKE_HOST__.views();
      return Object.entries(e).every(([l, [p, k]]) => vs[l] && vs[l].interactive === p && vs[l].keyboard === k);
    },
    esperado,
    { timeout: 5000 },
  );
}

/** Whether a panel's focus overlay (the stand-in for a page without the pointer) shows. */
const overlay = (page, id) => page.evaluate((i) => document.querySelector(`#pantalla-${i} .focus-overlay`).style.display !== 'none', id);

describe('a press on a page', () => {
  test('every unlocked page takes clicks, only the focused one keys; a press moves the focus and the keys', async (t) => {
    const { page, errores } = await tablero(t);
    // The view made last holds the focus.
    await page.waitForFunction(async () => (await import('/modules/webviews.js')).focusedPantallaId === '2');
    await esperarEntrada(page, { [L1]: [true, false], [L2]: [true, true] });
    assert.equal(await overlay(page, '1'), false, 'the back page takes the click itself');

    await page.evaluate((l) => window.__FAKE_HOST__.pressed(l), L1);
    assert.equal(await foco(page), '1');
    await esperarEntrada(page, { [L1]: [true, true], [L2]: [true, false] });
    const z = await page.evaluate(() => ['1', '2'].map((i) => Number(getComputedStyle(document.getElementById('pantalla-' + i)).zIndex)));
    assert.ok(z[0] > z[1], `the pressed panel is on top: ${z}`);
    assert.equal(await page.locator('#pantalla-1.activa').count(), 1);
    assert.equal(await page.locator('#pantalla-2.activa').count(), 0);

    // A second press on the focused page changes nothing it does not need to.
    const antes = (await llamadas(page, 'set_webview_interactive')).length;
    await page.evaluate((l) => window.__FAKE_HOST__.pressed(l), L1);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    assert.equal(await foco(page), '1');
    assert.equal((await llamadas(page, 'set_webview_interactive')).length, antes, 'nothing re-sent');
    assert.deepEqual(errores, []);
  });

  test('a locked page takes neither clicks nor keys, focused or not; a menu takes them from every page', async (t) => {
    const { page } = await tablero(t, [registro('1', { interactuar: false }), registro('2')]);
    await esperarEntrada(page, { [L1]: [false, false], [L2]: [true, true] });
    assert.equal(await overlay(page, '1'), true, 'a click on the locked page reaches its panel');
    await page.evaluate(async () => {
      const { traerAlFrente } = await import('/modules/frente.js');
      const { buscarPantalla } = await import('/modules/state.js');
      traerAlFrente(buscarPantalla('1'));
    });
    await esperarEntrada(page, { [L1]: [false, false], [L2]: [true, false] });

    await page.click('#historyBtn');
    await esperarEntrada(page, { [L1]: [false, false], [L2]: [false, false] });
  });

  test('a press on a tab in the background, or on a view that is gone, moves nothing', async (t) => {
    const dos = registro('2', {
      tabs: [
        { url: 'https://site-2.example/', titulo: null, wid: 'ta' },
        { url: 'https://other.example/', titulo: null, wid: 'tb' },
      ],
      tabActiva: 0,
    });
    const { page, errores } = await tablero(t, [registro('1'), dos]);
    await page.evaluate(async () => {
      const { traerAlFrente } = await import('/modules/frente.js');
      const { buscarPantalla } = await import('/modules/state.js');
      traerAlFrente(buscarPantalla('1'));
    });
    await page.evaluate(() => window.__FAKE_HOST__.pressed('wv-2__tb'));
    await page.evaluate(() => window.__FAKE_HOST__.pressed('wv-9__ta'));
    assert.equal(await foco(page), '1');
    assert.deepEqual(errores, []);
  });
});

describe('the setting "a click on a page in the back only brings it forward"', () => {
  test('off by default; on, only the focused page takes clicks; stored; off again, every page does', async (t) => {
    const { page } = await tablero(t);
    await esperarEntrada(page, { [L1]: [true, false], [L2]: [true, true] });
    const caja = page.locator('#backClickFocusOnlyInput');
    await page.evaluate(() => (document.getElementById('accountDropdown').style.display = 'flex'));
    assert.equal(await caja.isChecked(), false);
    assert.equal(
      (await page.locator('label:has(#backClickFocusOnlyInput) span').textContent()).trim(),
      'A click on a page in the back only brings it forward',
    );
    await caja.check();
    await page.evaluate(() => (document.getElementById('accountDropdown').style.display = 'none'));
    assert.equal(await page.evaluate(() => localStorage.getItem('zt_clic_solo_al_frente')), '1');
    await esperarEntrada(page, { [L1]: [false, false], [L2]: [true, true] });
    assert.equal(await overlay(page, '1'), true, 'the click on the back page goes to its panel');

    // After a restart the choice holds, in the box and in what the views get.
    await page.reload();
    await esperarCreada(page, L1);
    await esperarCreada(page, L2);
    await page.waitForFunction(async () => (await import('/modules/webviews.js')).focusedPantallaId !== null);
    const enfocado = await foco(page);
    const atras = enfocado === '1' ? L2 : L1;
    const delante = enfocado === '1' ? L1 : L2;
    await esperarEntrada(page, { [atras]: [false, false], [delante]: [true, true] });
    await page.evaluate(() => (document.getElementById('accountDropdown').style.display = 'flex'));
    assert.equal(await page.locator('#backClickFocusOnlyInput').isChecked(), true);
    await page.locator('#backClickFocusOnlyInput').uncheck();
    await page.evaluate(() => (document.getElementById('accountDropdown').style.display = 'none'));
    await esperarEntrada(page, { [atras]: [true, false], [delante]: [true, true] });
  });

  test('a choice that cannot be stored does not look stored', async (t) => {
    const { page } = await tablero(t, undefined, { cuota: true });
    await fijarCuota(page, 0);
    await page.evaluate(() => (document.getElementById('accountDropdown').style.display = 'flex'));
    await page.locator('#backClickFocusOnlyInput').click();
    assert.equal(await page.locator('#backClickFocusOnlyInput').isChecked(), false);
    assert.equal(await page.evaluate(() => localStorage.getItem('zt_clic_solo_al_frente')), null);
  });
});

describe('a link opened with the middle button or Ctrl', () => {
  test('becomes a tab behind the page of its panel; no panel is made, the page stays', async (t) => {
    const { page, errores } = await tablero(t);
    const creadas = (await llamadas(page, 'create')).length;
    await page.evaluate((l) => window.__FAKE_HOST__.popup(l, 'https://site-1.example/next', true, true), L1);
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('miniPantallasState')).find((p) => p.id === '1').tabs.length === 2);
    const uno = (await guardado(page)).find((p) => p.id === '1');
    assert.deepEqual(uno.tabs.map((tb) => tb.url), ['https://site-1.example/', 'https://site-1.example/next']);
    assert.equal(uno.tabActiva, 0, 'the page shown stays the active tab');
    assert.equal(uno.url, 'https://site-1.example/');
    assert.equal((await guardado(page)).length, 2, 'no panel for the link');
    assert.equal(await page.locator('#pantalla-1 .tab-strip.visible .tab-chip').count(), 2);
    await page.evaluate(() => new Promise((r) => setTimeout(r, 200)));
    assert.equal((await llamadas(page, 'create')).length, creadas, 'the tab gets its view when chosen');
    assert.equal((await vistas(page))[L1].visible, true);
    assert.deepEqual(errores, []);
  });

  test('from a page whose panel is gone, the link opens a panel as any popup does', async (t) => {
    const { page } = await tablero(t);
    await page.evaluate(() => window.__FAKE_HOST__.popup('wv-9__ta', 'https://elsewhere.example/', true, true));
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('miniPantallasState')).length === 3);
    const nuevo = (await guardado(page)).find((p) => p.id !== '1' && p.id !== '2');
    assert.equal(nuevo.url, 'https://elsewhere.example/');
  });
});
