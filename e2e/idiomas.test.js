// Languages and the toolbar's fit in Chromium against the fake host: the
// first-run choice switching the shell at once and surviving a reload, and a
// toolbar whose every control stays reachable in every language from 600 px
// wide up without the document growing wider than the window.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { abrir, usarNavegador } from './harness.js';
import { TEXTOS } from '../shell/modules/i18n.js';

usarNavegador();

const CONTROLES = [
  'openTabsBtn', 'openWorkspacesBtn', 'openFavoritesBtn', 'addBtn', 'autoTileBtn',
  'addNoteBtn', 'historyBtn', 'downloadsBtn', 'darkModeBtn', 'accountBtn',
];
const PANEL = { id: '1', url: 'https://a.example.com/', x: 60, y: 120, width: 400, height: 300, zoom: 1, modo: 'adaptar', interactuar: true, zIndex: 2 };

async function shell(t, almacen, ancho = 1280, alto = 800) {
  const s = await abrir(t, { almacen, config: { version: '1.0.14', createdDelay: 0 } });
  await tamano(s.page, ancho, alto);
  return s;
}

/** A new window size, and the frames in which the toolbar fits itself to it. */
async function tamano(page, ancho, alto) {
  await page.setViewportSize({ width: ancho, height: alto });
  await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
}

/** Ids of the given elements that are on screen and receive a click at their centre. */
const alcanzables = (page, ids) =>
  page.evaluate((lista) => lista.filter((id) => {
    const el = document.getElementById(id);
    const r = el?.getBoundingClientRect();
    if (!r || r.width < 4 || r.height < 4 || r.left < 0 || r.top < 0 || r.right > innerWidth || r.bottom > innerHeight) return false;
    return el.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
  }), ids);

describe('language', () => {
  test('German chosen at first start switches the shell before Continue, and stays after a reload', async (t) => {
    const { page } = await shell(t, {}, 800, 600);
    const texto = (id) => page.evaluate((x) => document.getElementById(x).textContent.trim(), id);
    // The dialog's card is centred and wholly inside the default window, and
    // opaque, on a backdrop over the whole window (the toolbar, the notice and
    // the bubble rail included) that takes every click outside the card. The
    // card pops in (it rises and grows into place for a quarter second): it
    // is measured where it comes to rest.
    await page.waitForFunction(() => document.querySelector('#langWelcomeModal .dialog-card').getAnimations().length === 0, null, { timeout: 5000 });
    const caja = await page.evaluate(() => document.querySelector('#langWelcomeModal .dialog-card').getBoundingClientRect().toJSON());
    assert.ok(caja.left >= 0 && caja.top >= 0 && caja.right <= 800 && caja.bottom <= 600, JSON.stringify(caja));
    assert.ok(Math.abs(caja.left + caja.width / 2 - 400) <= 1 && Math.abs(caja.top + caja.height / 2 - 300) <= 1, JSON.stringify(caja));
    const fondo = await page.evaluate(() => {
      const m = document.getElementById('langWelcomeModal');
      const alfa = (c) => (c.startsWith('rgba') ? Number(c.split(',')[3].replace(')', '')) : c.startsWith('rgb') ? 1 : 0);
      return {
        caja: Object.values(m.getBoundingClientRect().toJSON()).slice(0, 4),
        tapa: [[20, 20], [400, 120], [780, 300], [400, 590]].every(([x, y]) => document.elementFromPoint(x, y) === m),
        fondo: alfa(getComputedStyle(m).backgroundColor) > 0,
        tarjeta: alfa(getComputedStyle(m.querySelector('.dialog-card')).backgroundColor),
      };
    });
    assert.deepEqual(fondo, { caja: [0, 0, 800, 600], tapa: true, fondo: true, tarjeta: 1 });
    assert.deepEqual(await alcanzables(page, ['welcomeLangSelect', 'welcomeLangBtn']), ['welcomeLangSelect', 'welcomeLangBtn']);

    assert.equal(await texto('addBtn'), '+ Add Screen');
    await page.selectOption('#welcomeLangSelect', 'de');
    assert.equal(await page.isVisible('#langWelcomeModal'), true, 'still open');
    assert.equal(await texto('addBtn'), '+ Bildschirm Hinzufügen');
    assert.equal(await texto('welcomeLangBtn'), 'Weiter');
    assert.equal(await page.getAttribute('#historyBtn', 'title'), 'Verlauf');
    assert.equal(await page.textContent('#autoTileBtn .auto-modo'), '· Gleich', 'no English left in the toolbar');
    assert.equal(await page.inputValue('#accountLangSelect'), 'de', 'the settings selector follows at once');
    await page.click('#welcomeLangBtn');
    assert.equal(await page.isVisible('#langWelcomeModal'), false);

    await page.reload();
    await page.waitForFunction(() => document.readyState === 'complete');
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('langWelcomeModal')).display), 'none');
    assert.equal(await texto('addBtn'), '+ Bildschirm Hinzufügen');
    assert.equal(await page.inputValue('#accountLangSelect'), 'de');
  });

  test('an unknown stored language starts in English and both selectors show English', async (t) => {
    const { page } = await shell(t, { user_lang: 'tlh' });
    assert.equal(await page.textContent('#welcomeLangBtn'), 'Continue');
    assert.equal(await page.isVisible('#langWelcomeModal'), false);
    assert.deepEqual([await page.inputValue('#accountLangSelect'), await page.inputValue('#welcomeLangSelect')], ['en', 'en']);
    await page.click('#accountBtn');
    await page.selectOption('#accountLangSelect', 'fr');
    assert.equal(await page.getAttribute('#openFavoritesBtn', 'title'), 'Vos favoris');
    assert.equal(await page.evaluate(() => localStorage.getItem('user_lang')), 'fr');
  });
});

describe('toolbar fit', () => {
  const TAMANOS = [[800, 600], [600, 600]];

  /** Every control is on screen in the toolbar or, once the overflow menu is open, in it. */
  async function comprobar(page, w, h) {
    const donde = `${w}×${h}`;
    await tamano(page, w, h);
    assert.deepEqual(await page.evaluate(() => [document.documentElement.scrollWidth, document.body.scrollWidth]), [w, w], donde);
    const enBarra = await alcanzables(page, CONTROLES);
    let enMenu = [];
    if (enBarra.length < CONTROLES.length) {
      await page.click('#toolbarMoreBtn');
      await page.waitForFunction(() => getComputedStyle(document.getElementById('toolbarMoreDropdown')).opacity === '1');
      const filas = await page.evaluate(() => [...document.querySelectorAll('#toolbarMoreList [data-para]')].map((f, i) => {
        f.id = 'fila-' + i;
        return [f.id, f.dataset.para, f.textContent.trim()];
      }));
      const visibles = await alcanzables(page, filas.map(([id]) => id));
      enMenu = filas.filter(([id, , texto]) => visibles.includes(id) && texto).map(([, para]) => para);
      assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), w, `${donde}: no overflow with the menu open`);
      await page.mouse.click(20, h - 20);
      assert.equal(await page.evaluate(() => document.getElementById('toolbarMoreDropdown').classList.contains('hidden')), true);
    } else {
      assert.equal(await page.isVisible('#toolbarMoreBtn'), false, `${donde}: no overflow button when all fits`);
    }
    assert.deepEqual([...enBarra, ...enMenu].sort(), [...CONTROLES].sort(), `${donde}: bar ${enBarra} menu ${enMenu}`);
  }

  for (const lang of Object.keys(TEXTOS)) {
    test(`${lang}: at 800×600 and 600 wide nothing overflows sideways and every control is reachable`, async (t) => {
      const { page, errores } = await shell(t, { user_lang: lang });
      assert.equal(await page.getAttribute('#historyBtn', 'title'), TEXTOS[lang].btn_history);
      // At a wide window the toolbar keeps its full look: every label shown.
      const plegados = await page.evaluate(() => document.querySelectorAll('#controls .tb-sin-etiqueta, #controls.tb-solo-iconos, #controls .tb-desbordado').length);
      assert.equal(plegados, 0, '1280×800: nothing folded');
      for (const [w, h] of TAMANOS) await comprobar(page, w, h);
      assert.deepEqual(errores, []);
    });
  }

  test('narrowing: labels go first, keeping their text as the accessible name; the menu works the moved controls', async (t) => {
    const { page } = await shell(t, { user_lang: 'de' }, 800, 600);
    const plegado = await page.evaluate(() => [...document.querySelectorAll('#controls .tb-sin-etiqueta')].map((b) => [b.id, b.getAttribute('aria-label')]));
    assert.ok(plegado.length > 0, 'German does not fit 800 px with every label');
    for (const [id, nombre] of plegado) {
      if (id !== 'autoTileBtn') assert.equal(nombre, await page.evaluate((x) => document.getElementById(x).textContent.trim(), id));
    }
    await tamano(page, 600, 600);
    const fuera = await page.evaluate(async () => (await import('/modules/desborde.js')).controlesDesbordados());
    assert.ok(fuera.includes('historyBtn'), JSON.stringify(fuera));
    // An entry opens its dropdown under the toolbar inside the window; it
    // closes like any other on a click elsewhere.
    await page.click('#toolbarMoreBtn');
    await page.click('#toolbarMoreList [data-para="historyBtn"]');
    await page.waitForFunction(() => getComputedStyle(document.getElementById('historyDropdown')).opacity === '1');
    assert.equal(await page.evaluate(() => document.getElementById('toolbarMoreDropdown').classList.contains('hidden')), true, 'the menu closes behind its entry');
    assert.deepEqual(await alcanzables(page, ['historyDropdown']), ['historyDropdown']);
    await page.mouse.click(20, 580);
    assert.equal(await page.evaluate(() => document.getElementById('historyDropdown').classList.contains('hidden')), true);
    // Widening again brings every control back and empties the menu.
    await tamano(page, 1280, 800);
    assert.deepEqual(await alcanzables(page, CONTROLES), CONTROLES);
    assert.equal(await page.isVisible('#toolbarMoreBtn'), false);
  });
});

describe('closing menus', () => {
  test('clicks on panel buttons that keep their click to themselves still close open dropdowns', async (t) => {
    const { page } = await shell(t, { user_lang: 'en', zt_autotile: '0', miniPantallasState: JSON.stringify([PANEL]) });
    await page.waitForSelector('#pantalla-1 .close-btn');
    const abiertos = () => page.evaluate(() => [...document.querySelectorAll('.tabs-dropdown:not(.hidden)')].map((d) => d.id));
    // The address bar opens from the title; the dropdowns are opened in place
    // so that the bar keeps its focus.
    for (const boton of ['#pantalla-1 .url-go', '#pantalla-1 .url-close', '#pantalla-1 .close-btn']) {
      if (boton.includes('url-')) {
        await page.click('#pantalla-1 .panel-title');
        await page.waitForSelector('#pantalla-1 .url-bar.activa');
      }
      await page.evaluate(() => {
        for (const id of ['tabsDropdown', 'historyDropdown']) document.getElementById(id).classList.remove('hidden');
        document.getElementById('accountDropdown').style.display = 'flex';
      });
      assert.deepEqual(await abiertos(), ['tabsDropdown', 'historyDropdown']);
      await page.click(boton);
      assert.deepEqual(await abiertos(), [], boton);
      assert.equal(await page.isVisible('#accountDropdown'), false, boton);
    }
    assert.equal(await page.locator('#pantalla-1 .url-bar.activa').count(), 0, 'the buttons still did their own work');
    assert.equal(await page.locator('#pantalla-1').count(), 0);
  });
});
