// Panels under the mouse, in Chromium against the fake host: dragging with
// bounds, snapping and swapping, resizing, minimising, renaming, the address
// bar and the header buttons.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { abrir, abrirShell, almacenTablero, esperarLlamadas, fabricaRegistros, llamadas, navegador, servidor, usarNavegador } from './harness.js';

usarNavegador();

const registro = fabricaRegistros({ url: (id) => `https://site${id}.example.com/`, x: 20, y: 60, pan: true, pestana: null });

const almacen = (pantallas) => almacenTablero(pantallas);

/** Opens the shell with a stored board; closes it when the test ends. */
async function shell(t, pantallas, config = { createdDelay: 0 }) {
  const s = await abrir(t, { almacen: almacen(pantallas), config });
  await s.page.waitForFunction((n) => document.querySelectorAll('.mini-pantalla').length === n, pantallas.length);
  return s;
}

/**
 * Opens the shell with the page's clock under the test's control (paused once
 * the board is drawn), for the rules that depend on a delay.
 */
async function shellConReloj(t, pantallas) {
  const { page } = await abrir(t, { relojDesde: new Date('2030-01-01T00:00:00Z'), almacen: almacen(pantallas), config: { createdDelay: 0 } });
  await page.waitForFunction((n) => document.querySelectorAll('.mini-pantalla').length === n, pantallas.length);
  await page.clock.pauseAt(new Date('2030-01-01T00:01:00Z'));
  return page;
}

/** The stored records by id. */
async function guardados(page) {
  const lista = await page.evaluate(() => JSON.parse(localStorage.getItem('miniPantallasState')));
  return Object.fromEntries(lista.map((p) => [p.id, p]));
}

/** Left, top, width, height of a panel element, from its styles. */
function caja(page, id) {
  return page.evaluate((i) => {
    const s = document.getElementById('pantalla-' + i).style;
    return [s.left, s.top, s.width, s.height].map(parseFloat);
  }, id);
}

/**
 * Where a dragged panel is seen once it is lifted: the host's picture of it
 * (its element waits at its place until the drop).
 */
async function cajaLevantada(page) {
  await page.waitForFunction(() => window.__FAKE_HOST__.lifted() !== null, null, { timeout: 5000 });
  const l = await page.evaluate(() => window.__FAKE_HOST__.lifted());
  return [l.x, l.y, l.width, l.height];
}

/** Presses the mouse on an element's centre. */
async function presionarEn(page, selector) {
  const b = await page.locator(selector).boundingBox();
  const p = { x: b.x + b.width / 2, y: b.y + b.height / 2 };
  await page.mouse.move(p.x, p.y);
  await page.mouse.down();
  return p;
}

describe('header drag', () => {
  test('stops at the usable width on the right and under the toolbar at the top', async (t) => {
    const { page } = await shell(t, [registro('1', { x: 100, y: 200 })]);
    const inicio = await presionarEn(page, '#pantalla-1 .drag-handle');
    await page.mouse.move(inicio.x + 2000, inicio.y - 1000, { steps: 4 });
    const alto = await page.evaluate(() => document.getElementById('controls').getBoundingClientRect().height);
    assert.deepEqual(await cajaLevantada(page), [1280 - 44 - 400, alto, 400, 300]);
    assert.match(await page.getAttribute('#pantalla-1', 'class'), /\bdragging\b/);
    await page.mouse.up();
    assert.doesNotMatch(await page.getAttribute('#pantalla-1', 'class'), /\bdragging\b/);
    const g = (await guardados(page))['1'];
    assert.deepEqual([g.x, g.y], [836, alto], 'saved at the end of the drag');
  });

  test('an edge 9 px from another snaps and shows a guide; at 10 px it does not', async (t) => {
    // A ends at x 412; B starts at 600 with its top far from A's edges.
    const { page } = await shell(t, [registro('1', { x: 12, y: 50 }), registro('2', { x: 600, y: 420, width: 300, height: 200 })]);
    const inicio = await presionarEn(page, '#pantalla-2 .drag-handle');
    const guia = () => page.evaluate(() => {
      const g = document.getElementById('guide-v');
      const cs = getComputedStyle(g);
      if (cs.display === 'none' || cs.visibility !== 'visible') return null;
      return g.getBoundingClientRect().left - document.getElementById('board').getBoundingClientRect().left;
    });
    await page.mouse.move(inicio.x - 179, inicio.y); // left edge at 421
    assert.equal((await cajaLevantada(page))[0], 412);
    assert.equal(await guia(), 412);
    await page.mouse.move(inicio.x - 178, inicio.y); // left edge at 422
    assert.equal((await cajaLevantada(page))[0], 422);
    assert.equal(await guia(), null);
    await page.mouse.up();
    assert.equal(
      await page.evaluate(() => {
        const cs = getComputedStyle(document.getElementById('guide-h'));
        return cs.display === 'none' || cs.visibility === 'hidden';
      }),
      true,
    );
  });

  test('crossing a panel does not swap; resting 450 ms arms it and the drop swaps places and sizes', async (t) => {
    const a = registro('1', { x: 20, y: 60, width: 400, height: 300 });
    const b = registro('2', { x: 700, y: 300, width: 320, height: 240 });
    const page = await shellConReloj(t, [a, b]);
    const armado = () => page.evaluate(() => document.getElementById('pantalla-2').classList.contains('swap-target'));

    // Across B and back out without resting.
    let inicio = await presionarEn(page, '#pantalla-1 .drag-handle');
    await page.mouse.move(inicio.x + 700, inicio.y + 300, { steps: 3 });
    await page.clock.runFor(300);
    await page.mouse.move(inicio.x + 100, inicio.y + 300, { steps: 3 });
    await page.clock.runFor(300);
    assert.equal(await armado(), false);
    await page.mouse.up();
    assert.deepEqual(await caja(page, '2'), [700, 300, 320, 240], 'nothing swapped');

    // Rest on B: armed only after the whole dwell.
    const partida = await caja(page, '1');
    inicio = await presionarEn(page, '#pantalla-1 .drag-handle');
    // Centre of the dragged panel onto the centre of B (860, 420).
    await page.mouse.move(inicio.x + 860 - (partida[0] + 200), inicio.y + 420 - (partida[1] + 150), { steps: 3 });
    await page.clock.runFor(449);
    assert.equal(await armado(), false);
    await page.clock.runFor(2);
    assert.equal(await armado(), true);
    await page.mouse.up();

    assert.deepEqual(await caja(page, '1'), [700, 300, 320, 240], 'the dragged panel takes the target place and size');
    assert.deepEqual(await caja(page, '2'), [partida[0], partida[1], 400, 300], 'the target takes the start place and the dragged size');
    assert.equal(await armado(), false);
    const g = await guardados(page);
    assert.deepEqual([g['1'].x, g['1'].y, g['1'].width, g['1'].height], [700, 300, 320, 240]);
    assert.deepEqual([g['2'].x, g['2'].y, g['2'].width, g['2'].height], [partida[0], partida[1], 400, 300]);
  });
});

describe('header drag with auto-arrange', () => {
  // A dropped over B without resting: with auto-arrange on it goes back to
  // its place; in manual mode it stays where it was dropped.
  for (const [autotile, esperado] of [['1', [20, 60]], ['2', [20, 60]], ['0', [220, 100]]]) {
    test(`zt_autotile "${autotile}": a drop over another panel without a swap leaves A at ${esperado}`, async (t) => {
      const pantallas = [registro('1', { x: 20, y: 60 }), registro('2', { x: 440, y: 60 })];
      const s = await abrirShell(navegador, servidor.url, { almacen: { ...almacen(pantallas), zt_autotile: autotile }, config: { createdDelay: 0 } });
      t.after(() => s.context.close());
      const { page } = s;
      await page.waitForFunction(() => document.querySelectorAll('.mini-pantalla').length === 2);
      const inicio = await presionarEn(page, '#pantalla-1 .drag-handle');
      await page.mouse.move(inicio.x + 200, inicio.y + 40, { steps: 4 });
      await page.mouse.up();
      assert.deepEqual((await caja(page, '1')).slice(0, 2), esperado);
      assert.deepEqual(await caja(page, '2'), [440, 60, 400, 300], 'B untouched');
      const g = (await guardados(page))['1'];
      assert.deepEqual([g.x, g.y], esperado, 'saved');
    });
  }

  test('a minimised panel never swaps: resting on another and dropping changes neither', async (t) => {
    const a = registro('1', { x: 20, y: 60, minimizado: true, alturaPrevia: 300 });
    const b = registro('2', { x: 700, y: 300, width: 320, height: 240 });
    const page = await shellConReloj(t, [a, b]);
    await page.clock.runFor(200);
    const alto = await page.evaluate(() => document.getElementById('pantalla-1').getBoundingClientRect().height);
    assert.ok(alto < 60, `minimised, ${alto} px high`);
    const partida = await caja(page, '1');
    const inicio = await presionarEn(page, '#pantalla-1 .drag-handle');
    // The minimised panel's centre onto B's centre (860, 420), and rest there.
    await page.mouse.move(inicio.x + 860 - (partida[0] + 200), inicio.y + 420 - (partida[1] + alto / 2), { steps: 3 });
    await page.clock.runFor(600);
    assert.equal(await page.evaluate(() => document.getElementById('pantalla-2').classList.contains('swap-target')), false);
    await page.mouse.up();
    assert.deepEqual(await caja(page, '2'), [700, 300, 320, 240]);
    assert.equal((await guardados(page))['2'].height, 240);
  });
});

describe('a lifted drag', () => {
  /** The panel's view label, once its page hooks are in (the view is settled). */
  async function vistaDe(page, id) {
    await esperarLlamadas(page, 'hook_popup', 2);
    const c = (await llamadas(page, 'create')).find((x) => x.label.startsWith('wv-' + id + '_'));
    return c.label;
  }

  // A host that follows the pointer itself sends nothing to the shell and
  // hears nothing from it while the panel moves; one that does not hears
  // one moveLift per pointer move.
  for (const [quien, sigue] of [['that follows the pointer', true], ['that does not follow', false]]) {
    test(`a host ${quien} moves a picture of the panel with its page; the board stands still until the drop`, async (t) => {
      const { page } = await shell(t, [registro('1', { x: 20, y: 60 }), registro('2', { x: 800, y: 420, width: 300, height: 200 })],
        { liftFollows: sigue });
      const label = await vistaDe(page, '1');
      const antes = (await page.evaluate(() => window.__FAKE_HOST__.views()))[label];
      const inicio = await presionarEn(page, '#pantalla-1 .drag-handle');
      await page.mouse.move(inicio.x + 40, inicio.y + 20, { steps: 2 });
      await page.waitForFunction(() => window.__FAKE_HOST__.lifted() !== null, null, { timeout: 5000 });
      await page.waitForFunction((s) => window.__FAKE_HOST__.lifted().follows === s, sigue, { timeout: 5000 });
      const desde = (await page.evaluate(() => window.__FAKE_HOST__.calls.length));
      await page.mouse.move(inicio.x + 150, inicio.y + 80, { steps: 3 });

      const l = await page.evaluate(() => window.__FAKE_HOST__.lifted());
      assert.deepEqual([l.label, l.x, l.y, l.width, l.height, l.radius], [label, 170, 140, 400, 300, 0]);
      assert.deepEqual(l.shadow, { y: 16, blur: 40, alpha: 0.2 });
      const vista = (await page.evaluate(() => window.__FAKE_HOST__.views()))[label];
      assert.deepEqual([vista.x - antes.x, vista.y - antes.y], [150, 80], 'the page moved with its picture');
      assert.deepEqual(await caja(page, '1'), [20, 60, 400, 300], 'the element waits at its place');
      assert.match(await page.getAttribute('#pantalla-1', 'class'), /\blevantada\b/);
      assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('pantalla-1')).visibility), 'hidden');
      const durante = (await page.evaluate(() => window.__FAKE_HOST__.calls)).slice(desde);
      if (sigue) {
        assert.deepEqual(durante, [], 'nothing is sent while the host follows');
        assert.equal((await llamadas(page, 'moveLift')).length, 0, 'the shell never moves a panel the host follows');
        const pasos = await page.evaluate(() => window.__FAKE_HOST__.liftSteps());
        // Told at the lift (wherever the pointer was by then), then only
        // when a guide or the swap candidate changed; here the guides end off.
        const sinSitio = ({ x, y, ...resto }) => resto;
        assert.ok(pasos.length >= 1);
        for (let i = 1; i < pasos.length; i++) assert.notDeepEqual(sinSitio(pasos[i]), sinSitio(pasos[i - 1]), JSON.stringify(pasos));
        assert.deepEqual(sinSitio(pasos.at(-1)), { guideV: null, guideH: null, swap: -1 });
      } else {
        assert.deepEqual([...new Set(durante.map((c) => c.op))], ['moveLift'], 'the moves are all the drag sends');
      }

      const hasta = (await page.evaluate(() => window.__FAKE_HOST__.calls.length));
      await page.mouse.up();
      await page.waitForFunction(() => window.__FAKE_HOST__.lifted() === null, null, { timeout: 5000 });
      assert.deepEqual(await caja(page, '1'), [170, 140, 400, 300]);
      assert.doesNotMatch(await page.getAttribute('#pantalla-1', 'class'), /\b(levantada|dragging)\b/);
      const contenido = await page.evaluate(() => document.querySelector('#pantalla-1 .iframe-wrapper').getBoundingClientRect().toJSON());
      const final = (await page.evaluate(() => window.__FAKE_HOST__.views()))[label];
      assert.deepEqual([final.x, final.y], [Math.round(contenido.left), Math.round(contenido.top)], 'the page lies on its content area');
      const g = (await guardados(page))['1'];
      assert.deepEqual([g.x, g.y], [170, 140]);
      // Settle, then: the page was already in place, so it is not moved again.
      await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
      const despues = (await page.evaluate(() => window.__FAKE_HOST__.calls)).slice(hasta);
      assert.ok(despues.some((c) => c.op === 'dropLift'));
      assert.equal(despues.filter((c) => c.op === 'setPosition' && c.label === label).length, 0);
    });
  }

  test('a swap drops the picture at the target place with the page', async (t) => {
    const a = registro('1', { x: 20, y: 60, width: 400, height: 300 });
    const b = registro('2', { x: 700, y: 300, width: 320, height: 240 });
    const page = await shellConReloj(t, [a, b]);
    await page.clock.runFor(100);
    const label = await vistaDe(page, '1');
    const inicio = await presionarEn(page, '#pantalla-1 .drag-handle');
    await page.mouse.move(inicio.x + 860 - 220, inicio.y + 420 - 210, { steps: 3 });
    await page.clock.runFor(100);
    assert.notEqual(await page.evaluate(() => window.__FAKE_HOST__.lifted()), null);
    await page.clock.runFor(460);
    await page.mouse.up();
    await page.clock.runFor(100);
    assert.equal(await page.evaluate(() => window.__FAKE_HOST__.lifted()), null);
    assert.deepEqual(await caja(page, '1'), [700, 300, 320, 240]);
    assert.deepEqual(await caja(page, '2'), [20, 60, 400, 300]);
    const contenido = await page.evaluate(() => document.querySelector('#pantalla-1 .iframe-wrapper').getBoundingClientRect().toJSON());
    const v = (await page.evaluate(() => window.__FAKE_HOST__.views()))[label];
    assert.deepEqual([v.x, v.y, v.width, v.height], [contenido.left, contenido.top, contenido.width, contenido.height].map(Math.round));
  });

  test('a drag that starts at once is lifted as the panel was at the press; the press look comes with the lift', async (t) => {
    const page = await shellConReloj(t, [registro('1', { x: 20, y: 60, zIndex: 1 }), registro('2', { x: 700, y: 300, zIndex: 2 })]);
    await page.clock.runFor(100);
    await vistaDe(page, '1').catch(() => null);
    const clase = () => page.getAttribute('#pantalla-1', 'class');
    const z = () => page.evaluate(() => Number(document.getElementById('pantalla-1').style.zIndex));
    const z0 = await z();
    assert.doesNotMatch(await clase(), /\bactiva\b/);
    const inicio = await presionarEn(page, '#pantalla-1 .drag-handle');
    assert.doesNotMatch(await clase(), /\b(activa|dragging)\b/, 'the press look waits for a frame');
    // No timer and no frame runs: the lift is asked on the first move.
    await page.mouse.move(inicio.x + 100, inicio.y + 50, { steps: 2 });
    assert.equal((await llamadas(page, 'lift')).length, 1);
    assert.match(await clase(), /\bactiva\b/);
    assert.match(await clase(), /\blevantada\b/);
    assert.ok((await z()) > z0, 'brought to the front');
    await page.mouse.up();
    await page.clock.runFor(200);
    assert.deepEqual(await caja(page, '1'), [120, 110, 400, 300]);
    assert.doesNotMatch(await clase(), /\b(levantada|dragging)\b/);
  });

  test('a press that does not move brings its panel forward a frame later; a quick click at once', async (t) => {
    const page = await shellConReloj(t, [registro('1', { x: 20, y: 60, zIndex: 1 }), registro('2', { x: 700, y: 300, zIndex: 2 })]);
    await page.clock.runFor(100);
    const clase = (id) => page.getAttribute('#pantalla-' + id, 'class');
    await presionarEn(page, '#pantalla-1 .drag-handle');
    assert.doesNotMatch(await clase('1'), /\bactiva\b/);
    await page.clock.runFor(20);
    assert.match(await clase('1'), /\bactiva\b/);
    assert.match(await clase('1'), /\bdragging\b/, 'held: the dragging look');
    await page.mouse.up();
    assert.doesNotMatch(await clase('1'), /\bdragging\b/);
    // Pressed and released within the frame: forward at the release, not dragged-looking.
    await presionarEn(page, '#pantalla-2 .drag-handle');
    await page.mouse.up();
    assert.match(await clase('2'), /\bactiva\b/);
    assert.doesNotMatch(await clase('1'), /\bactiva\b/);
    assert.doesNotMatch(await clase('2'), /\bdragging\b/);
    await page.clock.runFor(100);
    assert.doesNotMatch(await clase('2'), /\bdragging\b/);
  });

  test('a host that cannot lift: the element itself follows the pointer', async (t) => {
    const { page } = await shell(t, [registro('1', { x: 20, y: 60 })], { createdDelay: 0, failures: { 'webview.lift': 'no' } });
    const label = (await llamadas(page, 'create'))[0]?.label ?? (await esperarLlamadas(page, 'create'), (await llamadas(page, 'create'))[0].label);
    await esperarLlamadas(page, 'hook_popup');
    const inicio = await presionarEn(page, '#pantalla-1 .drag-handle');
    await page.mouse.move(inicio.x + 40, inicio.y + 20, { steps: 2 });
    await esperarLlamadas(page, 'lift');
    await page.mouse.move(inicio.x + 150, inicio.y + 80, { steps: 3 });
    assert.deepEqual(await caja(page, '1'), [170, 140, 400, 300]);
    await page.waitForFunction(([l]) => window.__FAKE_HOST__.views()[l].x > 170, [label], { timeout: 5000 });
    await page.mouse.up();
    assert.equal((await llamadas(page, 'moveLift')).length, 0);
    assert.doesNotMatch(await page.getAttribute('#pantalla-1', 'class'), /\blevantada\b/);
  });
});

describe('resize', () => {
  test('from the west it stops at the minimum width with the right edge kept, and saves', async (t) => {
    const { page } = await shell(t, [registro('1', { x: 300, y: 200 })]);
    const inicio = await presionarEn(page, '#pantalla-1 .resizer-w');
    await page.mouse.move(inicio.x + 350, inicio.y + 40, { steps: 3 });
    await page.mouse.up();
    assert.deepEqual(await caja(page, '1'), [500, 200, 200, 300]);
    const g = (await guardados(page))['1'];
    assert.deepEqual([g.x, g.width], [500, 200]);
  });

  test('every handle reaches 7 px outside the panel; sides stop 8 px short of the corners', async (t) => {
    const { page } = await shell(t, [registro('1', { x: 300, y: 200 })]);
    const rects = await page.evaluate(() =>
      Object.fromEntries([...document.querySelectorAll('#pantalla-1 .resizer')].map((h) => {
        const r = h.getBoundingClientRect();
        return [h.dataset.dir, [r.left, r.top, r.width, r.height]];
      })),
    );
    assert.deepEqual(rects, {
      n: [308, 193, 384, 14], s: [308, 493, 384, 14], e: [693, 208, 14, 284], w: [293, 208, 14, 284],
      ne: [685, 193, 22, 22], nw: [293, 193, 22, 22], se: [685, 485, 22, 22], sw: [293, 485, 22, 22],
    });
  });
});

describe('minimise', () => {
  test('minimise then restore returns the exact height and hides, then shows, the web view', async (t) => {
    const { page } = await shell(t, [registro('1', { height: 333 })]);
    await esperarLlamadas(page, 'hook_popup');
    const [{ label }] = await llamadas(page, 'create');
    const visible = async () => (await page.evaluate(() => window.__FAKE_HOST__.views()))[label].visible;
    // The view owner shows and hides on its next frame: wait for it, bounded.
    const llegaA = (esperado) =>
      page.waitForFunction(([l, v]) => window.__FAKE_HOST__.views()[l].visible === v, [label, esperado], { timeout: 10000 });
    assert.equal(await visible(), true);

    await page.click('#pantalla-1 .min-btn');
    assert.match(await page.getAttribute('#pantalla-1', 'class'), /\bminimizada\b/);
    await llegaA(false);
    assert.equal(await visible(), false);
    const min = (await guardados(page))['1'];
    const colapsado = await page.evaluate(() => document.getElementById('pantalla-1').getBoundingClientRect().height);
    assert.equal(min.height, Math.round(colapsado));
    assert.ok(min.height < 40, `only the header is left (${min.height})`);
    assert.equal(min.alturaPrevia, 333);
    assert.equal(await page.getAttribute('#pantalla-1 .min-btn', 'title'), 'Restore panel');

    await page.click('#pantalla-1 .min-btn');
    await llegaA(true);
    assert.equal(await visible(), true);
    assert.equal((await guardados(page))['1'].height, 333);
    assert.equal(await page.evaluate(() => document.getElementById('pantalla-1').getBoundingClientRect().height), 333);
    assert.equal(await page.getAttribute('#pantalla-1 .min-btn', 'title'), 'Minimize (header only)');
  });

  test('a panel stored minimised is collapsed from the start, and its record takes the collapsed height', async (t) => {
    // The page's timers stand still: what shows is what start-up drew at once.
    const { page } = await abrir(t, { reloj: true, almacen: almacen([registro('1', { minimizado: true, height: 28, alturaPrevia: 333 })]), config: { createdDelay: 0 } });
    const panel = () => page.evaluate(() => {
      const el = document.getElementById('pantalla-1');
      return { minimizada: el.classList.contains('minimizada'), alto: el.offsetHeight };
    });
    const { minimizada, alto } = await panel();
    assert.equal(minimizada, true);
    assert.ok(alto < 40, `only the header shows (${alto})`);
    // The size observer runs with the engine's own frames, which the paused clock does not hold.
    await page.waitForFunction((h) => JSON.parse(localStorage.getItem('miniPantallasState'))[0].height === h, alto, { timeout: 5000 });
    assert.equal((await guardados(page))['1'].alturaPrevia, 333);
    await page.clock.runFor(1000);
    assert.deepEqual(await panel(), { minimizada: true, alto });
  });
});

describe('title, rename and address bar', () => {
  test('a double click renames without opening the address bar; an empty name is the automatic one again', async (t) => {
    const page = await shellConReloj(t, [registro('1', { url: 'https://mail.example.com/' })]);
    const titulo = page.locator('#pantalla-1 .panel-title');
    assert.equal(await titulo.textContent(), 'Mail');

    await titulo.dblclick();
    await page.clock.runFor(300);
    assert.equal(await page.locator('#pantalla-1 .url-bar.activa').count(), 0, 'no address bar');
    await page.keyboard.press('ControlOrMeta+A');
    await page.keyboard.type('Inbox work');
    await page.keyboard.press('Enter');
    assert.equal(await titulo.textContent(), 'Inbox work');
    assert.equal((await guardados(page))['1'].nombre, 'Inbox work');

    await titulo.dblclick();
    await page.keyboard.press('ControlOrMeta+A');
    await page.keyboard.type('Discarded');
    await page.keyboard.press('Escape');
    assert.equal(await titulo.textContent(), 'Inbox work', 'Escape keeps the old name');

    await titulo.dblclick();
    await page.keyboard.press('ControlOrMeta+A');
    await page.keyboard.press('Delete');
    await page.keyboard.press('Enter');
    assert.equal(await titulo.textContent(), 'Mail');
    assert.equal((await guardados(page))['1'].nombre, null);
  });

  test('a click opens the address bar 230 ms later; Enter navigates the active page by script and saves', async (t) => {
    const page = await shellConReloj(t, [registro('1')]);
    await page.clock.runFor(200);
    await page.waitForFunction(() => window.__FAKE_HOST__.calls.some((c) => c.op === 'hook_popup'));
    const label = (await llamadas(page, 'create'))[0].label;

    await page.click('#pantalla-1 .panel-title');
    await page.clock.runFor(229);
    assert.equal(await page.locator('#pantalla-1 .url-bar.activa').count(), 0);
    await page.clock.runFor(2);
    const input = page.locator('#pantalla-1 .url-input');
    assert.equal(await input.inputValue(), 'https://site1.example.com/');
    assert.equal(await input.evaluate((e) => e === document.activeElement && e.selectionEnd - e.selectionStart === e.value.length), true);

    await page.evaluate(() => window.__FAKE_HOST__.clearCalls());
    await input.fill('  two words ');
    await input.press('Enter');
    const esperado = 'https://www.google.com/search?q=two%20words';
    const scripts = (await llamadas(page, 'execute_webview_script')).filter((c) => c.label === label);
    assert.equal(scripts.length, 1);
    assert.ok(scripts[0].args.js.includes(`location.href=${JSON.stringify(esperado)}`), scripts[0].args.js);
    const g = (await guardados(page))['1'];
    assert.equal(g.url, esperado);
    assert.equal(g.tabs[g.tabActiva].url, esperado);
    assert.equal(await page.locator('#pantalla-1 .url-bar.activa').count(), 0);
    assert.equal((await llamadas(page, 'create')).length, 0, 'the same web view navigates');

    // A rejected address changes nothing.
    await page.click('#pantalla-1 .panel-title');
    await page.clock.runFor(231);
    await input.fill('https://exa mple.com');
    await input.press('Enter');
    assert.equal((await guardados(page))['1'].url, esperado);
    assert.equal(await page.locator('#pantalla-1 .url-bar.activa').count(), 0);
  });
});

describe('header buttons', () => {
  test('history, reload, zoom, lock, favorite and tier act on the active page and save', async (t) => {
    // Wide enough for every control to stay in the header rather than in its menu.
    const { page } = await shell(t, [registro('1', { url: 'https://www.example.com/a', width: 640 })]);
    await esperarLlamadas(page, 'hook_popup');
    const label = (await llamadas(page, 'create'))[0].label;
    await page.evaluate(() => window.__FAKE_HOST__.clearCalls());
    // The view owner sends on its next frame: wait (bounded) until a call of
    // this kind came after the ones already looked at, and answer the newest.
    const vistas = new Map();
    const nuevas = async (op) => {
      const antes = vistas.get(op) ?? 0;
      await page.waitForFunction(
        ([o, l, n]) => window.__FAKE_HOST__.calls.filter((c) => c.op === o && c.label === l).length > n,
        [op, label, antes],
        { timeout: 10000 },
      );
      const todas = (await llamadas(page, op)).filter((c) => c.label === label);
      vistas.set(op, todas.length);
      return todas.slice(antes);
    };
    const ultima = async (op) => (await nuevas(op)).at(-1);

    await page.click('#pantalla-1 .back-btn');
    assert.equal((await ultima('navegar_historial')).args.atras, true);
    await page.click('#pantalla-1 .fwd-btn');
    assert.equal((await ultima('navegar_historial')).args.atras, false);
    await page.click('#pantalla-1 .reload-btn');
    await page.waitForFunction(
      (l) => window.__FAKE_HOST__.calls.some((c) => c.op === 'execute_webview_script' && c.label === l && /location\.reload\(\)/.test(c.args.js)),
      label,
      { timeout: 10000 },
    );

    await page.click('#pantalla-1 .zoom-in-btn');
    assert.equal(await page.textContent('#pantalla-1 .zoom-text-val'), '70%');
    assert.equal((await ultima('set_webview_zoom')).args.factor, 0.7);
    await page.click('#pantalla-1 .zoom-out-btn');
    await page.click('#pantalla-1 .zoom-out-btn');
    assert.equal(await page.textContent('#pantalla-1 .zoom-text-val'), '50%');
    assert.equal((await guardados(page))['1'].zoom, 0.5);

    await page.click('#pantalla-1 .toggle-interact');
    assert.equal(await page.textContent('#pantalla-1 .interact-text'), 'Locked');
    assert.equal(await page.getAttribute('#pantalla-1 .toggle-interact', 'title'), 'Locked: you can move and crop');
    assert.equal((await ultima('set_webview_interactive')).args.interactive, false);
    assert.equal((await guardados(page))['1'].interactuar, false);
    await page.click('#pantalla-1 .toggle-interact');
    assert.equal((await ultima('set_webview_interactive')).args.interactive, true);
    assert.match(await page.getAttribute('#pantalla-1 .toggle-interact', 'class'), /\bactive\b/);

    await page.click('#pantalla-1 .fav-btn');
    await page.click('#pantalla-1 .fav-btn');
    assert.match(await page.getAttribute('#pantalla-1 .fav-btn', 'class'), /\bdestello\b/);
    const favs = await page.evaluate(() => JSON.parse(localStorage.getItem('favoritesState')));
    assert.deepEqual(favs.map((f) => [f.name, f.url]), [['example.com', 'https://www.example.com/a']], 'added once');
    await page.waitForFunction(() => !document.querySelector('#pantalla-1 .fav-btn').classList.contains('destello'));

    const chip = page.locator('#pantalla-1 .tier-chip');
    assert.equal(await chip.textContent(), 'Medium');
    await chip.click();
    assert.equal(await chip.textContent(), 'Small');
    assert.match(await chip.getAttribute('class'), /\btier-3\b/);
    await chip.click();
    assert.equal(await chip.textContent(), 'Large');
    assert.equal((await guardados(page))['1'].tier, 1);
  });

  test('a press on a header button raises the panel only when the click completes', async (t) => {
    const { page } = await shell(t, [registro('1', { zIndex: 5 }), registro('2', { x: 500, zIndex: 9 })]);
    await esperarLlamadas(page, 'hook_popup', 2);
    const z = () => page.evaluate(() => Number(document.getElementById('pantalla-1').style.zIndex));
    const antes = await z();
    await presionarEn(page, '#pantalla-1 .min-btn');
    assert.equal(await z(), antes, 'not on the press');
    await page.mouse.up();
    assert.ok((await z()) > antes, 'on the completed click');
  });
});

describe('plain text', () => {
  test('names, titles, host names and note text from records are shown literally', async (t) => {
    const malo = '<img src=x onerror="window.__x=1">';
    const { page } = await shell(t, [
      registro('1', { tituloPagina: malo }),
      registro('2', { url: '', isNote: true, noteText: malo, x: 500 }),
      registro('3', { nombre: '<b>negrita</b>', x: 800 }),
    ]);
    assert.equal(await page.textContent('#pantalla-1 .panel-title'), malo);
    assert.equal(await page.inputValue('#pantalla-2 .note-textarea'), malo);
    assert.equal(await page.textContent('#pantalla-3 .panel-title'), '<b>negrita</b>');
    assert.equal(await page.locator('.mini-pantalla .header-bar img, .mini-pantalla .header-bar b').count(), 0);
    assert.equal(await page.evaluate(() => window.__x), undefined);
  });
});
