// Clip regions and layout scripts over time, on Playwright's fake clock: the
// mask-refresh window after a dropdown opens or a panel moves, the hole a
// higher panel cuts, and when a crop's layout script is sent again.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { abrirShell, iniciarServidor, lanzarNavegador, llamadas, modulo } from './harness.js';

let servidor;
let navegador;
before(async () => {
  servidor = await iniciarServidor();
  navegador = await lanzarNavegador();
});
after(async () => {
  await navegador?.close();
  await servidor?.cerrar();
});

function registro(id, extra = {}) {
  return {
    id, url: `https://site-${id}.example/`, isEmpty: false, x: 100, y: 100, width: 600, height: 400,
    zoom: 0.6, modo: 'adaptar', interactuar: true, zIndex: 2,
    tabs: [{ url: `https://site-${id}.example/`, titulo: null, wid: 'ta' }], tabActiva: 0, ...extra,
  };
}

/**
 * The shell with these records, its clock paused, run until every web view
 * was created and its start schedule (up to 5000 ms) has passed.
 */
async function tablero(t, registros, { periodico = true } = {}) {
  const s = await abrirShell(navegador, servidor.url, {
    reloj: true,
    almacen: { miniPantallasState: JSON.stringify(registros), zt_autotile: '0', user_lang: 'en' },
  });
  t.after(() => s.context.close());
  await s.page.clock.runFor(5200);
  if (!periodico) for (const r of registros) await modulo(s.page, 'webviews.js', 'pararTimerPeriodico', r.id);
  await s.page.clock.runFor(400);
  await s.page.evaluate(() => window.__FAKE_HOST__.clearCalls());
  return s;
}

/** Number of clip commands per label. */
async function clips(page) {
  const n = {};
  for (const c of await llamadas(page, 'set_webview_clip')) n[c.label] = (n[c.label] || 0) + 1;
  return n;
}

const ultimoClip = async (page, label) => (await llamadas(page, 'set_webview_clip')).filter((c) => c.label === label).at(-1);

/** Content rectangle of a panel and outer rectangle of another, in the page. */
const rects = (page, ids) =>
  page.evaluate((xs) => xs.map(([id, sel]) => document.querySelector(`#pantalla-${id}${sel}`).getBoundingClientRect().toJSON()), ids);

describe('mask-refresh window', () => {
  test('a dropdown opening gives every web view one clip per animation frame for about 250 ms, then none', async (t) => {
    const { page } = await tablero(t, [registro('1'), registro('2', { x: 720, width: 400 })], { periodico: false });
    await page.evaluate(() => {
      let d = document.getElementById('historyDropdown');
      if (!d) {
        d = document.createElement('div');
        d.id = 'historyDropdown';
        d.className = 'hidden';
        document.body.append(d);
      }
      // No slide-in: CSS transitions run on the real clock, not the test's.
      d.style.cssText = 'position:fixed;left:650px;top:150px;width:200px;height:100px;z-index:99999;display:block;transition:none';
    });
    await page.clock.runFor(400);
    await page.evaluate(() => window.__FAKE_HOST__.clearCalls());
    await page.evaluate(() => document.getElementById('historyDropdown').classList.remove('hidden'));

    const porFrame = [];
    let previo = {};
    for (let i = 0; i < 30; i++) {
      await page.clock.runFor(16);
      const ahora = await clips(page);
      porFrame.push(['wv-1__ta', 'wv-2__ta'].map((l) => (ahora[l] || 0) - (previo[l] || 0)));
      previo = ahora;
    }
    const total = Object.values(previo);
    assert.ok(porFrame.every(([a, b]) => a <= 1 && b <= 1), 'at most one clip per web view per frame: ' + JSON.stringify(porFrame));
    assert.ok(total.every((n) => n >= 14 && n <= 17), 'about 250 ms of frames: ' + JSON.stringify(previo));
    assert.ok(porFrame.slice(18).every(([a, b]) => a === 0 && b === 0), 'none after the window: ' + JSON.stringify(porFrame));

    // The open dropdown is cut out of both web views where it lies over them.
    const [c1, c2, d] = await page.evaluate(() =>
      ['#pantalla-1 .iframe-wrapper', '#pantalla-2 .iframe-wrapper', '#historyDropdown'].map((q) => document.querySelector(q).getBoundingClientRect().toJSON()),
    );
    assert.ok(d.left > c1.left && d.left < c1.right && d.right > c2.left && d.right < c2.right, 'the dropdown spans both panels');
    const r = (v) => Math.floor(v + 0.5);
    assert.deepEqual((await ultimoClip(page, 'wv-1__ta')).args.holes, [[r(d.left - c1.left), r(d.top - c1.top), r(c1.right - d.left), r(d.height)]]);
    assert.deepEqual((await ultimoClip(page, 'wv-2__ta')).args.holes, [[0, r(d.top - c2.top), r(d.right - c2.left), r(d.height)]]);
  });

  test('a higher panel cuts its whole outer rectangle; moving it away closes the hole within 250 ms', async (t) => {
    const { page } = await tablero(t, [registro('1'), registro('2', { x: 400, y: 200, width: 400, height: 300 })], { periodico: false });
    await page.evaluate(() => {
      document.getElementById('pantalla-1').style.zIndex = '3';
      document.getElementById('pantalla-2').style.zIndex = '10';
    });
    await page.clock.runFor(300);
    const [c1, p2] = await rects(page, [['1', ' .iframe-wrapper'], ['2', '']]);
    const r = (v) => Math.floor(v + 0.5);
    assert.deepEqual((await ultimoClip(page, 'wv-1__ta')).args.holes, [
      [r(p2.left - c1.left), r(p2.top - c1.top), r(Math.min(p2.right, c1.right) - p2.left), r(Math.min(p2.bottom, c1.bottom) - p2.top)],
    ]);
    assert.deepEqual((await ultimoClip(page, 'wv-2__ta')).args.holes, [], 'the lower panel cuts nothing into the higher one');

    await page.evaluate(() => window.__FAKE_HOST__.clearCalls());
    await page.evaluate(() => (document.getElementById('pantalla-2').style.left = '760px'));
    await page.clock.runFor(250);
    assert.deepEqual((await ultimoClip(page, 'wv-1__ta')).args.holes, []);
  });

  test('a note above a web panel cuts no hole', async (t) => {
    const nota = { id: '3', url: '', isNote: true, noteText: '', modo: 'adaptar', x: 150, y: 150, width: 300, height: 200, zIndex: 50 };
    const { page } = await tablero(t, [registro('1'), nota], { periodico: false });
    await page.evaluate(() => (document.getElementById('pantalla-3').style.zIndex = '500'));
    await modulo(page, 'mascaras.js', 'actualizarTodasLasMascaras');
    assert.ok(await page.evaluate(() => {
      const z = (id) => Number(getComputedStyle(document.getElementById(id)).zIndex);
      return z('pantalla-3') > z('pantalla-1');
    }), 'the note is the higher panel');
    assert.deepEqual((await ultimoClip(page, 'wv-1__ta')).args.holes, []);
  });
});

describe('layout scripts', () => {
  const crop = { absX: 40, absY: 900, absW: 300, absH: 200, origWebviewW: 1280, origWebviewH: 720 };
  const recortado = registro('1', { modo: 'recortar', crop, freezeSize: true, zoom: 1, width: 310, height: 250, interactuar: false });
  const layouts = async (page, label, marca) =>
    (await llamadas(page, 'execute_webview_script')).filter((c) => c.label === label && c.args.js.includes(marca));

  test('a crop layout is sent again only when it changes, except on the forced sends', async (t) => {
    const s = await abrirShell(navegador, servidor.url, { reloj: true, almacen: { miniPantallasState: JSON.stringify([recortado]), zt_autotile: '0', user_lang: 'en' } });
    t.after(() => s.context.close());
    const { page } = s;
    // Creation: the first pass sends it; the scheduled passes after the
    // request (500, 2000, 5000 ms) and after creation (50, 500, 1500, 3000 ms) force it.
    await page.clock.runFor(5500);
    const inicio = (await layouts(page, 'wv-1__ta', 'translate(')).length;
    assert.ok(inicio >= 7 && inicio <= 8, `creation sends: ${inicio}`);

    // Periodic passes, visibility passes: nothing new.
    await page.evaluate(() => window.__FAKE_HOST__.clearCalls());
    await page.clock.runFor(9100);
    await modulo(page, 'webviews.js', 'sincronizarVisibilidadWebviews');
    await modulo(page, 'mascaras.js', 'actualizarTodasLasMascaras');
    assert.equal((await layouts(page, 'wv-1__ta', 'translate(')).length, 0);
    assert.ok((await clips(page))['wv-1__ta'] >= 3, 'the clip is still re-sent');

    // A reload in place forces it twice (700 and 1600 ms).
    await page.evaluate(async () => {
      const { recargarWebviewEnSitio } = await import('/modules/webviews.js');
      const { buscarPantalla } = await import('/modules/state.js');
      recargarWebviewEnSitio(buscarPantalla('1'));
    });
    await page.clock.runFor(1700);
    assert.equal((await layouts(page, 'wv-1__ta', 'translate(')).length, 2);

    // A larger panel changes the scale: sent once, then quiet again.
    await page.evaluate(() => window.__FAKE_HOST__.clearCalls());
    await page.evaluate(() => {
      const el = document.getElementById('pantalla-1');
      el.style.width = '610px';
      el.style.height = '450px';
    });
    await page.clock.runFor(3100);
    const tras = await layouts(page, 'wv-1__ta', 'translate(');
    assert.equal(tras.length, 1);
    assert.ok(tras[0].args.js.includes('scale(2)'), tras[0].args.js);
  });

  test('a plain layout is sent once, whatever the forced schedule', async (t) => {
    const s = await abrirShell(navegador, servidor.url, { reloj: true, almacen: { miniPantallasState: JSON.stringify([registro('1')]), zt_autotile: '0', user_lang: 'en' } });
    t.after(() => s.context.close());
    await s.page.clock.runFor(12000);
    assert.equal((await layouts(s.page, 'wv-1__ta', "style.transform=''")).length, 1);
  });
});
