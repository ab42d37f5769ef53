// Screenshots of a board with three panels, kept as artefacts to look at
// (e2e/artifacts/), not compared with golden images. The checks here are the
// ones a picture cannot be trusted for: every panel keeps its exact box in
// every state and theme, and a narrow window shows icon-only buttons.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { abrirShell, navegador, servidor, usarNavegador } from './harness.js';

const ARTEFACTOS = path.join(path.dirname(fileURLToPath(import.meta.url)), 'artifacts');

usarNavegador();
before(() => fs.mkdir(ARTEFACTOS, { recursive: true }));

const TABLERO = [
  { id: '1', url: 'https://news.example.org/', x: 12, y: 50, width: 420, height: 300, zoom: 0.6, modo: 'adaptar', interactuar: true, zIndex: 3, tier: 1, tituloPagina: 'Morning news' },
  { id: '2', url: 'https://mail.example.com/', x: 444, y: 50, width: 400, height: 300, zoom: 0.6, modo: 'adaptar', interactuar: false, zIndex: 2 },
  { id: '3', url: '', isNote: true, noteText: 'Buy milk\nCall Ana', modo: 'adaptar', x: 12, y: 362, width: 300, height: 200 },
];

const almacen = (extra = {}) => ({
  miniPantallasState: JSON.stringify(TABLERO),
  user_lang: 'en',
  zt_autotile: '0',
  ...extra,
});

/** Outer boxes of every panel. */
function cajas(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll('.mini-pantalla')].map((e) => {
      const r = e.getBoundingClientRect();
      return [e.id, r.left, r.top, r.width, r.height];
    }),
  );
}

test('light, dark and 700 px wide: three panels, their boxes never move with the look', async (t) => {
  const { context, page } = await abrirShell(navegador, servidor.url, { almacen: almacen(), config: { createdDelay: 0 } });
  t.after(() => context.close());
  await page.emulateMedia({ reducedMotion: 'reduce' });
  await page.waitForFunction(() => document.querySelectorAll('.mini-pantalla').length === 3);
  await page.waitForFunction(() => window.__FAKE_HOST__.calls.filter((c) => c.op === 'hook_popup').length === 2);
  const base = await cajas(page);
  assert.deepEqual(
    base.map((b) => b.slice(1)),
    TABLERO.map((p) => [p.x, p.y, p.width, p.height]),
  );
  const cortadas = await page.evaluate(() =>
    [...document.querySelectorAll('.header-bar')].filter((h) => h.scrollWidth > h.clientWidth).map((h) => h.parentElement.id),
  );
  assert.deepEqual(cortadas, [], 'every header control fits a 400 px panel');
  await page.screenshot({ path: path.join(ARTEFACTOS, 'tablero-claro.png') });

  // Hovering, focusing and opening a dropdown change no box.
  await page.hover('#pantalla-2 .header-bar');
  await page.click('#pantalla-2 .panel-title');
  await page.click('#openFavoritesBtn');
  assert.deepEqual(await cajas(page), base);
  await page.screenshot({ path: path.join(ARTEFACTOS, 'tablero-claro-menu.png') });
  await page.mouse.click(700, 700);

  await page.click('#darkModeBtn');
  assert.equal(await page.evaluate(() => document.body.classList.contains('dark-mode')), true);
  assert.deepEqual(await cajas(page), base);
  assert.deepEqual(
    await page.evaluate(() => {
      const l = document.getElementById('fuenteWeb');
      return l && { rel: l.rel, media: l.media, host: new URL(l.href).host, cargado: document.readyState };
    }),
    { rel: 'stylesheet', media: '', host: 'fonts.googleapis.com', cargado: 'complete' },
    'the web font is asked for once the document has loaded, for every medium',
  );
  // Its family is named once its style sheet is there: before, only the
  // system's face (no lookup of a family the system may lack).
  const familia = () => page.evaluate(() => getComputedStyle(document.body).fontFamily);
  await page.evaluate(() => document.documentElement.classList.remove('fuente-web'));
  assert.equal(await familia(), 'sans-serif');
  await page.evaluate(() => document.getElementById('fuenteWeb').dispatchEvent(new Event('load')));
  assert.match(await familia(), /^"?Poppins"?, sans-serif$/);
  const fondo = await page.evaluate(() => getComputedStyle(document.body).backgroundImage);
  assert.match(fondo, /puntos\.png/, 'the dotted grid stays in the dark theme');
  const sombra = await page.evaluate(() => getComputedStyle(document.querySelector('.mini-pantalla:not(.activa)'), '::after').borderImageSource);
  assert.match(sombra, /sombra-oscura\.png/, "the panels' shadow is the dark theme's");
  await page.screenshot({ path: path.join(ARTEFACTOS, 'tablero-oscuro.png') });

  await page.setViewportSize({ width: 700, height: 600 });
  const botones = await page.evaluate(() =>
    ['openTabsBtn', 'openWorkspacesBtn', 'openFavoritesBtn', 'autoTileBtn', 'addNoteBtn', 'historyBtn', 'downloadsBtn', 'darkModeBtn'].map((id) => {
      const b = document.getElementById(id);
      const label = b.querySelector('.tb-label');
      return { id, title: b.title, fontSize: getComputedStyle(b).fontSize, label: label ? getComputedStyle(label).display : null };
    }),
  );
  for (const b of botones) {
    assert.ok(b.title.length > 0, `${b.id} keeps its tooltip`);
    assert.ok(b.fontSize === '0px' || b.label === 'none', `${b.id} shows its icon only`);
  }
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('addBtn')).fontSize), '12px');
  const barra = await page.evaluate(() => {
    const c = document.getElementById('controls');
    return { scroll: c.scrollWidth, ancho: c.clientWidth };
  });
  assert.ok(barra.scroll <= barra.ancho, `the toolbar fits in one row (${barra.scroll} > ${barra.ancho})`);
  await page.screenshot({ path: path.join(ARTEFACTOS, 'tablero-700.png') });
});
