// Addresses typed without a scheme, against the fake host: a bare domain
// opens over https and falls back to http in the same view when the secure
// connection cannot be made; a machine's address opens over http at once;
// a failed load never leaves the previous page's title on the panel.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { abrir, almacenTablero, esperarCreada, fabricaRegistros, guardado, llamadas, modulo, usarNavegador } from './harness.js';

usarNavegador();

const registro = fabricaRegistros({ url: () => 'https://old.example.com/', x: 40, y: 80, width: 500 });
const LABEL = 'wv-1__ta';

/** A board of one panel showing a page titled "Old page", its view created. */
async function tablero(t) {
  const s = await abrir(t, { almacen: almacenTablero([registro('1')]), config: { createdDelay: 0 } });
  await esperarCreada(s.page, LABEL);
  await s.page.evaluate((l) => window.__FAKE_HOST__.title(l, 'Old page'), LABEL);
  await s.page.waitForFunction(() => document.querySelector('#pantalla-1 .panel-title')?.textContent === 'Old page');
  return s;
}

/** Types a text into panel 1's address bar and presses Enter. @param {import('playwright-core').Page} page @param {string} texto */
async function escribir(page, texto) {
  await page.click('#pantalla-1 .panel-title');
  await page.waitForSelector('#pantalla-1 .url-bar.activa');
  await page.fill('#pantalla-1 .url-input', texto);
  await page.press('#pantalla-1 .url-input', 'Enter');
}

/** The addresses panel 1's view was sent to by script, in order. @param {import('playwright-core').Page} page */
async function navegaciones(page) {
  return (await llamadas(page, 'execute_webview_script'))
    .filter((c) => c.label === LABEL)
    .map((c) => /location\.href=("[^"]*")/.exec(c.args.js)?.[1])
    .filter(Boolean)
    .map((s) => JSON.parse(/** @type {string} */ (s)));
}

const titulo = (page) => page.locator('#pantalla-1 .panel-title').textContent();

describe('a typed address without a scheme', () => {
  const fallos = [
    ['tls', true],
    ['refused', true],
    ['dns', false],
    ['other', false],
  ];
  for (const [code, respaldo] of fallos) {
    test(`a bare domain whose https load fails with "${code}" ${respaldo ? 'loads its http address in the same view' : 'stays failed'}`, async (t) => {
      const { page } = await tablero(t);
      await escribir(page, ' inbox.example.org:8080/mail?x=1 ');
      const segura = 'https://inbox.example.org:8080/mail?x=1';
      const plana = 'http://inbox.example.org:8080/mail?x=1';
      assert.deepEqual(await navegaciones(page), [segura]);

      await page.evaluate(([l, u, c]) => window.__FAKE_HOST__.loadFailed(l, u, c), [LABEL, segura, code]);
      assert.deepEqual(await navegaciones(page), respaldo ? [segura, plana] : [segura]);
      const g = (await guardado(page))[0];
      const esperada = respaldo ? plana : segura;
      assert.deepEqual([g.url, g.tabs[0].url, g.tituloPagina ?? null, g.tabs[0].titulo], [esperada, esperada, null, null]);
      // The old page's title goes: the panel shows the address's name.
      assert.equal(await titulo(page), 'Inbox');
      assert.equal((await llamadas(page, 'create')).length, 1, 'the same web view loads it');

      // The plain address failing too is only a failure: nothing more is tried.
      await page.evaluate(([l, u]) => window.__FAKE_HOST__.loadFailed(l, u, 'refused'), [LABEL, esperada]);
      assert.equal((await navegaciones(page)).length, respaldo ? 2 : 1);
    });
  }

  test('the fallback is for that load only: after the page committed, a later failure tries nothing', async (t) => {
    const { page } = await tablero(t);
    await escribir(page, 'example.org');
    await page.evaluate((l) => window.__FAKE_HOST__.committed(l), LABEL);
    await page.evaluate((l) => window.__FAKE_HOST__.loadFailed(l, 'https://example.org/', 'tls'), LABEL);
    assert.deepEqual(await navegaciones(page), ['https://example.org']);
    assert.equal(await titulo(page), 'Example');
  });

  test('the engine writes the address its own way ("/" after the host): it still counts as the typed one', async (t) => {
    const { page } = await tablero(t);
    await escribir(page, 'example.org');
    await page.evaluate((l) => window.__FAKE_HOST__.loadFailed(l, 'https://example.org/', 'refused'), LABEL);
    assert.deepEqual(await navegaciones(page), ['https://example.org', 'http://example.org']);
  });

  test('an address typed or stored with https:// never falls back', async (t) => {
    const { page } = await tablero(t);
    await page.evaluate((l) => window.__FAKE_HOST__.loadFailed(l, 'https://old.example.com/', 'tls'), LABEL);
    await escribir(page, 'https://secure.example.org/');
    await page.evaluate((l) => window.__FAKE_HOST__.loadFailed(l, 'https://secure.example.org/', 'tls'), LABEL);
    assert.deepEqual(await navegaciones(page), ['https://secure.example.org/']);
    assert.equal(await titulo(page), 'Secure');
  });

  test("a machine's address opens over http at once, and its failure keeps the whole host as the name", async (t) => {
    const { page } = await tablero(t);
    await escribir(page, '127.0.0.1:8000/inbox.html');
    assert.deepEqual(await navegaciones(page), ['http://127.0.0.1:8000/inbox.html']);
    await page.evaluate((l) => window.__FAKE_HOST__.loadFailed(l, 'http://127.0.0.1:8000/inbox.html', 'refused'), LABEL);
    assert.equal(await titulo(page), '127.0.0.1:8000');
    assert.equal((await navegaciones(page)).length, 1);
  });

  test('a new panel opened from a text falls back in its own view; another panel is left alone', async (t) => {
    const { page } = await tablero(t);
    // Like the engine: a load that fails commits no page before it fails.
    await page.evaluate(() => { window.__FAKE_HOST__.config.commitOnCreate = false; });
    const data = await modulo(page, 'links.js', 'manejarAperturaURL', 'example.net/start');
    await page.waitForFunction((id) => window.__FAKE_HOST__.calls.some((c) => c.op === 'hook_popup' && c.label.startsWith('wv-' + id)), data.id);
    const creada = (await llamadas(page, 'create')).find((c) => c.label.startsWith('wv-' + data.id));
    assert.equal(creada?.args.url ?? creada?.url, 'https://example.net/start');
    const nuevo = creada.label;

    // The old panel's failure is no business of the new one's.
    await page.evaluate((l) => window.__FAKE_HOST__.loadFailed(l, 'https://example.net/start', 'tls'), LABEL);
    await page.evaluate((l) => window.__FAKE_HOST__.loadFailed(l, 'https://example.net/start', 'tls'), nuevo);
    const scripts = (await llamadas(page, 'execute_webview_script')).filter((c) => /location\.href=/.test(c.args.js));
    assert.deepEqual(
      scripts.map((c) => [c.label, c.args.js.includes('"http://example.net/start"')]),
      [[nuevo, true]],
    );
    const g = (await guardado(page)).find((p) => p.id === data.id);
    assert.equal(g.url, 'http://example.net/start');
  });
});
