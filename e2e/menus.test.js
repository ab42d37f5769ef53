// Menus in Chromium against the fake host: Escape and a second click close
// them, one is open at a time, Enter saves a template, and the toolbar keeps
// its buttons in place while auto-arrange changes mode or the language
// changes.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { abrir, MENUS_TOOLBAR, usarNavegador } from './harness.js';
import { TEXTOS } from '../shell/modules/i18n.js';

usarNavegador();

const shell = (t, almacen = { user_lang: 'en' }) => abrir(t, { almacen, config: { createdDelay: 0 } });

const MENUS = MENUS_TOOLBAR;

/** The menus now open, by id. */
const abiertos = (page) =>
  page.evaluate((ids) => ids.filter((id) => {
    const el = document.getElementById(id);
    return !el.classList.contains('hidden') && getComputedStyle(el).display !== 'none';
  }), [...MENUS.map(([, m]) => m), 'toolbarMoreDropdown']);

describe('menus', () => {
  test('a second click closes each menu; Escape closes each; only one is open at a time', async (t) => {
    const { page } = await shell(t);
    for (const [boton, menu] of MENUS) {
      await page.click('#' + boton);
      assert.deepEqual(await abiertos(page), [menu], `${boton} opens`);
      await page.click('#' + boton);
      assert.deepEqual(await abiertos(page), [], `${boton} a second time closes`);
      await page.click('#' + boton);
      await page.keyboard.press('Escape');
      assert.deepEqual(await abiertos(page), [], `Escape closes ${menu}`);
    }
    for (const [boton, menu] of [...MENUS, ...MENUS.slice(0, -1).reverse()]) {
      await page.click('#' + boton);
      assert.deepEqual(await abiertos(page), [menu], `after ${boton} only its menu is open`);
    }
  });

  test('Escape closes the overflow menu and the first-run dialog, which keeps the language chosen', async (t) => {
    const { page } = await shell(t, {});
    await page.selectOption('#welcomeLangSelect', 'fr');
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('langWelcomeModal')).display), 'none');
    assert.equal(await page.evaluate(() => localStorage.getItem('user_lang')), 'fr');
    await page.setViewportSize({ width: 600, height: 600 });
    await page.waitForSelector('#toolbarMoreBtn', { state: 'visible' });
    await page.click('#toolbarMoreBtn');
    assert.deepEqual(await abiertos(page), ['toolbarMoreDropdown']);
    await page.keyboard.press('Escape');
    assert.deepEqual(await abiertos(page), []);
    assert.equal(await page.getAttribute('#toolbarMoreBtn', 'aria-expanded'), 'false');
  });

  test('Enter in the template name saves the board under that name', async (t) => {
    const { page } = await shell(t);
    await page.click('#openWorkspacesBtn');
    await page.fill('#workspaceNameInput', 'Mi tablero');
    await page.press('#workspaceNameInput', 'Enter');
    await page.waitForFunction(() => [...document.querySelectorAll('#workspacesList *')].some((e) => e.textContent.trim() === 'Mi tablero'));
    assert.equal(await page.inputValue('#workspaceNameInput'), '');
    assert.deepEqual(await abiertos(page), ['workspacesDropdown'], 'the menu stays open on the saved list');
  });
});

describe('a toolbar that stays in place', () => {
  const CONTROLES = ['openTabsBtn', 'openWorkspacesBtn', 'openFavoritesBtn', 'addBtn', 'autoTileBtn', 'addNoteBtn', 'historyBtn', 'downloadsBtn', 'darkModeBtn', 'accountBtn'];
  const cajas = (page) =>
    page.evaluate((ids) => Object.fromEntries(ids.map((id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return [id, [Math.round(r.left), Math.round(r.width)]];
    })), CONTROLES);
  const marcos = (page) => page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));

  test('auto-arrange off, equal and priority leave every button where it was, in every language', async (t) => {
    const { page } = await shell(t);
    const anchos = {};
    for (const lang of Object.keys(TEXTOS)) {
      await page.click('#accountBtn');
      await page.selectOption('#accountLangSelect', lang);
      await page.keyboard.press('Escape');
      const estados = [];
      for (let i = 0; i < 3; i++) {
        await marcos(page);
        estados.push([await page.textContent('#autoTileBtn .auto-modo'), await cajas(page)]);
        await page.click('#autoTileBtn');
      }
      assert.deepEqual(estados.map(([m]) => m.length > 0).sort(), [false, true, true], `${lang}: the three states shown`);
      for (const [modo, caja] of estados) assert.deepEqual(caja, estados[0][1], `${lang}, mode "${modo}"`);
      anchos[lang] = estados[0][1].autoTileBtn[1];
    }
    // The auto-arrange button keeps its width across languages too: its name
    // is the same in all of them and its mode has a fixed room.
    assert.equal(new Set(Object.values(anchos)).size, 1, JSON.stringify(anchos));
  });

  test('after a language change the buttons stand where a fresh start in that language puts them', async (t) => {
    const { page } = await shell(t);
    await page.click('#accountBtn');
    await page.selectOption('#accountLangSelect', 'de');
    await page.keyboard.press('Escape');
    await marcos(page);
    const cambiado = await cajas(page);
    await page.reload();
    await page.waitForFunction(() => document.readyState === 'complete');
    await marcos(page);
    assert.deepEqual(cambiado, await cajas(page));
  });
});
