// Auto-arrange in the shell against the fake host: the toolbar switch, the
// window-resize adaptation, the undo toast and the start-up repair.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { abrir, esperarLlamadas, fabricaRegistros, guardado, modulo, usarNavegador } from './harness.js';
import { ordenEquitativo, ordenPorTiers } from '../shell/modules/orden-calculo.js';

usarNavegador();

const registro = fabricaRegistros({ x: (id) => 30 + 40 * Number(id), y: 80 });

// Auto-arrange stays as stored (on unless the test stores it off).
const shell = (t, registros, almacen = {}, op = {}) =>
  abrir(t, { ...op, almacen: { miniPantallasState: JSON.stringify(registros), user_lang: 'en', ...almacen } });

const caja = (p) => ({ x: p.x, y: p.y, width: p.width, height: p.height });
/**
 * Record geometry and the panel element's inline geometry, which must agree.
 * Both are read in one task: a start-up step (the dock's room for its rail)
 * may move a panel, record and element together, between two reads.
 */
async function geometria(page) {
  const leidos = await page.evaluate(async () =>
    (await import('/modules/state.js')).state.pantallas.map((p) => {
      const s = document.getElementById('pantalla-' + p.id)?.style;
      return {
        p: { ...p },
        estilo: s ? { x: parseFloat(s.left), y: parseFloat(s.top), width: parseFloat(s.width), height: parseFloat(s.height) } : null,
      };
    }),
  );
  const out = {};
  for (const { p, estilo } of leidos) {
    out[p.id] = caja(p);
    // A minimised panel's record holds its collapsed height; its style keeps the open one.
    if (p.minimizado) continue;
    assert.deepEqual(estilo, caja(p), `panel ${p.id}: element and record agree`);
  }
  return out;
}
/** The board as the shell measures it. */
const tablero = (page) =>
  page.evaluate(async () => {
    const o = await import('/modules/orden.js');
    return { ancho: o.areaUtilW(), alto: window.innerHeight, top: o.alturaBarra() };
  });

describe('the auto-arrange switch', () => {
  test('cycles "1" → "2" → "0" → "1", arranging at once except when turned off', async (t) => {
    const quietos = [
      registro('4', { minimizado: true, x: 5, y: 300, height: 28 }),
      registro('5', { flotante: true, x: 900, y: 500, width: 250, height: 180 }),
      { ...registro('6', { isEmpty: true, x: 7, y: 600 }) },
    ];
    const { page } = await shell(t, [registro('1', { tier: 2 }), registro('2', { tier: 1 }), ...quietos, registro('3')]);
    const btn = page.locator('#autoTileBtn');
    assert.equal(await btn.getAttribute('class').then((c) => c.includes('activo')), true, 'absent key: on');
    assert.equal(await btn.locator('.auto-modo').textContent(), '· Equal');
    const T = await tablero(page);
    // Let start-up settle (every web view hooked, two more frames) before the snapshot.
    await esperarLlamadas(page, 'hook_popup', 3, 10000);
    // The minimised panel collapses a moment after it is drawn, and its record follows its size.
    await page.waitForFunction(() => document.getElementById('pantalla-4')?.classList.contains('minimizada'));
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const antes = await geometria(page);

    await btn.click();
    assert.equal(await page.evaluate(() => localStorage.getItem('zt_autotile')), '2');
    assert.equal(await btn.locator('.auto-modo').textContent(), '· Priority');
    let g = await geometria(page);
    const [c1, c2, c3] = ordenPorTiers([2, 1, 2], T);
    assert.deepEqual([g['1'], g['2'], g['3']], [c1, c2, c3]);
    for (const id of ['4', '5', '6']) assert.deepEqual(g[id], antes[id], `panel ${id} is never arranged`);

    await page.evaluate(() => {
      const el = document.getElementById('pantalla-1');
      el.style.left = '333px';
    });
    await page.evaluate(async () => {
      const { buscarPantalla } = await import('/modules/state.js');
      buscarPantalla('1').x = 333;
    });
    await btn.click();
    assert.equal(await page.evaluate(() => localStorage.getItem('zt_autotile')), '0');
    assert.equal(await btn.getAttribute('class').then((c) => c.includes('activo')), false);
    assert.equal(await btn.locator('.auto-modo').textContent(), '');
    g = await geometria(page);
    assert.equal(g['1'].x, 333, 'turning off moves nothing');

    await btn.click();
    assert.equal(await page.evaluate(() => localStorage.getItem('zt_autotile')), '1');
    g = await geometria(page);
    assert.deepEqual([g['1'], g['2'], g['3']], ordenEquitativo(3, T));
    assert.deepEqual(caja((await guardado(page)).find((p) => p.id === '3')), g['3'], 'saved');
  });

  test('the tier chip cycles 2 → 3 → 1 and re-arranges by tiers only in priority mode', async (t) => {
    // Wide enough for the chip to stay in the header rather than in its menu.
    const { page } = await shell(t, [registro('1', { x: 20, width: 600 }), registro('2', { x: 640, width: 600 })], { zt_autotile: '2' });
    const T = await tablero(page);
    await page.click('#pantalla-1 .tier-chip');
    assert.equal(await page.textContent('#pantalla-1 .tier-chip'), 'Small');
    let g = await geometria(page);
    assert.deepEqual([g['1'], g['2']], ordenPorTiers([3, 2], T));
    await page.click('#pantalla-1 .tier-chip');
    assert.equal(await page.getAttribute('#pantalla-1 .tier-chip', 'class').then((c) => c.includes('tier-1')), true);
    g = await geometria(page);
    assert.deepEqual([g['1'], g['2']], ordenPorTiers([1, 2], T));
    assert.equal((await guardado(page))[0].tier, 1);
  });
});

describe('window resize', () => {
  test('with auto-arrange on, the board is re-arranged for the new size and the undo toast shows over the web views', async (t) => {
    const { page } = await shell(t, [registro('1'), registro('2'), registro('3')]);
    await page.waitForFunction(() => window.__FAKE_HOST__.calls.filter((c) => c.op === 'hook_popup').length >= 3, null, { timeout: 5000 });
    await page.setViewportSize({ width: 1000, height: 700 });
    await page.waitForSelector('#zt-undo-toast', { timeout: 5000 });
    const T = await tablero(page);
    assert.equal(T.ancho, 956);
    const g = await geometria(page);
    assert.deepEqual([g['1'], g['2'], g['3']], ordenEquitativo(3, T));
    assert.equal(await page.textContent('#zt-undo-toast span'), 'Board rearranged');
    assert.equal(await page.textContent('#zt-undo-toast .zt-undo-btn'), 'Undo');

    // Panel 3 spans the bottom row, under the toast: once the toast has
    // settled, its web view's clip has a hole exactly where the toast is.
    await page.waitForFunction(() => document.getElementById('zt-undo-toast').getAnimations().length === 0, null, { timeout: 5000 });
    const hueco = await page.evaluate(() => {
      const f = document.getElementById('zt-undo-toast').getBoundingClientRect();
      const c = document.querySelector('#pantalla-3 .iframe-wrapper').getBoundingClientRect();
      const r = (v) => Math.floor(v + 0.5);
      return [r(f.left - c.left), r(f.top - c.top), r(f.width), r(Math.min(f.bottom, c.bottom) - f.top)];
    });
    assert.ok(hueco[2] > 0 && hueco[3] > 0);
    await page.waitForFunction(
      (h) => JSON.stringify(window.__FAKE_HOST__.calls.filter((c) => c.op === 'set_webview_clip' && c.label === 'wv-3__ta').at(-1).args.holes) === JSON.stringify([h]),
      hueco,
      { timeout: 5000 },
    );
  });

  /** Rounds as the board does: to the nearest integer, halves upwards. */
  const r = (v) => Math.floor(v + 0.5);
  /** A manual-mode rescale of a box from one window to another, bounds included. */
  const escalada = (c, de, a, top) => {
    const rx = a.w / de.w;
    const ry = (a.h - top) / (de.h - top);
    return {
      x: r(c.x * rx),
      y: r(top + (c.y - top) * ry),
      width: Math.min(Math.max(200, a.w), Math.max(200, r(c.width * rx))),
      height: Math.min(Math.max(150, a.h - top), Math.max(150, r(c.height * ry))),
    };
  };
  /** Resizes the window and waits for the rescale, seen on panel 1 (its left edge changes). */
  const redimensionar = async (page, w, h) => {
    const antes = await page.evaluate(() => document.getElementById('pantalla-1').style.left);
    await page.setViewportSize({ width: w, height: h });
    await page.waitForFunction((a) => document.getElementById('pantalla-1').style.left !== a, antes, { timeout: 5000 });
  };
  /** A restart: the same stored board in a new document, once start-up (the dock's step included) is over. */
  const reiniciar = async (page) => {
    await page.reload();
    await page.waitForFunction(() => document.readyState === 'complete');
    await page.waitForFunction(() => window.__FAKE_HOST__.calls.some((c) => c.op === 'hook_popup'), null, { timeout: 5000 });
    await page.evaluate(() => new Promise((res) => setTimeout(res, 600)));
  };
  const ids = (g, lista) => lista.map((id) => g[id]);

  // Four panels side by side in 800 × 600 (usable width 756), as a user lays them out.
  const cuatro = () => [
    registro('1', { x: 12, y: 50, width: 180, height: 200 }),
    registro('2', { x: 198, y: 50, width: 180, height: 200 }),
    registro('3', { x: 384, y: 50, width: 180, height: 200 }),
    registro('4', { x: 570, y: 50, width: 180, height: 200 }),
  ];
  const casos = [
    {
      nombre: '800 × 600 → 1000 × 700: x, y, width and height scale with the window; stored as shown; a restart shows it',
      inicio: { w: 800, h: 600 },
      registros: cuatro(),
      pasos: [{ w: 1000, h: 700 }],
      esperado: (regs, T) => regs.map((p) => escalada(caja(p), { w: 800, h: 600 }, { w: 1000, h: 700 }, T.top)),
      comprobar: (g) => {
        // The board grows with the window: its right edge goes from 750 to 938, not to the old size.
        assert.equal(g['4'].x + g['4'].width, 938);
      },
    },
    {
      nombre: '1000 × 700 → 800 × 600 → 1000 × 700: back to the user\'s layout, bounds and rounding included',
      inicio: { w: 1000, h: 700 },
      registros: [
        // 220 wide shrinks to the 200 minimum; scaled back from that it would be 250.
        registro('1', { x: 15, y: 61, width: 220, height: 161 }),
        registro('2', { x: 253, y: 61, width: 333, height: 401 }),
        registro('3', { x: 611, y: 477, width: 345, height: 223 }),
      ],
      pasos: [{ w: 800, h: 600 }, { w: 1000, h: 700 }],
      esperado: (regs) => regs.map(caja),
    },
    {
      nombre: 'a minimised and a floating panel are left as they are; the others scale',
      inicio: { w: 800, h: 600 },
      registros: [
        registro('1', { x: 20, y: 60, width: 300, height: 250 }),
        registro('2', { minimizado: true, x: 400, y: 120, width: 300, height: 250 }),
        registro('3', { flotante: true, burbuja: false, x: 350, y: 300, width: 250, height: 180 }),
      ],
      pasos: [{ w: 1000, h: 700 }],
      esperado: (regs, T, antes) => [escalada(caja(regs[0]), { w: 800, h: 600 }, { w: 1000, h: 700 }, T.top), antes['2'], antes['3']],
    },
  ];

  for (const c of casos) {
    test(`in manual mode, ${c.nombre}`, async (t) => {
      const { page, errores } = await shell(t, c.registros, { zt_autotile: '0' }, { viewport: { width: c.inicio.w, height: c.inicio.h } });
      const lista = c.registros.map((p) => p.id);
      await reiniciar(page); // start-up settled, the dock's step included
      const antes = await geometria(page);
      assert.deepEqual(ids(antes, lista.filter((id) => !c.registros.find((p) => p.id === id).minimizado)),
        c.registros.filter((p) => !p.minimizado).map(caja), 'start-up keeps a layout that fits');
      for (const paso of c.pasos) {
        await redimensionar(page, paso.w, paso.h);
        const { ancho } = await tablero(page);
        const g = await geometria(page);
        for (const id of lista) assert.ok(g[id].x + g[id].width <= ancho, `${paso.w} × ${paso.h}: panel ${id} ends left of the rail`);
      }
      const T = await tablero(page);
      const esperado = c.esperado(c.registros, T, antes);
      const g = await geometria(page);
      assert.deepEqual(ids(g, lista), esperado);
      c.comprobar?.(g);
      assert.deepEqual((await guardado(page)).map(caja), esperado, 'what shows is what is stored');
      assert.equal(await page.locator('#zt-undo-toast').count(), 0, 'no toast');
      await reiniciar(page);
      assert.deepEqual(ids(await geometria(page), lista), esperado, 'a restart at this size shows the same board');
      assert.deepEqual(errores, []);
    });
  }

  // The window may open at another size than the board was laid out in: the
  // screen is smaller now, or the window changed just before the last exit.
  for (const autotile of ['0', '1']) {
    test(`a board laid out in 1000 × 700 and opened in 800 × 600 is adapted at start as that resize would (zt_autotile ${autotile})`, async (t) => {
      const hecho = [
        registro('1', { x: 15, y: 61, width: 220, height: 161 }),
        registro('2', { x: 253, y: 61, width: 333, height: 401 }),
        registro('3', { x: 611, y: 477, width: 330, height: 223 }),
      ];
      const { page, errores } = await shell(t, hecho, { zt_autotile: autotile, zt_ventana: JSON.stringify({ w: 1000, h: 700 }) }, { viewport: { width: 800, height: 600 } });
      await page.waitForFunction(() => window.__FAKE_HOST__.calls.filter((c) => c.op === 'hook_popup').length >= 3, null, { timeout: 5000 });
      const T = await tablero(page);
      const esperado = autotile === '0'
        ? hecho.map((p) => escalada(caja(p), { w: 1000, h: 700 }, { w: 800, h: 600 }, T.top))
        : ordenEquitativo(3, T);
      assert.deepEqual(ids(await geometria(page), ['1', '2', '3']), esperado);
      assert.deepEqual((await guardado(page)).map(caja), esperado, 'stored as shown');
      assert.equal(await page.evaluate(() => localStorage.getItem('zt_ventana')), JSON.stringify({ w: 800, h: 600 }));
      if (autotile === '0') {
        await redimensionar(page, 1000, 700);
        assert.deepEqual(ids(await geometria(page), ['1', '2', '3']), hecho.map(caja), 'the window it was laid out in gives it back');
      }
      assert.deepEqual(errores, []);
    });
  }
});

describe('undo', () => {
  test('Undo restores the snapshot, skipping a panel closed since the arrangement', async (t) => {
    const regs = [registro('1'), registro('2'), registro('3', { x: 800, y: 400 })];
    const { page } = await shell(t, regs, { zt_autotile: '0' });
    await modulo(page, 'orden.js', 'aplicarAutoOrden');
    await modulo(page, 'pantallas.js', 'cerrarPantalla', '2');
    await page.click('#zt-undo-toast .zt-undo-btn');
    const g = await geometria(page);
    assert.deepEqual(Object.keys(g).sort(), ['1', '3']);
    assert.deepEqual([g['1'], g['3']], [caja(regs[0]), caja(regs[2])]);
    assert.deepEqual((await guardado(page)).map(caja), [caja(regs[0]), caja(regs[2])]);
    assert.equal(await page.locator('#zt-undo-toast').count(), 0);
  });

  test('the toast lives 6000 ms; a new arrangement replaces it and only the latest can be undone', async (t) => {
    const regs = [registro('1'), registro('2')];
    const { page } = await shell(t, regs, { zt_autotile: '0' }, { reloj: true });
    await page.clock.runFor(100);
    await modulo(page, 'orden.js', 'ordenarTablero');
    const tras1 = await geometria(page);
    await page.clock.runFor(3000);
    await modulo(page, 'orden.js', 'ordenarPorTiers'); // same geometry here (one tier), new snapshot
    await page.clock.runFor(5900);
    assert.equal(await page.locator('.zt-undo-toast').count(), 1, 'one toast, its timer restarted');
    await page.clock.runFor(200);
    assert.equal(await page.locator('.zt-undo-toast').count(), 0);

    await page.evaluate(async () => {
      const { buscarPantalla } = await import('/modules/state.js');
      Object.assign(buscarPantalla('1'), { x: 5, y: 60 });
    });
    await modulo(page, 'orden.js', 'ordenarTablero');
    await page.click('#zt-undo-toast .zt-undo-btn');
    const g = await geometria(page);
    assert.deepEqual(g['1'], { ...tras1['1'], x: 5, y: 60 });
    assert.deepEqual(g['2'], tras1['2']);
  });

  test('an arrangement with nothing to arrange shows no toast and saves nothing', async (t) => {
    const { page } = await shell(t, [registro('1', { minimizado: true })], { zt_autotile: '0' });
    // Let start-up settle first: the web view is created and the minimised
    // panel's collapsed height is saved.
    await page.waitForFunction(() => {
      const [p] = JSON.parse(localStorage.getItem('miniPantallasState'));
      return window.__FAKE_HOST__.calls.some((c) => c.op === 'hook_popup') && p.height < 300;
    });
    const antes = await page.evaluate(() => localStorage.getItem('miniPantallasState'));
    await modulo(page, 'orden.js', 'aplicarAutoOrden');
    assert.equal(await page.locator('#zt-undo-toast').count(), 0);
    assert.equal(await page.evaluate(() => localStorage.getItem('miniPantallasState')), antes);
  });
});

describe('start-up repair', () => {
  test('absurd stored geometry is repaired at start and the repair is logged', async (t) => {
    const { page } = await shell(t, [registro('1', { width: 194797 }), registro('2', { width: null, x: 'a' })], { zt_autotile: '0' });
    const g = await geometria(page);
    assert.equal(g['1'].width, 1280);
    assert.deepEqual([g['2'].width, g['2'].x], [400, 20]);
    assert.deepEqual((await guardado(page)).map((p) => p.width), [1280, 400]);

    const lineas = [];
    // Only the repair's own lines: start-up's queued lines (hooks) may still be on their way.
    page.on('request', (q) => q.url().startsWith('http://127.0.0.1:14233/log') && q.postData()?.startsWith('SANEO') && lineas.push(q.postData()));
    await page.evaluate(async () => {
      const { buscarPantalla } = await import('/modules/state.js');
      buscarPantalla('1').height = NaN;
    });
    await modulo(page, 'orden.js', 'sanearGeometria');
    for (let i = 0; i < 100 && lineas.length === 0; i++) await page.waitForTimeout(20);
    assert.deepEqual(lineas, ['SANEO: geometria corregida']);
    assert.equal((await geometria(page))['1'].height, 300);
  });
});
