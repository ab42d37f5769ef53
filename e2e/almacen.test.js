// What the shell stores, in Chromium against the fake host: a save the store
// refuses is shown in the toolbar and tried again, a template that does not
// fit is reported as such, and damaged stored entries are skipped.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { abrir, almacenTablero, esperarLlamadas, fabricaRegistros, fijarCuota, usarNavegador } from './harness.js';

usarNavegador();

const registro = fabricaRegistros({ x: 20, y: 60, pan: true, pestana: null });

/** Ten visits of about a thousand characters each: the history the board may not take. */
const HISTORIAL = JSON.stringify(Array.from({ length: 10 }, (_, i) => ({ url: `https://h${i}.example/#` + 'h'.repeat(1000), ts: 1000 - i })));

/** Opens the shell on a stored board, with a store whose limit the test sets; waits until its page is hooked. */
async function shell(t, almacen = {}) {
  const s = await abrir(t, {
    cuota: true,
    config: { createdDelay: 0 },
    almacen: almacenTablero([registro('1')], { zt_plantillas: 'v2', ...almacen }),
  });
  await esperarLlamadas(s.page, 'hook_popup');
  return s;
}

const guardadoJson = (page, clave) => page.evaluate((k) => JSON.parse(localStorage.getItem(k)), clave);
const aviso = (page) => page.locator('#storageNotice');
const enMemoria = (page, fn) => page.evaluate(async (f) => new Function('state', `return (${f})(state)`)((await import('/modules/state.js')).state), String(fn));

describe('a full store', () => {
  test('a move shows the notice and is not stored; the next change that fits is stored and the notice goes; so does "Clear history"', async (t) => {
    const { page } = await shell(t, { zt_historial: HISTORIAL });
    const mover = async (dx) => {
      const h = await page.locator('#pantalla-1 .drag-handle').boundingBox();
      await page.mouse.move(h.x + h.width / 2, h.y + h.height / 2);
      await page.mouse.down();
      await page.mouse.move(h.x + h.width / 2 + dx, h.y + h.height / 2 + 100, { steps: 4 });
      await page.mouse.up();
      return enMemoria(page, (st) => st.pantallas[0].x);
    };
    const xGuardada = async () => (await guardadoJson(page, 'miniPantallasState'))[0].x;
    await fijarCuota(page, 0);
    assert.equal(await aviso(page).isVisible(), false);

    const x1 = await mover(500);
    assert.ok(x1 > 400, String(x1));
    await aviso(page).waitFor({ state: 'visible' });
    assert.equal(await page.locator('#storageNotice .aviso-almacen-texto').textContent(), 'Changes are not being saved');
    assert.equal(await page.getAttribute('#storageNotice', 'title'), 'Storage is full, so nothing you change is kept. Clearing the history frees room.');
    assert.equal(await xGuardada(), 20, 'the stored board is the one before the move');
    // The notice lies in the toolbar, above the board.
    const [caja, barra] = await page.evaluate(() => [document.getElementById('storageNotice').getBoundingClientRect().toJSON(), document.getElementById('controls').getBoundingClientRect().toJSON()]);
    assert.ok(caja.top >= barra.top && caja.bottom <= barra.bottom, JSON.stringify([caja, barra]));

    // Room appears elsewhere: the next change is tried again and stored.
    await fijarCuota(page, 100);
    const x2 = await mover(-300);
    await aviso(page).waitFor({ state: 'hidden' });
    assert.equal(await xGuardada(), x2);

    // Full again (over its limit by one, so a move whose numbers keep their
    // length does not fit either); this time the notice's action makes room.
    await fijarCuota(page, -1);
    const x3 = await mover(400);
    await aviso(page).waitFor({ state: 'visible' });
    assert.equal(await xGuardada(), x2);
    await page.click('#storageNoticeClear');
    await aviso(page).waitFor({ state: 'hidden' });
    assert.equal(await xGuardada(), x3);
    assert.equal(await guardadoJson(page, 'zt_historial'), null);
  });

  test('a template that does not fit: the menu says so, keeps the name and lists nothing; once the history is cleared it is stored', async (t) => {
    const { page } = await shell(t, { zt_historial: HISTORIAL, workspacesState: JSON.stringify({ 7: [registro('7')], Zeta: [] }), zt_workspaces_orden: JSON.stringify(['Zeta', '7']) });
    await fijarCuota(page, 0);
    await page.click('#openWorkspacesBtn');
    await page.fill('#workspaceNameInput', 'Mía');
    await page.click('#saveWorkspaceBtn');
    assert.equal(await page.textContent('#workspaceError'), 'Storage is full: this template change was not saved. Clear the history to make room, then try again.');
    assert.equal(await page.inputValue('#workspaceNameInput'), 'Mía');
    assert.deepEqual(await page.locator('#workspacesList .tab-title').allTextContents(), ['Zeta', '7']);
    assert.deepEqual(Object.keys(await guardadoJson(page, 'workspacesState')), ['7', 'Zeta']);
    assert.deepEqual(await enMemoria(page, (st) => [Object.keys(st.workspaces), st.ordenWorkspaces]), [['7', 'Zeta'], ['Zeta', '7']], 'not kept in memory');
    assert.equal(await aviso(page).isVisible(), false, 'the board itself is still stored');

    await page.click('#historyBtn');
    await page.click('#historyClear');
    await page.click('#openWorkspacesBtn');
    assert.equal(await page.locator('#workspaceError').count(), 0);
    await page.click('#saveWorkspaceBtn');
    assert.equal(await page.locator('#workspaceError').count(), 0);
    assert.equal(await page.inputValue('#workspaceNameInput'), '');
    assert.deepEqual(await page.locator('#workspacesList .tab-title').allTextContents(), ['Zeta', '7', 'Mía']);
    assert.deepEqual(await guardadoJson(page, 'zt_workspaces_orden'), ['Zeta', '7', 'Mía']);
    assert.equal((await guardadoJson(page, 'workspacesState'))['Mía'][0].id, '1');
  });
});

describe('damaged stored entries', () => {
  test('favorites, board and templates load their readable entries; the star and the menus work; the stored text is kept aside', async (t) => {
    const favoritos = JSON.stringify([null, 5, { name: 'sin url' }, { name: 'Buena', url: 'https://buena.example/', addedAt: 1 }]);
    const tablero = JSON.stringify([null, registro('1', { url: 'https://www.example.com/x' }), 7, registro('b', { flotante: true, burbuja: true }), { id: 'x', url: 5 }]);
    const { page, errores, lineasLog } = await shell(t, {
      zt_dock: '1',
      favoritesState: favoritos,
      miniPantallasState: tablero,
      workspacesState: JSON.stringify({ Rota: 'x', Buena: [null, registro('w')] }),
    });
    assert.deepEqual(await enMemoria(page, (st) => st.pantallas.map((p) => p.id)), ['1', 'b']);
    assert.deepEqual(await page.locator('#burbujasDock .burbuja:not(.burbuja-add)').evaluateAll((bs) => bs.map((b) => b.dataset.id)), ['b']);
    // The board changed as it started (its page got its tabs): its text was kept aside first.
    assert.equal(await page.evaluate(() => localStorage.getItem('miniPantallasState.corrupt')), tablero);
    assert.equal(await page.evaluate(() => localStorage.getItem('favoritesState')), favoritos, 'the favorites are not written over before they change…');
    assert.equal(await page.evaluate(() => localStorage.getItem('favoritesState.corrupt')), null);
    await page.locator('#pantalla-1 .fav-btn').click();
    await page.click('#openFavoritesBtn');
    assert.deepEqual(await page.locator('#favoritesList .tab-title').allTextContents(), ['Buena', 'example.com']);
    assert.equal(await page.evaluate(() => localStorage.getItem('favoritesState.corrupt')), favoritos, '…and the damaged text is kept aside once it is');
    await page.click('#openWorkspacesBtn');
    assert.deepEqual(await page.locator('#workspacesList .tab-title').allTextContents(), ['Buena']);
    // What was skipped reaches the host's log (the lines are posted as they come).
    const registrada = (clave) => lineasLog.some((l) => l.includes('se omite') && l.includes(clave));
    for (const clave of ['miniPantallasState', 'favoritesState', 'workspacesState']) {
      for (let i = 0; i < 50 && !registrada(clave); i++) await page.waitForTimeout(100);
      assert.ok(registrada(clave), `${clave} in the log:\n${lineasLog.join('\n')}`);
    }
    assert.deepEqual(errores, []);
  });
});

describe('bounds on what pages report', () => {
  test('an address over 8 KiB stays the panel\'s own but goes into neither history nor favorites; a title is cut to 1,000 characters', async (t) => {
    const { page } = await shell(t);
    const label = (await page.evaluate(() => window.__FAKE_HOST__.calls.find((c) => c.op === 'hook_popup').label));
    const larga = 'https://editor.example/#' + 'd'.repeat(60_000);
    await page.evaluate(([l, u]) => window.__FAKE_HOST__.emit('webview-url-changed', `${l};${u}`), [label, larga]);
    await page.waitForFunction((n) => JSON.parse(localStorage.getItem('miniPantallasState'))[0].url.length === n, larga.length);
    assert.equal(await enMemoria(page, (st) => st.pantallas[0].tabs[0].url.length), larga.length);
    assert.equal(await page.evaluate(() => localStorage.getItem('zt_historial')), null);
    await page.locator('#pantalla-1 .fav-btn').click();
    assert.deepEqual(await guardadoJson(page, 'favoritesState'), []);

    await page.evaluate((l) => window.__FAKE_HOST__.title(l, 'T'.repeat(5000)), label);
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('miniPantallasState'))[0].tituloPagina?.length === 1000);
    assert.equal(await enMemoria(page, (st) => st.pantallas[0].tabs[0].titulo.length), 1000);
  });
});
