// A language change in Chromium against the fake host: texts already drawn
// (panel headers, their tooltips, the tab strip, the dock and its bubbles)
// follow at once; and the dark theme's form controls stay readable.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { abrir, usarNavegador } from './harness.js';
import { TEXTOS } from '../shell/modules/i18n.js';

usarNavegador();

const WEB = {
  id: '1', url: 'https://a.example.com/', x: 40, y: 80, width: 700, height: 320, zoom: 1, modo: 'adaptar', interactuar: false, zIndex: 2,
  tabs: [{ url: 'https://a.example.com/' }, { url: 'https://b.example.com/' }], tabActiva: 0, tier: 1,
};
const NOTA = { id: '2', isNote: true, texto: 'hola', x: 760, y: 80, width: 300, height: 240, zIndex: 3 };
const BURBUJA = { id: '3', isNote: true, texto: '', flotante: true, burbuja: true, x: 0, y: 0, width: 300, height: 240, zIndex: 4 };

const shell = (t, almacen) => abrir(t, { almacen, config: { createdDelay: 0 } });

/** Every text of the drawn board a language change must reach. */
const textos = (page) =>
  page.evaluate(() => {
    const q = (sel) => document.querySelector(sel);
    const titulo = (sel) => q(sel)?.getAttribute('title');
    return {
      candado: [q('#pantalla-1 .interact-text')?.textContent, titulo('#pantalla-1 .toggle-interact')],
      recorte: titulo('#pantalla-1 .crop-toggle-btn'),
      cerrar: titulo('#pantalla-1 .close-btn'),
      nueva: titulo('#pantalla-1 .tab-add-btn'),
      atras: titulo('#pantalla-1 .back-btn'),
      asa: titulo('#pantalla-1 .drag-handle'),
      renombrar: titulo('#pantalla-1 .panel-title'),
      minimizar: titulo('#pantalla-1 .min-btn'),
      dormida: q('#pantalla-1 .sleep-badge')?.textContent,
      tier: [q('#pantalla-1 .tier-chip')?.textContent, titulo('#pantalla-1 .tier-chip')],
      pestana: titulo('#pantalla-1 .tab-chip-x'),
      nota: q('#pantalla-2 .panel-title')?.textContent,
      dock: titulo('#dockToggle'),
      burbujas: [...document.querySelectorAll('#burbujasDock .burbuja')].map((b) => b.getAttribute('title')),
    };
  });

/** The same texts as the table of `lang` gives them. */
function esperados(lang) {
  const t = (k) => TEXTOS[lang][k] || TEXTOS.en[k];
  return {
    candado: [t('label_locked'), t('tooltip_locked_active')],
    recorte: t('tooltip_crop_view'),
    cerrar: t('tooltip_delete'),
    nueva: t('tooltip_newtab'),
    atras: t('tooltip_back'),
    asa: t('tooltip_drag'),
    renombrar: t('tooltip_rename'),
    minimizar: t('tooltip_minimize_panel'),
    dormida: t('label_sleeping'),
    tier: [t('tier_large'), t('tooltip_tier')],
    pestana: t('close_btn'),
    nota: t('label_mini_note'),
    dock: t('tooltip_dock'),
    burbujas: [t('label_mini_note'), t('tooltip_add_bubble')],
  };
}

describe('a language change reaches what is drawn', () => {
  test('headers, tooltips, tabs, the dock and the bubbles switch without a restart', async (t) => {
    const { page, errores } = await shell(t, {
      user_lang: 'en', zt_autotile: '0', zt_dock: '1', miniPantallasState: JSON.stringify([WEB, NOTA, BURBUJA]),
    });
    await page.waitForSelector('#pantalla-1 .tab-chip-x');
    // The dock draws its "add" button first and the stored bubbles as they are restored.
    await page.waitForFunction(() => document.querySelectorAll('#burbujasDock .burbuja').length === 2);
    assert.deepEqual(await textos(page), esperados('en'));
    for (const lang of ['de', 'fr', 'es', 'pt', 'en']) {
      await page.click('#accountBtn');
      await page.selectOption('#accountLangSelect', lang);
      await page.keyboard.press('Escape');
      assert.deepEqual(await textos(page), esperados(lang), lang);
      assert.equal(await page.textContent('#autoTileBtn .tb-label'), 'Auto-ordenar', `${lang}: the same name in every language`);
    }
    assert.deepEqual(errores, []);
  });
});

describe('dark theme', () => {
  test('every form control reads at a contrast of at least 4.5 against what is behind it', async (t) => {
    const { page } = await shell(t, { user_lang: 'en', zt_autotile: '0', isDarkMode: 'true', miniPantallasState: JSON.stringify([WEB, NOTA]) });
    await page.waitForSelector('#pantalla-2 textarea');
    await page.click('#pantalla-1 .panel-title');
    await page.waitForSelector('#pantalla-1 .url-bar.activa');
    const medidas = await page.evaluate(() => {
      const rgba = (c) => {
        const m = c.match(/[\d.]+/g)?.map(Number) || [0, 0, 0, 0];
        return [m[0], m[1], m[2], m.length > 3 ? m[3] : 1];
      };
      /** The colour drawn behind an element: its own background over its ancestors'. */
      const fondo = (el) => {
        const capas = [];
        // A card's or a note's paper may be its ::before layer, drawn over
        // its own background and under its children.
        const capa = (e) => {
          const antes = getComputedStyle(e, '::before');
          const c = antes.content !== 'none' && antes.position === 'absolute' ? rgba(antes.backgroundColor) : [0, 0, 0, 0];
          return c[3] >= 1 ? c : rgba(getComputedStyle(e).backgroundColor);
        };
        for (let e = el; e; e = e.parentElement) {
          const c = capa(e);
          if (c[3] > 0) capas.push(c);
          if (c[3] >= 1) break;
        }
        let [r, g, b] = [255, 255, 255];
        for (const [cr, cg, cb, a] of capas.reverse()) [r, g, b] = [cr * a + r * (1 - a), cg * a + g * (1 - a), cb * a + b * (1 - a)];
        return [r, g, b];
      };
      const lum = ([r, g, b]) => {
        const f = (v) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
        return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
      };
      const controles = [...document.querySelectorAll('select, textarea, input:not([type=checkbox]):not([type=radio]):not([type=range])')];
      return controles.map((el) => {
        const [a, b] = [lum(rgba(getComputedStyle(el).color)), lum(fondo(el))];
        return [el.id || el.className, Math.round(((Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05)) * 100) / 100, el.closest('.nota-pantalla') ? null : Math.round(b * 100) / 100];
      });
    });
    assert.ok(medidas.length >= 5, JSON.stringify(medidas));
    const bajos = medidas.filter(([, ratio]) => ratio < 4.5);
    assert.deepEqual(bajos, [], JSON.stringify(medidas));
    // Fields are dark in the dark theme (a note keeps its paper): none is
    // left with the engine's own white field.
    const claros = medidas.filter(([, , luz]) => luz !== null && luz > 0.1);
    assert.deepEqual(claros, [], JSON.stringify(medidas));
    // The style sheet draws them, not the engine's native look (which keeps
    // a light field under the light text), and an open list's options carry
    // their own readable colours.
    const nativos = await page.evaluate(() =>
      [...document.querySelectorAll('select, input:not([type=checkbox])')].filter((el) => getComputedStyle(el).appearance !== 'none').map((el) => el.id));
    assert.deepEqual(nativos, []);
    const opciones = await page.evaluate(() => [...document.querySelectorAll('option')].map((o) => [getComputedStyle(o).color, getComputedStyle(o).backgroundColor]));
    assert.ok(opciones.length >= 10);
    for (const [color, fondo] of opciones) assert.deepEqual([color, fondo], ['rgb(245, 245, 247)', 'rgb(30, 30, 32)']);
  });
});
