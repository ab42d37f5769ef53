// The shell in Chromium against the fake host: mini-screens, their web views,
// placement, focus and clean-up.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { FAKE_HOST, abrir, esperarCreada, esperarLlamadas, fabricaRegistros, llamadas, modulo, navegador, servidor, usarNavegador } from './harness.js';

usarNavegador();

/** Opens the shell; closes its context when the test ends. */
const shell = abrir;

/** Calls for one label, optionally of one op. */
async function de(page, label, op) {
  return (await llamadas(page, op)).filter((c) => c.label === label);
}

const esperarCreado = esperarCreada;

/** Polls a condition in the test process (bounded). */
async function hasta(cond, timeout = 5000) {
  const fin = Date.now() + timeout;
  while (!cond()) {
    if (Date.now() > fin) throw new Error('condition not met within ' + timeout + ' ms');
    await new Promise((ok) => setTimeout(ok, 20));
  }
}

/** Waits for two animation frames, so pending placements have run. */
function dosFrames(page) {
  return page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
}

const registro = fabricaRegistros({ x: 20, y: 60, pan: true, pestana: null });

describe('creating a mini-screen from an address', () => {
  test('gets a record, a panel and exactly one web view over the content area, requested after a delay', async (t) => {
    const { page, errores } = await shell(t, { config: { createdDelay: null } });
    assert.equal(await page.locator('#empty-state').isVisible(), true);

    const inmediato = await page.evaluate(async () => {
      const { crearPantalla } = await import('/modules/pantallas.js');
      const data = crearPantalla('example.com');
      // Nothing is requested in the same task: the web view waits for the panel.
      return { data, creates: window.__FAKE_HOST__.calls.filter((c) => c.op === 'create').length };
    });
    assert.equal(inmediato.creates, 0);
    const { id } = inmediato.data;
    assert.equal(inmediato.data.url, 'https://example.com');
    assert.equal(inmediato.data.zoom, 0.6);

    await esperarLlamadas(page, 'create');
    const panel = page.locator(`#pantalla-${id}`);
    assert.equal(await panel.count(), 1);
    assert.equal(await panel.locator('.iframe-wrapper .focus-overlay').count(), 1);
    assert.equal(await page.locator('#empty-state').isVisible(), false);

    const guardado = await page.evaluate(() => JSON.parse(localStorage.getItem('miniPantallasState')));
    assert.equal(guardado.length, 1);
    const wid = guardado[0].tabs[0].wid;
    assert.match(wid, /^t[0-9a-z]+$/);

    const rect = await panel.locator('.iframe-wrapper').evaluate((e) => {
      const r = e.getBoundingClientRect();
      return { x: Math.round(r.left), y: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) };
    });
    const creates = await llamadas(page, 'create');
    assert.equal(creates.length, 1);
    assert.equal(creates[0].label, `wv-${id}__${wid}`);
    assert.deepEqual(creates[0].args, { url: 'https://example.com', ...rect });
    assert.deepEqual(errores, []);
  });

  test('created → page style, clip and popup hook; the new view stays shown, on top and taking input; the new panel takes the focus', async (t) => {
    // Manual placement: no arrangement, so no undo toast cutting a hole; a
    // stored language: no first-start dialog, whose backdrop covers every view.
    const { page } = await shell(t, { config: { createdDelay: null }, almacen: { zt_autotile: '0', user_lang: 'en' } });
    const data = await modulo(page, 'pantallas.js', 'crearPantalla', 'https://example.org/');
    await esperarLlamadas(page, 'create');
    const [{ label }] = await llamadas(page, 'create');
    const marcador = page.locator(`#pantalla-${data.id} .panel-placeholder`);
    assert.equal(await marcador.isVisible(), true, 'the placeholder shows until the page is there');
    await page.evaluate(() => window.__FAKE_HOST__.clearCalls());
    await page.evaluate((l) => window.__FAKE_HOST__.created(l), label);
    await esperarCreado(page, label);
    await page.waitForFunction((id) => document.getElementById('pantalla-' + id).classList.contains('con-vista'), data.id);
    assert.equal(await marcador.isVisible(), false, 'nothing is drawn under the shown page');

    const ops = (await de(page, label)).map((c) => c.op);
    const primero = (op) => ops.indexOf(op);
    for (const op of ['execute_webview_script', 'set_webview_clip', 'hook_popup']) {
      assert.notEqual(primero(op), -1, `${op} was sent`);
    }
    // The host makes a view shown, above the others and taking input: the
    // focused new panel's view needs none of that sent again.
    for (const op of ['show', 'raise_webview', 'set_webview_interactive']) assert.equal(primero(op), -1, `${op}: ${ops}`);
    assert.ok(primero('execute_webview_script') < primero('set_webview_clip'));
    assert.ok(primero('set_webview_clip') < primero('hook_popup'));
    assert.equal(ops.filter((o) => o === 'hook_popup').length, 1, 'the popup hook is asked once');

    assert.equal((await page.evaluate(() => window.__FAKE_HOST__.views()))[label].interactive, true, 'the created panel ends focused and interactive');
    const estilo = (await de(page, label, 'execute_webview_script'))[0].args.js;
    assert.match(estilo, /mp-style/);
    assert.match(estilo, /scrollbar-width:none !important/);
    const panel = page.locator(`#pantalla-${data.id}`);
    assert.match(await panel.getAttribute('class'), /\bactiva\b/);
    assert.equal(await panel.locator('.focus-overlay').isVisible(), false);

    // The clip covers the whole content area.
    await page.waitForFunction((l) => window.__FAKE_HOST__.calls.some((c) => c.op === 'set_webview_clip' && c.label === l), label);
    const clip = (await de(page, label, 'set_webview_clip')).at(-1).args;
    const rect = await panel.locator('.iframe-wrapper').evaluate((e) => e.getBoundingClientRect().toJSON());
    assert.deepEqual(
      { x: clip.x, y: clip.y, w: clip.w, h: clip.h, holes: clip.holes, enable: clip.enable },
      { x: 0, y: 0, w: Math.round(rect.width), h: Math.round(rect.height), holes: [], enable: true },
    );
    assert.equal((await page.evaluate(() => window.__FAKE_HOST__.views()))[label].visible, true);
  });

  test('a failed creation leaves the placeholder, is logged and is not retried', async (t) => {
    const { page } = await shell(t, { config: { createdDelay: null } });
    const errores = [];
    page.on('console', (m) => m.type() === 'error' && errores.push(m.text()));
    await page.evaluate(() => window.__FAKE_HOST__.fail('webview.create', 'no memory'));
    const data = await modulo(page, 'pantallas.js', 'crearPantalla', 'https://example.org/');
    await hasta(() => errores.some((e) => e.includes('no memory')));
    assert.equal(await page.locator(`#pantalla-${data.id} .panel-placeholder`).count(), 1);
    assert.equal((await llamadas(page, 'create')).length, 1);
    assert.equal((await llamadas(page, 'hook_popup')).length, 0);
  });
});

describe('panel start schedule', () => {
  test('asks for reconciliation at 500, 2000 and 5000 ms and every 3000 ms until closed', async (t) => {
    const context = await navegador.newContext({ viewport: { width: 1280, height: 800 } });
    t.after(() => context.close());
    const page = await context.newPage();
    await page.clock.install({ time: new Date('2030-01-01T00:00:00Z') });
    await page.addInitScript(() => (window.__FAKE_HOST_CONFIG__ = { createdDelay: null }));
    // Manual placement: no arrangement toast, whose overlay changes would ask too.
    await page.addInitScript(() => localStorage.setItem('zt_autotile', '0'));
    await page.addInitScript({ path: FAKE_HOST });
    await page.goto(servidor.url + 'index.html');
    await page.clock.pauseAt(new Date('2030-01-01T00:01:00Z'));

    const data = await modulo(page, 'pantallas.js', 'crearPantalla', 'https://example.com/');
    const t0 = await page.evaluate(() => Date.now());
    /** Runs the clock to `ms` after the record was made. */
    const hasta = async (ms) => page.clock.runFor(ms - (await page.evaluate(() => Date.now())) + t0);
    await hasta(24);
    assert.deepEqual(await llamadas(page, 'create'), [], 'not before 25 ms');
    await hasta(26);
    const [{ label }] = await llamadas(page, 'create');
    await page.evaluate((l) => window.__FAKE_HOST__.created(l), label);
    await hasta(200);
    // Only the timers are measured here: the observers (a panel's size, the
    // overlays) ask too, whenever layout settles, which on a loaded machine
    // can be late; their own tests cover them.
    await page.evaluate(async (id) => {
      (await import('/modules/webviews.js')).desconectarObservers(id);
      (await import('/modules/mascaras.js')).dejarDeObservarOverlays();
    }, data.id);
    await hasta(250);
    // A zoom changed without asking: only the next scheduled request sends it.
    const zooms = async () => (await llamadas(page, 'set_webview_zoom')).map((c) => c.args.factor);
    const cambiar = (z) => page.evaluate(async ([id, zz]) => {
      const { buscarPantalla } = await import('/modules/state.js');
      buscarPantalla(id).zoom = zz;
    }, [data.id, z]);
    const visto = [];
    // Requests at 525, 2025, 3025 (periodic), 5025 and 6025 (periodic).
    for (const [z, antes] of [[0.7, 525], [0.8, 2025], [0.9, 3025], [1.1, 5025], [1.2, 6025]]) {
      await cambiar(z);
      await hasta(antes - 10);
      visto.push((await zooms()).includes(z));
      await hasta(antes + 20);
      visto.push((await zooms()).includes(z));
    }
    assert.deepEqual(visto, Array(5).fill([false, true]).flat());
    // An unchanged board: the periodic checks send nothing and ask the engine
    // for no animation frame, so the window can sleep between them. (The
    // start plan follows the last zoom a second later: let it go first.)
    await page.clock.runFor(1500);
    await page.evaluate(() => {
      const raf = window.requestAnimationFrame.bind(window);
      window.__frames = 0;
      window.requestAnimationFrame = (cb) => (window.__frames++, raf(cb));
    });
    const enviadas = (await llamadas(page)).length;
    await page.clock.runFor(6100);
    assert.equal(await page.evaluate(() => window.__frames), 0, 'no frame asked for by two idle checks');
    assert.deepEqual((await llamadas(page)).slice(enviadas).map((c) => c.op), [], 'nothing sent by two idle checks');
    await cambiar(1.3);
    await page.clock.runFor(3100);
    assert.ok((await zooms()).includes(1.3), 'a check still sends what changed');
    await modulo(page, 'pantallas.js', 'cerrarPantalla', data.id);
    const antes = (await zooms()).length;
    await page.clock.runFor(10000);
    assert.equal((await zooms()).length, antes, 'nothing after closing');
  });

  test('one check for the whole board: one pass per period whatever its size, a drift of any panel sent within it', async (t) => {
    const context = await navegador.newContext({ viewport: { width: 1280, height: 800 } });
    t.after(() => context.close());
    const page = await context.newPage();
    await page.clock.install({ time: new Date('2030-01-01T00:00:00Z') });
    await page.addInitScript(() => (window.__FAKE_HOST_CONFIG__ = { createdDelay: null }));
    await page.addInitScript(() => localStorage.setItem('zt_autotile', '0'));
    await page.addInitScript({ path: FAKE_HOST });
    await page.goto(servidor.url + 'index.html');
    await page.clock.pauseAt(new Date('2030-01-01T00:01:00Z'));

    // Three panels started 700 ms apart: one timer per panel would check at
    // three different moments of each period.
    const ids = [];
    for (const url of ['https://example.com/', 'https://example.org/', 'https://example.net/']) {
      const data = await modulo(page, 'pantallas.js', 'crearPantalla', url);
      ids.push(data.id);
      await page.clock.runFor(30);
      const creates = await llamadas(page, 'create');
      await page.evaluate((l) => window.__FAKE_HOST__.created(l), creates.at(-1).label);
      await page.clock.runFor(670);
    }
    await page.evaluate(async (todos) => {
      const { desconectarObservers } = await import('/modules/webviews.js');
      for (const id of todos) desconectarObservers(id);
      (await import('/modules/mascaras.js')).dejarDeObservarOverlays();
    }, ids);
    // Past every panel's start schedule and the start plan's follow-up.
    await page.clock.runFor(8000);
    await page.evaluate(async () => {
      const { registrarPaso } = await import('/modules/vistas/pedidos.js');
      const { reconciliar } = await import('/modules/vistas/reconciliar.js');
      window.__pasos = 0;
      registrarPaso(() => (window.__pasos++, reconciliar()));
    });
    const enviadas = (await llamadas(page)).length;
    await page.clock.runFor(6000);
    assert.equal(await page.evaluate(() => window.__pasos), 2, 'two periods, two passes for the whole board');
    assert.deepEqual((await llamadas(page)).slice(enviadas).map((c) => c.op), [], 'nothing sent while the board is unchanged');

    const zooms = async () => (await llamadas(page, 'set_webview_zoom')).map((c) => c.args.factor);
    for (const [id, z] of [[ids[2], 0.9], [ids[0], 1.1]]) {
      await page.evaluate(async ([i, zz]) => ((await import('/modules/state.js')).buscarPantalla(i).zoom = zz), [id, z]);
      await page.clock.runFor(3000);
      assert.ok((await zooms()).includes(z), `the drift of ${id} is sent within one period`);
    }
    for (const id of ids) await modulo(page, 'pantallas.js', 'cerrarPantalla', id);
    await page.clock.runFor(1000);
    const pasos = await page.evaluate(() => window.__pasos);
    await page.clock.runFor(9000);
    assert.equal(await page.evaluate(() => window.__pasos), pasos, 'no check once every panel closed');
  });
});

describe('other ways of creating', () => {
  test('the add button makes a 420 × 300 search-home screen; the Note button a note without a web view', async (t) => {
    // Manual placement: auto-arrange would move the new screen. A stored
    // language: the first-start dialog would hold every click.
    const { page } = await shell(t, { reloj: true, config: { createdDelay: 0 }, almacen: { zt_autotile: '0', user_lang: 'en' } });
    await page.click('#addBtn');
    await page.click('#addNoteBtn');
    await page.clock.runFor(1000);
    assert.equal((await llamadas(page, 'hook_popup')).length, 1);
    const [web, nota] = await page.evaluate(() => JSON.parse(localStorage.getItem('miniPantallasState')));
    assert.equal(web.url, 'https://www.google.com/');
    assert.deepEqual([web.x, web.y, web.width, web.height], [12, 50, 420, 300]);
    assert.equal('isStubborn' in web || 'contentWidth' in web, false);
    assert.deepEqual(Object.keys(nota).sort(), ['height', 'id', 'isNote', 'modo', 'noteText', 'url', 'width', 'x', 'y']);
    assert.deepEqual([nota.x, nota.y, nota.width, nota.height], [1280 / 2 - 150, 38 + (800 - 38) / 2 - 100, 300, 200]);
    assert.notEqual(nota.id, web.id);
    assert.equal(await page.locator(`#pantalla-${nota.id}.nota-pantalla .note-textarea`).count(), 1);
    await page.locator(`#pantalla-${nota.id} .note-textarea`).fill('hola');
    assert.equal((await page.evaluate(() => JSON.parse(localStorage.getItem('miniPantallasState'))))[1].noteText, 'hola');
    await page.clock.runFor(6000);
    assert.deepEqual((await llamadas(page, 'create')).map((c) => c.label.split('__')[0]), [`wv-${web.id}`]);
  });
});

describe('restored mini-screens', () => {
  test('a minimised record never shows its web view, even when created answers at once', async (t) => {
    const rec = registro('100', { minimizado: true, alturaPrevia: 300, height: 30, tabs: [{ url: 'https://m.example/', titulo: null, wid: 'tm' }], tabActiva: 0 });
    const { page } = await shell(t, {
      reloj: true,
      config: { createdDelay: 0 },
      almacen: { miniPantallasState: JSON.stringify([rec]), user_lang: 'en' },
    });
    const label = 'wv-100__tm';
    // Past the creation, the minimised state applied 150 ms after rendering,
    // the 100 ms show of the creation and the start-up reconciliations.
    await page.clock.runFor(6000);
    assert.equal((await de(page, label, 'hook_popup')).length, 1);
    assert.notDeepEqual(await de(page, label, 'hide'), []);
    assert.deepEqual(await de(page, label, 'show'), []);
    assert.equal((await page.evaluate(() => window.__FAKE_HOST__.views()))[label].visible, false);
    assert.match(await page.locator('#pantalla-100').getAttribute('class'), /\bminimizada\b/);
  });

  test('a content area of zero size gets no placement', async (t) => {
    const rec = registro('101', { minimizado: true, tabs: [{ url: 'https://m.example/', titulo: null, wid: 'tz' }], tabActiva: 0 });
    const { page } = await shell(t, { config: { createdDelay: 0 }, almacen: { miniPantallasState: JSON.stringify([rec]) } });
    const label = 'wv-101__tz';
    await esperarCreado(page, label);
    await page.waitForFunction(() => document.querySelector('#pantalla-101').classList.contains('minimizada'));
    // A placement asked for before the panel was minimised still runs on its frame.
    await dosFrames(page);
    await page.evaluate(() => window.__FAKE_HOST__.clearCalls());

    await page.evaluate(async () => {
      const { solicitar } = await import('/modules/webviews.js');
      document.querySelector('#pantalla-101').style.left = '200px'; // the style observer asks too
      solicitar('101');
    });
    await dosFrames(page);
    assert.deepEqual(await llamadas(page, 'setPosition'), []);
    assert.deepEqual(await llamadas(page, 'setSize'), []);

    // Restored, the same request places it over the content area.
    await page.evaluate(async () => {
      const { buscarPantalla } = await import('/modules/state.js');
      const { aplicarMinimizado, solicitar } = await import('/modules/webviews.js');
      const d = buscarPantalla('101');
      d.minimizado = false;
      aplicarMinimizado(d);
      solicitar('101');
    });
    await esperarLlamadas(page, 'setPosition');
    const [pos] = await llamadas(page, 'setPosition');
    const rect = await page.locator('#pantalla-101 .iframe-wrapper').evaluate((e) => e.getBoundingClientRect().toJSON());
    assert.deepEqual(pos.args, [Math.round(rect.left), Math.round(rect.top)]);
  });

  test('the shell document loads without waiting for the favicon service; the placeholders still ask for their favicons', async (t) => {
    const pedidos = [];
    const antes = async (page) => {
      // A favicon service that never answers: the load may not wait for it.
      await page.route('https://www.google.com/s2/favicons**', (r) => void pedidos.push(r.request().url()));
      page.setDefaultNavigationTimeout(5000);
    };
    const recs = [registro('210'), registro('211', { x: 500 })];
    const { page } = await shell(t, { config: { createdDelay: null }, almacen: { miniPantallasState: JSON.stringify(recs) }, antes });
    assert.equal(await page.evaluate(() => document.readyState), 'complete');
    assert.equal(await page.locator('.panel-placeholder .pp-favicon').count(), 2);
    await hasta(() => pedidos.length === 2);
    assert.ok(pedidos.every((u) => /domain=site-21[01]\.example/.test(u)), pedidos.join(' '));
  });

  test('loading the state again renders no panel twice and keeps record identity', async (t) => {
    const recs = [registro('200'), registro('201', { x: 500 })];
    const { page } = await shell(t, { reloj: true, config: { createdDelay: 0 }, almacen: { miniPantallasState: JSON.stringify(recs) } });
    await page.clock.runFor(1000);
    assert.equal((await llamadas(page, 'create')).length, 2);
    const r = await page.evaluate(async () => {
      const { state } = await import('/modules/state.js');
      const { cargarEstado } = await import('/modules/storage.js');
      const { renderPantalla } = await import('/modules/panel.js');
      const { actualizarEmptyState } = await import('/modules/pantallas.js');
      const antes = [...state.pantallas];
      cargarEstado(renderPantalla, actualizarEmptyState);
      cargarEstado(renderPantalla, actualizarEmptyState);
      return {
        mismos: state.pantallas.every((p, i) => p === antes[i]) && state.pantallas.length === antes.length,
        paneles: ['200', '201'].map((id) => document.querySelectorAll(`[id="pantalla-${id}"]`).length),
      };
    });
    assert.deepEqual(r, { mismos: true, paneles: [1, 1] });
    await page.clock.runFor(6000); // a second render would request again after 25 ms
    assert.equal((await llamadas(page, 'create')).length, 2);
  });

  test('after a reload, leftovers under the same labels are closed before new web views are made', async (t) => {
    const { page } = await shell(t, { config: { createdDelay: 0 } });
    const a = await modulo(page, 'pantallas.js', 'crearPantalla', 'https://a.example/');
    const b = await modulo(page, 'pantallas.js', 'crearPantalla', 'https://b.example/');
    await esperarLlamadas(page, 'hook_popup', 2);
    const labels = (await llamadas(page, 'create')).map((c) => c.label);

    for (const cierreFalla of [true, false]) {
      // A failing close at unload leaves the web views alive in the host.
      if (cierreFalla) await page.evaluate(() => window.__FAKE_HOST__.fail('webview.close', 'busy'));
      await page.reload();
      await esperarLlamadas(page, 'hook_popup', 2);
      for (const label of labels) {
        const ops = (await de(page, label)).map((c) => c.op);
        const creado = ops.indexOf('create');
        assert.notEqual(creado, -1);
        if (cierreFalla) assert.ok(ops.indexOf('close') !== -1 && ops.indexOf('close') < creado, `${label}: ${ops}`);
      }
      await page.waitForFunction((ls) => ls.every((l) => window.__FAKE_HOST__.views()[l]?.visible), labels);
      if (!cierreFalla) {
        // The previous document closed its web views as it unloaded.
        for (const label of labels) assert.deepEqual(await de(page, label, 'close'), []);
      }
      const vistas = await page.evaluate(() => window.__FAKE_HOST__.views());
      assert.deepEqual(Object.keys(vistas).sort(), [...labels].sort(), 'one web view per panel');
      assert.deepEqual(
        (await llamadas(page, 'create')).map((c) => c.label).sort(),
        [...labels].sort(),
      );
    }
    assert.equal(await page.locator(`#pantalla-${a.id}`).count(), 1);
    assert.equal(await page.locator(`#pantalla-${b.id}`).count(), 1);
  });
});

describe('closing', () => {
  test('closing a mini-screen with three tabs closes all three web views, also one the registry lost', async (t) => {
    const tabs = ['ta', 'tb', 'tc'].map((wid) => ({ url: `https://${wid}.example/`, titulo: null, wid }));
    const rec = registro('300', { tabs, tabActiva: 1 });
    const { page } = await shell(t, { config: { createdDelay: 0 }, almacen: { miniPantallasState: JSON.stringify([rec]) } });
    await esperarCreado(page, 'wv-300__tb');
    // A background tab the registry knows (chosen once, then left), and one it lost.
    await page.evaluate(async () => {
      const { buscarPantalla } = await import('/modules/state.js');
      const { cambiarTab } = await import('/modules/tabs-panel.js');
      await cambiarTab(buscarPantalla('300'), 0);
      await cambiarTab(buscarPantalla('300'), 1);
      window.__ZENTILE__.webview.create('wv-300__tc', 'https://tc.example/', { x: 0, y: 0, width: 10, height: 10 });
    });
    assert.equal(Object.keys(await page.evaluate(() => window.__FAKE_HOST__.views())).length, 3);

    await modulo(page, 'pantallas.js', 'cerrarPantalla', '300');
    assert.deepEqual(await page.evaluate(() => window.__FAKE_HOST__.views()), {});
    assert.equal(await page.locator('#pantalla-300').count(), 0);
    assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('miniPantallasState'))), []);
    assert.equal(await page.locator('#empty-state').isVisible(), true);
    assert.equal(await modulo(page, 'webviews.js', 'estadoDe', '300'), null, 'no view, observer or timer is kept');
  });

  test('a failing close is logged and does not stop the others; the look-up by label is the second chance', async (t) => {
    const tabs = ['ta', 'tb'].map((wid) => ({ url: `https://${wid}.example/`, titulo: null, wid }));
    const { page } = await shell(t, { config: { createdDelay: 0 }, almacen: { miniPantallasState: JSON.stringify([registro('301', { tabs })]) } });
    await esperarCreado(page, 'wv-301__ta');
    const errores = [];
    page.on('console', (m) => m.type() === 'error' && errores.push(m.text()));
    await page.evaluate(async () => {
      const { buscarPantalla } = await import('/modules/state.js');
      const { cambiarTab } = await import('/modules/tabs-panel.js');
      await cambiarTab(buscarPantalla('301'), 1);
      await cambiarTab(buscarPantalla('301'), 0);
      // The first close of the active page fails once (the host hands out
      // the handle the shell holds).
      const h = await window.__ZENTILE__.webview.getByLabel('wv-301__ta');
      const close = h.close;
      h.close = () => { h.close = close; return Promise.reject('busy'); };
    });
    assert.deepEqual(Object.keys(await page.evaluate(() => window.__FAKE_HOST__.views())).sort(), ['wv-301__ta', 'wv-301__tb']);
    await modulo(page, 'pantallas.js', 'cerrarPantalla', '301');
    assert.deepEqual(await page.evaluate(() => window.__FAKE_HOST__.views()), {});
    await hasta(() => errores.some((e) => e.includes('wv-301__ta')));
  });
});

describe('page reports and whole-board operations', () => {
  test('titles name the panel and are stored; title messages are not names', async (t) => {
    const { page } = await shell(t, { config: { createdDelay: 0 } });
    const data = await modulo(page, 'pantallas.js', 'crearPantalla', 'https://mail.example.com/');
    await esperarLlamadas(page, 'hook_popup');
    const [{ label }] = await llamadas(page, 'create');
    const titulo = page.locator(`#pantalla-${data.id} .panel-title`);
    assert.equal(await titulo.textContent(), 'Mail');
    for (const [evento, esperado] of [['  Inbox <b>(3)</b>  ', 'Inbox <b>(3)</b>'], ['CROP_DATA:{"id":"x"}', 'Inbox <b>(3)</b>'], ['   ', 'Inbox <b>(3)</b>']]) {
      await page.evaluate(([l, x]) => window.__FAKE_HOST__.title(l, x), [label, evento]);
      assert.equal(await titulo.textContent(), esperado);
    }
    const [guardado] = await page.evaluate(() => JSON.parse(localStorage.getItem('miniPantallasState')));
    assert.equal(guardado.tituloPagina, 'Inbox <b>(3)</b>');
    assert.equal(guardado.tabs[0].titulo, 'Inbox <b>(3)</b>');
  });

  test('reload in place keeps the web view and its popup hook; hiding all reaches background tabs', async (t) => {
    const tabs = ['ta', 'tb'].map((wid) => ({ url: `https://${wid}.example/`, titulo: null, wid }));
    const { page } = await shell(t, { config: { createdDelay: 0 }, almacen: { miniPantallasState: JSON.stringify([registro('400', { tabs })]) } });
    await esperarCreado(page, 'wv-400__ta');
    await page.evaluate(async () => {
      const { buscarPantalla } = await import('/modules/state.js');
      const { cambiarTab } = await import('/modules/tabs-panel.js');
      await cambiarTab(buscarPantalla('400'), 1);
      await cambiarTab(buscarPantalla('400'), 0);
    });
    await esperarLlamadas(page, 'hook_popup', 2);
    await page.evaluate(() => window.__FAKE_HOST__.clearCalls());

    await page.evaluate(async () => {
      const { buscarPantalla } = await import('/modules/state.js');
      const { recargarWebviewEnSitio } = await import('/modules/webviews.js');
      recargarWebviewEnSitio(buscarPantalla('400'));
    });
    const [script] = await de(page, 'wv-400__ta', 'execute_webview_script');
    assert.match(script.args.js, /location\.reload\(\)/);
    // The page that comes back commits its load and gets its page style
    // again, without a new web view or hook.
    await page.evaluate(() => window.__FAKE_HOST__.committed('wv-400__ta'));
    await page.waitForFunction(() => window.__FAKE_HOST__.calls.some((c) => c.op === 'execute_webview_script' && c.args.js.includes('mp-style')));
    assert.deepEqual(await llamadas(page, 'create'), []);
    assert.deepEqual(await llamadas(page, 'hook_popup'), []);

    // Every page, the background tab's too, is sent its hide. (What the views
    // show afterwards is the next reconciliation's, which may already have
    // shown the active page again.)
    await page.evaluate(() => window.__FAKE_HOST__.clearCalls());
    await modulo(page, 'webviews.js', 'ocultarTodosLosWebviews');
    assert.deepEqual([(await de(page, 'wv-400__ta', 'hide')).length, (await de(page, 'wv-400__tb', 'hide')).length], [1, 1]);
  });
});

describe('focus model', () => {
  test('every unlocked mini-screen takes clicks, only the focused one keys; a press on another focuses it', async (t) => {
    // A stored language: the first-start dialog would hold every click.
    const { page } = await shell(t, { config: { createdDelay: 0 }, almacen: { user_lang: 'en' } });
    const a = await modulo(page, 'pantallas.js', 'crearPantalla', 'https://a.example/');
    await esperarLlamadas(page, 'hook_popup', 1);
    const b = await modulo(page, 'pantallas.js', 'crearPantalla', 'https://b.example/');
    await esperarLlamadas(page, 'hook_popup', 2);
    const [la, lb] = (await llamadas(page, 'create')).map((c) => c.label);

    const ultimo = async (label) => (await page.evaluate(() => window.__FAKE_HOST__.views()))[label].interactive;
    const teclas = async (label) => (await page.evaluate(() => window.__FAKE_HOST__.views()))[label].keyboard;
    const overlayVisible = (id) => page.locator(`#pantalla-${id} .focus-overlay`).isVisible();
    await page.waitForFunction((l) => window.__FAKE_HOST__.views()[l].keyboard === false, la);
    assert.deepEqual([await ultimo(la), await ultimo(lb)], [true, true], 'both pages take clicks');
    assert.deepEqual([await teclas(la), await teclas(lb)], [false, true], 'the last created holds the focus and the keys');
    assert.deepEqual([await overlayVisible(a.id), await overlayVisible(b.id)], [false, false]);

    // A press on the page in the back brings its panel forward and gives it the keys.
    await page.evaluate((l) => window.__FAKE_HOST__.pressed(l), la);
    await page.waitForFunction((l) => window.__FAKE_HOST__.views()[l].keyboard, la);
    assert.deepEqual([await teclas(la), await teclas(lb)], [true, false]);
    const raises = await de(page, la, 'raise_webview');
    assert.ok(raises.length >= 1);

    // Locking the focused one takes its input away and adds the pan layer script.
    await page.evaluate(async (id) => {
      const { buscarPantalla } = await import('/modules/state.js');
      const { solicitar } = await import('/modules/webviews.js');
      const d = buscarPantalla(id);
      d.interactuar = false;
      solicitar(d.id);
    }, a.id);
    await dosFrames(page);
    assert.equal(await ultimo(la), false);
    assert.equal(await overlayVisible(a.id), true);
    const js = (await de(page, la, 'execute_webview_script')).at(-1).args.js;
    assert.match(js, /mp-pan/);
    assert.match(js, /appendChild\(p\)/);
  });
});

describe('menus over pages', () => {
  test('while the settings card is open no page takes input; a click over a page closes the card', async (t) => {
    const { page } = await shell(t, { config: { createdDelay: 0 }, almacen: { user_lang: 'en', zt_autotile: '0' } });
    const a = await modulo(page, 'pantallas.js', 'crearPantalla', 'https://a.example/');
    await esperarLlamadas(page, 'hook_popup', 1);
    const [la] = (await llamadas(page, 'create')).map((c) => c.label);
    const interactivo = (valor) => page.waitForFunction(([l, v]) => window.__FAKE_HOST__.views()[l].interactive === v, [la, valor]);
    await interactivo(true);
    await page.click('#accountBtn');
    await interactivo(false);
    // The click lands where the native view lies: with no input there, the shell gets it.
    const r = await page.locator(`#pantalla-${a.id} .iframe-wrapper`).boundingBox();
    await page.mouse.click(r.x + 20, r.y + r.height - 20);
    await page.waitForFunction(() => getComputedStyle(document.getElementById('accountDropdown')).display === 'none');
    await interactivo(true);
  });
});

describe('without a native host', () => {
  test('the shell starts, makes panels and logs the skipped native calls', async (t) => {
    const { page, errores } = await shell(t, { sinHost: true });
    const info = [];
    page.on('console', (m) => info.push(m.text()));
    const data = await modulo(page, 'pantallas.js', 'crearPantalla', 'https://example.com/');
    await page.waitForFunction(() => document.querySelectorAll('.mini-pantalla').length === 1);
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('miniPantallasState'))[0].tabs);
    assert.equal(await page.locator(`#pantalla-${data.id} .pp-domain`).textContent(), 'example.com');
    assert.deepEqual(errores, []);
    await modulo(page, 'pantallas.js', 'cerrarPantalla', data.id);
    assert.equal(await page.locator('.mini-pantalla').count(), 0);
    assert.ok(info.some((m) => m.includes('sin host')), info.join('\n'));
  });
});
