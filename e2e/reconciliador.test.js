// The view owner on Playwright's fake clock against the fake host: what it
// sends, and that it sends nothing when nothing changed; start-up cost,
// stacking values, and the faults of the placement it replaced.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { abrir, abrirShell, almacenTablero, esperarLlamadas, fabricaRegistros, guardado, llamadas, modulo, navegador, servidor, usarNavegador } from './harness.js';

usarNavegador();

const registro = fabricaRegistros();

/** The shell with these records (manual placement, English), its clock paused. */
async function tablero(t, registros, op = {}) {
  return abrir(t, { reloj: true, ...op, almacen: almacenTablero(registros, op.almacen) });
}

/** Host messages (commands and window-layer operations, not local subscriptions) by label. */
async function mensajes(page) {
  // Listeners the host's script interface keeps in the page: no message reaches the host.
  const locales = new Set(['once', 'onTitleChanged', 'onLoadCommitted', 'onProcessTerminated', 'onLoadFailed', 'onAudioChanged', 'onPressed']);
  return (await llamadas(page)).filter((c) => c.kind !== 'app' && !locales.has(c.op));
}

const contenido = (page, id) =>
  page.evaluate((i) => document.querySelector(`#pantalla-${i} .iframe-wrapper`).getBoundingClientRect().toJSON(), id);

describe('sending only differences', () => {
  test('a settled board sends nothing on its timers, passes and clicks; a change nobody reported is picked up', async (t) => {
    const { page } = await tablero(t, [registro('1'), registro('2', { x: 600 })]);
    await page.clock.runFor(6000);
    await page.evaluate(() => window.__FAKE_HOST__.clearCalls());
    // Periodic requests, visibility passes, a click on the bare board.
    await page.clock.runFor(9100);
    await modulo(page, 'webviews.js', 'solicitar');
    await page.mouse.click(700, 700);
    await page.clock.runFor(400);
    assert.deepEqual(await mensajes(page), []);

    // A record changed behind the owner's back: the next periodic request sends it, and only it.
    await page.evaluate(async () => {
      const { buscarPantalla } = await import('/modules/state.js');
      buscarPantalla('1').zoom = 0.8;
    });
    await page.clock.runFor(3000);
    assert.deepEqual((await mensajes(page)).map((c) => [c.op, c.label, c.args.factor]), [['set_webview_zoom', 'wv-1__ta', 0.8]]);
  });

  test('two moves in one frame place the web view where the panel ended', async (t) => {
    const { page } = await tablero(t, [registro('1')]);
    await page.clock.runFor(6000);
    await page.evaluate(() => (document.getElementById('pantalla-1').style.left = '300px'));
    // No frame in between: the first placement request is still pending.
    await page.evaluate(() => (document.getElementById('pantalla-1').style.left = '500px'));
    await page.clock.runFor(40);
    const r = await contenido(page, '1');
    const v = (await page.evaluate(() => window.__FAKE_HOST__.views()))['wv-1__ta'];
    assert.deepEqual([v.x, v.y], [Math.round(r.left), Math.round(r.top)]);
  });

  test("a page's load commit re-sends its page-side state once; the native state stays", async (t) => {
    const crop = { absX: 40, absY: 900, absW: 300, absH: 200, origWebviewW: 1280, origWebviewH: 720 };
    const recortado = registro('2', { x: 600, modo: 'recortar', crop, freezeSize: true, zoom: 1, width: 310, height: 250, interactuar: false });
    const { page } = await tablero(t, [registro('1'), recortado]);
    await page.clock.runFor(6000);
    await page.evaluate(() => window.__FAKE_HOST__.clearCalls());
    for (const label of ['wv-1__ta', 'wv-2__ta']) await page.evaluate((l) => window.__FAKE_HOST__.committed(l), label);
    await page.clock.runFor(3100);
    const porLabel = (l) => mensajes(page).then((ms) => ms.filter((c) => c.label === l));
    // One message carries both scripts; the zoom belongs to the view and is not sent again.
    const [plano, ...masPlano] = await porLabel('wv-1__ta');
    assert.deepEqual([plano.op, masPlano], ['execute_webview_script', []]);
    assert.ok(plano.args.js.includes("style.transform=''") && plano.args.js.includes('mp-style'));
    const [cortado, ...masCortado] = await porLabel('wv-2__ta');
    assert.deepEqual([cortado.op, masCortado], ['execute_webview_script', []]);
    assert.ok(cortado.args.js.includes('translate('), 'the crop layout reaches the new page');
    assert.ok(cortado.args.js.includes('mp-pan'), 'so does the locked page style');
  });
});

describe('a new page', () => {
  test("scripts wait for the page's first commit; the zoom does not", async (t) => {
    const { page } = await tablero(t, [registro('1')], { config: { commitOnCreate: false } });
    await page.clock.runFor(600);
    const ops = async () => (await mensajes(page)).filter((c) => c.label === 'wv-1__ta').map((c) => c.op);
    assert.ok((await ops()).includes('set_webview_zoom'));
    assert.equal((await ops()).includes('execute_webview_script'), false, 'nothing for the empty first document');
    await page.evaluate(() => window.__FAKE_HOST__.committed('wv-1__ta'));
    await page.clock.runFor(40);
    assert.equal((await ops()).filter((o) => o === 'execute_webview_script').length, 1, 'page style and layout, in one message');
  });
});

describe('start-up', () => {
  test('12 stored panels: each view gets its clip, zoom, page scripts and hook once; the stacking ends right with few raises', async (t) => {
    const recs = Array.from({ length: 12 }, (_, i) =>
      registro(String(101 + i), { x: 10 + (i % 4) * 300, y: 60 + Math.floor(i / 4) * 240, width: 290, height: 230, zIndex: 12 - i }),
    );
    const { page, errores } = await tablero(t, recs);
    await page.clock.runFor(6000);
    const ms = await mensajes(page);
    const labels = recs.map((r) => `wv-${r.id}__ta`);
    for (const label of labels) {
      const ops = ms.filter((c) => c.label === label).map((c) => c.op);
      const n = (op) => ops.filter((o) => o === op).length;
      // A new view is made where its panel is, shown and taking input.
      assert.deepEqual(
        ['create', 'show', 'setPosition', 'setSize', 'set_webview_clip', 'set_webview_zoom', 'execute_webview_script', 'hook_popup'].map(n),
        [1, 0, 0, 0, 1, 1, 1, 1],
        `${label}: ${ops}`,
      );
      assert.ok(n('set_webview_interactive') <= 1 && n('raise_webview') <= 1, `${label}: ${ops}`);
    }
    // The host stacks each new view on top; the raises sent then give the panels' order.
    const nativo = ms.filter((c) => c.op === 'create').map((c) => c.label);
    for (const c of ms.filter((m) => m.op === 'raise_webview')) nativo.push(...nativo.splice(nativo.indexOf(c.label), 1));
    const z = await page.evaluate(() => [...document.querySelectorAll('.mini-pantalla')].map((e) => [e.id, Number(e.style.zIndex)]));
    const porZ = z.sort((a, b) => a[1] - b[1]).map(([id]) => `wv-${id.slice(9)}__ta`);
    assert.deepEqual(nativo, porZ, 'native stacking in the panels\' order');
    const porPanel = ms.filter((c) => labels.includes(c.label)).length / labels.length;
    assert.ok(porPanel <= 7, `${porPanel} messages per panel`);
    assert.deepEqual(errores, []);
  });

  test('a stored tab that is no object does not stop the web view', async (t) => {
    const { page, errores } = await tablero(t, [registro('1', { tabs: [null, { url: 'https://b.example/', titulo: null }], tabActiva: 1 })]);
    await page.clock.runFor(600);
    const [c] = await llamadas(page, 'create');
    assert.equal(c.args.url, 'https://b.example/');
    const [r] = await guardado(page);
    assert.equal(r.tabs.length, 1);
    assert.equal(r.tabActiva, 0);
    assert.deepEqual(errores, []);
  });

  test('a panel outside the window is pulled into it at start; its view follows and what shows is stored', async (t) => {
    const grande = registro('1', { x: 100, y: 900, width: 500, height: 300 });
    const cabe = registro('2', { x: 700, y: 100, width: 400, height: 300 });
    const { page } = await tablero(t, [grande, cabe]);
    await page.clock.runFor(600);
    const caja = (r) => [r.x, r.y, r.width, r.height];
    const enPantalla = () => page.evaluate(() => ['1', '2'].map((id) => {
      const s = document.getElementById('pantalla-' + id).style;
      return [s.left, s.top, s.width, s.height].map((v) => parseFloat(v));
    }));
    // 1280 × 800: the first panel is pulled up into the window, the second is left alone.
    const [p1, p2] = await enPantalla();
    assert.deepEqual(p1, [100, 740, 500, 300]);
    assert.deepEqual(p2, caja(cabe));
    assert.deepEqual((await guardado(page)).map(caja), [p1, p2], 'stored as shown');
    const [c] = (await llamadas(page, 'create')).filter((k) => k.label.startsWith('wv-1'));
    const r = await page.evaluate(() => {
      const b = document.querySelector('#pantalla-1 .iframe-wrapper').getBoundingClientRect();
      return [Math.round(b.left), Math.round(b.top)];
    });
    assert.deepEqual([c.args.x, c.args.y], r, 'the view is made where the panel shows');
  });

  test("the start-up repair's log line waits for the bridge token", async (t) => {
    const s = await abrirShell(navegador, servidor.url, {
      almacen: { miniPantallasState: JSON.stringify([registro('1', { width: 20 })]), zt_autotile: '0', user_lang: 'en' },
    });
    t.after(() => s.context.close());
    await s.page.waitForFunction(() => window.__FAKE_HOST__.calls.some((c) => c.op === 'hook_popup'), null, { timeout: 5000 });
    const fin = Date.now() + 5000;
    while (!s.lineasLog.some((l) => l.includes('SANEO: geometria corregida')) && Date.now() < fin) await new Promise((ok) => setTimeout(ok, 20));
    assert.ok(s.lineasLog.some((l) => l.includes('SANEO: geometria corregida')), JSON.stringify(s.lineasLog));
  });
});

describe('stacking values', () => {
  test('a header press raises once; past the bound every panel is renumbered in its order, below the toolbar', async (t) => {
    const { page } = await tablero(t, [registro('1', { zIndex: 3 }), registro('2', { x: 600, zIndex: 4 })]);
    await page.clock.runFor(600);
    const zs = () => page.evaluate(() => ['1', '2'].map((id) => Number(document.getElementById('pantalla-' + id).style.zIndex)));
    const asa = (id) => page.locator(`#pantalla-${id} .drag-handle`);
    const z0 = await zs();
    await asa('1').click();
    const z1 = await zs();
    assert.equal(z1[0], Math.max(...z0) + 1, 'one above the highest, not two');
    await asa('1').click();
    assert.deepEqual(await zs(), z1, 'the top panel stays where it is');

    await page.evaluate(() => (document.getElementById('pantalla-2').style.zIndex = '5000'));
    await asa('1').click();
    await page.clock.runFor(100);
    assert.deepEqual(await zs(), [2, 1], 'renumbered, the pressed panel on top');
    assert.deepEqual((await guardado(page)).map((r) => r.zIndex), [2, 1]);
    const raises = (await llamadas(page, 'raise_webview')).map((c) => c.label);
    assert.equal(raises.at(-1), 'wv-1__ta');
  });
});

describe('a fast start', () => {
  /** The plan the first run handed over, and the board it stored. */
  async function primeraVez(t, registros) {
    const { page } = await tablero(t, registros);
    await page.clock.runFor(6000);
    const plan = await page.evaluate(() => window.__FAKE_HOST__.plan());
    const vistas = await page.evaluate(() => window.__FAKE_HOST__.views());
    const almacen = await page.evaluate(() => ({ ...localStorage }));
    return { page, plan, vistas, almacen };
  }

  test('a board of more views than the host makes at start hands over the top ones, so the window size is still kept', async (t) => {
    const registros = Array.from({ length: 66 }, (_, i) => registro(String(i + 1), { x: 10 + 10 * i, y: 60, width: 300, height: 200, zIndex: i + 1 }));
    const { plan } = await primeraVez(t, registros);
    assert.deepEqual(plan.window, { width: 1280, height: 800 });
    assert.deepEqual(plan.views.map((v) => v.label), registros.slice(2).map((p) => `wv-${p.id}__ta`));
  });

  test('the shown views go into the start plan; the next start adopts them and sends them only what they lack', async (t) => {
    const { page, plan, vistas, almacen } = await primeraVez(t, [
      registro('1'),
      registro('2', { x: 300, y: 200, zIndex: 3 }),
      registro('3', { x: 800, minimizado: true }),
    ]);
    // Shown views only, bottom → top, each with what it was last sent.
    assert.deepEqual(plan.window, { width: 1280, height: 800 });
    assert.deepEqual(plan.views.map((v) => v.label), ['wv-1__ta', 'wv-2__ta']);
    for (const v of plan.views) {
      const w = vistas[v.label];
      assert.deepEqual([v.url, v.x, v.y, v.width, v.height, v.zoom, v.separate], [w.url, w.x, w.y, w.width, w.height, 0.6, false]);
      assert.ok(v.clip && v.clip.holes, v.label);
    }
    // Panel 2 overlaps panel 1: panel 1's clip has its hole.
    assert.equal(plan.views[0].clip.holes.length, 1);
    // Nothing changes, nothing is sent again.
    await page.evaluate(() => window.__FAKE_HOST__.clearCalls());
    await page.clock.runFor(10000);
    assert.deepEqual(await llamadas(page, 'startPlan'), []);

    const { page: otra } = await tablero(t, [], { almacen, config: { startPlan: plan } });
    await otra.clock.runFor(6000);
    const m = await mensajes(otra);
    const para = (label) => m.filter((c) => c.label === label).map((c) => c.op);
    // The planned views are taken, not made: no move, size, zoom or clip;
    // their pages get the page scripts and the popup hook (and the stacking
    // and input what the board asks for).
    assert.deepEqual(m.filter((c) => c.op === 'create').map((c) => c.label), ['wv-3__ta']);
    for (const label of ['wv-1__ta', 'wv-2__ta']) {
      const ops = para(label);
      for (const op of ['setPosition', 'setSize', 'set_webview_zoom', 'set_webview_clip', 'show']) assert.ok(!ops.includes(op), label + ' ' + op);
      for (const op of ['execute_webview_script', 'hook_popup']) assert.equal(ops.filter((o) => o === op).length, 1, label + ' ' + op);
    }
    assert.deepEqual(m.filter((c) => c.op === 'close'), []);
    const ahora = await otra.evaluate(() => window.__FAKE_HOST__.views());
    assert.deepEqual(Object.keys(ahora).sort(), ['wv-1__ta', 'wv-2__ta', 'wv-3__ta']);
    assert.equal(ahora['wv-3__ta'].visible, false);
    // Both panels show their page.
    assert.deepEqual(
      await otra.evaluate(() => [...document.querySelectorAll('.mini-pantalla.con-vista')].map((e) => e.id).sort()),
      ['pantalla-1', 'pantalla-2'],
    );
    // A page that commits a load later still gets its scripts again.
    await otra.evaluate(() => window.__FAKE_HOST__.clearCalls());
    await otra.evaluate(() => window.__FAKE_HOST__.committed('wv-1__ta'));
    await otra.clock.runFor(100);
    assert.deepEqual((await llamadas(otra, 'execute_webview_script')).map((c) => c.label), ['wv-1__ta']);
  });

  test('a planned view for another address or no panel is closed; the plan follows closes and moves', async (t) => {
    const { plan, almacen } = await primeraVez(t, [registro('1'), registro('2', { x: 600 })]);
    const cambiado = structuredClone(plan);
    cambiado.views[0].url = 'https://elsewhere.example/';
    cambiado.views.push({ ...plan.views[1], label: 'wv-9__ta' });
    const { page } = await tablero(t, [], { almacen, config: { startPlan: cambiado } });
    await page.clock.runFor(6000);
    const m = await mensajes(page);
    assert.deepEqual(m.filter((c) => c.op === 'close').map((c) => c.label).sort(), ['wv-1__ta', 'wv-9__ta']);
    assert.deepEqual(m.filter((c) => c.op === 'create').map((c) => [c.label, c.args.url]), [['wv-1__ta', 'https://site-1.example/']]);
    const vistas = await page.evaluate(() => window.__FAKE_HOST__.views());
    assert.deepEqual(Object.keys(vistas).sort(), ['wv-1__ta', 'wv-2__ta']);

    // Closing a panel and moving the other: the plan follows once they settle.
    await page.evaluate(async () => {
      const { cerrarPantalla } = await import('/modules/pantallas.js');
      await cerrarPantalla('1');
      document.getElementById('pantalla-2').style.left = '700px';
    });
    await page.clock.runFor(3000);
    const despues = await page.evaluate(() => window.__FAKE_HOST__.plan());
    const v2 = (await page.evaluate(() => window.__FAKE_HOST__.views()))['wv-2__ta'];
    assert.deepEqual(despues.views.map((v) => [v.label, v.x]), [['wv-2__ta', v2.x]]);
    assert.ok(v2.x > plan.views[1].x);

    // A window resized with no view changing: the plan gets its new size.
    await page.evaluate(() => addEventListener('resize', () => (window.__redimensionada = true), { once: true }));
    await page.setViewportSize({ width: 1100, height: 700 });
    // The resize event comes with a rendering step, which the paused clock holds.
    for (let i = 0; i < 100 && !(await page.evaluate(() => window.__redimensionada === true)); i++) await page.clock.runFor(20);
    await page.clock.runFor(1500);
    assert.deepEqual((await page.evaluate(() => window.__FAKE_HOST__.plan())).window, { width: 1100, height: 700 });
  });

  test('a plan for another window size is not used; without the host the board starts the usual way', async (t) => {
    const { plan, almacen } = await primeraVez(t, [registro('1')]);
    const { page } = await tablero(t, [], { almacen, config: { startPlan: plan }, viewport: { width: 1000, height: 700 } });
    await page.clock.runFor(3000);
    assert.deepEqual((await llamadas(page, 'create')).map((c) => c.label), ['wv-1__ta']);
    // The host's refusal is logged and the board is unaffected.
    const { page: sinPlan, lineasLog } = await tablero(t, [registro('1')], { config: { failures: { 'webview.prepared': 'x', 'webview.startPlan': 'disk full' } } });
    await sinPlan.clock.runFor(3000);
    assert.deepEqual((await llamadas(sinPlan, 'create')).map((c) => c.label), ['wv-1__ta']);
    assert.ok(lineasLog.some((l) => l.includes('disk full')), lineasLog.join('\n'));
  });
});

describe('closing and page reports', () => {
  test('closing a panel while its web view is being requested leaves no view, registry entry or observer', async (t) => {
    // The board's one look-up of every label (made as the shell starts)
    // fails, so each creation looks its label up on its own, and those
    // look-ups answer only when the test lets them.
    const { page } = await tablero(t, [], { config: { failures: { 'webview.labels': 'no labels' } } });
    await page.evaluate(() => {
      const zt = window.__ZENTILE__;
      window.__soltar = [];
      for (const op of ['getByLabel']) {
        const original = zt.webview[op];
        zt.webview[op] = (...xs) => new Promise((ok) => window.__soltar.push(() => ok(original(...xs))));
      }
    });
    const data = await modulo(page, 'pantallas.js', 'crearPantalla', 'https://example.org/');
    await page.clock.runFor(30);
    assert.equal(await page.evaluate(() => window.__soltar.length), 1, 'the creation waits for its look-up');
    const cierre = page.evaluate(async (id) => {
      const { cerrarPantalla } = await import('/modules/pantallas.js');
      await cerrarPantalla(id);
    }, data.id);
    // The close waits for its own look-up too: both answer together.
    await page.waitForFunction(() => window.__soltar.length === 2, null, { polling: 20, timeout: 5000 });
    for (let i = 0; i < 5; i++) {
      await page.evaluate(() => window.__soltar.splice(0).forEach((f) => f()));
      await page.clock.runFor(200);
    }
    await cierre;
    assert.deepEqual(await page.evaluate(() => window.__FAKE_HOST__.views()), {});
    assert.deepEqual(await llamadas(page, 'show'), []);
    assert.equal(await modulo(page, 'webviews.js', 'estadoDe', data.id), null, 'no view, observer or timer is kept');
  });

  test('a title that did not change is not saved again', async (t) => {
    const { page } = await tablero(t, [registro('1')]);
    await page.clock.runFor(600);
    await page.evaluate(() => window.__FAKE_HOST__.title('wv-1__ta', 'Inbox'));
    const guardados = await page.evaluate(() => {
      let n = 0;
      const set = Storage.prototype.setItem;
      Storage.prototype.setItem = function (k, v) {
        if (k === 'miniPantallasState') n++;
        return set.call(this, k, v);
      };
      window.__FAKE_HOST__.title('wv-1__ta', 'Inbox');
      window.__FAKE_HOST__.title('wv-1__ta', ' Inbox ');
      Storage.prototype.setItem = set;
      return n;
    });
    assert.equal(guardados, 0);
    assert.equal((await guardado(page))[0].tituloPagina, 'Inbox');
  });
});

describe('hidden pages sleep', () => {
  const crop = { absX: 40, absY: 900, absW: 300, absH: 200, origWebviewW: 1280, origWebviewH: 720 };
  const registros = [
    registro('1', { zoom: 0.7 }),
    registro('2', { x: 600, modo: 'recortar', crop, freezeSize: true, zoom: 1, width: 310, height: 250, interactuar: false }),
  ];
  const vistas = (page) => page.evaluate(() => window.__FAKE_HOST__.views());
  /** The board with the sleep setting at 10 minutes (unless the test says otherwise). */
  const dormilon = (t, regs, op = {}) => tablero(t, regs, { ...op, almacen: { zt_dormir_min: '10', ...(op.almacen || {}) } });
  const minimizar = (page, id) => page.click(`#pantalla-${id} .min-btn`);

  test('a page hidden past the setting closes, says so, and comes back at its place with its zoom, crop and input', async (t) => {
    const { page } = await dormilon(t, registros);
    await page.clock.runFor(6000);
    const rects = await Promise.all(['1', '2'].map((id) => contenido(page, id)));
    for (const id of ['1', '2']) await minimizar(page, id);
    await page.clock.runFor(9 * 60000);
    assert.deepEqual(Object.keys(await vistas(page)).sort(), ['wv-1__ta', 'wv-2__ta'], 'still awake before 10 minutes');
    await page.clock.runFor(60000 + 3100);
    assert.deepEqual(await vistas(page), {}, 'asleep after 10 minutes');
    assert.equal(await page.locator('#pantalla-1 .sleep-badge').isVisible(), true);
    assert.equal(await page.textContent('#pantalla-1 .sleep-badge'), 'Sleeping');

    await page.evaluate(() => window.__FAKE_HOST__.clearCalls());
    for (const id of ['1', '2']) await minimizar(page, id);
    await page.clock.runFor(200);
    const v = await vistas(page);
    const creates = await llamadas(page, 'create');
    assert.deepEqual(creates.map((c) => [c.label, c.args.url]), [['wv-1__ta', 'https://site-1.example/'], ['wv-2__ta', 'https://site-2.example/']]);
    assert.deepEqual([v['wv-1__ta'].x, v['wv-1__ta'].y, v['wv-1__ta'].visible], [Math.round(rects[0].left), Math.round(rects[0].top), true]);
    assert.deepEqual([v['wv-2__ta'].width, v['wv-2__ta'].height], [1280, 720], 'the crop keeps its viewport');
    const ms = await mensajes(page);
    const de = (l, op) => ms.filter((c) => c.label === l && c.op === op);
    assert.deepEqual(de('wv-1__ta', 'set_webview_zoom').map((c) => c.args.factor), [0.7]);
    assert.ok(de('wv-2__ta', 'execute_webview_script').some((c) => c.args.js.includes('translate(')), 'the crop layout');
    assert.equal(de('wv-2__ta', 'set_webview_interactive').at(-1).args.interactive, false, 'still locked');
    assert.equal(de('wv-1__ta', 'hook_popup').length, 1, 'the new view is hooked');
    assert.equal(await page.locator('#pantalla-1 .sleep-badge').isVisible(), false);
  });

  /** The session states the view owner keeps for a mini-screen, { label: address }; null when it keeps nothing for it. */
  const sesiones = async (page, id) => (await modulo(page, 'webviews.js', 'estadoDe', id))?.sesiones ?? null;
  /** Runs the clock past the 10-minute setting and waits for the `n`-th close. */
  const dormirHasta = async (page, n) => {
    await page.clock.runFor(10 * 60000 + 3100);
    await esperarLlamadas(page, 'close', n);
  };
  /** Shows a sleeping panel again and answers the create call its wake made. */
  const despertar = async (page, id) => {
    const antes = (await llamadas(page, 'create')).length;
    await minimizar(page, id);
    await page.clock.runFor(200);
    await esperarLlamadas(page, 'create', antes + 1);
    return (await llamadas(page, 'create')).at(-1);
  };

  test("a sleeping page's session state is taken before it closes, given once to its new view, dropped with its panel", async (t) => {
    const { page } = await dormilon(t, [registros[0]]);
    await page.clock.runFor(6000);
    await page.evaluate(() => window.__FAKE_HOST__.setSessionState('wv-1__ta', 'c2Nyb2xsZWQgMjM0NQ=='));
    await minimizar(page, '1');
    await dormirHasta(page, 1);
    const orden = (await llamadas(page)).filter((c) => c.label === 'wv-1__ta' && ['sessionState', 'close'].includes(c.op));
    assert.deepEqual(orden.map((c) => c.op), ['sessionState', 'close']);
    assert.deepEqual(await sesiones(page, '1'), { 'wv-1__ta': 'https://site-1.example/' });
    assert.ok(!JSON.stringify(await guardado(page)).includes('c2Nyb2xsZWQ'), 'the state is never stored with the board');

    const create = await despertar(page, '1');
    assert.deepEqual([create.label, create.args.url, create.args.sessionState], ['wv-1__ta', 'https://site-1.example/', 'c2Nyb2xsZWQgMjM0NQ==']);
    assert.deepEqual(await sesiones(page, '1'), {}, 'given once');

    // Asleep again (the new view's own state), then the panel closes: nothing is kept.
    await minimizar(page, '1');
    await dormirHasta(page, 2);
    assert.equal(Object.keys(await sesiones(page, '1')).length, 1);
    await modulo(page, 'pantallas.js', 'cerrarPantalla', '1');
    assert.equal(await sesiones(page, '1'), null);
  });

  test("a background tab's page sleeps with its state, gets it back when chosen, and loses it when the tab closes", async (t) => {
    const dosTabs = registro('1', {
      tabs: [{ url: 'https://site-1.example/', titulo: null, wid: 'ta' }, { url: 'https://b.example/', titulo: null, wid: 'tb' }],
    });
    const { page } = await dormilon(t, [dosTabs]);
    await page.clock.runFor(6000);
    const chip = (i) => page.locator('#pantalla-1 .tab-chip').nth(i);
    await chip(1).click();
    await page.clock.runFor(200);
    await esperarLlamadas(page, 'create', 2);
    await chip(0).click();
    await page.clock.runFor(200);
    await dormirHasta(page, 1);
    assert.deepEqual(Object.keys(await vistas(page)), ['wv-1__ta'], 'only the background page slept');
    const estado = btoa('fake-state wv-1__tb https://b.example/');
    assert.deepEqual(await sesiones(page, '1'), { 'wv-1__tb': 'https://b.example/' });

    await chip(1).click();
    await page.clock.runFor(200);
    await esperarLlamadas(page, 'create', 3);
    const create = (await llamadas(page, 'create')).at(-1);
    assert.deepEqual([create.label, create.args.url, create.args.sessionState], ['wv-1__tb', 'https://b.example/', estado]);

    await chip(0).click();
    await page.clock.runFor(200);
    await dormirHasta(page, 2);
    assert.deepEqual(Object.keys(await sesiones(page, '1')), ['wv-1__tb']);
    await chip(1).locator('.tab-chip-x').click();
    await page.clock.runFor(200);
    // The tab's close runs in the panel's queue: wait (bounded) for it.
    let quedan = null;
    for (let i = 0; i < 50; i++) {
      quedan = await sesiones(page, '1');
      if (quedan && Object.keys(quedan).length === 0) break;
      await new Promise((ok) => setTimeout(ok, 100));
    }
    assert.deepEqual(quedan, {});
  });

  test('without a usable state a woken page loads its address: the read failed, or the address changed while asleep', async (t) => {
    const { page } = await dormilon(t, registros);
    await page.clock.runFor(6000);
    await page.evaluate(() => window.__FAKE_HOST__.fail('webview.sessionState', 'the view is gone'));
    await minimizar(page, '1');
    await dormirHasta(page, 1);
    await page.evaluate(() => window.__FAKE_HOST__.clearFailures());
    await minimizar(page, '2');
    await dormirHasta(page, 2);
    assert.deepEqual(Object.keys(await vistas(page)), [], 'both closed, the failed read did not keep a view open');
    assert.deepEqual(Object.keys(await sesiones(page, '2')), ['wv-2__ta']);
    await page.evaluate(async () => {
      const { buscarPantalla } = await import('/modules/state.js');
      const data = buscarPantalla('2');
      data.url = data.tabs[0].url = 'https://elsewhere.example/';
    });

    const uno = await despertar(page, '1');
    const dos = await despertar(page, '2');
    assert.deepEqual([uno.args.url, 'sessionState' in uno.args], ['https://site-1.example/', false]);
    assert.deepEqual([dos.args.url, 'sessionState' in dos.args], ['https://elsewhere.example/', false]);
  });

  test('a hidden page that matters stays awake (news in its title, sound, a download, a bubble) and sleeps a full setting after', async (t) => {
    const caja = (x, y) => ({ x, y, width: 300, height: 220 });
    const dosTabs = registro('6', {
      ...caja(660, 60),
      tabs: [{ url: 'https://site-6.example/', titulo: null, wid: 'ta' }, { url: 'https://radio.example/', titulo: null, wid: 'tb' }],
    });
    const burbuja = registro('4', { flotante: true, burbuja: true, ...caja(900, 400) });
    const regs = [registro('1', caja(10, 60)), registro('2', caja(10, 330)), registro('3', caja(330, 60)), burbuja, registro('5', caja(330, 330)), dosTabs];
    const { page } = await dormilon(t, regs);
    await page.clock.runFor(6000);
    // Panel 6 plays sound in its background tab.
    const chip = (i) => page.locator('#pantalla-6 .tab-chip').nth(i);
    await chip(1).click();
    await page.clock.runFor(200);
    await esperarLlamadas(page, 'create', 7);
    await chip(0).click();
    await page.clock.runFor(200);
    await page.evaluate(() => {
      const fh = window.__FAKE_HOST__;
      fh.title('wv-1__ta', '(3) Inbox');
      fh.audio('wv-2__ta', true);
      fh.download('wv-3__ta', '/home/u/Downloads/big.iso', 'https://site-3.example/big.iso');
      fh.audio('wv-6__tb', true);
    });
    for (const id of ['1', '2', '3', '5']) await minimizar(page, id);
    await page.clock.runFor(10 * 60000 + 3100);
    const despiertas = ['wv-1__ta', 'wv-2__ta', 'wv-3__ta', 'wv-4__ta', 'wv-6__ta', 'wv-6__tb'];
    assert.deepEqual(Object.keys(await vistas(page)).sort(), despiertas, 'only the plain page slept');

    // Nothing keeps them any more: the hidden time starts again.
    await page.evaluate(() => {
      const fh = window.__FAKE_HOST__;
      fh.title('wv-1__ta', 'Inbox');
      fh.audio('wv-2__ta', false);
      fh.downloadState('/home/u/Downloads/big.iso', 'completada');
      fh.audio('wv-6__tb', false);
    });
    await page.clock.runFor(9 * 60000);
    assert.deepEqual(Object.keys(await vistas(page)).sort(), despiertas);
    await page.clock.runFor(60000 + 3100);
    assert.deepEqual(Object.keys(await vistas(page)).sort(), ['wv-4__ta', 'wv-6__ta'], 'the collapsed bubble never sleeps');
  });

  test('by default a hidden page never sleeps; choosing 10 minutes in the settings card applies to it at once', async (t) => {
    const { page } = await tablero(t, [registros[0]]);
    await page.clock.runFor(6000);
    assert.equal(await page.inputValue('#sleepMinutesInput'), '0');
    assert.deepEqual(
      await page.locator('#sleepMinutesInput option').evaluateAll((os) => os.map((o) => [o.value, o.textContent])),
      [['0', 'Never'], ['10', 'After 10 minutes'], ['30', 'After 30 minutes'], ['60', 'After 60 minutes']],
    );
    await minimizar(page, '1');
    await page.clock.runFor(3 * 60 * 60000);
    assert.deepEqual(Object.keys(await vistas(page)), ['wv-1__ta']);
    await page.evaluate(() => (document.getElementById('accountDropdown').style.display = 'flex'));
    await page.selectOption('#sleepMinutesInput', '10');
    await page.clock.runFor(3100);
    assert.deepEqual(await vistas(page), {});
    assert.equal(await page.evaluate(() => localStorage.getItem('zt_dormir_min')), '10');
  });
});
