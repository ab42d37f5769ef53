// Clip regions and layout scripts over time, on Playwright's fake clock: the
// holes that dropdowns and higher panels cut, the reconciliation window after
// an overlay changed, and when a crop's layout script is sent again.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { abrir, abrirShell, almacenTablero, fabricaRegistros, llamadas, modulo, navegador, servidor, usarNavegador } from './harness.js';

usarNavegador();

const registro = fabricaRegistros({ width: 600, height: 400 });

/**
 * The shell with these records, its clock paused, run until every web view
 * was created and its start schedule (up to 5000 ms) has passed.
 */
async function tablero(t, registros, { periodico = true } = {}) {
  const s = await abrir(t, { reloj: true, almacen: almacenTablero(registros) });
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
  test('a dropdown opening cuts one hole into each web view under it, once; closing it closes the holes', async (t) => {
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

    // Every frame of the window is reconciled, but a still dropdown changes
    // the clips once.
    const porFrame = [];
    let previo = {};
    for (let i = 0; i < 30; i++) {
      await page.clock.runFor(16);
      const ahora = await clips(page);
      porFrame.push(['wv-1__ta', 'wv-2__ta'].map((l) => (ahora[l] || 0) - (previo[l] || 0)));
      previo = ahora;
    }
    assert.deepEqual(previo, { 'wv-1__ta': 1, 'wv-2__ta': 1 }, JSON.stringify(porFrame));
    assert.deepEqual(porFrame[0], [1, 1], 'on the first frame after the change');

    // The open dropdown is cut out of both web views where it lies over them.
    const [c1, c2, d] = await page.evaluate(() =>
      ['#pantalla-1 .iframe-wrapper', '#pantalla-2 .iframe-wrapper', '#historyDropdown'].map((q) => document.querySelector(q).getBoundingClientRect().toJSON()),
    );
    assert.ok(d.left > c1.left && d.left < c1.right && d.right > c2.left && d.right < c2.right, 'the dropdown spans both panels');
    const r = (v) => Math.floor(v + 0.5);
    assert.deepEqual((await ultimoClip(page, 'wv-1__ta')).args.holes, [[r(d.left - c1.left), r(d.top - c1.top), r(c1.right - d.left), r(d.height)]]);
    assert.deepEqual((await ultimoClip(page, 'wv-2__ta')).args.holes, [[0, r(d.top - c2.top), r(d.right - c2.left), r(d.height)]]);

    await page.evaluate(() => document.getElementById('historyDropdown').classList.add('hidden'));
    await page.clock.runFor(32);
    assert.deepEqual([(await ultimoClip(page, 'wv-1__ta')).args.holes, (await ultimoClip(page, 'wv-2__ta')).args.holes], [[], []]);
  });

  test('a dropdown sliding in is followed on every frame while it moves', async (t) => {
    const { page } = await tablero(t, [registro('1')], { periodico: false });
    await page.evaluate(() => {
      // A plain stand-in for the favorites dropdown, without its slide-in.
      document.getElementById('favoritesDropdown')?.remove();
      const d = document.createElement('div');
      d.id = 'favoritesDropdown';
      d.className = 'hidden';
      d.style.cssText = 'position:fixed;left:150px;top:150px;width:100px;height:100px;z-index:99999;display:block;transition:none';
      document.body.append(d);
    });
    await page.clock.runFor(100);
    await page.evaluate(() => window.__FAKE_HOST__.clearCalls());
    await page.evaluate(() => document.getElementById('favoritesDropdown').classList.remove('hidden'));
    // It moves without any attribute change the observer could see.
    for (const top of [160, 170, 180]) {
      await page.clock.runFor(16);
      await page.evaluate((y) => {
        const d = document.getElementById('favoritesDropdown');
        d.style.setProperty('top', y + 'px');
      }, top);
    }
    await page.clock.runFor(16);
    const [c1, d] = await rects(page, [['1', ' .iframe-wrapper']]).then(async ([c]) => [
      c,
      await page.evaluate(() => document.getElementById('favoritesDropdown').getBoundingClientRect().toJSON()),
    ]);
    assert.equal((await ultimoClip(page, 'wv-1__ta')).args.holes[0][1], Math.floor(d.top - c1.top + 0.5), 'where it ended');
    assert.ok((await clips(page))['wv-1__ta'] >= 3, 'one clip for each position');
  });

  test('a higher panel cuts its whole outer rectangle; moving it away closes the hole within 250 ms', async (t) => {
    const { page } = await tablero(t, [registro('1'), registro('2', { x: 400, y: 200, width: 400, height: 300 })], { periodico: false });
    // The second panel goes below the first, then above it.
    for (const [z1, z2] of [['10', '3'], ['3', '10']]) {
      await page.evaluate(([a, b]) => {
        document.getElementById('pantalla-1').style.zIndex = a;
        document.getElementById('pantalla-2').style.zIndex = b;
      }, [z1, z2]);
      await page.clock.runFor(300);
    }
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
    await modulo(page, 'webviews.js', 'solicitar');
    await page.clock.runFor(300);
    assert.ok(await page.evaluate(() => {
      const z = (id) => Number(getComputedStyle(document.getElementById(id)).zIndex);
      return z('pantalla-3') > z('pantalla-1');
    }), 'the note is the higher panel');
    const todos = (await llamadas(page, 'set_webview_clip')).filter((c) => c.label === 'wv-1__ta');
    assert.ok(todos.every((c) => c.args.holes.length === 0), JSON.stringify(todos.map((c) => c.args.holes)));
  });
});

describe('layout scripts', () => {
  const crop = { absX: 40, absY: 900, absW: 300, absH: 200, origWebviewW: 1280, origWebviewH: 720 };
  const recortado = registro('1', { modo: 'recortar', crop, freezeSize: true, zoom: 1, width: 310, height: 250, interactuar: false });
  const layouts = async (page, label, marca) =>
    (await llamadas(page, 'execute_webview_script')).filter((c) => c.label === label && c.args.js.includes(marca));

  test('a crop layout is sent when it changes and when the page is new, never on passes', async (t) => {
    const s = await abrirShell(navegador, servidor.url, { reloj: true, almacen: { miniPantallasState: JSON.stringify([recortado]), zt_autotile: '0', user_lang: 'en' } });
    t.after(() => s.context.close());
    const { page } = s;
    await page.clock.runFor(5500);
    assert.equal((await layouts(page, 'wv-1__ta', 'translate(')).length, 1, 'creation sends it once');

    // Periodic passes, visibility passes, a reload request: nothing new.
    await page.evaluate(() => window.__FAKE_HOST__.clearCalls());
    await page.clock.runFor(9100);
    await modulo(page, 'webviews.js', 'solicitar');
    await page.evaluate(async () => {
      const { recargarWebviewEnSitio } = await import('/modules/webviews.js');
      const { buscarPantalla } = await import('/modules/state.js');
      recargarWebviewEnSitio(buscarPantalla('1'));
    });
    await page.clock.runFor(1700);
    assert.equal((await layouts(page, 'wv-1__ta', 'translate(')).length, 0);

    // The reloaded page commits its load: it gets the layout once.
    await page.evaluate(() => window.__FAKE_HOST__.committed('wv-1__ta'));
    await page.clock.runFor(3100);
    assert.equal((await layouts(page, 'wv-1__ta', 'translate(')).length, 1);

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
