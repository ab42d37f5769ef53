// Accessibility of the shell in Chromium against the fake host, checked by
// axe-core: the board with panels, each menu open in turn, the settings
// card, the welcome dialog, the palette and the overflow menus, in the light
// and the dark theme: no serious or critical violation. Also the focus
// moving into a menu as it opens and back to its button as it closes, the
// keyboard's order through a panel (header, tabs, content) and its menu, and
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

  test('Tab walks a panel as it shows: its header left to right, its tab chips, then its content; each stop shows its focus', async (t) => {
    const { page, context } = await abrirShell(navegador, servidor.url, {
      almacen: { miniPantallasState: JSON.stringify([registro('1', 20, { width: 760 })]), zt_autotile: '0', user_lang: 'en' },
    });
    t.after(() => context.close());
    await page.waitForSelector('#pantalla-1 .tab-strip.visible');
    await page.evaluate(() => document.fonts.ready);
    await page.focus('#pantalla-1 .back-btn');
    const paradas = [];
    for (let i = 0; i < 30; i++) {
      const p = await page.evaluate(() => {
        const a = /** @type {HTMLElement} */ (document.activeElement);
        const r = a.getBoundingClientRect();
        const panel = a.closest('.mini-pantalla');
        const anillo = a.matches(':focus-visible') && (getComputedStyle(a).outlineStyle !== 'none' || getComputedStyle(panel).outlineStyle !== 'none');
        return { clase: a.className.split(' ')[0], x: r.left, y: r.top, panel: panel?.id ?? null, anillo };
      });
      paradas.push(p);
      if (p.clase === 'contenido-foco' || p.panel !== 'pantalla-1') break;
      await page.keyboard.press('Tab');
    }
    assert.deepEqual(paradas.map((p) => p.clase), [
      'back-btn', 'fwd-btn', 'reload-btn', 'zoom-out-btn', 'zoom-in-btn', 'control-btn', 'crop-toggle-btn', 'toggle-interact', 'fav-btn',
      'container-btn', 'mute-btn', 'min-btn', 'tab-add-btn', 'close-btn', 'tab-chip-txt', 'tab-chip-x', 'tab-chip-txt', 'tab-chip-x', 'contenido-foco',
    ]);
    assert.deepEqual(paradas.filter((p) => !p.anillo).map((p) => p.clase), [], 'every stop shows its focus');
    const fila = (desde, hasta) => paradas.slice(desde, hasta);
    for (const [a, b] of [[0, 14], [14, 18]]) {
      const f = fila(a, b);
      assert.ok(f.every((p, i) => i === 0 || (p.x > f[i - 1].x && Math.abs(p.y - f[0].y) < 4)), `left to right on one line: ${JSON.stringify(f)}`);
    }
    assert.ok(paradas[14].y > paradas[13].y && paradas[18].y > paradas[14].y, 'header, then tabs, then content');
    // The content gives the page the keyboard.
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.__FAKE_HOST__.focused() === 'wv-1__ta');
    assert.ok(await page.locator('#pantalla-1.foco-teclado').count());

    // A chip chosen and closed from the keyboard: the focus stays at its place, then goes on to the content.
    await page.focus('#pantalla-1 .tab-chip:nth-child(2) .tab-chip-txt');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('miniPantallasState'))[0].tabActiva === 1);
    assert.equal(await page.evaluate(() => document.activeElement?.closest('.tab-chip')?.classList.contains('activa')), true);
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !document.querySelector('#pantalla-1 .tab-strip.visible'));
    assert.equal(await page.evaluate(() => document.activeElement?.className), 'contenido-foco');

    // The address bar lies over the header: its own buttons keep it open; leaving it shows the control behind it at once.
    await page.evaluate(() => window.__FAKE_HOST__.shortcut('focus-address'));
    await page.waitForFunction(() => document.activeElement?.classList.contains('url-input'));
    const barra = () => page.evaluate(() => [document.activeElement?.className, !!document.querySelector('#pantalla-1 .url-bar.activa')]);
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    assert.deepEqual(await barra(), ['url-close', true]);
    // A page timer set after the bar's own one, for longer, fires after it.
    await page.evaluate(async () => {
      const { RETARDO_BLUR_URL } = await import('/modules/panel-cabecera.js');
      await new Promise((r) => setTimeout(r, RETARDO_BLUR_URL + 1));
    });
    assert.deepEqual(await barra(), ['url-close', true], 'still open while its button has the focus');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Shift+Tab');
    assert.deepEqual(await page.evaluate(() => [document.activeElement?.className, document.querySelector('#pantalla-1 .url-bar.activa') === null]), ['close-btn', true]);
  });

  test('a header menu opened from the keyboard takes the focus: arrows move, Escape goes back to its button, Tab on to the close button', async (t) => {
    const { page, context } = await abrirShell(navegador, servidor.url, {
      almacen: { miniPantallasState: JSON.stringify([registro('1', 20, { width: 220 })]), zt_autotile: '0', user_lang: 'en' },
    });
    t.after(() => context.close());
    await page.waitForSelector('#pantalla-1 .header-more-btn', { state: 'visible' });
    const foco = () => page.evaluate(() => document.activeElement?.dataset.control ?? document.activeElement?.className);
    const abierto = () => page.evaluate(() => !document.getElementById('panelMoreDropdown').classList.contains('hidden'));
    await page.focus('#pantalla-1 .header-more-btn');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('panelMoreDropdown')?.contains(document.activeElement));
    const entradas = await page.$$eval('#panelMoreDropdown [role="menuitem"]', (es) => es.map((e) => e.dataset.control));
    assert.equal(await foco(), entradas[0]);
    await page.keyboard.press('ArrowDown');
    assert.equal(await foco(), entradas[1]);
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    assert.equal(await foco(), entradas.at(-1), 'the arrows go round');
    await page.keyboard.press('Escape');
    assert.deepEqual([await foco(), await abierto()], ['control-btn header-more-btn', false]);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('panelMoreDropdown')?.contains(document.activeElement));
    await page.keyboard.press('Tab');
    assert.deepEqual([await foco(), await abierto()], ['close-btn', false]);
    // A click opens it with the focus where it was.
    await page.click('#pantalla-1 .header-more-btn');
    assert.equal(await abierto(), true);
    assert.equal(await page.evaluate(() => document.getElementById('panelMoreDropdown').contains(document.activeElement)), false);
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
