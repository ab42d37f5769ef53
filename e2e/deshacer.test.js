// Undo on the board against the fake host, through the real menus and keys:
// a template's Replace and its Undo toast (and a tab closed before it),
// Add to board, Ctrl+Z and Ctrl+Shift+Z over a move, a resize and a close,
// and a cropped panel in an auto-arranged tile.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { abrirShell, clicEnCabecera, llamadas, navegador, servidor, usarNavegador } from './harness.js';
import { ordenEquitativo } from '../shell/modules/orden-calculo.js';

usarNavegador();

function registro(id, extra = {}) {
  return {
    id, url: `https://site-${id}.example/`, isEmpty: false, x: 20 + 420 * (Number(id) - 1), y: 80, width: 400, height: 300,
    panX: 0, panY: 0, zoom: 0.6, modo: 'adaptar', interactuar: true, zIndex: 2,
    tabs: [{ url: `https://site-${id}.example/`, titulo: null, wid: 'ta' }], tabActiva: 0, ...extra,
  };
}
const NOTA = { id: '9', url: '', isNote: true, noteText: 'Comprar pan\ny leche', modo: 'adaptar', flotante: true, burbuja: false,
  x: 900, y: 420, width: 300, height: 200, burbW: 300, burbH: 200, zIndex: 6 };
const PLANTILLA = {
  Mia: [registro('m1', { x: 16, y: 52, width: 600, height: 400 }), registro('m2', { x: 628, y: 52, width: 600, height: 400 })],
};

/** A shell with this board (manual placement) and the template "Mia", every web view created. */
async function shell(t, registros, op = {}) {
  const s = await abrirShell(navegador, servidor.url, {
    ...op,
    almacen: {
      miniPantallasState: JSON.stringify(registros),
      workspacesState: JSON.stringify(PLANTILLA),
      zt_plantillas: 'v2',
      zt_autotile: '0',
      user_lang: 'en',
      ...(op.almacen || {}),
    },
  });
  t.after(() => s.context.close());
  if (!op.reloj) for (const r of registros) if (!r.isNote) await hooked(s.page, `wv-${r.id}__ta`);
  return s;
}

/** Waits (bounded) until a label's web view got its popup hook, the last step of its start. */
function hooked(page, label, desde = 0) {
  return page.waitForFunction(
    ([l, d]) => window.__FAKE_HOST__.calls.some((c) => c.seq > d && c.op === 'hook_popup' && c.label === l),
    [label, desde],
    { timeout: 5000 },
  );
}

const tablero = (page) => page.evaluate(async () => (await import('/modules/state.js')).state.pantallas.map((p) => JSON.parse(JSON.stringify(p))));
const guardado = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('miniPantallasState')));
const ids = async (page) => (await tablero(page)).map((p) => p.id);
const cajaDe = (p) => ({ x: p.x, y: p.y, width: p.width, height: p.height });
/** Waits (bounded) until the board holds exactly these ids, in this order. */
const esperarIds = (page, esperados) =>
  page.waitForFunction(
    async (e) => (await import('/modules/state.js')).state.pantallas.map((p) => p.id).join(',') === e.join(','),
    esperados,
    { timeout: 5000 },
  );
const ultimoSeq = (page) => page.evaluate(() => window.__FAKE_HOST__.calls.at(-1)?.seq ?? 0);

async function abrirWorkspaces(page) {
  await page.click('#openWorkspacesBtn');
  await page.waitForSelector('#workspacesList .ws-item', { timeout: 5000 });
}

describe('a template in place of the board', () => {
  test('Replace board shows "Board replaced — Undo"; Undo brings back every panel, tab and the bubble note with its text', async (t) => {
    const { page } = await shell(t, [
      registro('1', { tabs: [{ url: 'https://site-1.example/', titulo: 'Uno', wid: 'ta' }, { url: 'https://otra.example/', titulo: 'Otra', wid: 'tb' }], tabActiva: 0 }),
      registro('2'),
      registro('3', { x: 20, y: 400 }),
      NOTA,
    ]);
    await page.waitForSelector('#pantalla-9 .note-textarea', { state: 'attached', timeout: 5000 });
    const antes = await tablero(page);
    assert.equal(antes.length, 4);

    await abrirWorkspaces(page);
    const fila = page.locator('#workspacesList .ws-item', { hasText: 'Mia' });
    assert.equal(await fila.locator('.ws-reemplazar').textContent(), 'Replace board');
    assert.equal(await fila.locator('.ws-anadir').textContent(), 'Add to board');
    await fila.locator('.ws-reemplazar').click();
    await esperarIds(page, ['m1', 'm2']);
    await page.waitForSelector('#zt-undo-toast', { timeout: 5000 });
    assert.equal(await page.textContent('#zt-undo-toast span'), 'Board replaced');
    assert.equal(await page.locator('#pantalla-9').count(), 0, 'the note went with the board');

    const desde = await ultimoSeq(page);
    await page.click('#zt-undo-toast .zt-undo-btn');
    await esperarIds(page, ['1', '2', '3', '9']);
    for (const id of ['1', '2', '3']) await hooked(page, `wv-${id}__ta`, desde);
    assert.deepEqual(await tablero(page), antes, 'every record exactly as it was, stacking included');
    assert.deepEqual(await guardado(page), antes, 'and stored');
    assert.equal(await page.inputValue('#pantalla-9 .note-textarea'), 'Comprar pan\ny leche');
    assert.equal(await page.locator('#pantalla-m1').count(), 0);
    const cerradas = (await llamadas(page, 'close')).filter((c) => c.seq > desde).map((c) => c.label).sort();
    assert.deepEqual(cerradas, ['wv-m1__ta', 'wv-m2__ta'], 'the template’s web views are closed');
    assert.equal(await page.locator('#zt-undo-toast').count(), 0);
  });

  test('the toast stays for 10 s and goes after 12 s', async (t) => {
    const { page } = await shell(t, [registro('1')], { reloj: true });
    await page.clock.runFor(3000);
    await abrirWorkspaces(page);
    await page.locator('#workspacesList .ws-item', { hasText: 'Mia' }).locator('.ws-reemplazar').click();
    for (let i = 0; i < 50 && (await page.locator('#zt-undo-toast').count()) === 0; i++) await page.clock.runFor(100);
    assert.equal(await page.textContent('#zt-undo-toast span'), 'Board replaced');
    await page.clock.runFor(10000);
    assert.equal(await page.locator('#zt-undo-toast').count(), 1, 'still there after 10 s');
    await page.clock.runFor(2500);
    assert.equal(await page.locator('#zt-undo-toast').count(), 0);
  });

  test('a tab closed before a template replaced its panel: Ctrl+Shift+T opens it as a new mini-screen, and Undo of the template does not bring it twice', async (t) => {
    const { page } = await shell(t, [
      registro('1', { tabs: [{ url: 'https://site-1.example/', titulo: 'Uno', wid: 'ta' }, { url: 'https://otra.example/', titulo: 'Otra', wid: 'tb' }], tabActiva: 0 }),
      registro('2'),
    ]);
    await page.waitForSelector('#pantalla-1 .tab-strip.visible');
    await page.click('#pantalla-1 .tab-chip:nth-child(2) .tab-chip-x');
    await page.waitForFunction(async () => (await import('/modules/state.js')).state.pantallas[0].tabs.length === 1, null, { timeout: 5000 });
    await abrirWorkspaces(page);
    await page.locator('#workspacesList .ws-item', { hasText: 'Mia' }).locator('.ws-reemplazar').click();
    await esperarIds(page, ['m1', 'm2']);

    await page.evaluate(() => window.__FAKE_HOST__.shortcut('reopen-closed'));
    await page.waitForFunction(async () => (await import('/modules/state.js')).state.pantallas.length === 3, null, { timeout: 5000 });
    const nueva = (await tablero(page))[2];
    assert.equal(nueva.url, 'https://otra.example/');
    await page.keyboard.press('Control+z');
    await esperarIds(page, ['1', '2', nueva.id]);
    assert.deepEqual((await tablero(page))[0].tabs.map((x) => x.wid), ['ta'], 'the tab is the new mini-screen, not also back in its panel');
  });

  test('Add to board keeps the old panels and puts the template’s beside them at free spots; Ctrl+Z takes them off', async (t) => {
    const { page } = await shell(t, [registro('1', { width: 300, height: 250 }), registro('2', { x: 340, width: 300, height: 250 })]);
    const antes = await tablero(page);
    await abrirWorkspaces(page);
    await page.locator('#workspacesList .ws-item', { hasText: 'Mia' }).locator('.ws-anadir').click();
    await page.waitForFunction(async () => (await import('/modules/state.js')).state.pantallas.length === 4, null, { timeout: 5000 });
    assert.equal(await page.textContent('#zt-undo-toast span'), 'Panels added to the board');
    const despues = await tablero(page);
    assert.deepEqual(despues.slice(0, 2), antes, 'the old panels are untouched');
    const nuevos = despues.slice(2);
    assert.deepEqual(nuevos.map((p) => p.url), PLANTILLA.Mia.map((p) => p.url));
    for (const p of nuevos) assert.ok(!['1', '2', 'm1', 'm2'].includes(p.id), 'a new id');
    const solapan = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    for (let i = 0; i < despues.length; i++) for (let j = i + 1; j < despues.length; j++) assert.ok(!solapan(despues[i], despues[j]), `${despues[i].id} and ${despues[j].id} do not overlap`);
    for (const p of nuevos) await hooked(page, `wv-${p.id}__ta`);

    await page.keyboard.press('Control+z');
    await esperarIds(page, ['1', '2']);
    assert.deepEqual(await guardado(page), antes);
  });
});

describe('Ctrl+Z and Ctrl+Shift+Z', () => {
  test('undo a close, a resize and a move in turn, and redo them', async (t) => {
    const { page } = await shell(t, [registro('1'), registro('2'), registro('3', { x: 20, y: 420 })]);
    const inicio = Object.fromEntries((await tablero(page)).map((p) => [p.id, p]));

    // A move by the header.
    let b = await page.locator('#pantalla-1 .drag-handle').boundingBox();
    await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
    await page.mouse.down();
    await page.mouse.move(b.x + b.width / 2 + 30, b.y + b.height / 2 + 15, { steps: 4 });
    await page.mouse.up();
    const movido = (await tablero(page))[0];
    assert.notDeepEqual(cajaDe(movido), cajaDe(inicio['1']));
    // A resize from the bottom-right corner.
    b = await page.locator('#pantalla-2 .resizer-se').boundingBox();
    await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
    await page.mouse.down();
    await page.mouse.move(b.x + b.width / 2 + 90, b.y + b.height / 2 + 70, { steps: 3 });
    await page.mouse.up();
    const agrandado = (await tablero(page))[1];
    assert.equal(agrandado.width, inicio['2'].width + 90);
    // A close, with its toast.
    await clicEnCabecera(page, '3', 'close-btn');
    await esperarIds(page, ['1', '2']);
    await page.waitForSelector('#zt-undo-toast', { timeout: 5000 });
    assert.equal(await page.textContent('#zt-undo-toast span'), 'Panel closed');
    assert.equal((await guardado(page)).length, 2, 'the closed record is gone from the store');

    const desde = await ultimoSeq(page);
    await page.keyboard.press('Control+z');
    await esperarIds(page, ['1', '2', '3']);
    await hooked(page, 'wv-3__ta', desde);
    // The press on its close button brought it to the front first: it comes back at that stacking.
    const { zIndex: _z, ...sinZ } = inicio['3'];
    const vuelto = (await tablero(page))[2];
    assert.deepEqual({ ...vuelto, zIndex: undefined }, { ...sinZ, zIndex: undefined }, 'the closed panel is back with its tabs, zoom, place and size');
    assert.equal(vuelto.zIndex, Math.max(...(await tablero(page)).map((p) => p.zIndex)));
    assert.deepEqual((await guardado(page))[2], vuelto, 'and its record is stored again');

    await page.keyboard.press('Control+z');
    await page.waitForFunction(async (w) => (await import('/modules/state.js')).state.pantallas[1].width === w, inicio['2'].width, { timeout: 5000 });
    assert.deepEqual(cajaDe((await tablero(page))[1]), cajaDe(inicio['2']));
    await page.keyboard.press('Control+z');
    await page.waitForFunction(async (x) => (await import('/modules/state.js')).state.pantallas[0].x === x, inicio['1'].x, { timeout: 5000 });
    assert.deepEqual(cajaDe((await tablero(page))[0]), cajaDe(inicio['1']));
    const estilo = await page.evaluate(() => document.getElementById('pantalla-1').style.top);
    assert.equal(parseFloat(estilo), inicio['1'].y, 'the element follows the record');

    await page.keyboard.press('Control+Shift+Z');
    await page.waitForFunction(async (x) => (await import('/modules/state.js')).state.pantallas[0].x === x, movido.x, { timeout: 5000 });
    assert.deepEqual(cajaDe((await tablero(page))[0]), cajaDe(movido));
    await page.keyboard.press('Control+y');
    await page.waitForFunction(async (w) => (await import('/modules/state.js')).state.pantallas[1].width === w, agrandado.width, { timeout: 5000 });
    assert.deepEqual(cajaDe((await guardado(page))[1]), cajaDe(agrandado), 'a redo is stored');
  });

  test('a text field of the shell keeps its own Ctrl+Z', async (t) => {
    const { page } = await shell(t, [registro('1'), registro('2')]);
    await clicEnCabecera(page, '2', 'close-btn');
    await esperarIds(page, ['1']);
    await page.click('#openWorkspacesBtn');
    await page.fill('#workspaceNameInput', 'abc');
    await page.focus('#workspaceNameInput');
    await page.keyboard.press('Control+z');
    const quedan = await page.evaluate(async () => (await import('/modules/deshacer.js')).pasosDisponibles());
    assert.deepEqual(quedan, { deshacer: 1, rehacer: 0 }, 'the close is still there to undo');
    assert.deepEqual(await ids(page), ['1']);
    await page.evaluate(() => /** @type {HTMLElement} */ (document.activeElement).blur());
    await page.keyboard.press('Control+z');
    await esperarIds(page, ['1', '2']);
  });
});

describe('a cropped panel in a tile', () => {
  test('auto-arrange keeps the crop whole, at its proportion, inside its tile; Ctrl+Z puts the boxes back', async (t) => {
    const crop = { absX: 40, absY: 1500, absW: 300, absH: 200, origWebviewW: 1280, origWebviewH: 720 };
    const regs = [registro('1'), registro('2', { modo: 'recortar', crop, freezeSize: true, interactuar: false, width: 302, height: 262, origW: 400, origH: 300 }), registro('3', { x: 20, y: 420 })];
    const { page } = await shell(t, regs);
    const inicio = await tablero(page);
    await page.click('#autoTileBtn');
    assert.equal(await page.evaluate(() => localStorage.getItem('zt_autotile')), '1');
    const T = await page.evaluate(async () => {
      const o = await import('/modules/orden.js');
      return { ancho: o.areaUtilW(), alto: window.innerHeight, top: o.alturaBarra() };
    });
    const tejas = ordenEquitativo(3, T);
    const g = await tablero(page);
    assert.deepEqual(cajaDe(g[0]), tejas[0]);
    assert.deepEqual(cajaDe(g[2]), tejas[2]);
    const c = cajaDe(g[1]);
    const teja = tejas[1];
    assert.ok(c.x >= teja.x && c.y >= teja.y && c.x + c.width <= teja.x + teja.width && c.y + c.height <= teja.y + teja.height, 'inside its tile');
    assert.ok(Math.abs(c.x - teja.x - (teja.x + teja.width - c.x - c.width)) <= 1, 'centred across');
    // The content area has the crop's proportion, so the page's scale has no offsets: only the crop shows.
    const contenido = await page.evaluate(() => document.querySelector('#pantalla-2 .iframe-wrapper').getBoundingClientRect().toJSON());
    assert.ok(Math.abs(contenido.width / contenido.height - 1.5) < 0.02, `content ${contenido.width} × ${contenido.height}`);
    // The page gets the layout for this content area: the crop's scale, and its corner at the content's corner.
    const capa = await page.waitForFunction(
      (ancho) => {
        const js = window.__FAKE_HOST__.calls.filter((k) => k.op === 'execute_webview_script' && k.label === 'wv-2__ta' && k.args.js.includes('scale(')).at(-1)?.args.js;
        const m = js && js.match(/scale\(([\d.e-]+)\) translate\((-?[\d.e-]+)px, (-?[\d.e-]+)px\)/);
        return m && Math.abs(Number(m[1]) - ancho / 300) < 0.01 ? m.slice(1).map(Number) : null;
      },
      contenido.width,
      { timeout: 5000 },
    );
    const [, tx, ty] = await capa.jsonValue();
    assert.ok(Math.abs(tx + 40) < 1 && Math.abs(ty + 1500) < 1, `no page around the crop shows: ${tx}, ${ty}`);

    await page.keyboard.press('Control+z');
    await page.waitForFunction(async (x) => (await import('/modules/state.js')).state.pantallas[0].x === x, inicio[0].x, { timeout: 5000 });
    assert.deepEqual((await tablero(page)).map(cajaDe), inicio.map(cajaDe));
  });
});
