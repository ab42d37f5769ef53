// Web processes against the fake host. A page whose process ends (on
// Playwright's fake clock): the panel says so and hides the dead view, the
// page reloads once by itself, a second end within a minute waits for the
// user's click (a background tab's page as much as the one in front), and
// the other panels are left alone. The settings card's
// one-process-per-page choice reaches the views made from then on.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { abrirShell, fabricaRegistros, llamadas, navegador, servidor, usarNavegador } from './harness.js';

usarNavegador();

const registro = fabricaRegistros();

const parada = (page, id) => page.evaluate((i) => document.querySelector(`#pantalla-${i}`).classList.contains('parada'), id);
const visible = async (page, label) => (await page.evaluate(() => window.__FAKE_HOST__.views()))[label]?.visible;
// What the content area shows under the page: drawn only while no page is shown over it.
const marcador = (page, id) => page.locator(`#pantalla-${id} .panel-placeholder`).isVisible();
const recargas = async (page) => (await llamadas(page, 'reload')).map((c) => c.label);

test('a stopped page hides, says so, reloads once by itself, then waits for the click within a minute', async (t) => {
  const s = await abrirShell(navegador, servidor.url, {
    reloj: true,
    almacen: {
      miniPantallasState: JSON.stringify([registro('1'), registro('2', { x: 600 })]),
      zt_autotile: '0',
      user_lang: 'en',
    },
  });
  t.after(() => s.context.close());
  const { page } = s;
  await page.clock.runFor(5600);
  assert.equal(await visible(page, 'wv-1__ta'), true);
  assert.equal(await marcador(page, '1'), false);
  await page.evaluate(() => window.__FAKE_HOST__.clearCalls());

  // First end: hidden at once, the stopped state shown in its own words.
  await page.evaluate(() => window.__FAKE_HOST__.terminated('wv-1__ta', 'crashed'));
  await page.clock.runFor(100);
  assert.equal(await parada(page, '1'), true);
  assert.equal(await visible(page, 'wv-1__ta'), false);
  assert.equal(await marcador(page, '1'), true);
  assert.equal(await marcador(page, '2'), false);
  assert.equal(await page.locator('#pantalla-1 .page-stopped-text').textContent(), 'This page stopped');
  assert.equal(await page.locator('#pantalla-1 .page-stopped-reload').isVisible(), true);
  assert.deepEqual(await recargas(page), []);

  // The automatic reload: the page shows again and gets its page-side state anew.
  await page.clock.runFor(1500);
  assert.deepEqual(await recargas(page), ['wv-1__ta']);
  await page.clock.runFor(100);
  assert.equal(await parada(page, '1'), false);
  assert.equal(await visible(page, 'wv-1__ta'), true);
  assert.equal(await marcador(page, '1'), false);
  const despues = (await llamadas(page, 'execute_webview_script')).filter((c) => c.args.label === 'wv-1__ta');
  assert.ok(despues.length > 0, 'the reloaded page gets its scripts again');

  // A second end within the minute stays stopped until the click.
  await page.clock.runFor(20_000);
  await page.evaluate(() => window.__FAKE_HOST__.terminated('wv-1__ta', 'memory'));
  await page.clock.runFor(10_000);
  assert.equal(await parada(page, '1'), true);
  assert.equal(await visible(page, 'wv-1__ta'), false);
  assert.deepEqual(await recargas(page), ['wv-1__ta']);
  await page.locator('#pantalla-1 .page-stopped-reload').click();
  await page.clock.runFor(100);
  assert.deepEqual(await recargas(page), ['wv-1__ta', 'wv-1__ta']);
  assert.equal(await parada(page, '1'), false);
  assert.equal(await visible(page, 'wv-1__ta'), true);

  // More than a minute after the last end, the automatic reload is back.
  await page.clock.runFor(61_000);
  await page.evaluate(() => window.__FAKE_HOST__.terminated('wv-1__ta', 'crashed'));
  await page.clock.runFor(1700);
  assert.deepEqual(await recargas(page), ['wv-1__ta', 'wv-1__ta', 'wv-1__ta']);

  // The other panel never changed.
  const otro = (await page.evaluate(() => window.__FAKE_HOST__.calls)).filter((c) => c.label === 'wv-2__ta' && c.kind === 'webview');
  assert.deepEqual(otro.map((c) => c.op), []);
  assert.equal(await visible(page, 'wv-2__ta'), true);
  assert.equal(await parada(page, '2'), false);
});

test('a background tab that keeps stopping is reloaded once, then waits; chosen, it says so and its Reload brings it back', async (t) => {
  const dosTabs = registro('1', {
    tabs: [{ url: 'https://site-1.example/', titulo: null, wid: 'ta' }, { url: 'https://crashy.example/', titulo: null, wid: 'tb' }],
  });
  const s = await abrirShell(navegador, servidor.url, {
    reloj: true,
    almacen: { miniPantallasState: JSON.stringify([dosTabs]), zt_autotile: '0', user_lang: 'en' },
  });
  t.after(() => s.context.close());
  const { page } = s;
  await page.clock.runFor(5600);
  const chip = (i) => page.locator('#pantalla-1 .tab-chip').nth(i);
  await chip(1).click();
  await page.clock.runFor(300);
  await chip(0).click();
  await page.clock.runFor(300);
  assert.equal(await visible(page, 'wv-1__tb'), false);
  await page.evaluate(() => window.__FAKE_HOST__.clearCalls());

  // The first end: reloaded after the same moment as the page in front, and nothing shows on the panel.
  await page.evaluate(() => window.__FAKE_HOST__.terminated('wv-1__tb', 'crashed'));
  await page.clock.runFor(100);
  assert.deepEqual(await recargas(page), []);
  assert.equal(await parada(page, '1'), false);
  await page.clock.runFor(1500);
  assert.deepEqual(await recargas(page), ['wv-1__tb']);

  // It ends again at once, and again: no more reloads by itself.
  for (let i = 0; i < 3; i++) {
    await page.evaluate(() => window.__FAKE_HOST__.terminated('wv-1__tb', 'crashed'));
    await page.clock.runFor(5000);
  }
  assert.deepEqual(await recargas(page), ['wv-1__tb']);
  assert.equal(await parada(page, '1'), false);
  assert.equal(await visible(page, 'wv-1__ta'), true);

  // Chosen, it says it stopped; leaving it shows the other page; its Reload brings it back.
  await chip(1).click();
  await page.clock.runFor(300);
  assert.equal(await parada(page, '1'), true);
  assert.equal(await visible(page, 'wv-1__tb'), false);
  assert.equal(await page.locator('#pantalla-1 .page-stopped-text').textContent(), 'This page stopped');
  await chip(0).click();
  await page.clock.runFor(300);
  assert.equal(await parada(page, '1'), false);
  assert.equal(await visible(page, 'wv-1__ta'), true);
  await chip(1).click();
  await page.clock.runFor(300);
  await page.locator('#pantalla-1 .page-stopped-reload').click();
  await page.clock.runFor(300);
  assert.deepEqual(await recargas(page), ['wv-1__tb', 'wv-1__tb']);
  assert.equal(await parada(page, '1'), false);
  assert.equal(await visible(page, 'wv-1__tb'), true);
  assert.deepEqual(s.errores, []);
});

test('closing a stopped panel forgets it: no reload reaches a view that is gone', async (t) => {
  const s = await abrirShell(navegador, servidor.url, {
    reloj: true,
    almacen: { miniPantallasState: JSON.stringify([registro('1')]), zt_autotile: '0', user_lang: 'en' },
  });
  t.after(() => s.context.close());
  const { page } = s;
  await page.clock.runFor(5600);
  await page.evaluate(() => window.__FAKE_HOST__.terminated('wv-1__ta'));
  await page.clock.runFor(100);
  await page.evaluate(async () => (await import('/modules/pantallas.js')).cerrarPantalla('1'));
  await page.clock.runFor(3000);
  assert.deepEqual(await recargas(page), []);
  assert.deepEqual(s.errores, []);
});

test('the separate-process setting is stored and asked for by every web view made afterwards', async (t) => {
  const s = await abrirShell(navegador, servidor.url, {
    almacen: { miniPantallasState: JSON.stringify([registro('1')]), zt_autotile: '0', user_lang: 'en' },
  });
  t.after(() => s.context.close());
  const { page } = s;
  await page.waitForFunction(() => window.__FAKE_HOST__.calls.some((c) => c.op === 'create'));
  const antes = (await llamadas(page, 'create')).map((c) => c.args.separateProcess ?? false);
  assert.deepEqual(antes, [false], 'sharing is the default');
  await page.evaluate(() => {
    document.getElementById('accountDropdown').style.display = 'flex';
  });
  const caja = page.locator('#separateProcessInput');
  assert.equal(await caja.isChecked(), false);
  await caja.check();
  assert.equal(await page.evaluate(() => localStorage.getItem('zt_proceso_separado')), '1');
  await page.evaluate(async () => (await import('/modules/pantallas.js')).crearPantalla('https://other.example/', 600, 120));
  await page.waitForFunction(() => window.__FAKE_HOST__.calls.filter((c) => c.op === 'create').length >= 2);
  const despues = (await llamadas(page, 'create')).map((c) => c.args.separateProcess ?? false);
  assert.deepEqual(despues, [false, true]);

  // After a restart the box shows the stored choice.
  await page.reload();
  await page.waitForFunction(() => document.readyState === 'complete');
  assert.equal(await page.locator('#separateProcessInput').isChecked(), true);
});
