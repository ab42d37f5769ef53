// Containers on the fake host: choosing one from a panel's header (create
// carries it, the view is made again on a move, undo takes the move back) or
// from the palette for a new mini-screen,
// the mark and tooltip of a panel of a container, its tabs, bubble and
// favorite, popups in the opener's container, records without the field,
// templates and a restart keeping it (the start plan too), the notification
// answers per container, and deleting a container from the settings card.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { abrir, almacenTablero, clicEnCabecera, esperarCreada, esperarLlamadas, fabricaRegistros, guardado, llamadas, modulo, usarNavegador } from './harness.js';

usarNavegador();

const registro = fabricaRegistros({ x: (id) => 40 + 440 * ((Number(id) - 1) % 2) });
const TRABAJO = { id: 'cwork0001', nombre: 'Work', color: '#e0443e' };
const CASA = { id: 'chome0002', nombre: 'Home', color: '#3c9a3c' };
const conContenedores = (registros, contenedores = [TRABAJO], extra = {}) =>
  almacenTablero(registros, { zt_contenedores: JSON.stringify(contenedores), ...extra });

/** The label and container of each create the fake host recorded, from call `desde` on. */
const creados = async (page, desde = 0) =>
  (await llamadas(page, 'create')).filter((c) => c.seq > desde).map((c) => [c.label, c.args.container ?? '']);
const ultimaLlamada = (page) => page.evaluate(() => window.__FAKE_HOST__.calls.at(-1)?.seq ?? 0);
/** Waits (bounded) for a create of `label` after call `desde`. */
const esperarCreate = (page, label, desde) =>
  page.waitForFunction(([l, d]) => window.__FAKE_HOST__.calls.some((c) => c.seq > d && c.op === 'create' && c.label === l), [label, desde], { timeout: 5000 });
/** What a panel shows of its container: the mark's class and colour, and the header's tooltip. */
const marca = (page, id) =>
  page.evaluate((i) => {
    const el = document.getElementById('pantalla-' + i);
    const h = el.querySelector(':scope > .header-bar');
    return {
      marcada: el.classList.contains('con-contenedor'),
      color: el.style.getPropertyValue('--zt-contenedor'),
      tooltip: h.getAttribute('title'),
      linea: getComputedStyle(h).boxShadow,
    };
  }, id);

describe('choosing a container', () => {
  test('a new container from the header: stored, the view is made again in it, the header is marked; undo takes the move back', async (t) => {
    const { page, errores } = await abrir(t, { almacen: almacenTablero([registro('1')]) });
    await esperarCreada(page, 'wv-1__ta');
    assert.deepEqual(await creados(page), [['wv-1__ta', '']]);
    assert.equal((await marca(page, '1')).marcada, false);

    await clicEnCabecera(page, '1', 'container-btn');
    await page.waitForSelector('#panelContainerDropdown:not(.hidden)');
    assert.match(await page.textContent('#panelContainerDropdown .cont-nota'), /reloads the page/);
    // The page under the card gives way to it.
    await page.waitForFunction(() => window.__FAKE_HOST__.calls.filter((c) => c.op === 'set_webview_clip').at(-1)?.args.holes.length === 1);
    await page.click('#panelContainerDropdown .cont-nuevo');
    // The name field has the keyboard.
    await page.keyboard.type('  Client   A ');
    await page.click('#panelContainerDropdown .cont-color[data-color="#9256e8"]');
    const antes = await ultimaLlamada(page);
    await page.click('#panelContainerDropdown .cont-crear');
    await esperarCreate(page, 'wv-1__ta', antes);

    const lista = await page.evaluate(() => JSON.parse(localStorage.getItem('zt_contenedores')));
    assert.equal(lista.length, 1);
    const [c] = lista;
    assert.match(c.id, /^[a-z0-9][a-z0-9-]{0,31}$/);
    assert.deepEqual([c.nombre, c.color], ['Client A', '#9256e8']);
    // The old view went before the new one was asked for, in the new container.
    const ops = (await page.evaluate(() => window.__FAKE_HOST__.calls)).filter((x) => x.seq > antes && x.label === 'wv-1__ta' && ['close', 'create'].includes(x.op));
    assert.deepEqual(ops.map((x) => [x.op, x.args?.container ?? '']), [['close', ''], ['create', c.id]]);
    assert.equal((await guardado(page))[0].contenedor, c.id);
    const m = await marca(page, '1');
    assert.deepEqual([m.marcada, m.color, m.tooltip], [true, '#9256e8', 'Container: Client A']);
    assert.match(m.linea, /rgb\(146, 86, 232\).*inset|inset.*rgb\(146, 86, 232\)/);
    assert.equal((await page.evaluate(() => window.__FAKE_HOST__.views()['wv-1__ta'])).container, c.id);

    // The card offers it now, pressed; choosing the default moves the panel back.
    await clicEnCabecera(page, '1', 'container-btn');
    assert.equal(await page.getAttribute(`#panelContainerDropdown .cont-opcion[data-contenedor="${c.id}"]`, 'aria-pressed'), 'true');
    await page.keyboard.press('Escape');
    await page.waitForSelector('#panelContainerDropdown.hidden', { state: 'attached' });

    // Ctrl+Z: the panel is back in the default container, with a new view.
    const antesDeshacer = await ultimaLlamada(page);
    await page.locator('body').focus();
    await page.keyboard.press('Control+z');
    await esperarCreate(page, 'wv-1__ta', antesDeshacer);
    assert.deepEqual(await creados(page, antesDeshacer), [['wv-1__ta', '']]);
    assert.equal('contenedor' in (await guardado(page))[0], false);
    assert.equal((await marca(page, '1')).marcada, false);
    // Redo puts it in the container again.
    const antesRehacer = await ultimaLlamada(page);
    await page.keyboard.press('Control+Shift+z');
    await esperarCreate(page, 'wv-1__ta', antesRehacer);
    assert.deepEqual(await creados(page, antesRehacer), [['wv-1__ta', c.id]]);
    assert.deepEqual(errores, []);
  });

  test('moving between two containers; a panel narrow enough folds the button into its menu, which still opens the card', async (t) => {
    const { page } = await abrir(t, { almacen: conContenedores([registro('1', { contenedor: TRABAJO.id, width: 200 })], [TRABAJO, CASA]) });
    await esperarCreada(page, 'wv-1__ta');
    assert.equal(await page.isVisible('#pantalla-1 .container-btn'), false, 'folded at 200 px');
    await clicEnCabecera(page, '1', 'container-btn');
    await page.waitForSelector('#panelContainerDropdown:not(.hidden)');
    const antes = await ultimaLlamada(page);
    await page.click(`#panelContainerDropdown .cont-opcion[data-contenedor="${CASA.id}"]`);
    await esperarCreate(page, 'wv-1__ta', antes);
    assert.deepEqual(await creados(page, antes), [['wv-1__ta', CASA.id]]);
    assert.equal((await marca(page, '1')).tooltip, 'Container: Home');
  });
});

test('the command palette makes a new mini-screen in a container', async (t) => {
  const { page } = await abrir(t, { almacen: conContenedores([registro('1')], [TRABAJO, CASA]) });
  await esperarCreada(page, 'wv-1__ta');
  await page.evaluate(() => window.__FAKE_HOST__.shortcut('palette'));
  await page.keyboard.type('new mini-screen in');
  await page.waitForSelector('.paleta-fila:has-text("New mini-screen in Home")');
  const antes = await ultimaLlamada(page);
  await page.click('.paleta-fila:has-text("New mini-screen in Home")');
  await page.waitForFunction((d) => window.__FAKE_HOST__.calls.some((c) => c.seq > d && c.op === 'create'), antes, { timeout: 5000 });
  assert.deepEqual((await creados(page, antes)).map(([, c]) => c), [CASA.id]);
  assert.deepEqual((await guardado(page)).map((p) => p.contenedor ?? ''), ['', CASA.id]);
});

describe('what keeps the container', () => {
  test('tabs, popups, the bubble and a favorite are in the panel\'s container; records without the field and unknown ids are default', async (t) => {
    const tabs = [{ url: 'https://site-1.example/', titulo: 'A', wid: 'ta' }, { url: 'https://b.example/', titulo: 'B', wid: 'tb' }];
    const { page, errores } = await abrir(t, {
      almacen: conContenedores([
        registro('1', { contenedor: TRABAJO.id, tabs }),
        registro('2'),
        registro('3', { contenedor: 'cgone0003', y: 440 }),
        registro('4', { contenedor: TRABAJO.id, flotante: true, burbuja: true, burbW: 300, burbH: 200 }),
      ]),
    });
    for (const id of ['1', '2', '3']) await esperarCreada(page, `wv-${id}__ta`);
    const porLabel = Object.fromEntries(await creados(page));
    assert.equal(porLabel['wv-1__ta'], TRABAJO.id);
    assert.equal(porLabel['wv-2__ta'], '');
    assert.equal(porLabel['wv-3__ta'], '', 'a container no longer listed opens in the default one');
    assert.deepEqual((await Promise.all(['1', '2', '3'].map((id) => marca(page, id)))).map((m) => m.marcada), [true, false, false]);
    // Its tabs carry the mark, and a second tab's view is made in the container.
    assert.deepEqual(await page.$$eval('#pantalla-1 .tab-chip', (cs) => cs.map((c) => getComputedStyle(c).boxShadow.includes('224, 68, 62'))), [true, true]);
    const antes = await ultimaLlamada(page);
    await page.evaluate(async () => {
      const [{ state }, { cambiarTab }] = await Promise.all([import('/modules/state.js'), import('/modules/tabs-panel.js')]);
      await cambiarTab(state.pantallas[0], 1);
    });
    await esperarCreate(page, 'wv-1__tb', antes);
    assert.deepEqual(await creados(page, antes), [['wv-1__tb', TRABAJO.id]]);
    // The bubble shows the mark.
    assert.equal(await page.$eval('#burbujasDock .burbuja[data-id="4"]', (b) => b.classList.contains('con-contenedor')), true);

    // A popup opens in the container of the page that opened it; a link opened as a tab too.
    const antesPopup = await ultimaLlamada(page);
    await page.evaluate(() => window.__FAKE_HOST__.popup('wv-1__tb', 'https://popup.example/', true, false));
    await page.evaluate(() => window.__FAKE_HOST__.popup('wv-2__ta', 'https://other.example/', true, false));
    await page.waitForFunction((d) => window.__FAKE_HOST__.calls.filter((c) => c.seq > d && c.op === 'create').length === 2, antesPopup, { timeout: 5000 });
    const nuevos = (await guardado(page)).filter((p) => p.url === 'https://popup.example/' || p.url === 'https://other.example/');
    assert.deepEqual(nuevos.map((p) => [p.url, p.contenedor ?? '']), [['https://popup.example/', TRABAJO.id], ['https://other.example/', '']]);
    // A link opened as a tab stays in the panel, whose views are all in its container.
    await page.evaluate(() => window.__FAKE_HOST__.popup('wv-1__tb', 'https://tab.example/', true, true));
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('miniPantallasState'))[0].tabs.length === 3);

    // A favorite starred in the container keeps it, is marked, and opens in it.
    await clicEnCabecera(page, '1', 'fav-btn');
    const favs = await page.evaluate(() => JSON.parse(localStorage.getItem('favoritesState')));
    assert.equal(favs.at(-1).contenedor, TRABAJO.id);
    await page.click('#openFavoritesBtn');
    const fila = page.locator('#favoritesList .fav-item').last();
    assert.equal(await fila.evaluate((f) => f.classList.contains('con-contenedor')), true);
    const antesFav = await ultimaLlamada(page);
    await fila.locator('.fav-abrir').click();
    await page.waitForFunction((d) => window.__FAKE_HOST__.calls.some((c) => c.seq > d && c.op === 'create'), antesFav, { timeout: 5000 });
    assert.deepEqual((await creados(page, antesFav)).map(([, c]) => c), [TRABAJO.id]);
    assert.deepEqual(errores, []);
  });

  test('a closed panel comes back in its container, from Ctrl+Shift+T and from Undo', async (t) => {
    const { page } = await abrir(t, { almacen: conContenedores([registro('1', { contenedor: TRABAJO.id }), registro('2')]) });
    await esperarCreada(page, 'wv-1__ta');
    for (const volver of [() => page.evaluate(() => window.__FAKE_HOST__.shortcut('reopen-closed')), () => page.click('#zt-undo-toast button')]) {
      await clicEnCabecera(page, '1', 'close-btn');
      await page.waitForFunction(() => !document.getElementById('pantalla-1'));
      const antes = await ultimaLlamada(page);
      await volver();
      await page.waitForSelector('#pantalla-1');
      await esperarCreate(page, 'wv-1__ta', antes);
      assert.deepEqual(await creados(page, antes), [['wv-1__ta', TRABAJO.id]]);
      assert.equal((await marca(page, '1')).tooltip, 'Container: Work');
    }
  });

  test('a template keeps its records\' containers when saved and loaded', async (t) => {
    const { page } = await abrir(t, { almacen: conContenedores([registro('1', { contenedor: TRABAJO.id }), registro('2')]) });
    await esperarCreada(page, 'wv-2__ta');
    await modulo(page, 'workspaces.js', 'guardarWorkspace', 'Mixed');
    const plantilla = (await page.evaluate(() => JSON.parse(localStorage.getItem('workspacesState')))).Mixed;
    assert.deepEqual(plantilla.map((p) => p.contenedor ?? ''), [TRABAJO.id, '']);
    const antes = await ultimaLlamada(page);
    await modulo(page, 'workspaces.js', 'cargarWorkspace', 'Mixed');
    await page.waitForFunction((d) => window.__FAKE_HOST__.calls.filter((c) => c.seq > d && c.op === 'create').length === 2, antes, { timeout: 5000 });
    assert.deepEqual((await creados(page, antes)).map(([, c]) => c).sort(), ['', TRABAJO.id].sort());
    assert.deepEqual((await guardado(page)).map((p) => p.contenedor ?? ''), [TRABAJO.id, '']);
  });

  test('a restart keeps it: the start plan carries it, a planned view is adopted only in its container', async (t) => {
    const registros = [registro('1', { contenedor: TRABAJO.id }), registro('2')];
    const { page } = await abrir(t, { almacen: conContenedores(registros), reloj: true });
    await page.clock.runFor(6000);
    const plan = await page.evaluate(() => window.__FAKE_HOST__.plan());
    assert.deepEqual(plan.views.map((v) => [v.label, v.container ?? '']), [['wv-1__ta', TRABAJO.id], ['wv-2__ta', '']]);
    const almacen = await page.evaluate(() => ({ ...localStorage }));

    // The next start: view 1 is adopted; view 2 was planned in a container its record is not in, so it is made again.
    const cambiado = structuredClone(plan);
    cambiado.views[1].container = CASA.id;
    const { page: otra } = await abrir(t, { almacen, reloj: true, config: { startPlan: cambiado } });
    await otra.clock.runFor(6000);
    assert.deepEqual(await creados(otra), [['wv-2__ta', '']]);
    assert.deepEqual((await llamadas(otra, 'close')).map((c) => c.label), ['wv-2__ta']);
    assert.equal((await otra.evaluate(() => window.__FAKE_HOST__.views()))['wv-1__ta'].container, TRABAJO.id);
    assert.equal((await marca(otra, '1')).tooltip, 'Container: Work');
  });
});

describe('notifications per container', () => {
  test('the prompt names the container; the answer goes with it and is kept apart from the default one', async (t) => {
    const { page } = await abrir(t, {
      // An answer stored before containers: the default container's.
      almacen: conContenedores([registro('1', { contenedor: TRABAJO.id }), registro('2')], [TRABAJO], {
        zt_notification_permissions: JSON.stringify({ 'https://site-1.example': 'block' }),
      }),
    });
    await esperarCreada(page, 'wv-2__ta');
    await esperarCreada(page, 'wv-1__ta');
    assert.deepEqual(await page.evaluate(() => window.__FAKE_HOST__.notificationAnswers()), { 'https://site-1.example': false });
    // The same site in the container has no answer yet: it is asked.
    await page.evaluate(() => window.__FAKE_HOST__.notificationPermission('wv-1__ta', 'https://site-1.example'));
    await page.waitForSelector('#notifPrompt:visible');
    assert.equal(await page.textContent('#notifPrompt .notif-prompt-text'), 'https://site-1.example wants to show notifications in the container Work');
    await page.click('#notifPrompt .notif-allow');
    await page.waitForFunction((c) => window.__FAKE_HOST__.notificationAnswers(c)['https://site-1.example'] === true, TRABAJO.id);
    const ultima = (await llamadas(page, 'set_notification_permission')).at(-1);
    assert.deepEqual(ultima.args, { site: 'https://site-1.example', allowed: true, container: TRABAJO.id });
    assert.deepEqual(await page.evaluate(() => window.__FAKE_HOST__.notificationAnswers()), { 'https://site-1.example': false });
    assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('zt_notification_permissions'))), {
      'https://site-1.example': 'block',
      [`${TRABAJO.id} https://site-1.example`]: 'allow',
    });
    await page.click('#accountBtn');
    assert.deepEqual(await page.$$eval('#notifSitesList .notif-site-name', (ns) => ns.map((n) => n.textContent)), [
      'https://site-1.example',
      'https://site-1.example in Work',
    ]);
  });
});

describe('deleting a container', () => {
  /** Opens the settings card and asks to delete container `id`, choosing `modo`'s radio. */
  async function pedirBorrado(page, id, modo) {
    await page.click('#accountBtn');
    const fila = page.locator(`#containersList .cont-fila[data-contenedor="${id}"]`);
    await fila.locator('.cont-borrar').click();
    assert.match(await fila.locator('.cont-borrado-texto').textContent(), /Delete the container Work\?/);
    await fila.locator(`.cont-borrado input[value="${modo}"]`).check();
    return fila;
  }

  test('the list shows each container with its panel count; rename and recolour repaint the marks', async (t) => {
    const burbuja = registro('4', { contenedor: CASA.id, flotante: true, burbuja: true, burbW: 300, burbH: 200 });
    const { page } = await abrir(t, { almacen: conContenedores([registro('1', { contenedor: TRABAJO.id }), registro('2', { contenedor: TRABAJO.id }), registro('3', { y: 440 }), burbuja], [TRABAJO, CASA]) });
    await esperarCreada(page, 'wv-3__ta');
    await page.click('#accountBtn');
    assert.deepEqual(await page.$$eval('#containersList .cont-fila', (fs) => fs.map((f) => [f.querySelector('.cont-nombre').value, f.querySelector('.cont-cuenta').textContent])), [
      ['Work', '2 mini-screens'],
      ['Home', '1 mini-screen'],
    ]);
    const fila = page.locator(`#containersList .cont-fila[data-contenedor="${TRABAJO.id}"]`);
    await fila.locator('.cont-nombre').fill('Office');
    await fila.locator('.cont-nombre').press('Enter');
    await page.locator(`#containersList .cont-fila[data-contenedor="${TRABAJO.id}"] .cont-color[data-color="#13968a"]`).click();
    const m = await marca(page, '1');
    assert.deepEqual([m.tooltip, m.color], ['Container: Office', '#13968a']);
    await page.locator(`#containersList .cont-fila[data-contenedor="${CASA.id}"] .cont-color[data-color="#d9438f"]`).click();
    assert.equal(await page.$eval('#burbujasDock .burbuja[data-id="4"]', (b) => b.style.getPropertyValue('--zt-contenedor')), '#d9438f');
    assert.deepEqual(
      (await page.evaluate(() => JSON.parse(localStorage.getItem('zt_contenedores')))).map((c) => [c.nombre, c.color]),
      [['Office', '#13968a'], ['Home', '#d9438f']],
    );
  });

  test('move to the default container: views closed, the host removes it, the panels come back in the default one', async (t) => {
    const { page, errores } = await abrir(t, { almacen: conContenedores([registro('1', { contenedor: TRABAJO.id }), registro('2')]) });
    await esperarCreada(page, 'wv-1__ta');
    const fila = await pedirBorrado(page, TRABAJO.id, 'mover');
    const antes = await ultimaLlamada(page);
    await fila.locator('.cont-borrado-si').click();
    await page.waitForFunction(() => window.__FAKE_HOST__.removedContainers().length === 1);
    await esperarCreate(page, 'wv-1__ta', antes);
    const ops = (await page.evaluate(() => window.__FAKE_HOST__.calls)).filter((c) => c.seq > antes && (c.label === 'wv-1__ta' || c.op === 'remove_container'));
    assert.deepEqual(ops.filter((c) => ['close', 'remove_container', 'create'].includes(c.op)).map((c) => [c.op, c.args?.container ?? c.args?.id ?? '']), [
      ['close', ''],
      ['remove_container', TRABAJO.id],
      ['create', ''],
    ]);
    assert.deepEqual((await guardado(page)).map((p) => [p.id, p.contenedor ?? '']), [['1', ''], ['2', '']]);
    assert.equal(await page.evaluate(() => localStorage.getItem('zt_contenedores')), '[]');
    assert.equal((await marca(page, '1')).marcada, false);
    await page.waitForSelector('#containersList .notif-site-empty');
    assert.deepEqual(errores, []);
  });

  test('close its panels: they close, the others stay; a refusal of the host is shown and changes nothing', async (t) => {
    const { page } = await abrir(t, { almacen: conContenedores([registro('1', { contenedor: TRABAJO.id }), registro('2')]) });
    await esperarCreada(page, 'wv-1__ta');
    await esperarCreada(page, 'wv-2__ta');
    await page.evaluate(() => window.__FAKE_HOST__.fail('remove_container', 'the disk is read-only'));
    let fila = await pedirBorrado(page, TRABAJO.id, 'cerrar');
    let antes = await ultimaLlamada(page);
    await fila.locator('.cont-borrado-si').click();
    await page.waitForSelector(`#containersList .cont-fila[data-contenedor="${TRABAJO.id}"] .cont-error:has-text("read-only")`);
    assert.equal(await page.textContent(`#containersList .cont-fila[data-contenedor="${TRABAJO.id}"] .cont-error`), 'The container was not deleted: the disk is read-only');
    // Nothing is gone: the panel is there, with a view in its container again.
    await esperarCreate(page, 'wv-1__ta', antes);
    assert.deepEqual(await creados(page, antes), [['wv-1__ta', TRABAJO.id]]);
    assert.deepEqual((await guardado(page)).map((p) => [p.id, p.contenedor ?? '']), [['1', TRABAJO.id], ['2', '']]);
    assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('zt_contenedores'))).length, 1);

    await page.evaluate(() => window.__FAKE_HOST__.clearFailures());
    await page.mouse.click(700, 700);
    fila = await pedirBorrado(page, TRABAJO.id, 'cerrar');
    antes = await ultimaLlamada(page);
    await fila.locator('.cont-borrado-si').click();
    await page.waitForFunction(() => window.__FAKE_HOST__.removedContainers().length === 1);
    await page.waitForFunction(() => !document.getElementById('pantalla-1'));
    assert.deepEqual((await guardado(page)).map((p) => p.id), ['2']);
    assert.deepEqual(await creados(page, antes), []);
    assert.deepEqual(Object.keys(await page.evaluate(() => window.__FAKE_HOST__.views())), ['wv-2__ta']);
  });

  test('the fake host refuses as the host does', async (t) => {
    const { page } = await abrir(t, { almacen: conContenedores([registro('1', { contenedor: TRABAJO.id })]) });
    await esperarCreada(page, 'wv-1__ta');
    const r = await page.evaluate(async (id) => {
      const motivo = (p) => p.then(() => 'ok', (e) => String(e));
      const zt = window.__ZENTILE__;
      return [
        await motivo(zt.invoke('remove_container', { id: '' })),
        await motivo(zt.invoke('remove_container', { id: '../x' })),
        await motivo(zt.invoke('remove_container', { id })),
        await motivo(zt.invoke('remove_container', { id: 'cnone0009' })),
      ];
    }, TRABAJO.id);
    assert.deepEqual(r, [
      'the default container cannot be removed',
      "a container id is 1 to 32 lowercase letters, digits or '-', starting with a letter or digit",
      `container ${TRABAJO.id} still has open views`,
      'ok',
    ]);
  });
});
