// Panel headers that fit their panel, in Chromium against the fake host: from
// the smallest panel up and in every language the grip and the close button
// stay in the header and take their own clicks, the title keeps some width,
// and every other control is either in the header or in its overflow menu,
// whose entries work their controls.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { abrir, almacenTablero, esperarLlamadas, usarNavegador } from './harness.js';
import { TEXTOS } from '../shell/modules/i18n.js';
import { TITULO_MIN } from '../shell/modules/panel-desborde.js';

usarNavegador();

const WEB = { id: '1', url: 'https://site1.example.com/', x: 40, y: 80, width: 400, height: 300, zoom: 0.6, modo: 'adaptar', interactuar: true, zIndex: 2 };
const NOTA = { id: '2', isNote: true, noteText: '', x: 40, y: 440, width: 400, height: 300, zIndex: 2 };
const CONTROLES_WEB = ['back-btn', 'fwd-btn', 'reload-btn', 'zoom-out-btn', 'zoom-in-btn', 'tier-chip', 'crop-toggle-btn', 'toggle-interact', 'fav-btn', 'container-btn', 'mute-btn', 'min-btn', 'tab-add-btn'];
const CONTROLES_NOTA = ['min-btn'];
const ANCHOS = [200, 230, 265, 320, 400];

async function shell(t, lang, pantallas) {
  const s = await abrir(t, { almacen: almacenTablero(pantallas, { user_lang: lang }), config: { createdDelay: 0 } });
  await s.page.waitForFunction((n) => document.querySelectorAll('.mini-pantalla .close-btn').length === n, pantallas.length);
  return s;
}

/** Frames enough for the size observers to refit the headers. */
const frames = (page) => page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));

async function anchoPanel(page, id, w) {
  await page.evaluate(([i, x]) => (document.getElementById('pantalla-' + i).style.width = x + 'px'), [id, w]);
  await frames(page);
}

/**
 * What a header shows: whether the grip and the close button are inside it
 * and take a click at their centre, the title's width, and which of the given
 * controls are on screen in it, taking a click at their centre.
 */
function leerCabecera(page, id, controles) {
  return page.evaluate(([i, lista]) => {
    const h = document.querySelector(`#pantalla-${i} .header-bar`);
    const hr = h.getBoundingClientRect();
    const dentro = (r) => r.width >= 4 && r.left >= hr.left - 0.5 && r.right <= hr.right + 0.5 && r.top >= hr.top - 0.5 && r.bottom <= hr.bottom + 0.5;
    const propio = (el) => {
      const r = el.getBoundingClientRect();
      return dentro(r) && el.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
    };
    return {
      asa: propio(h.querySelector('.drag-handle')),
      cerrar: propio(h.querySelector('.close-btn')),
      titulo: h.querySelector('.panel-title').getBoundingClientRect().width,
      visibles: lista.filter((c) => propio(h.querySelector('.' + c))),
    };
  }, [id, controles]);
}

/**
 * Opens the header's menu and gives its entries, each with the control that
 * its click reached. Every entry must be inside the window and take a click at
 * its centre. The panel keeps the forwarded clicks to itself, so that the
 * table's checks do not change the panel under them; what the entries really
 * do is the next test's.
 */
async function entradasDelMenu(page, id, controles) {
  await page.click(`#pantalla-${id} .header-more-btn`);
  await page.waitForFunction(() => getComputedStyle(document.getElementById('panelMoreDropdown')).opacity === '1');
  const r = await page.evaluate(([i, lista]) => {
    const el = document.getElementById('pantalla-' + i);
    const alcanzados = [];
    const escucha = (e) => {
      const c = lista.find((x) => e.target.closest?.('.' + x));
      if (!c) return;
      alcanzados.push(c);
      e.stopPropagation();
    };
    const filas = [...document.querySelectorAll('#panelMoreDropdown .tb-menu-item')];
    const fallos = filas.filter((f) => {
      const b = f.getBoundingClientRect();
      const ok = b.left >= 0 && b.right <= innerWidth && b.bottom <= innerHeight && f.contains(document.elementFromPoint(b.left + b.width / 2, b.top + b.height / 2));
      return !ok || !f.textContent.trim();
    }).map((f) => f.textContent);
    el.addEventListener('click', escucha, { capture: true });
    const por = filas.map((f) => {
      const antes = alcanzados.length;
      f.click();
      return alcanzados.slice(antes);
    });
    el.removeEventListener('click', escucha, { capture: true });
    return { fallos, por };
  }, [id, controles]);
  assert.deepEqual(r.fallos, [], 'entries on screen, with a text, taking their clicks');
  for (const a of r.por) assert.equal(a.length, 1, `one click forwarded per entry: ${JSON.stringify(r.por)}`);
  if (!(await page.evaluate(() => document.getElementById('panelMoreDropdown').classList.contains('hidden')))) await page.mouse.click(1000, 20);
  await page.waitForFunction(() => document.getElementById('panelMoreDropdown').classList.contains('hidden'));
  return r.por.map((a) => a[0]);
}

describe('panel header fit', () => {
  for (const lang of Object.keys(TEXTOS)) {
    test(`${lang}: at ${ANCHOS.join(', ')} px the grip and close take their clicks, the title keeps room, every control is reachable`, async (t) => {
      const { page, errores } = await shell(t, lang, [WEB, NOTA]);
      for (const w of ANCHOS) {
        for (const [id, controles] of [['1', CONTROLES_WEB], ['2', CONTROLES_NOTA]]) {
          const donde = `${lang} ${w} px, panel ${id}`;
          await anchoPanel(page, id, w);
          const c = await leerCabecera(page, id, controles);
          assert.ok(c.asa, `${donde}: grip`);
          assert.ok(c.cerrar, `${donde}: close`);
          assert.ok(c.titulo >= TITULO_MIN - 0.5, `${donde}: title ${c.titulo}`);
          // The order keeps the most used controls longest: minimising and the
          // lock never leave the header in this table.
          for (const x of ['min-btn', 'toggle-interact'].filter((y) => controles.includes(y))) assert.ok(c.visibles.includes(x), `${donde}: ${x} in the header`);
          const fuera = controles.filter((x) => !c.visibles.includes(x));
          const masVisible = await page.isVisible(`#pantalla-${id} .header-more-btn`);
          assert.equal(masVisible, fuera.length > 0, `${donde}: the more button shows only when needed (${fuera})`);
          if (fuera.length) {
            const enMenu = await entradasDelMenu(page, id, controles);
            assert.deepEqual([...enMenu].sort(), [...fuera].sort(), `${donde}: the menu holds exactly what the header lacks`);
          }
        }
      }
      // The widest panel of the table keeps most of its controls in the header.
      const ancho = await leerCabecera(page, '1', CONTROLES_WEB);
      assert.ok(ancho.visibles.length >= 8, `${lang} 400 px: ${ancho.visibles}`);
      assert.deepEqual(errores, []);
    });
  }

  test('menu entries work their controls: zoom keeps the menu open, the others close it; the menu cuts a hole in the web view', async (t) => {
    const { page } = await shell(t, 'en', [WEB]);
    await esperarLlamadas(page, 'hook_popup');
    await anchoPanel(page, '1', 200);
    const fila = (control) => page.locator(`#panelMoreDropdown [data-control="${control}"]`);
    const ultimoClip = () => page.evaluate(() => window.__FAKE_HOST__.calls.filter((c) => c.op === 'set_webview_clip').at(-1)?.args.holes.length);
    const abierto = () => page.evaluate(() => !document.getElementById('panelMoreDropdown').classList.contains('hidden'));
    assert.equal(await ultimoClip(), 0);

    await page.click('#pantalla-1 .header-more-btn');
    await page.waitForFunction(() => window.__FAKE_HOST__.calls.filter((c) => c.op === 'set_webview_clip').at(-1)?.args.holes.length === 1);
    assert.equal(await fila('zoom-in-btn').locator('.cab-menu-valor').textContent(), '60%');
    await fila('zoom-in-btn').click();
    assert.equal(await page.textContent('#pantalla-1 .zoom-text-val'), '70%');
    assert.equal(await abierto(), true, 'zoom keeps the menu open');
    assert.equal(await fila('zoom-in-btn').locator('.cab-menu-valor').textContent(), '70%');

    assert.equal(await fila('tier-chip').textContent(), 'Priority sizeMedium');
    await fila('tier-chip').click();
    assert.equal(await abierto(), false);
    assert.equal(await page.textContent('#pantalla-1 .tier-chip'), 'Small');

    await page.click('#pantalla-1 .header-more-btn');
    await fila('back-btn').click();
    await page.waitForFunction(() => window.__FAKE_HOST__.calls.some((c) => c.op === 'navegar_historial' && c.args.atras === true));
    const guardado = await page.evaluate(() => JSON.parse(localStorage.getItem('miniPantallasState'))[0]);
    assert.deepEqual([guardado.zoom, guardado.tier], [0.7, 3]);
    await page.waitForFunction(() => window.__FAKE_HOST__.calls.filter((c) => c.op === 'set_webview_clip').at(-1)?.args.holes.length === 0);

    // The more button closes its own menu; a click elsewhere closes it too.
    await page.click('#pantalla-1 .header-more-btn');
    await page.waitForFunction(() => !document.getElementById('panelMoreDropdown').classList.contains('hidden'));
    await page.click('#pantalla-1 .header-more-btn');
    assert.equal(await abierto(), false);
    await page.click('#pantalla-1 .header-more-btn');
    await page.mouse.click(1000, 600);
    assert.equal(await abierto(), false);
  });

  test('a bubble window keeps its grip, title, zoom and close at the smallest width, and nothing else', async (t) => {
    const { page } = await shell(t, 'de', [{ ...WEB, flotante: true, burbuja: false }]);
    await anchoPanel(page, '1', 200);
    const c = await leerCabecera(page, '1', CONTROLES_WEB);
    assert.ok(c.asa && c.cerrar && c.titulo >= TITULO_MIN - 0.5, JSON.stringify(c));
    assert.deepEqual(c.visibles, ['zoom-out-btn', 'zoom-in-btn']);
    assert.equal(await page.isVisible('#pantalla-1 .header-more-btn'), false);
  });

  test('headers fitted together, as a board starts, fold exactly what each would fold on its own', async (t) => {
    const tablero = [...ANCHOS.map((w, i) => ({ ...WEB, id: String(10 + i), x: 10 + i * 20, y: 60 + i * 40, width: w, zIndex: 2 + i })), { ...NOTA, width: 200 }];
    const { page, errores } = await shell(t, 'de', tablero);
    await frames(page);
    const leer = () =>
      page.evaluate(() =>
        [...document.querySelectorAll('.mini-pantalla .header-bar')].map((h) => ({
          plegados: [...h.querySelectorAll('.cab-plegado')].map((el) => el.className),
          mas: !h.querySelector('.header-more-btn').hidden,
        })),
      );
    const juntos = await leer();
    assert.ok(juntos.some((c) => c.plegados.length > 0) && juntos.some((c) => c.plegados.length === 0), JSON.stringify(juntos));
    for (const c of juntos) assert.equal(c.mas, c.plegados.length > 0);
    await page.evaluate(async () => {
      const { ajustarCabecera } = await import('/modules/panel-desborde.js');
      for (const h of document.querySelectorAll('.mini-pantalla .header-bar')) ajustarCabecera(h);
    });
    assert.deepEqual(await leer(), juntos);
    for (const [i, w] of ANCHOS.entries()) {
      const c = await leerCabecera(page, String(10 + i), CONTROLES_WEB);
      assert.ok(c.asa && c.cerrar && c.titulo >= TITULO_MIN - 0.5, `${w} px: ${JSON.stringify(c)}`);
    }
    assert.deepEqual(errores, []);
  });
});
