// Templates, favorites, history and downloads in Chromium against the fake
// host: what the menus list, what their rows do, and what reaches the host.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { abrir, esperarLlamadas, fabricaRegistros, llamadas, usarNavegador } from './harness.js';
import { ordenEquitativo } from '../shell/modules/orden-calculo.js';

usarNavegador();

/** Opens the shell; closes its context when the test ends. */
async function shell(t, op = {}) {
  const s = await abrir(t, { ...op, almacen: { user_lang: 'en', zt_autotile: '0', ...(op.almacen || {}) } });
  await s.page.waitForFunction(() => !!window.__FAKE_HOST__ && window.__FAKE_HOST__.listenerCount('descarga-iniciada') > 0);
  return s;
}

const registro = fabricaRegistros({ x: 20, y: 60, pan: true, pestana: null });

const guardado = (page, clave) => page.evaluate((k) => localStorage.getItem(k), clave);
const guardadoJson = async (page, clave) => JSON.parse(await guardado(page, clave));
const abierto = (page, id) => page.evaluate((i) => !document.getElementById(i).classList.contains('hidden'), id);
const textos = (page, sel) => page.locator(sel).allTextContents();
const enPagina = (page, fn, ...args) => page.evaluate(fn, ...args);

async function guardarComo(page, nombre) {
  if (!(await abierto(page, 'workspacesDropdown'))) await page.click('#openWorkspacesBtn');
  await page.fill('#workspaceNameInput', nombre);
  await page.click('#saveWorkspaceBtn');
}

/** The label of a record's active page once its web view was asked for. */
async function labelDe(page, id) {
  await page.waitForFunction((i) => window.__FAKE_HOST__.calls.some((c) => c.op === 'create' && c.label.startsWith(`wv-${i}__`)), id, { timeout: 5000 });
  return (await llamadas(page, 'create')).find((c) => c.label.startsWith(`wv-${id}__`)).label;
}

describe('templates', () => {
  test('the examples are put in place once, after stored templates; a user template of the same name stays; a deleted one never returns', async (t) => {
    const propio = [registro('mio')];
    const { page } = await shell(t, { almacen: { workspacesState: JSON.stringify({ Mine: [registro('m')], Trading: propio }) } });
    await page.click('#openWorkspacesBtn');
    assert.deepEqual(await textos(page, '#workspacesList .tab-title'), ['Mine', 'Trading', 'Estudio', 'Trabajo remoto']);
    const ws = await guardadoJson(page, 'workspacesState');
    assert.deepEqual(ws.Trading, propio, "the user's own Trading is kept");
    assert.equal(ws.Estudio.length, 4);
    assert.equal(await guardado(page, 'zt_plantillas'), 'v2');

    await page.locator('#workspacesList .tab-item', { hasText: 'Estudio' }).locator('.delete-workspace-btn').click();
    assert.equal(await abierto(page, 'workspacesDropdown'), true, 'the menu stays open');
    assert.deepEqual(await textos(page, '#workspacesList .tab-title'), ['Mine', 'Trading', 'Trabajo remoto']);

    await page.reload();
    await page.waitForFunction(() => document.readyState === 'complete');
    await page.click('#openWorkspacesBtn');
    assert.deepEqual(await textos(page, '#workspacesList .tab-title'), ['Mine', 'Trading', 'Trabajo remoto'], 'nothing comes back on the next start');
    for (const n of ['Mine', 'Trading', 'Trabajo remoto']) {
      await page.locator('#workspacesList .tab-item', { hasText: n }).locator('.delete-workspace-btn').click();
    }
    assert.deepEqual(await textos(page, '#workspacesList'), ['No saved templates.']);
  });

  test('saving twice under one name keeps one entry at its place with the second board; a blank name does nothing', async (t) => {
    const { page } = await shell(t, { almacen: { zt_plantillas: 'v2', miniPantallasState: JSON.stringify([registro('1')]) } });
    await guardarComo(page, 'A');
    assert.equal(await page.inputValue('#workspaceNameInput'), '', 'the field is emptied');
    await guardarComo(page, 'B');
    await enPagina(page, async () => (await import('/modules/pantallas.js')).crearNota());
    await guardarComo(page, '  A  ');
    await guardarComo(page, '   ');
    assert.deepEqual(await textos(page, '#workspacesList .tab-title'), ['A', 'B']);
    const ws = await guardadoJson(page, 'workspacesState');
    assert.deepEqual(Object.keys(ws), ['A', 'B']);
    assert.deepEqual(ws.A.map((p) => p.id.length > 0 && (p.isNote ? 'nota' : p.id)), ['1', 'nota']);
    assert.deepEqual(ws.B.map((p) => p.id), ['1']);
  });

  test('names such as "__proto__", "constructor" and "2" survive saving and a restart in their order; names show as text', async (t) => {
    const { page } = await shell(t, { almacen: { zt_plantillas: 'v2', miniPantallasState: JSON.stringify([registro('1')]) } });
    const nombres = ['__proto__', 'constructor', '2', '<img src=x onerror="window.__roto=1">'];
    for (const n of nombres) await guardarComo(page, n);
    await page.reload();
    await page.waitForFunction(() => document.readyState === 'complete');
    await page.click('#openWorkspacesBtn');
    assert.deepEqual(await textos(page, '#workspacesList .tab-title'), nombres, 'in the order they were first stored');
    assert.equal(await page.locator('#workspacesList img').count(), 0);
    const proto = await enPagina(page, async () => {
      const { state } = await import('/modules/state.js');
      return Object.getPrototypeOf(state.workspaces) === Object.prototype && Array.isArray(Object.getOwnPropertyDescriptor(state.workspaces, '__proto__')?.value);
    });
    assert.equal(proto, true);
    await enPagina(page, async () => (await import('/modules/pantallas.js')).crearNota());
    assert.equal(await abierto(page, 'workspacesDropdown'), true);
    await page.locator('#workspacesList .tab-title', { hasText: '__proto__' }).click();
    await page.waitForFunction(async () => (await import('/modules/state.js')).state.pantallas.length === 1);
    assert.deepEqual(await enPagina(page, async () => (await import('/modules/state.js')).state.pantallas.map((p) => p.id)), ['1']);
    assert.equal(await enPagina(page, () => window.__roto), undefined);
  });

  test('loading reuses the saved labels: every old view is closed before the new ones, and none is closed after its creation; a second load meanwhile is refused', async (t) => {
    const { page } = await shell(t, { config: { createdDelay: null }, almacen: { zt_plantillas: 'v2', miniPantallasState: JSON.stringify([registro('1'), registro('2')]) } });
    await esperarLlamadas(page, 'create', 2);
    await guardarComo(page, 'T');
    const cargarDosVeces = () =>
      enPagina(page, async () => {
        const { cargarWorkspace } = await import('/modules/workspaces.js');
        return Promise.all([cargarWorkspace('T'), cargarWorkspace('T')]);
      });
    assert.deepEqual(await cargarDosVeces(), [true, false]);
    await esperarLlamadas(page, 'create', 4);
    // Loaded again while the first load's views are still being created.
    assert.deepEqual(await cargarDosVeces(), [true, false]);
    await esperarLlamadas(page, 'create', 6);
    const labels = Object.keys(await enPagina(page, () => window.__FAKE_HOST__.views()));
    assert.equal(labels.length, 2);
    await enPagina(page, (ls) => ls.forEach((l) => window.__FAKE_HOST__.created(l)), labels);
    await page.waitForFunction((ls) => ls.every((l) => window.__FAKE_HOST__.calls.some((c) => c.op === 'hook_popup' && c.label === l)), labels);
    await new Promise((ok) => setTimeout(ok, 100));
    const calls = await llamadas(page);
    for (const label of labels) {
      const creaciones = calls.filter((c) => c.op === 'create' && c.label === label);
      assert.equal(creaciones.length, 3, 'the saved label is reused');
      const ultima = Math.max(...creaciones.map((c) => c.seq));
      const cierres = calls.filter((c) => c.op === 'close' && c.label === label);
      assert.ok(!cierres.some((c) => c.seq > ultima), `${label} was closed after its last creation`);
      // Each earlier view was closed before the next one under its label was asked for.
      for (const c of creaciones.slice(1)) assert.ok(cierres.some((x) => x.seq < c.seq), label);
    }
    assert.deepEqual(Object.keys(await enPagina(page, () => window.__FAKE_HOST__.views())).sort(), labels.sort());
  });

  test('a stubborn site opens as a new mini-screen at a free spot; the others keep their places; with auto-arrange on the board is arranged once, whole', async (t) => {
    const { page } = await shell(t, { viewport: { width: 1400, height: 800 }, almacen: { miniPantallasState: JSON.stringify([registro('1')]) } });
    const cargar = (n) => enPagina(page, async (x) => (await import('/modules/workspaces.js')).cargarWorkspace(x), n);
    assert.equal(await cargar('Trading'), true);
    const pantallas = await enPagina(page, async () => (await import('/modules/state.js')).state.pantallas);
    assert.deepEqual(pantallas.map((p) => p.id).filter((id) => id.startsWith('trd-')), ['trd-tv', 'trd-inv', 'trd-bin']);
    const nueva = pantallas[2];
    assert.equal(nueva.url, 'https://x.com/');
    assert.deepEqual([nueva.width, nueva.height, nueva.zoom], [400, 300, 0.6]);
    assert.deepEqual(pantallas.filter((_, i) => i !== 2).map((p) => [p.x, p.y, p.width, p.height, p.zoom]), [[16, 52, 800, 430, 1], [828, 52, 436, 320, 1], [16, 490, 800, 200, 1]]);
    const solapan = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    assert.ok(pantallas.every((p) => p === nueva || !solapan(p, nueva)), 'the new one lies at a free spot');
    assert.deepEqual((await guardadoJson(page, 'miniPantallasState')).map((p) => p.id), pantallas.map((p) => p.id));
    assert.equal((await guardadoJson(page, 'workspacesState')).Trading[2].url, 'https://x.com/', 'the template is unchanged');

    await enPagina(page, () => localStorage.setItem('zt_autotile', '1'));
    assert.equal(await cargar('Trabajo remoto'), true);
    const ordenadas = await enPagina(page, async () => (await import('/modules/state.js')).state.pantallas);
    assert.deepEqual(ordenadas.map((p) => p.url), ['https://mail.google.com/', 'https://calendar.google.com/', 'https://web.whatsapp.com/', 'https://www.notion.so/']);
    for (const a of ordenadas) for (const b of ordenadas) if (a !== b) assert.ok(!solapan(a, b), `${a.url} overlaps ${b.url}`);
  });

  test('with auto-arrange on, a loaded template is tiled to the window it is shown in, whatever window it was saved in', async (t) => {
    const { page } = await shell(t, { viewport: { width: 1000, height: 700 }, almacen: { zt_autotile: '1' } });
    // "Estudio" was laid out for another window and has no stubborn site.
    assert.equal(await enPagina(page, async () => (await import('/modules/workspaces.js')).cargarWorkspace('Estudio')), true);
    const T = await enPagina(page, async () => {
      const o = await import('/modules/orden.js');
      return { ancho: o.areaUtilW(), alto: innerHeight, top: o.alturaBarra() };
    });
    assert.equal(T.ancho, 956);
    const cajas = (await enPagina(page, async () => (await import('/modules/state.js')).state.pantallas)).map((p) => ({ x: p.x, y: p.y, width: p.width, height: p.height }));
    assert.deepEqual(cajas, ordenEquitativo(4, T));
    assert.deepEqual((await guardadoJson(page, 'miniPantallasState')).map((p) => ({ x: p.x, y: p.y, width: p.width, height: p.height })), cajas, 'stored as shown');
  });

  test('in a small window a loaded template fits left of the dock and above the bottom edge', async (t) => {
    const { page } = await shell(t, { viewport: { width: 800, height: 600 } });
    await enPagina(page, async () => (await import('/modules/workspaces.js')).cargarWorkspace('Estudio'));
    const cajas = await page.locator('.mini-pantalla').evaluateAll((els) => els.map((e) => e.getBoundingClientRect().toJSON()));
    assert.equal(cajas.length, 4);
    for (const c of cajas) assert.ok(c.right <= 800 - 44 && c.bottom <= 600 && c.top >= 38, JSON.stringify(c));
    assert.equal(await page.locator('.mini-pantalla textarea').inputValue(), 'Mis apuntes…');
  });

  test('a template gives back tabs, crop, zoom, floating state, name and unknown fields as stored; the dock shows its bubbles and only them; later edits leave it alone', async (t) => {
    const rico = registro('7', {
      x: 40, y: 80, width: 500, height: 360, zoom: 1.7, nombre: 'Mío',
      tabs: [{ url: 'https://a.example/', titulo: 'A', wid: 'ta1' }, { url: 'https://b.example/', titulo: null, wid: 'tb2' }],
      tabActiva: 1, url: 'https://b.example/',
      modo: 'recortar', crop: { absX: 5, absY: 6, absW: 300, absH: 200, origWebviewW: 1280, origWebviewH: 720 }, freezeSize: true, origW: 400, origH: 300,
      flotante: true, burbuja: false, burbW: 420, burbH: 320, futuro: { a: [1, 2] },
    });
    const burbuja = registro('9', { x: 60, y: 100, flotante: true, burbuja: true, burbW: 380, burbH: 300 });
    const { page } = await shell(t, { almacen: { zt_plantillas: 'v2', zt_dock: '1', miniPantallasState: JSON.stringify([rico, registro('8'), burbuja]), workspacesState: JSON.stringify({ Llano: [registro('5')] }) } });
    await esperarLlamadas(page, 'create', 2);
    await guardarComo(page, 'R');
    const tablero = await guardadoJson(page, 'miniPantallasState');
    assert.deepEqual((await guardadoJson(page, 'workspacesState')).R, tablero, 'the template holds the records as stored');

    // The board changes before the load: the bubble is closed, a note added.
    const enDock = () => page.locator('#burbujasDock .burbuja:not(.burbuja-add)').evaluateAll((bs) => bs.map((b) => [b.dataset.id, b.classList.contains('abierta')]));
    await enPagina(page, async () => {
      const { cerrarPantalla, crearNota } = await import('/modules/pantallas.js');
      await cerrarPantalla('9');
      crearNota();
    });
    assert.deepEqual(await enDock(), [['7', true]]);
    assert.equal(await enPagina(page, async () => (await import('/modules/workspaces.js')).cargarWorkspace('R')), true);
    const cargado = await enPagina(page, async () => (await import('/modules/state.js')).state.pantallas);
    // A view that reports itself created brings its panel to the front: only the stacking value moves.
    const sinZ = (ps) => ps.map(({ zIndex, ...resto }) => resto);
    assert.deepEqual(sinZ(cargado), sinZ(tablero));
    // The dock shows the loaded board: the open floating window and the bubble,
    // whose click opens the loaded record (not the one torn down).
    assert.deepEqual(await enDock(), [['7', true], ['9', false]]);
    await page.locator('#burbujasDock .burbuja[data-id="9"]').click();
    await page.waitForFunction(() => !document.getElementById('pantalla-9').classList.contains('en-burbuja'));
    assert.equal(await enPagina(page, async () => (await import('/modules/state.js')).state.pantallas.find((p) => p.id === '9').burbuja), false);
    assert.deepEqual(await enDock(), [['7', true], ['9', true]]);
    await enPagina(page, async () => {
      const { state } = await import('/modules/state.js');
      const p = state.pantallas[0];
      p.nombre = 'otro';
      p.tabs.push({ url: 'https://c.example/', titulo: null, wid: 'tc3' });
      p.crop.absX = 99;
      (await import('/modules/storage.js')).guardarEstado();
    });
    assert.deepEqual((await guardadoJson(page, 'workspacesState')).R, tablero);
    // A template without floating windows leaves none in the dock.
    assert.equal(await enPagina(page, async () => (await import('/modules/workspaces.js')).cargarWorkspace('Llano')), true);
    assert.deepEqual(await enDock(), []);
  });
});

describe('favorites and history menus', () => {
  test('favorites: rows as text, "×" deletes without closing, the star adds once, a row opens a mini-screen', async (t) => {
    const favs = [
      { name: '<b>negrita</b>', url: 'https://b.example/', addedAt: 1 },
      { name: 'Dos', url: 'https://dos.example/', addedAt: 2 },
    ];
    const { page } = await shell(t, { almacen: { favoritesState: JSON.stringify(favs), miniPantallasState: JSON.stringify([registro('1', { url: 'https://www.example.com/x' })]) } });
    await page.click('#openFavoritesBtn');
    assert.deepEqual(await textos(page, '#favoritesList .tab-title'), ['<b>negrita</b>', 'Dos']);
    assert.equal(await page.locator('#favoritesList b').count(), 0);
    await page.locator('#favoritesList .delete-fav-btn').first().click();
    assert.equal(await abierto(page, 'favoritesDropdown'), true);
    assert.deepEqual(await textos(page, '#favoritesList .tab-title'), ['Dos']);
    await page.locator('#favoritesList .delete-fav-btn').click();
    assert.deepEqual(await textos(page, '#favoritesList'), ['No favorites yet. Click ⭐ on any screen to save it.']);
    assert.deepEqual(await guardadoJson(page, 'favoritesState'), []);

    await page.mouse.click(700, 700);
    await page.locator('#pantalla-1 .fav-btn').click();
    await page.locator('#pantalla-1 .fav-btn').click();
    const ahora = await guardadoJson(page, 'favoritesState');
    assert.deepEqual(ahora.map((f) => [f.name, f.url]), [['example.com', 'https://www.example.com/x']]);
    await page.click('#openFavoritesBtn');
    await page.locator('#favoritesList .fav-abrir').click();
    assert.equal(await abierto(page, 'favoritesDropdown'), false);
    const urls = await enPagina(page, async () => (await import('/modules/state.js')).state.pantallas.map((p) => p.url));
    assert.deepEqual(urls, ['https://www.example.com/x', 'https://www.example.com/x']);
  });

  test('history: newest first with name, time and short address; a row opens it; Clear empties and stays open', async (t) => {
    const ahora = Date.now();
    const hist = [
      { url: 'https://www.mail.example.com/inbox/' + 'x'.repeat(60), ts: ahora - 60_000 },
      { url: 'http://old.example/', ts: ahora - 40 * 86_400_000 },
    ];
    const { page } = await shell(t, { almacen: { zt_historial: JSON.stringify(hist) } });
    await enPagina(page, async () => (await import('/modules/historial.js')).registrarEnHistorial('https://nuevo.example/a'));
    await page.click('#historyBtn');
    assert.deepEqual(await textos(page, '#historyList .lista-item-titulo'), ['Nuevo', 'Mail', 'Old']);
    const subs = await textos(page, '#historyList .lista-item-sub');
    // Today's visit shows a time of day, an older one a date (both in the system's locale).
    const [hora, dir] = subs[1].split(' · ');
    assert.match(hora, /^\d\d\D\d\d/);
    assert.equal(dir, ('www.mail.example.com/inbox/' + 'x'.repeat(60)).slice(0, 46));
    const [fecha, dirVieja] = subs[2].split(' · ');
    assert.ok(fecha.length > 0 && !/\d\d:\d\d/.test(fecha), fecha);
    assert.equal(dirVieja, 'old.example/');
    assert.equal(await page.locator('#historyList .lista-item').nth(1).getAttribute('title'), hist[0].url);

    await page.locator('#historyList .lista-item').nth(2).click();
    assert.equal(await abierto(page, 'historyDropdown'), false);
    assert.deepEqual(await enPagina(page, async () => (await import('/modules/state.js')).state.pantallas.map((p) => p.url)), ['http://old.example/']);

    await page.click('#historyBtn');
    await page.click('#historyClear');
    assert.equal(await abierto(page, 'historyDropdown'), true);
    assert.deepEqual(await textos(page, '#historyList'), ['Nothing here yet.']);
    assert.equal(await guardado(page, 'zt_historial'), null);
  });

  test('stored history that is not a list of visits is kept aside and never written over', async (t) => {
    const { page } = await shell(t, { almacen: { zt_historial: '[{"url":"https://a.example/"}' } });
    assert.equal(await guardado(page, 'zt_historial.corrupt'), '[{"url":"https://a.example/"}');
    await enPagina(page, async () => (await import('/modules/historial.js')).registrarEnHistorial('https://b.example/'));
    assert.equal(await guardado(page, 'zt_historial.corrupt'), '[{"url":"https://a.example/"}');
    assert.deepEqual((await guardadoJson(page, 'zt_historial')).map((v) => v.url), ['https://b.example/']);
  });
});

describe('downloads', () => {
  const RUTA = '/home/u/Descargas/informe;final.pdf';

  test('rows, the dot, the exact path sent, a missing file and other failures', async (t) => {
    const { page } = await shell(t);
    const dot = page.locator('#downloadsDot');
    assert.equal(await dot.isVisible(), false);
    await enPagina(page, (r) => window.__FAKE_HOST__.download('wv-9__t1', r, 'https://files.example/get?a=1;b=2'), RUTA);
    assert.equal(await dot.isVisible(), true);
    const estilo = await dot.evaluate((e) => { const s = getComputedStyle(e); return [s.backgroundColor, s.width, s.pointerEvents]; });
    assert.deepEqual(estilo, ['rgb(37, 99, 235)', '7px', 'none']);
    await page.click('#downloadsBtn');
    assert.equal(await dot.isVisible(), false, 'opening the menu hides the dot');
    assert.deepEqual(await textos(page, '#downloadsList .lista-item-titulo'), ['informe;final.pdf']);
    assert.deepEqual(await textos(page, '#downloadsList .lista-item-sub'), ['Downloading…']);
    await enPagina(page, (r) => {
      window.__FAKE_HOST__.downloadState('/elsewhere/x.pdf', 'completada');
      window.__FAKE_HOST__.emit('descarga-estado', r + ';completada');
    }, RUTA);
    assert.deepEqual(await textos(page, '#downloadsList .lista-item-sub'), ['Downloading…'], 'unknown paths and the old joined form change nothing');
    await enPagina(page, (r) => window.__FAKE_HOST__.downloadState(r, 'completada'), RUTA);
    assert.deepEqual(await textos(page, '#downloadsList .lista-item-sub'), ['Show in folder']);
    assert.equal(await page.locator('#downloadsList .lista-item').getAttribute('title'), RUTA);

    await page.locator('#downloadsList .lista-item').click();
    await esperarLlamadas(page, 'mostrar_en_carpeta');
    assert.deepEqual((await llamadas(page, 'mostrar_en_carpeta')).map((c) => c.args), [{ ruta: RUTA }]);
    assert.equal(await abierto(page, 'downloadsDropdown'), false);

    const dialogos = [];
    page.on('dialog', (d) => {
      dialogos.push(d.message());
      d.accept();
    });
    await enPagina(page, (r) => window.__FAKE_HOST__.fail('mostrar_en_carpeta', 'org.freedesktop.DBus.Error.NoReply'), RUTA);
    await page.click('#downloadsBtn');
    await page.locator('#downloadsList .lista-item').click();
    await esperarLlamadas(page, 'mostrar_en_carpeta', 2);
    await enPagina(page, (r) => {
      window.__FAKE_HOST__.clearFailures();
      window.__FAKE_HOST__.removeFile(r);
    }, RUTA);
    await page.click('#downloadsBtn');
    await page.locator('#downloadsList .lista-item').click();
    await page.waitForFunction(() => window.__FAKE_HOST__.calls.filter((c) => c.op === 'mostrar_en_carpeta').length >= 3);
    const fin = Date.now() + 5000;
    while (dialogos.length < 2 && Date.now() < fin) await new Promise((ok) => setTimeout(ok, 20));
    // The shell goes by the host's code, never by its (Spanish) text.
    assert.deepEqual(dialogos, ['That file could not be shown.', 'That file is no longer there.']);
    await page.click('#downloadsBtn');
    assert.equal(await page.locator('#downloadsList .lista-item').count(), 1, 'the row stays');
  });

  test('21 downloads keep the newest 20; a malformed start adds nothing', async (t) => {
    const { page } = await shell(t);
    await enPagina(page, () => {
      for (let i = 0; i < 21; i++) window.__FAKE_HOST__.download('wv-1', `/d/f${i}.bin`, '');
      window.__FAKE_HOST__.emit('descarga-iniciada', '/d/old;https://x.example/');
      window.__FAKE_HOST__.emit('descarga-iniciada', JSON.stringify({ url: 'https://x.example/' }));
    });
    await page.click('#downloadsBtn');
    const nombres = await textos(page, '#downloadsList .lista-item-titulo');
    assert.equal(nombres.length, 20);
    assert.deepEqual([nombres[0], nombres.at(-1)], ['f20.bin', 'f1.bin']);
  });

  test("a popup's ghost closes when its download starts, redirected or not; the user's panel, and a popup with a page of its own, stay", async (t) => {
    const { page } = await shell(t, { almacen: { miniPantallasState: JSON.stringify([registro('propia', { url: 'https://files.example/get?id=7' })]) } });
    const lPropia = await labelDe(page, 'propia');
    const ids = () => enPagina(page, async () => (await import('/modules/state.js')).state.pantallas.map((p) => p.id));
    /** Opens a popup from the user's panel and answers the new record's id and label. */
    const popup = async (url) => {
      const antes = await ids();
      await enPagina(page, ([l, u]) => window.__FAKE_HOST__.popup(l, u, true), [lPropia, url]);
      await page.waitForFunction((n) => window.__FAKE_HOST__.calls.filter((c) => c.op === 'create').length > n, antes.length);
      const id = (await ids()).find((i) => !antes.includes(i));
      return { id, label: await labelDe(page, id) };
    };
    const cerrada = (id) => page.waitForFunction(async (i) => !(await import('/modules/state.js')).state.pantallas.some((p) => p.id === i), id);

    // Redirected on its way to the file: its address moved, and it never showed a page.
    const redirigida = await popup('https://short.example/r/7');
    await enPagina(page, (l) => window.__FAKE_HOST__.emit('webview-url-changed', l + ';https://files.example/get?id=7'), redirigida.label);
    await page.waitForFunction(async (i) => (await import('/modules/state.js')).state.pantallas.find((p) => p.id === i)?.url === 'https://files.example/get?id=7', redirigida.id);
    // A popup that showed a page, from which the user then downloads.
    const conPagina = await popup('https://docs.example/list');
    await enPagina(page, (l) => window.__FAKE_HOST__.download(l, '/d/lista.pdf', 'https://docs.example/list.pdf', true), conPagina.label);
    await enPagina(page, (l) => window.__FAKE_HOST__.download(l, '/d/mia.bin', 'https://files.example/get?id=7', false), lPropia);
    await enPagina(page, (l) => window.__FAKE_HOST__.download(l, '/d/sin-vista.bin', 'https://files.example/get?id=7', false), '');
    assert.deepEqual((await ids()).sort(), ['propia', redirigida.id, conPagina.id].sort(), 'no ghost among these');

    await enPagina(page, (l) => window.__FAKE_HOST__.download(l, '/d/fantasma.bin', 'https://cdn.example/file-7.bin', false), redirigida.label);
    // The record goes last, once every web view of it was closed.
    await cerrada(redirigida.id);
    assert.equal(await page.locator(`#pantalla-${redirigida.id}`).count(), 0);
    await page.waitForFunction((l) => window.__FAKE_HOST__.calls.some((c) => c.op === 'close' && c.label === l), redirigida.label);
    assert.deepEqual((await ids()).sort(), ['propia', conPagina.id].sort());

    // A host that does not say whether the view showed a page: a ghost is still where it started.
    const quieta = await popup('https://files.example/get?id=8');
    await enPagina(page, (l) => window.__FAKE_HOST__.emit('descarga-iniciada', JSON.stringify({ ruta: '/d/8.bin', url: 'https://files.example/get?id=8', label: l })), quieta.label);
    await cerrada(quieta.id);
    assert.equal(await page.locator('#downloadsDot').isVisible(), true);
  });
});
