// The bubble dock in Chromium against the fake host: creating bubbles from
// the rail, opening and collapsing them, their badges, a restart, and a
// window that narrows under an open bubble.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { abrir, almacenTablero, esperarVisible, fabricaRegistros, guardado, llamadas, usarNavegador } from './harness.js';

usarNavegador();

const registro = fabricaRegistros({ x: 40, y: 80 });

async function tablero(t, registros, almacen = {}) {
  // Auto-arrange is on: new bubbles must not set it off.
  return abrir(t, { almacen: almacenTablero(registros, { zt_autotile: '1', ...almacen }) });
}

const vista = (page, label) => page.evaluate((l) => window.__FAKE_HOST__.views()[l] ?? null, label);

/** Waits until the view owner has placed `label` where its panel's content area is. */
function esperarColocada(page, id, label) {
  return page.waitForFunction(
    ([i, l]) => {
      const x = window.__FAKE_HOST__.views()[l];
      const c = document.querySelector(`#pantalla-${i} .iframe-wrapper`)?.getBoundingClientRect();
      return !!x && !!c && c.width > 0 && x.x === Math.round(c.left) && x.width === Math.round(c.width);
    },
    [id, label],
    { timeout: 8000 },
  );
}

/** Opens the closed rail and shows the creation buttons. */
async function botonesTipo(page) {
  if (!(await page.locator('#dockWrap.abierto').count())) await page.locator('#dockWrap').click({ position: { x: 20, y: 40 } });
  await page.locator('#burbujasDock .burbuja-add').click();
  return page.locator('#burbujasDock .burbuja-tipo');
}

describe('creating bubbles', () => {
  test('a note and a web bubble open against the rail at 1280 px; the board does not re-arrange', async (t) => {
    const { page, errores } = await tablero(t, [registro('1', { x: 10, y: 60, width: 300, height: 200 })]);
    await page.waitForFunction(() => window.__FAKE_HOST__.calls.some((c) => c.op === 'hook_popup'));
    const antes = (await guardado(page))[0];

    assert.equal(await page.locator('#burbujasDock').isVisible(), false, 'closed: only the arrow');
    const tipos = await botonesTipo(page);
    assert.equal(await page.locator('#dockWrap.abierto').count(), 1);
    assert.deepEqual(await tipos.evaluateAll((bs) => bs.map((b) => b.title)), ['WhatsApp', 'Note', 'Open mini-screen']);
    await tipos.nth(1).click();
    await page.waitForFunction(() => document.querySelectorAll('.mini-pantalla.flotante').length === 1);
    assert.equal(await page.locator('#burbujasDock .burbuja-tipo').count(), 0, 'a creation hides the buttons');

    await (await botonesTipo(page)).nth(2).click();
    await page.waitForFunction(() => document.querySelectorAll('.mini-pantalla.flotante').length === 2);
    const recs = await guardado(page);
    const nota = recs.find((p) => p.isNote);
    const web = recs.find((p) => p.flotante && !p.isNote);
    assert.deepEqual([nota.x, nota.width, nota.height, nota.flotante, nota.burbuja], [906, 320, 240, true, false]);
    assert.deepEqual([web.x, web.width, web.height, web.url, web.zoom], [846, 380, 520, 'https://www.google.com/', 0.6]);
    assert.equal(web.y, nota.y);
    assert.ok(web.zIndex > nota.zIndex, 'the later bubble on top');
    assert.notEqual(web.id, nota.id);
    assert.deepEqual(web.tabs.map((tb) => tb.wid), ['t' + web.id]);
    const label = `wv-${web.id}__t${web.id}`;
    await esperarVisible(page, label, true);
    await esperarColocada(page, web.id, label);
    assert.equal((await llamadas(page, 'create')).filter((c) => c.label.startsWith(`wv-${nota.id}`)).length, 0, 'a note has no web view');

    const despues = (await guardado(page)).find((p) => p.id === '1');
    assert.deepEqual([despues.x, despues.y, despues.width, despues.height], [antes.x, antes.y, antes.width, antes.height]);
    assert.equal(await page.locator('#burbujasDock .burbuja:not(.burbuja-add)').count(), 2);
    assert.equal(await page.locator('#burbujasDock .dock-sep').count(), 1);
    assert.equal(await page.locator('#burbujasDock .burbuja.abierta').count(), 2);
    assert.deepEqual(errores, []);
  });
});

describe('open, collapse and restart', () => {
  const WEB = registro('20', { url: 'https://chat.example/', flotante: true, burbuja: false, x: 700, y: 46, width: 500, height: 300, burbW: 500, burbH: 300, zIndex: 5,
    tabs: [{ url: 'https://chat.example/', titulo: null, wid: 't20' }] });

  test('collapsing hides the view; reopening puts it back against the rail at its size; a collapsed one stays hidden after a reload', async (t) => {
    const { page } = await tablero(t, [registro('1'), WEB], { zt_dock: '1' });
    const label = 'wv-20__t20';
    await esperarVisible(page, label, true);
    const burbuja = page.locator('#burbujasDock .burbuja[data-id="20"]');

    await burbuja.click();
    await esperarVisible(page, label, false);
    assert.equal(await page.locator('#pantalla-20').isVisible(), false);
    assert.equal((await llamadas(page, 'close')).length, 0, 'hidden, not closed');
    assert.equal((await guardado(page)).find((p) => p.id === '20').burbuja, true);

    // Dragged away meanwhile: it still opens against the rail, at top + 8.
    await page.evaluate(async () => {
      const { buscarPantalla } = await import('/modules/state.js');
      Object.assign(buscarPantalla('20'), { x: 100, y: 300 });
    });
    await burbuja.click();
    await esperarVisible(page, label, true);
    await esperarColocada(page, '20', label);
    const r = (await guardado(page)).find((p) => p.id === '20');
    const top = await page.evaluate(() => document.getElementById('controls').getBoundingClientRect().height);
    assert.deepEqual([r.x, r.y, r.width, r.height], [1280 - 44 - 500 - 10, top + 8, 500, 300]);
    assert.ok(r.zIndex > 2);

    await burbuja.click();
    await esperarVisible(page, label, false);
    await page.reload();
    await page.waitForFunction((l) => window.__FAKE_HOST__.calls.some((c) => c.op === 'hook_popup' && c.label === l), label, { timeout: 8000 });
    // Two frames later the owner has sent what it wanted: the view stays hidden.
    await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
    assert.equal((await vista(page, label)).visible, false);
    assert.deepEqual((await llamadas(page, 'show')).filter((c) => c.label === label), []);
    assert.equal(await page.locator('#pantalla-20.en-burbuja').count(), 1);
    assert.equal(await page.locator('#burbujasDock .burbuja[data-id="20"].abierta').count(), 0);
  });

  test('the close mark closes the mini-screen without opening it', async (t) => {
    const { page } = await tablero(t, [{ ...WEB, burbuja: true }], { zt_dock: '1' });
    await page.waitForFunction(() => window.__FAKE_HOST__.calls.some((c) => c.op === 'hook_popup'));
    await page.locator('#burbujasDock .burbuja[data-id="20"]').hover();
    await page.locator('#burbujasDock .burbuja[data-id="20"] .burbuja-close').click();
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('miniPantallasState')).length === 0);
    assert.deepEqual((await llamadas(page, 'show')).filter((c) => c.label === 'wv-20__t20'), []);
    assert.equal(await page.locator('#burbujasDock .burbuja:not(.burbuja-add)').count(), 0);
    assert.equal(await page.locator('#burbujasDock .dock-sep').count(), 0);
  });
});

describe('badges', () => {
  test('the bubble shows the count of its title, the closed rail shows the dot', async (t) => {
    const { page } = await tablero(t, [registro('30', { flotante: true, burbuja: true, tabs: [{ url: 'https://site-30.example/', titulo: null, wid: 't30' }] })]);
    await page.waitForFunction(() => window.__FAKE_HOST__.calls.some((c) => c.op === 'hook_popup'));
    const badge = page.locator('#burbujasDock .burbuja[data-id="30"] .burbuja-badge');
    // [title, badge text or null for none, dot]
    const casos = [
      ['(3) Chat', '3', false],
      ['Inbox (120)', '99+', false],
      ['• Chat', '', true],
      ['Chat', null, false],
    ];
    for (const [titulo, texto, punto] of casos) {
      await page.evaluate((x) => window.__FAKE_HOST__.title('wv-30__t30', x), titulo);
      await page.waitForFunction(
        ([txt, pt]) => {
          const b = document.querySelector('#burbujasDock .burbuja[data-id="30"] .burbuja-badge');
          return txt === null ? !b : !!b && b.textContent === txt && b.classList.contains('solo-punto') === pt;
        },
        [texto, punto],
        { timeout: 8000 },
      );
      assert.equal(await page.locator('#dockToggle.con-aviso').count(), texto === null ? 0 : 1, titulo);
    }
    await page.evaluate(() => window.__FAKE_HOST__.title('wv-30__t30', '(2) Chat'));
    await page.waitForFunction(() => document.querySelector('#dockToggle.con-aviso'));
    // Closed, the arrow's dot shows; open, the bubbles show their own badges and the dot hides.
    const punto = () => page.evaluate(() => getComputedStyle(document.getElementById('dockToggle'), '::after').display);
    assert.notEqual(await punto(), 'none');
    await page.locator('#dockWrap').click({ position: { x: 20, y: 40 } });
    await page.waitForFunction(() => document.querySelector('#dockWrap.abierto'));
    assert.equal(await punto(), 'none');
    assert.equal(await badge.textContent(), '2');
  });
});

describe('the window narrows', () => {
  test('an open bubble moves back left of the rail; its web view never lies over the rail', async (t) => {
    const web = registro('40', { url: 'https://chat.example/', flotante: true, burbuja: false, x: 846, y: 46, width: 380, height: 400, zIndex: 5,
      tabs: [{ url: 'https://chat.example/', titulo: null, wid: 't40' }] });
    const { page } = await tablero(t, [web], { zt_dock: '1' });
    const label = 'wv-40__t40';
    await esperarVisible(page, label, true);
    await esperarColocada(page, '40', label);
    // The window narrows after the start: the dock's own restore, 400 ms
    // after the start, has run by then (its timer is due long before).
    await page.waitForFunction(() => performance.now() > 1500, null, { polling: 50 });

    await page.setViewportSize({ width: 900, height: 800 });
    await page.waitForFunction(() => {
      const r = document.querySelector('#pantalla-40').getBoundingClientRect();
      return r.right <= 900 - 44;
    }, null, { timeout: 8000 });
    await esperarColocada(page, '40', label);
    const v = await vista(page, label);
    assert.ok(v.x + v.width <= 900 - 44, JSON.stringify(v));
    const r = (await guardado(page))[0];
    assert.deepEqual([r.x, r.y, r.width], [900 - 44 - 380 - 10, 46, 380], 'against the rail, same height on the board, same size');
    assert.equal(r.burbW, undefined, 'a window resize is no preferred size');

    // Toggling the dock moves no panel.
    await page.locator('#dockToggle').click();
    await page.waitForFunction(() => !document.querySelector('#dockWrap.abierto'));
    const tras = (await guardado(page))[0];
    assert.deepEqual([tras.x, tras.y, tras.width, tras.height], [r.x, r.y, r.width, r.height]);
  });
});

describe('an open floating note', () => {
  test('cuts a hole in the web view under it; collapsed it cuts none', async (t) => {
    const nota = { id: '50', url: '', isNote: true, noteText: 'hola', flotante: true, burbuja: false, x: 906, y: 46, width: 320, height: 240, zIndex: 9 };
    const { page } = await tablero(t, [registro('1', { x: 700, y: 60, width: 500, height: 400 }), nota], { zt_dock: '1', zt_autotile: '0' });
    const huecos = () =>
      page.evaluate(() => {
        const c = window.__FAKE_HOST__.calls.filter((x) => x.op === 'set_webview_clip' && x.label === 'wv-1__ta');
        return c.length ? c[c.length - 1].args.holes : null;
      });
    // The page's panel comes to the front when its view is made; reopening the note puts it on top.
    await page.waitForFunction(() => window.__FAKE_HOST__.calls.some((c) => c.op === 'hook_popup'));
    const burbuja = page.locator('#burbujasDock .burbuja[data-id="50"]');
    await burbuja.click();
    await page.waitForFunction(() => document.querySelector('#pantalla-50.en-burbuja'));
    await burbuja.click();
    await page.waitForFunction(() => window.__FAKE_HOST__.calls.some((c) => c.op === 'set_webview_clip' && c.label === 'wv-1__ta' && c.args.holes.length > 0), null, { timeout: 8000 });
    const h = (await huecos())[0];
    const c = await page.evaluate(() => document.querySelector('#pantalla-1 .iframe-wrapper').getBoundingClientRect().toJSON());
    assert.equal(h[0], Math.round(906 - c.left), 'the hole starts where the note starts');
    await burbuja.click();
    await page.waitForFunction(() => {
      const c = window.__FAKE_HOST__.calls.filter((x) => x.op === 'set_webview_clip' && x.label === 'wv-1__ta');
      return c[c.length - 1].args.holes.length === 0;
    }, null, { timeout: 8000 });
  });
});
