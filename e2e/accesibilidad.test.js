// Accessibility of the shell in Chromium against the fake host, checked by
// axe-core: the board with panels, each menu open in turn, the settings
// card, the welcome dialog, the palette and the overflow menus, in the light
// and the dark theme: no serious or critical violation. Also the focus
// moving into a menu as it opens and back to its button as it closes, and
// controls named in every language.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { abrirShell, MENUS_TOOLBAR, navegador, servidor, usarNavegador } from './harness.js';

const AXE = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

usarNavegador();

function registro(id, x, extra = {}) {
  return {
    id, url: `https://site-${id}.example/`, isEmpty: false, x, y: 80, width: 380, height: 300,
    zoom: 0.6, modo: 'adaptar', interactuar: true, zIndex: Number(id),
    tabs: [{ url: `https://site-${id}.example/`, titulo: `Site ${id}`, wid: 'ta' }, { url: `https://other-${id}.example/`, titulo: 'Other', wid: 'tb' }],
    tabActiva: 0, ...extra,
  };
}
const TABLERO = [
  registro('1', 20, { tier: 1 }),
  registro('5', 20, { y: 400, tier: 3, contenedor: 'cwork0001' }),
  registro('2', 420, { flotante: true }),
  { id: '3', isNote: true, noteText: 'a note', url: '', x: 820, y: 80, width: 300, height: 200, modo: 'adaptar' },
  registro('4', 20, { flotante: true, burbuja: true, y: 420 }),
];
const LISTAS = {
  favoritesState: JSON.stringify([
    { name: 'Daily news', url: 'https://news.example/', addedAt: 1 },
    { name: 'Work news', url: 'https://news.example/', addedAt: 2, contenedor: 'cwork0001' },
  ]),
  zt_contenedores: JSON.stringify([{ id: 'cwork0001', nombre: 'Work', color: '#e0443e' }]),
  zt_historial: JSON.stringify([{ url: 'https://history.example/page', ts: 1 }]),
};

/** Serious and critical violations of the whole document, as short lines. */
async function violaciones(page) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ path: AXE });
  // Colours are checked as they end, not half-way through a fade-in.
  await page.evaluate(() => Promise.all(document.getAnimations().map((a) => a.finished.catch(() => null))));
  return page.evaluate(async () => {
    const r = await /** @type {any} */ (window).axe.run(document);
    return r.violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .flatMap((v) => v.nodes.map((n) => `${v.id}: ${n.target.join(' ')}`));
  });
}

async function comprobar(page, donde) {
  assert.deepEqual(await violaciones(page), [], donde);
}

const MENUS = MENUS_TOOLBAR;

for (const oscuro of [false, true]) {
  const tema = oscuro ? 'dark' : 'light';
  describe(`${tema} theme`, () => {
    test('the board with panels, tabs, a note and bubbles; each menu in turn; the settings card; the palette', async (t) => {
      const { page, context } = await abrirShell(navegador, servidor.url, {
        almacen: { miniPantallasState: JSON.stringify(TABLERO), zt_autotile: '0', user_lang: 'en', ...LISTAS },
      });
      t.after(() => context.close());
      if (oscuro) await page.click('#darkModeBtn');
      assert.equal(await page.evaluate(() => document.body.classList.contains('dark-mode')), oscuro);
      await page.waitForSelector('#pantalla-1 .tab-strip.visible');
      await comprobar(page, 'board');
      for (const [btn, menu] of MENUS) {
        await page.click(`#${btn}`);
        await page.waitForFunction((m) => {
          const el = document.getElementById(m);
          return el && !el.classList.contains('hidden') && getComputedStyle(el).display !== 'none';
        }, menu);
        if (menu === 'accountDropdown') {
          await page.click('.atajos-ajustes summary');
          // A container's row with its delete question open.
          await page.click('#containersList .cont-borrar');
        }
        await comprobar(page, menu);
        await page.keyboard.press('Escape');
      }
      await page.evaluate(() => window.__FAKE_HOST__.shortcut('palette'));
      await page.keyboard.type('site');
      await comprobar(page, 'palette');
      await page.keyboard.press('Escape');
      // A panel narrow enough to put its controls in its own menu.
      await page.evaluate(async () => {
        const { buscarPantalla } = await import('/modules/state.js');
        const el = document.getElementById('pantalla-1');
        const d = buscarPantalla('1');
        d.width = 200;
        el.style.width = '200px';
      });
      await page.waitForSelector('#pantalla-1 .header-more-btn', { state: 'visible' });
      await page.click('#pantalla-1 .header-more-btn');
      await page.waitForSelector('#panelMoreDropdown:not(.hidden)');
      await comprobar(page, 'panel menu');
      // Its container entry opens the container card, here with the new-container form.
      await page.click('#panelMoreDropdown [data-control="container-btn"]');
      await page.waitForSelector('#panelContainerDropdown:not(.hidden)');
      await page.click('#panelContainerDropdown .cont-nuevo');
      await comprobar(page, 'container card');
    });

    test('the welcome dialog, and the toolbar overflow menu in a narrow window', async (t) => {
      const { page, context } = await abrirShell(navegador, servidor.url, {
        viewport: { width: 480, height: 600 },
        almacen: { miniPantallasState: JSON.stringify([registro('1', 20)]) },
      });
      t.after(() => context.close());
      await page.waitForSelector('#langWelcomeModal', { state: 'visible' });
      if (oscuro) await page.evaluate(() => document.body.classList.add('dark-mode'));
      await comprobar(page, 'welcome dialog');
      await page.click('#welcomeLangBtn');
      await page.waitForSelector('#toolbarMoreBtn', { state: 'visible' });
      await page.click('#toolbarMoreBtn');
      await page.waitForSelector('#toolbarMoreDropdown:not(.hidden)');
      await comprobar(page, 'overflow menu');
    });
  });
}

describe('focus and names', () => {
  test('a menu opened from the keyboard takes the focus; Escape gives it back to its button', async (t) => {
    const { page, context } = await abrirShell(navegador, servidor.url, {
      almacen: { miniPantallasState: '[]', zt_autotile: '0', user_lang: 'en', ...LISTAS },
    });
    t.after(() => context.close());
    for (const [btn, menu] of [['openWorkspacesBtn', 'workspacesDropdown'], ['accountBtn', 'accountDropdown']]) {
      await page.focus(`#${btn}`);
      await page.keyboard.press('Enter');
      await page.waitForFunction((m) => document.getElementById(m)?.contains(document.activeElement), menu);
      assert.equal(await page.getAttribute(`#${btn}`, 'aria-expanded'), 'true');
      await page.keyboard.press('Escape');
      await page.waitForFunction((b) => document.activeElement?.id === b, btn);
      assert.equal(await page.getAttribute(`#${btn}`, 'aria-expanded'), 'false');
    }
  });

  test('a list entry is reached with the arrows and chosen with Enter: a favorite and a history entry open', async (t) => {
    const { page, context } = await abrirShell(navegador, servidor.url, {
      almacen: { miniPantallasState: '[]', zt_autotile: '0', user_lang: 'en', ...LISTAS },
    });
    t.after(() => context.close());
    const urls = () => page.evaluate(() => JSON.parse(localStorage.getItem('miniPantallasState') || '[]').map((p) => p.url));
    await page.focus('#openFavoritesBtn');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement?.classList.contains('fav-abrir'));
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('miniPantallasState') || '[]').length === 1);
    assert.deepEqual(await urls(), ['https://news.example/']);
    await page.focus('#historyBtn');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('historyDropdown')?.contains(document.activeElement));
    // The arrows go round the menu's stops until the entry of the page wanted.
    for (let i = 0; i < 4 && !(await page.evaluate(() => document.activeElement?.getAttribute('title') === 'https://history.example/page')); i++) {
      await page.keyboard.press('ArrowDown');
    }
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('miniPantallasState') || '[]').length === 2);
    assert.ok((await urls()).includes('https://history.example/page'));
  });

  test('icon-only controls are named in every language', async (t) => {
    const { page, context } = await abrirShell(navegador, servidor.url, {
      // Wide enough that the header keeps its zoom controls out of the overflow menu.
      almacen: { miniPantallasState: JSON.stringify([registro('1', 20, { width: 760 })]), zt_autotile: '0', user_lang: 'en' },
    });
    t.after(() => context.close());
    await page.waitForSelector('#pantalla-1 .zoom-in-btn');
    const nombres = () =>
      page.evaluate(() =>
        ['#accountBtn', '#darkModeBtn', '#historyBtn', '#downloadsBtn', '#dockToggle', '#pantalla-1 .zoom-in-btn', '#pantalla-1 .zoom-out-btn', '#pantalla-1 .close-btn'].map((s) => {
          const el = document.querySelector(s);
          return el?.getAttribute('aria-label') || el?.getAttribute('title') || '';
        }),
      );
    const vistos = new Set();
    for (const lang of ['en', 'es', 'pt', 'de', 'fr']) {
      await page.evaluate((l) => {
        const sel = /** @type {HTMLSelectElement} */ (document.getElementById('accountLangSelect'));
        sel.value = l;
        sel.dispatchEvent(new Event('change'));
      }, lang);
      const n = await nombres();
      assert.ok(n.every((x) => x !== ''), `${lang}: ${n.join(' | ')}`);
      vistos.add(n.join('|'));
    }
    assert.equal(vistos.size, 5, 'each language names them its own way');
  });
});
