// Tabs inside a panel, in Chromium against the fake host: one web view per
// tab, made once and kept (a switch hides and shows), the strip, the mirror
// between the record and its active tab, and operations that come faster
// than the window layer answers.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { abrir, almacenTablero, esperarLlamadas, esperarVisible, fabricaRegistros, guardado, llamadas, usarNavegador, vistas } from './harness.js';

usarNavegador();

const registro = fabricaRegistros({ x: 40, y: 80, width: 500, height: 360 });

async function tablero(t, registros, op = {}) {
  return abrir(t, { ...op, almacen: almacenTablero(registros) });
}


/** Calls of `op` for `label`. */
async function de(page, op, label) {
  return (await llamadas(page, op)).filter((c) => c.label === label);
}

/** Waits until `label` has had `n` calls of `op`. */
function esperarDe(page, op, label, n = 1) {
  return page.waitForFunction(
    ([o, l, k]) => window.__FAKE_HOST__.calls.filter((c) => c.op === o && c.label === l).length >= k,
    [op, label, n],
    { timeout: 8000 },
  );
}

/** Runs a tab operation of tabs-panel.js on a record and waits for it. */
function op(page, nombre, id, ...args) {
  return page.evaluate(
    async ([n, i, xs]) => {
      const { buscarPantalla } = await import('/modules/state.js');
      const m = await import('/modules/tabs-panel.js');
      return m[n](buscarPantalla(i), ...xs);
    },
    [nombre, id, args],
  );
}

/** The labels the record's tabs name, in order. */
async function labels(page, id) {
  const data = (await guardado(page)).find((p) => p.id === id);
  return data.tabs.map((tb) => `wv-${id}__${tb.wid}`);
}

describe('add, switch and close', () => {
  test('a switch shows and hides, never re-creates; record and tabs mirror each other and are saved', async (t) => {
    const { page, errores } = await tablero(t, [registro('1')]);
    await esperarDe(page, 'hook_popup', 'wv-1__ta');
    assert.equal(await page.locator('#pantalla-1 .tab-strip.visible').count(), 0, 'one tab: no strip');

    assert.equal(await op(page, 'agregarTab', '1'), 1);
    const [l0, l1] = await labels(page, '1');
    await esperarVisible(page, l1, true);
    await esperarVisible(page, l0, false);
    assert.equal((await llamadas(page, 'create')).length, 2);
    assert.deepEqual(await page.locator('#pantalla-1 .tab-chip-txt').allTextContents(), ['Site-1.example', '—']);
    assert.equal(await page.locator('#pantalla-1 .tab-chip.activa .tab-chip-txt').textContent(), '—');
    let rec = (await guardado(page))[0];
    assert.equal(rec.tabActiva, 1);
    assert.equal(rec.url, 'about:blank');
    assert.equal(rec.tabs[1].url, 'about:blank');

    // The new tab's page names itself; the old one moved on meanwhile.
    await page.evaluate((l) => window.__FAKE_HOST__.title(l, '  A long title for the second tab '), l1);
    await page.evaluate((l) => window.__FAKE_HOST__.title(l, 'Background page'), l0);
    await page.waitForFunction(() => document.querySelector('#pantalla-1 .tab-chip.activa .tab-chip-txt')?.textContent === 'A long title for t…');
    assert.equal(await page.locator('#pantalla-1 .panel-title').textContent(), 'A long title for the second tab', 'a background title never names the panel');
    assert.deepEqual(await page.locator('#pantalla-1 .tab-chip-txt').allTextContents(), ['Background page', 'A long title for t…']);

    await page.evaluate(() => window.__FAKE_HOST__.clearCalls());
    await page.locator('#pantalla-1 .tab-chip').first().click();
    await esperarVisible(page, l0, true);
    await esperarVisible(page, l1, false);
    assert.deepEqual(await llamadas(page, 'create'), [], 'switching back makes no web view');
    assert.deepEqual(await llamadas(page, 'close'), [], 'the page left is hidden, not closed');
    rec = (await guardado(page))[0];
    assert.equal(rec.tabActiva, 0);
    assert.equal(rec.url, 'https://site-1.example/');
    assert.equal(rec.tituloPagina, 'Background page');
    assert.equal(rec.tabs[1].titulo, 'A long title for the second tab', 'the tab left keeps its title');
    assert.equal(await page.locator('#pantalla-1 .panel-title').textContent(), 'Background page');

    // Closing the background tab: its view closes, the active page stays.
    await page.locator('#pantalla-1 .tab-chip').nth(1).locator('.tab-chip-x').click();
    await esperarDe(page, 'close', l1);
    await page.waitForFunction(() => !document.querySelector('#pantalla-1 .tab-strip.visible'));
    rec = (await guardado(page))[0];
    assert.equal(rec.tabs.length, 1);
    assert.equal(rec.tabActiva, 0);
    assert.deepEqual(Object.keys(await vistas(page)), [l0]);
    assert.deepEqual(errores, []);
  });

  test('closing the active middle tab activates the one to its right, making its view on first display', async (t) => {
    const tabs = ['a', 'b', 'c'].map((w) => ({ url: `https://${w}.example/`, titulo: w.toUpperCase(), wid: 't' + w }));
    const { page } = await tablero(t, [registro('2', { tabs, tabActiva: 1, url: 'https://b.example/', tituloPagina: 'B' })]);
    await esperarDe(page, 'hook_popup', 'wv-2__tb');
    assert.deepEqual((await llamadas(page, 'create')).map((c) => c.label), ['wv-2__tb'], 'a restored panel makes only its active page');
    await op(page, 'cerrarTab', '2', 1);
    await esperarVisible(page, 'wv-2__tc', true);
    const rec = (await guardado(page))[0];
    assert.equal(rec.tabActiva, 1);
    assert.equal(rec.url, 'https://c.example/');
    assert.equal(rec.tituloPagina, 'C');
    assert.deepEqual(Object.keys(await vistas(page)).sort(), ['wv-2__tc']);
    // The last tab is the panel itself.
    await op(page, 'cerrarTab', '2', 0);
    await op(page, 'cerrarTab', '2', 0);
    assert.equal((await guardado(page))[0].tabs.length, 1);
    assert.deepEqual(Object.keys(await vistas(page)), ['wv-2__tc']);
  });
});

describe('operations faster than the window layer', () => {
  test('a tab switched away before its view was created stays hidden and is hooked exactly once', async (t) => {
    const { page } = await tablero(t, [registro('3')], { config: { createdDelay: null } });
    await esperarDe(page, 'create', 'wv-3__ta');
    await page.evaluate(() => window.__FAKE_HOST__.created('wv-3__ta'));
    await esperarDe(page, 'hook_popup', 'wv-3__ta');

    await op(page, 'agregarTab', '3', 'https://second.example/');
    const [, l1] = await labels(page, '3');
    await op(page, 'cambiarTab', '3', 0);
    await page.evaluate((l) => window.__FAKE_HOST__.created(l), l1);
    await esperarDe(page, 'hook_popup', l1);
    await esperarVisible(page, l1, false);
    assert.equal((await de(page, 'show', l1)).length, 0, 'never shown while in the background');

    // Chosen later: shown, not made or hooked again.
    await op(page, 'cambiarTab', '3', 1);
    await esperarVisible(page, l1, true);
    await op(page, 'cambiarTab', '3', 0);
    await op(page, 'cambiarTab', '3', 1);
    await esperarVisible(page, l1, true);
    assert.equal((await de(page, 'create', l1)).length, 1);
    assert.equal((await de(page, 'hook_popup', l1)).length, 1);
    assert.equal((await de(page, 'hook_popup', 'wv-3__ta')).length, 1);
  });

  test('rapid adds, switches and closes leave at most one live view per tab and the active one shown', async (t) => {
    const { page, errores } = await tablero(t, [registro('4')]);
    await esperarDe(page, 'hook_popup', 'wv-4__ta');
    // Nothing is awaited between the operations, as with fast clicks.
    await page.evaluate(async () => {
      const { buscarPantalla } = await import('/modules/state.js');
      const { agregarTab, cambiarTab, cerrarTab } = await import('/modules/tabs-panel.js');
      const d = buscarPantalla('4');
      const hechas = [agregarTab(d), agregarTab(d, 'https://x.example/'), cambiarTab(d, 0), cambiarTab(d, 2), agregarTab(d), cambiarTab(d, 1), cerrarTab(d, 3), cambiarTab(d, 2)];
      await Promise.all(hechas);
    });
    const rec = (await guardado(page))[0];
    assert.equal(rec.tabs.length, 3);
    assert.equal(rec.tabActiva, 2);
    assert.equal(rec.url, 'https://x.example/');
    const ls = rec.tabs.map((tb) => `wv-4__${tb.wid}`);
    await esperarVisible(page, ls[2], true);
    const v = await vistas(page);
    for (const l of Object.keys(v)) assert.ok(ls.includes(l), `no view outlives its tab: ${l}`);
    for (const l of ls) assert.ok((await de(page, 'create', l)).length <= 1, `one creation for ${l}`);
    await page.waitForFunction((a) => Object.entries(window.__FAKE_HOST__.views()).every(([l, x]) => !x.created || x.visible === (l === a)), ls[2], { timeout: 8000 });
    assert.equal(await page.locator('#pantalla-4 .tab-chip.activa .tab-chip-txt').textContent(), 'X.example');
    assert.deepEqual(errores, []);
  });
});

describe('restart with tabs', () => {
  test('missing keys are stored before any view; after a reload leftovers close first and nothing is duplicated', async (t) => {
    const tabs = [{ url: 'https://a.example/', titulo: 'A' }, { url: 'https://b.example/', titulo: 'B' }, { url: 'https://c.example/', titulo: null, wid: 'tc' }];
    const { page } = await tablero(t, [registro('5', { tabs, tabActiva: 1, url: 'https://b.example/' })]);
    await esperarLlamadas(page, 'hook_popup');
    const rec = (await guardado(page))[0];
    assert.ok(rec.tabs.every((tb) => /^t[0-9a-z]+$/.test(tb.wid)), JSON.stringify(rec.tabs));
    assert.equal(rec.tabs[2].wid, 'tc', 'a stored key is kept');
    const ls = rec.tabs.map((tb) => `wv-5__${tb.wid}`);
    assert.deepEqual((await llamadas(page, 'create')).map((c) => c.label), [ls[1]]);
    await op(page, 'cambiarTab', '5', 2);
    await esperarVisible(page, ls[2], true);

    // The document reloads, and its closing at unload fails: the host keeps both views.
    await page.evaluate(() => window.__FAKE_HOST__.fail('webview.close', 'busy'));
    await page.reload();
    await page.waitForFunction(() => document.readyState === 'complete');
    await esperarDe(page, 'hook_popup', ls[2]);
    const todas = await llamadas(page);
    const cierre = todas.find((c) => c.op === 'close' && c.label === ls[2]);
    const creacion = todas.find((c) => c.op === 'create' && c.label === ls[2]);
    assert.ok(cierre && creacion && cierre.seq < creacion.seq, JSON.stringify(todas.filter((c) => c.kind === 'webview').map((c) => [c.seq, c.op, c.label])));
    assert.ok(todas.some((c) => c.op === 'close' && c.label === ls[1]), 'the background leftover closes too');
    assert.deepEqual(Object.keys(await vistas(page)), [ls[2]]);
    assert.equal(await page.locator('#pantalla-5 .tab-chip').count(), 3);
  });
});

describe('the favorite star', () => {
  test('a blank tab is no favorite', async (t) => {
    const { page } = await tablero(t, [registro('6')]);
    await esperarDe(page, 'hook_popup', 'wv-6__ta');
    await op(page, 'agregarTab', '6');
    const favoritos = () => page.evaluate(async () => (await import('/modules/state.js')).state.favorites.map((f) => f.url));
    await page.locator('#pantalla-6 .fav-btn').click();
    assert.deepEqual(await favoritos(), []);
    assert.equal(await page.locator('#pantalla-6 .fav-btn.destello').count(), 0);
    await page.locator('#pantalla-6 .tab-chip').first().click();
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('miniPantallasState'))[0].tabActiva === 0);
    await page.locator('#pantalla-6 .fav-btn').click();
    const favs = await favoritos();
    assert.deepEqual(favs, ['https://site-6.example/']);
  });
});
