// The small things a user sees at once, in Chromium against the fake host:
// names of local pages, the unread badge, the panel header's controls and
// its opacity, resizing on a shared border, finished downloads, and the
// panel's own texts after a language change.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { abrirShell, esperarLlamadas, llamadas, navegador, servidor, usarNavegador } from './harness.js';
import { TEXTOS } from '../shell/modules/i18n.js';
import { TITULO_HOLGADO } from '../shell/modules/panel-desborde.js';

usarNavegador();

function registro(id, extra = {}) {
  const url = extra.url ?? `https://site${id}.example.com/`;
  return {
    id, url, isEmpty: false, x: 20 + 420 * (Number(id) - 1), y: 80, width: 400, height: 300,
    panX: 0, panY: 0, zoom: 0.6, modo: 'adaptar', interactuar: true, zIndex: 2,
    tabs: [{ url, titulo: null, wid: 'w' + id }], tabActiva: 0, ...extra,
  };
}

async function shell(t, pantallas = [], op = {}) {
  const almacen = { miniPantallasState: JSON.stringify(pantallas), user_lang: 'en', zt_autotile: '0', ...(op.almacen || {}) };
  const s = await abrirShell(navegador, servidor.url, { almacen, config: { createdDelay: 0 }, viewport: op.viewport });
  t.after(() => s.context.close());
  await s.page.waitForFunction((n) => document.querySelectorAll('.mini-pantalla').length === n, pantallas.length);
  const webs = pantallas.filter((p) => !p.isNote).length;
  if (webs) await esperarLlamadas(s.page, 'hook_popup', webs);
  await s.page.waitForFunction(() => window.__FAKE_HOST__.listenerCount('descarga-estado') > 0);
  return s;
}

const host = (page, metodo, ...args) => page.evaluate(([m, a]) => window.__FAKE_HOST__[m](...a), [metodo, args]);
const textos = (page, sel) => page.locator(sel).allTextContents();

describe('names of local pages', () => {
  test('an IP address or localhost names its panel, history row and favorite by host and port', async (t) => {
    const local = 'http://127.0.0.1:8000/inbox.html';
    const { page } = await shell(t, [registro('1', { url: local }), registro('2', { url: 'http://[::1]:3000/' })]);
    assert.deepEqual(await textos(page, '.panel-title'), ['127.0.0.1:8000', '[::1]:3000']);
    await host(page, 'emit', 'webview-url-changed', 'wv-1__w1;http://localhost:5173/app');
    await host(page, 'emit', 'webview-url-changed', 'wv-2__w2;https://www.mail.example.org/x');
    await page.click('#historyBtn');
    assert.deepEqual(await textos(page, '#historyList .lista-item-titulo'), ['Mail', 'localhost:5173']);
    await page.keyboard.press('Escape');
    await page.click('#pantalla-1 .fav-btn');
    await page.click('#openFavoritesBtn');
    assert.deepEqual(await textos(page, '#favoritesList .tab-title'), ['localhost:5173']);
  });
});

describe('unread badge', () => {
  const aviso = (page, id) =>
    page.evaluate((i) => {
      const b = document.querySelector(`#pantalla-${i} .panel-badge`);
      if (!b) return null;
      // Measured where it rests, past its pop-in animation.
      for (const a of b.getAnimations()) a.finish();
      const r = b.getBoundingClientRect();
      const h = document.querySelector(`#pantalla-${i} .header-bar`).getBoundingClientRect();
      const barra = document.getElementById('controls').getBoundingClientRect();
      return {
        texto: b.textContent,
        apagado: b.classList.contains('apagada'),
        // Whole inside its header, and nothing (the toolbar) over it.
        entero: r.top >= h.top && r.bottom <= h.bottom && r.left >= h.left && r.right <= h.right && r.top >= barra.bottom && r.height > 0,
      };
    }, id);

  test('shows a background tab\'s count whole in the header; muted once focused, bright when the count rises', async (t) => {
    const tabs = [{ url: 'https://docs.example.com/', titulo: 'Docs', wid: 'a' }, { url: 'https://mail.example.com/', titulo: '(1) Inbox', wid: 'b' }];
    const { page } = await shell(t, [
      registro('1', { y: 0, tabs, tabActiva: 0, tituloPagina: 'Docs' }),
      registro('2', { y: 0 }),
    ]);
    assert.equal((await aviso(page, '1')).texto, '1', "a stored background tab's count shows at start");
    // The background tab gets its web view once chosen, and keeps it hidden after.
    const chips = page.locator('#pantalla-1 .tab-chip');
    await chips.nth(1).click();
    await esperarLlamadas(page, 'create', 3);
    await chips.nth(0).click();
    await page.click('#pantalla-2 .drag-handle');
    await page.waitForFunction(() => document.querySelector('#pantalla-2').classList.contains('activa'));
    await host(page, 'title', 'wv-1__b', '(3) Inbox');
    assert.deepEqual(await aviso(page, '1'), { texto: '3', apagado: false, entero: true });
    await host(page, 'title', 'wv-1__a', '(2) Docs');
    assert.equal((await aviso(page, '1')).texto, '5', 'the pages of a panel add up');

    await page.click('#pantalla-1 .drag-handle');
    await page.waitForFunction(() => document.querySelector('#pantalla-1').classList.contains('activa'));
    assert.deepEqual(await aviso(page, '1'), { texto: '5', apagado: true, entero: true }, 'the focused panel keeps its badge, muted');
    await host(page, 'title', 'wv-1__b', '(4) Inbox');
    assert.deepEqual(await aviso(page, '1'), { texto: '6', apagado: false, entero: true }, 'a new message brightens it');
    await host(page, 'title', 'wv-1__b', 'Inbox');
    await host(page, 'title', 'wv-1__a', 'Docs');
    assert.equal(await aviso(page, '1'), null);
  });
});

describe('panel header', () => {
  test('zoom and minimise/new tab have their own icons and tooltips; at 800×600 zoom folds first and the title keeps its room', async (t) => {
    const ancho = 378;
    const { page } = await shell(t, [registro('1', { x: 0, y: 46, width: ancho }), registro('2', { x: ancho, y: 46, width: ancho })], { viewport: { width: 800, height: 600 } });
    const c = await page.evaluate(() => {
      const h = document.querySelector('#pantalla-1 .header-bar');
      const de = (sel) => ({ icono: h.querySelector(`${sel} svg`).dataset.icono, titulo: h.querySelector(sel).title });
      return {
        botones: ['.zoom-out-btn', '.zoom-in-btn', '.min-btn', '.tab-add-btn'].map(de),
        zoomPlegado: h.querySelector('.header-zoom').classList.contains('cab-plegado'),
        titulo: h.querySelector('.panel-title').getBoundingClientRect().width,
        visibles: ['.min-btn', '.toggle-interact', '.reload-btn'].filter((s) => h.querySelector(s).getBoundingClientRect().width > 0),
      };
    });
    assert.equal(new Set(c.botones.map((b) => b.icono)).size, 4, JSON.stringify(c.botones));
    assert.equal(new Set(c.botones.map((b) => b.titulo)).size, 4, JSON.stringify(c.botones));
    assert.deepEqual(c.botones.map((b) => b.titulo), ['Zoom the page out', 'Zoom the page in', 'Minimize (header only)', 'New tab']);
    assert.equal(c.zoomPlegado, true, 'the zoom group is the first to give way');
    assert.ok(c.titulo >= TITULO_HOLGADO - 0.5, `title ${c.titulo}`);
    assert.deepEqual(c.visibles, ['.min-btn', '.toggle-interact', '.reload-btn']);
    // Zoom is still at hand, in the header's menu.
    await page.click('#pantalla-1 .header-more-btn');
    await page.click('#panelMoreDropdown [data-control="zoom-in-btn"]');
    assert.equal(await page.textContent('#pantalla-1 .zoom-text-val'), '70%');
  });

  test('headers are opaque in every state and theme: a lower panel never shows through', async (t) => {
    const abajo = registro('1', { x: 40, y: 80, zIndex: 2 });
    const arriba = registro('2', { x: 60, y: 70, zIndex: 3 });
    const minimizado = registro('3', { x: 600, y: 400, zIndex: 4, minimizado: true, alturaPrevia: 300 });
    const nota = { id: '4', isNote: true, noteText: '', x: 900, y: 80, width: 300, height: 240, zIndex: 5 };
    for (const oscuro of [false, true]) {
      const { page } = await shell(t, [abajo, arriba, minimizado, nota], { almacen: oscuro ? { isDarkMode: 'true' } : {} });
      await page.waitForSelector('#pantalla-3.minimizada');
      await page.click('#pantalla-2 .drag-handle');
      const alfas = await page.evaluate(() =>
        [...document.querySelectorAll('.mini-pantalla .header-bar')].map((h) => {
          const m = getComputedStyle(h).backgroundColor.match(/[\d.]+/g).map(Number);
          return [h.closest('.mini-pantalla').id, m.length > 3 ? m[3] : 1];
        }),
      );
      assert.deepEqual(alfas, [['pantalla-1', 1], ['pantalla-2', 1], ['pantalla-3', 1], ['pantalla-4', 1]], oscuro ? 'dark' : 'light');
    }
  });
});

describe('shared border', () => {
  test('a press on a border two panels share resizes the one under the pointer', async (t) => {
    const izq = registro('1', { x: 20, y: 80, width: 400, height: 300, zIndex: 2 });
    const der = registro('2', { x: 420, y: 80, width: 400, height: 300, zIndex: 3 });
    const { page } = await shell(t, [izq, der]);
    const cajas = () => page.evaluate(() => ['1', '2'].map((i) => { const r = document.getElementById('pantalla-' + i).getBoundingClientRect(); return [r.left, r.width]; }));
    const arrastrar = async (x, dx) => {
      await page.mouse.move(x, 230);
      await page.mouse.down();
      await page.mouse.move(x + dx / 2, 230);
      await page.mouse.move(x + dx, 230);
      await page.mouse.up();
    };
    // The right panel is on top; its west handle reaches over the left panel's edge.
    const [enX, enY] = await page.evaluate(() => { const r = document.querySelector('#pantalla-2 .resizer-w').getBoundingClientRect(); return [r.left, r.right]; });
    assert.ok(enX < 420 && enY > 420, 'the handles overlap the shared border');
    await arrastrar(417, -40);
    assert.deepEqual(await cajas(), [[20, 360], [420, 400]], 'pointer over the left panel: the left one narrows');
    assert.equal(await page.evaluate(() => document.getElementById('pantalla-1').classList.contains('activa')), true);
    // Back to a shared border, the left panel now on top: its east handle
    // reaches over the right panel's west edge.
    await arrastrar(377, 40);
    assert.deepEqual(await cajas(), [[20, 400], [420, 400]]);
    await arrastrar(423, 20);
    const [a, b] = await cajas();
    assert.deepEqual(a, [20, 400], 'the left panel stays');
    assert.deepEqual(b, [440, 380], 'pointer over the right panel: the right one narrows from its west edge');
  });
});

describe('downloads', () => {
  const RUTA = '/home/u/Descargas/report.pdf';

  test('a finished download says so in a toast that shows it in its folder; the row shows size and time', async (t) => {
    const { page } = await shell(t, [registro('1', { x: 0, y: 46, width: 1236, height: 754 })]);
    const huecos = () => page.evaluate(() => window.__FAKE_HOST__.calls.filter((c) => c.op === 'set_webview_clip').at(-1)?.args.holes.length ?? 0);
    await host(page, 'download', 'wv-1__w1', RUTA, 'https://files.example/report.pdf', true);
    assert.equal(await page.locator('#zt-download-toast').count(), 0, 'nothing to say while it downloads');
    await host(page, 'downloadState', RUTA, 'completada', 9728);
    const toast = page.locator('#zt-download-toast');
    assert.equal(await toast.locator('.zt-download-toast-texto').textContent(), 'Saved report.pdf');
    assert.equal(await toast.locator('button').textContent(), 'Show in folder');
    await page.waitForFunction(() => window.__FAKE_HOST__.calls.filter((c) => c.op === 'set_webview_clip').at(-1)?.args.holes.length >= 1);
    assert.ok((await huecos()) >= 1, 'the page under the toast cuts a hole for it');

    await toast.locator('button').click();
    await esperarLlamadas(page, 'mostrar_en_carpeta');
    assert.deepEqual((await llamadas(page, 'mostrar_en_carpeta')).map((c) => c.args), [{ ruta: RUTA }]);
    await page.waitForFunction(() => !document.getElementById('zt-download-toast'), null, { timeout: 5000 });

    await page.click('#downloadsBtn');
    assert.deepEqual(await textos(page, '#downloadsList .lista-item-sub'), ['Show in folder']);
    assert.deepEqual(await textos(page, '#downloadsList .lista-item-tamano'), ['9.5 kB']);
    assert.match((await textos(page, '#downloadsList .lista-item-hora'))[0], /\d{1,2}:\d{2}/);
  });

  test('"Show in folder" without a file manager says that none was found', async (t) => {
    const { page } = await shell(t);
    const dialogos = [];
    page.on('dialog', (d) => {
      dialogos.push(d.message());
      d.accept();
    });
    await host(page, 'download', 'wv-9__t1', RUTA, '', false);
    await host(page, 'downloadState', RUTA, 'completada');
    await host(page, 'noFileManager', true);
    await page.click('#zt-download-toast button');
    await page.waitForFunction(() => window.__FAKE_HOST__.calls.some((c) => c.op === 'mostrar_en_carpeta'));
    await page.click('#downloadsBtn');
    assert.equal(await page.locator('#downloadsList .lista-item-tamano').count(), 0, 'no size when the host did not give one');
    await page.locator('#downloadsList .lista-item').click();
    await page.waitForFunction(() => window.__FAKE_HOST__.calls.filter((c) => c.op === 'mostrar_en_carpeta').length === 2);
    const fin = Date.now() + 5000;
    while (dialogos.length < 2 && Date.now() < fin) await new Promise((ok) => setTimeout(ok, 20));
    assert.deepEqual(dialogos, ['No file manager was found to show this file.', 'No file manager was found to show this file.']);
  });
});

describe('language change', () => {
  test('the panel\'s own texts and the zoom tooltips follow at once', async (t) => {
    const nota = { id: '2', isNote: true, noteText: '', x: 760, y: 80, width: 300, height: 240, zIndex: 3 };
    const { page } = await shell(t, [registro('1', { width: 700 }), nota]);
    const leer = () =>
      page.evaluate(() => {
        const q = (s) => document.querySelector(s);
        return [
          q('#pantalla-1 .pp-hint').textContent,
          q('#pantalla-1 .page-stopped-text').textContent,
          q('#pantalla-1 .page-stopped-reload').textContent,
          q('#pantalla-2 .note-textarea').placeholder,
          q('#pantalla-1 .zoom-out-btn').title,
          q('#pantalla-1 .zoom-in-btn').title,
        ];
      });
    const esperado = (lang) => ['label_background', 'label_page_stopped', 'btn_reload_page', 'placeholder_note', 'tooltip_zoom_out', 'tooltip_zoom_in'].map((k) => TEXTOS[lang][k] || TEXTOS.en[k]);
    assert.deepEqual(await leer(), esperado('en'));
    for (const lang of ['de', 'fr', 'es', 'pt', 'en']) {
      await page.click('#accountBtn');
      await page.selectOption('#accountLangSelect', lang);
      await page.keyboard.press('Escape');
      assert.deepEqual(await leer(), esperado(lang), lang);
    }
  });
});
