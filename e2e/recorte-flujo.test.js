// Crop and zoom of a mini-screen in the shell, against the fake host:
// starting a crop, completing it from the event or a title message,
// resetting it, the zoom buttons' limits and the 60 % start zoom.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { abrir, abrirShell, almacenTablero, clicEnCabecera, esperarCreada, esperarLlamadas, fabricaRegistros, guardado, llamadas, modulo, navegador, servidor, usarNavegador } from './harness.js';

usarNavegador();

const TOKEN = '0123456789abcdef0123456789abcdef';

const registro = fabricaRegistros({ width: 600, height: 400, pan: true });

/** A shell with these records on the board (manual placement), their web views created. */
async function conPaneles(t, registros, op = {}) {
  const s = await abrir(t, { ...op, almacen: almacenTablero(registros, op.almacen) });
  if (!op.reloj) for (const r of registros) await esperarCreada(s.page, `wv-${r.id}__ta`);
  return s;
}

const deLabel = async (page, label, op) => (await llamadas(page, op)).filter((c) => c.label === label);
const mensaje = (id, extra = {}) => ({ id, x: 40, y: 1500, width: 300, height: 200, absW: 300, absH: 200, windowWidth: 1280, windowHeight: 720, ...extra });

/** Panel size minus content size, as measured in the page. */
function marco(page, id) {
  return page.evaluate((i) => {
    const el = document.getElementById('pantalla-' + i);
    const c = el.querySelector('.iframe-wrapper').getBoundingClientRect();
    const p = el.getBoundingClientRect();
    return { w: p.width - c.width, h: p.height - c.height };
  }, id);
}

describe('starting a crop', () => {
  test('the crop button unlocks, sends zoom 1, shows "100%", widens by 1 px and sends the selection script', async (t) => {
    const { page } = await conPaneles(t, [registro('1', { interactuar: false })]);
    const label = 'wv-1__ta';
    await page.evaluate(() => window.__FAKE_HOST__.clearCalls());
    await page.click('#pantalla-1 .crop-toggle-btn');
    await page.waitForFunction(
      (l) => window.__FAKE_HOST__.calls.some((c) => c.op === 'execute_webview_script' && c.label === l && c.args.js.includes('mp-crop-ui')),
      label,
      { timeout: 5000 },
    );
    const calls = await deLabel(page, label);
    // (A scheduled pass from the panel's start may still send 0.6 before the click.)
    const iZoom = calls.findIndex((c) => c.op === 'set_webview_zoom' && c.args.factor === 1);
    const iScript = calls.findIndex((c) => c.op === 'execute_webview_script' && c.args.js.includes('mp-crop-ui'));
    assert.ok(iZoom >= 0 && iZoom < iScript, 'zoom 1 goes before the selection script');
    assert.ok(calls.slice(iZoom).every((c) => c.op !== 'set_webview_zoom' || c.args.factor === 1));
    const js = calls[iScript].args.js;
    assert.ok(js.includes('"1"') && js.includes(TOKEN), 'id and token are written into the script');
    assert.ok(js.includes('http://127.0.0.1:14233/crop'));
    assert.ok(calls.some((c) => c.op === 'set_webview_interactive' && c.args.interactive === true), 'the focused panel takes input for the drawing');

    assert.equal(await page.textContent('#pantalla-1 .zoom-text-val'), '100%');
    assert.equal(await page.getAttribute('#pantalla-1 .crop-toggle-btn', 'title'), 'Draw the area to crop (Esc to cancel)');
    assert.equal(await page.getAttribute('#pantalla-1 .toggle-interact', 'class').then((c) => c.includes('active')), true);
    const [r] = await guardado(page);
    assert.deepEqual([r.interactuar, r.zoom, r.width, r.crop ?? null], [true, 1, 601, null]);
    assert.equal(await page.evaluate(() => document.getElementById('pantalla-1').style.width), '601px');
  });
});

describe('completing a crop', () => {
  test('the event locks the panel, freezes its size and shrinks it to the selection plus its frame', async (t) => {
    const { page } = await conPaneles(t, [registro('1')]);
    const label = 'wv-1__ta';
    const m = await marco(page, '1');
    await page.evaluate(() => window.__FAKE_HOST__.clearCalls());
    // A form-encoded sender leaves `=""` behind the JSON.
    await page.evaluate((p) => window.__FAKE_HOST__.emit('webview-crop-event', p + '=""\n'), JSON.stringify(mensaje('1')));

    const [r] = await guardado(page);
    assert.equal(r.modo, 'recortar');
    assert.deepEqual(r.crop, { absX: 40, absY: 1500, absW: 300, absH: 200, origWebviewW: 1280, origWebviewH: 720 });
    assert.deepEqual([r.interactuar, r.freezeSize, r.origW, r.origH], [false, true, 600, 400]);
    assert.deepEqual([r.width, r.height], [Math.floor(300 + m.w + 0.5), Math.floor(200 + m.h + 0.5)]);
    assert.equal(await page.getAttribute('#pantalla-1 .crop-toggle-btn', 'title'), 'Reset crop');
    assert.equal(await page.locator('#pantalla-1 .toggle-interact.active').count(), 0, 'the lock shows the locked state');

    // The web view keeps the page's viewport; the layout brings the region to the corner at scale 1.
    await page.waitForFunction(
      (l) => window.__FAKE_HOST__.calls.some((c) => c.op === 'execute_webview_script' && c.label === l && c.args.js.includes('translate(')),
      label,
      { timeout: 5000 },
    );
    const layout = (await deLabel(page, label, 'execute_webview_script')).find((c) => c.args.js.includes('translate('));
    assert.ok(layout.args.js.includes('scale(1) translate(-40px, -1500px)'), layout.args.js);
    assert.ok(layout.args.js.includes("width='1280px'") && layout.args.js.includes("height='720px'"));
    await page.waitForFunction((l) => {
      const v = window.__FAKE_HOST__.views()[l];
      return v.width === 1280 && v.height === 720;
    }, label, { timeout: 5000 });
    const zooms = await deLabel(page, label, 'set_webview_zoom');
    assert.ok(zooms.length > 0 && zooms.every((c) => c.args.factor === 1), 'a cropped page is never zoomed natively');
    const interactivo = await deLabel(page, label, 'set_webview_interactive');
    assert.equal(interactivo.at(-1).args.interactive, false);

    // The same message again changes nothing.
    const antes = JSON.stringify(await guardado(page));
    await page.evaluate((p) => window.__FAKE_HOST__.emit('webview-crop-event', p), JSON.stringify(mensaje('1')));
    assert.equal(JSON.stringify(await guardado(page)), antes);
  });

  test('a title message completes the crop only from the active page of the same mini-screen', async (t) => {
    const { page } = await conPaneles(t, [registro('1'), registro('2', { x: 720, width: 400 })]);
    const texto = 'CROP_DATA:' + JSON.stringify(mensaje('1'));
    // Mini-screen 2's page names mini-screen 1: ignored.
    await page.evaluate((x) => window.__FAKE_HOST__.title('wv-2__ta', x), texto);
    let [r1, r2] = await guardado(page);
    assert.equal(r1.crop ?? null, null);
    assert.equal(r2.crop ?? null, null);
    assert.equal(await page.textContent('#pantalla-2 .panel-title').then((s) => s.includes('CROP_DATA')), false, 'never a name');

    await page.evaluate((x) => window.__FAKE_HOST__.title('wv-1__ta', x), texto);
    [r1] = await guardado(page);
    assert.equal(r1.modo, 'recortar');
    assert.equal(r1.crop.absY, 1500);
    assert.equal(await page.textContent('#pantalla-1 .panel-title').then((s) => s.includes('CROP_DATA')), false);
  });

  test('unreadable and unknown messages change nothing; the parse error is logged', async (t) => {
    const { page } = await conPaneles(t, [registro('1')]);
    const errores = [];
    page.on('console', (m) => m.type() === 'error' && errores.push(m.text()));
    const antes = JSON.stringify(await guardado(page));
    await page.evaluate(() => {
      const fh = window.__FAKE_HOST__;
      fh.emit('webview-crop-event', '{"id":"1", x:');
      fh.emit('webview-crop-event', JSON.stringify({ id: '99', x: 1, y: 1, width: 100, height: 100, windowWidth: 800, windowHeight: 600 }));
      fh.emit('webview-crop-event', JSON.stringify({ id: '1', x: 1, y: 1, width: 0, height: 100, windowWidth: 800, windowHeight: 600 }));
    });
    assert.equal(JSON.stringify(await guardado(page)), antes);
    assert.ok(errores.some((e) => e.startsWith('Error parseando webview-crop-event:')), errores.join('\n'));
  });

  test('near the right edge the panel is limited to the usable width from its position, and never below 200 × 150', async (t) => {
    const { page } = await conPaneles(t, [registro('1', { x: 1000, y: 600, width: 230, height: 190 })]);
    await modulo(page, 'recorte.js', 'procesarRecorte', JSON.stringify(mensaje('1', { width: 900, height: 20 })));
    const [r] = await guardado(page);
    assert.deepEqual([r.width, r.height], [1236 - 1000, 150]);
  });
});

describe('resetting a crop', () => {
  test('after two crops the panel returns to its size before the first; the page is whole again; the lock stays', async (t) => {
    const { page } = await conPaneles(t, [registro('1')]);
    const label = 'wv-1__ta';
    await modulo(page, 'recorte.js', 'procesarRecorte', JSON.stringify(mensaje('1')));
    await modulo(page, 'recorte.js', 'procesarRecorte', JSON.stringify(mensaje('1', { x: 5, y: 6, width: 250, height: 160 })));
    let [r] = await guardado(page);
    assert.deepEqual([r.origW, r.origH, r.crop.absX], [600, 400, 5]);

    await page.evaluate(() => window.__FAKE_HOST__.clearCalls());
    // The cropped panel is narrow: its reset may wait in the header's menu.
    await clicEnCabecera(page, '1', 'crop-toggle-btn');
    [r] = await guardado(page);
    assert.deepEqual(
      [r.crop, r.modo, r.freezeSize, r.width, r.height, r.origW, r.origH, r.interactuar],
      [null, 'adaptar', false, 600, 400, null, null, false],
    );
    assert.equal(await page.getAttribute('#pantalla-1 .crop-toggle-btn', 'title'), 'Crop Area');
    // 250 ms later: the plain layout and the record's zoom; the web view follows the panel again.
    await page.waitForFunction(
      (l) => window.__FAKE_HOST__.calls.some((c) => c.op === 'execute_webview_script' && c.label === l && c.args.js.includes("style.transform=''")),
      label,
      { timeout: 5000 },
    );
    const zooms = await deLabel(page, label, 'set_webview_zoom');
    assert.equal(zooms.at(-1).args.factor, 0.6);
    const c = await page.evaluate(() => document.querySelector('#pantalla-1 .iframe-wrapper').getBoundingClientRect().toJSON());
    await page.waitForFunction(([l, w]) => window.__FAKE_HOST__.views()[l].width === w, [label, Math.round(c.width)], { timeout: 5000 });
  });
});

describe('zoom', () => {
  test('a new mini-screen shows its page at 60 % from its first display', async (t) => {
    const s = await abrirShell(navegador, servidor.url, { almacen: { zt_autotile: '0', user_lang: 'en' } });
    t.after(() => s.context.close());
    const { page } = s;
    const data = await modulo(page, 'pantallas.js', 'crearPantalla', 'https://example.org/');
    await esperarLlamadas(page, 'set_webview_zoom', 1);
    await esperarLlamadas(page, 'hook_popup', 1);
    const label = (await llamadas(page, 'create'))[0].label;
    const zooms = await deLabel(page, label, 'set_webview_zoom');
    assert.ok(zooms.every((c) => c.args.factor === 0.6), JSON.stringify(zooms.map((c) => c.args.factor)));
    assert.equal(await page.textContent(`#pantalla-${data.id} .zoom-text-val`), '60%');
  });

  test('the zoom buttons stop at 500 % and at 10 %', async (t) => {
    // Both wide enough to keep the zoom group in the header (it is the first to fold).
    const { page } = await conPaneles(t, [registro('1', { zoom: 4.8, x: 10, width: 625 }), registro('2', { zoom: 0.3, x: 645, width: 625 })]);
    for (let i = 0; i < 4; i++) await page.click('#pantalla-1 .zoom-in-btn');
    for (let i = 0; i < 4; i++) await page.click('#pantalla-2 .zoom-out-btn');
    assert.equal(await page.textContent('#pantalla-1 .zoom-text-val'), '500%');
    assert.equal(await page.textContent('#pantalla-2 .zoom-text-val'), '10%');
    const [r1, r2] = await guardado(page);
    assert.deepEqual([r1.zoom, r2.zoom], [5, 0.1]);
    assert.equal((await deLabel(page, 'wv-1__ta', 'set_webview_zoom')).at(-1).args.factor, 5);
    assert.equal((await deLabel(page, 'wv-2__ta', 'set_webview_zoom')).at(-1).args.factor, 0.1);
  });
});
