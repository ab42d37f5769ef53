// Addresses reaching the board and what pages report afterwards, in Chromium
// against the fake host: popups (and their bound), address changes, unread
// badges, dropped links and the desktop browser's tabs dropdown.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { abrir, almacenTablero, esperarLlamadas, fabricaRegistros, llamadas, servidor, usarNavegador } from './harness.js';

usarNavegador();

const registro = fabricaRegistros({
  url: (id) => `https://site${id}.example.com/`,
  x: (id) => 20 + 420 * (Number(id) - 1),
  y: 80,
  pan: true,
  pestana: (id) => 'w' + id,
});

/**
 * Opens the shell with a stored board, waits for every web view; closes it
 * when the test ends. The page's clock is Playwright's, running at real
 * speed, so that a check that nothing more happens moves it forward instead
 * of waiting.
 */
async function shell(t, pantallas = []) {
  const s = await abrir(t, { reloj: true, almacen: almacenTablero(pantallas), config: { createdDelay: 0 } });
  await s.page.clock.resume();
  await s.page.waitForFunction((n) => document.querySelectorAll('.mini-pantalla').length === n, pantallas.length);
  const webs = pantallas.filter((p) => !p.isNote).length;
  if (webs) await esperarLlamadas(s.page, 'hook_popup', webs);
  return s;
}

const registros = (page) => page.evaluate(async () => JSON.parse(JSON.stringify((await import('/modules/state.js')).state.pantallas)));
const guardados = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('miniPantallasState') || '[]'));
const emitir = (page, evento, payload) => page.evaluate(([e, p]) => window.__FAKE_HOST__.emit(e, p), [evento, payload]);

/** Waits until the board holds `n` records, then moves the clock on to see that no more come. */
async function esperarRegistros(page, n, calma = 300) {
  await page.waitForFunction(async (k) => (await import('/modules/state.js')).state.pantallas.length >= k, n);
  await page.clock.runFor(calma);
  return registros(page);
}

describe('popups', () => {
  test('a web address becomes one 400 × 300 mini-screen at zoom 0.6, whatever the scheme\'s letter case; the event is logged', async (t) => {
    const { page, lineasLog } = await shell(t);
    await emitir(page, 'crear-minipantalla-popup', '  HTTPS://pop.example.com/a?b=1  ');
    const [p] = await esperarRegistros(page, 1);
    assert.equal(p.url, 'https://pop.example.com/a?b=1');
    assert.deepEqual([p.width, p.height, p.zoom], [400, 300, 0.6]);
    await esperarLlamadas(page, 'hook_popup', 1);
    assert.equal((await registros(page)).length, 1);
    assert.equal((await guardados(page)).length, 1, 'saved');
    assert.ok(lineasLog.some((l) => l.includes('crear-minipantalla-popup') && l.includes('HTTPS://pop.example.com/a')), JSON.stringify(lineasLog));
  });

  test('about:blank, javascript:, file:, data: and non-text payloads create nothing', async (t) => {
    const { page, errores } = await shell(t);
    for (const p of ['about:blank', 'javascript:alert(1)', 'file:///etc/hosts', 'data:text/html,hi', '', 'pop.example.com', null, 42]) {
      await emitir(page, 'crear-minipantalla-popup', p);
    }
    // A web address afterwards shows the events were handled in order.
    await emitir(page, 'crear-minipantalla-popup', 'https://after.example.com/');
    const lista = await esperarRegistros(page, 1);
    assert.deepEqual(lista.map((p) => p.url), ['https://after.example.com/']);
    assert.deepEqual(errores, []);
  });

  test('a burst of 20 popups stays bounded, and one address repeated opens once', async (t) => {
    const { page, lineasLog } = await shell(t);
    await page.evaluate(() => {
      for (let i = 0; i < 20; i++) window.__FAKE_HOST__.emit('crear-minipantalla-popup', 'https://loop.example.com/' + i);
    });
    const lista = await esperarRegistros(page, 5, 600);
    assert.equal(lista.length, 5);
    assert.equal(lineasLog.filter((l) => l.includes('descartado')).length, 15, 'each dropped one is logged');

    const { page: otra } = await shell(t);
    await otra.evaluate(() => {
      for (let i = 0; i < 4; i++) window.__FAKE_HOST__.emit('crear-minipantalla-popup', 'https://same.example.com/');
    });
    assert.equal((await esperarRegistros(otra, 1, 600)).length, 1);
  });

  test("the user's clicks always open; a page alone opens 5 in 10 s, counted per page; the rest wait behind a notice on its panel that opens them", async (t) => {
    const { page, lineasLog } = await shell(t, [registro('1'), registro('2')]);
    const popup = (label, url, gesto) => page.evaluate(([l, u, g]) => window.__FAKE_HOST__.popup(l, u, g), [label, url, gesto]);
    for (let i = 0; i < 8; i++) await popup('wv-1__w1', `https://click.example.com/${i % 4}`, true);
    assert.equal((await esperarRegistros(page, 10)).length, 10, 'eight clicks in a burst, repeats included, open eight');

    // One burst, so that the ten seconds cannot pass in between.
    await page.evaluate(() => {
      const popup = (l, u) => window.__FAKE_HOST__.popup(l, u, false);
      for (let i = 0; i < 7; i++) popup('wv-1__w1', `https://ads.example.com/${i}`);
      popup('wv-1__w1', 'https://ads.example.com/5');
      for (let i = 0; i < 5; i++) popup('wv-2__w2', `https://other.example.com/${i}`);
    });
    assert.equal((await esperarRegistros(page, 20)).length, 20, 'each page has its own five');
    assert.equal(lineasLog.filter((l) => l.includes('descartado (exceso)')).length, 3);

    const aviso = page.locator('#pantalla-1 .header-bar .aviso-popups');
    assert.equal(await aviso.textContent(), '2 popups blocked', 'one address is offered once');
    assert.equal(await page.locator('#pantalla-2 .aviso-popups').count(), 0);

    await aviso.click();
    const lista = await esperarRegistros(page, 22);
    assert.equal(lista.length, 22);
    assert.deepEqual(lista.slice(-2).map((p) => p.url), ['https://ads.example.com/6', 'https://ads.example.com/5']);
    assert.equal(await page.locator('.aviso-popups').count(), 0, 'the notice goes once they are open');
  });
});

describe('address changes', () => {
  const tabs = [{ url: 'https://site1.example.com/', titulo: 'Old title', wid: 'w1' }, { url: 'https://bg.example.com/', titulo: 'Bg', wid: 'w2' }];
  const base = () => [registro('1', { tabs, tabActiva: 0, tituloPagina: 'Old title' }), registro('2', { isNote: true, url: '', noteText: 'n', tabs: undefined })];

  test('payloads that must change nothing', async (t) => {
    const { page, errores } = await shell(t, base());
    const antes = await guardados(page);
    const nada = [
      ['no separator', 'wv-1__w1https://b.example.org/'],
      ['nothing before ";"', ';https://b.example.org/'],
      ['label without "wv-"', 'xx-1__w1;https://b.example.org/'],
      ['unknown panel', 'wv-999;https://b.example.org/'],
      ['a background tab', 'wv-1__w2;https://b.example.org/'],
      ['the panel label while it has tabs', 'wv-1;https://b.example.org/'],
      ['a note', 'wv-2;https://b.example.org/'],
      ['a note by its tab label', 'wv-2__w2;https://b.example.org/'],
      ['the same address', 'wv-1__w1;https://site1.example.com/'],
      ['about:blank', 'wv-1__w1;about:blank'],
      ['an empty address', 'wv-1__w1;'],
      ['not text', 17],
      ['not text', { label: 'wv-1__w1', url: 'https://b.example.org/' }],
    ];
    for (const [nombre, payload] of nada) {
      await emitir(page, 'webview-url-changed', payload);
      assert.deepEqual(await guardados(page), antes, nombre);
    }
    assert.equal(await page.textContent('#pantalla-1 .panel-title'), 'Old title');
    assert.deepEqual(errores, []);
  });

  test('another site drops the title and names the panel after the host; the same site keeps it; no reload', async (t) => {
    const { page } = await shell(t, base());
    const vistas = (await llamadas(page)).filter((c) => c.kind === 'webview' && /create|close/.test(c.op)).length;
    await emitir(page, 'webview-url-changed', 'wv-1__w1;https://site1.example.com/inbox');
    let [p] = await guardados(page);
    assert.equal(p.url, 'https://site1.example.com/inbox');
    assert.equal(p.tituloPagina, 'Old title', 'same site: the title stays');
    assert.equal(p.tabs[0].url, 'https://site1.example.com/inbox');

    await emitir(page, 'webview-url-changed', 'wv-1__w1;https://www.mail.example.org/x;y');
    [p] = await guardados(page);
    assert.equal(p.url, 'https://www.mail.example.org/x;y', 'split at the first ";" only');
    assert.equal(p.tituloPagina, null);
    assert.deepEqual([p.tabs[0].url, p.tabs[0].titulo], ['https://www.mail.example.org/x;y', null]);
    assert.deepEqual([p.tabs[1].url, p.tabs[1].titulo], ['https://bg.example.com/', 'Bg'], 'the background tab is untouched');
    assert.equal(await page.textContent('#pantalla-1 .panel-title'), 'Mail');
    await page.clock.runFor(6000);
    assert.equal((await llamadas(page)).filter((c) => c.kind === 'webview' && /create|close/.test(c.op)).length, vistas, 'the web view is neither made again nor closed');
  });

  test('a panel the user named keeps its name', async (t) => {
    const { page } = await shell(t, [registro('1', { nombre: 'Mine', tituloPagina: 'T' })]);
    await emitir(page, 'webview-url-changed', 'wv-1__w1;https://other.example.net/');
    assert.equal((await guardados(page))[0].url, 'https://other.example.net/');
    assert.equal(await page.textContent('#pantalla-1 .panel-title'), 'Mine');
  });
});

describe('titles and unread badges', () => {
  const aviso = (page, id) =>
    page.evaluate((i) => {
      const b = document.querySelector(`#pantalla-${i} .header-badge-slot > .panel-badge`);
      return b ? { texto: b.textContent, punto: b.classList.contains('solo-punto') } : null;
    }, id);
  const titulo = (page, label, texto) => page.evaluate(([l, tx]) => window.__FAKE_HOST__.title(l, tx), [label, texto]);
  // Focus on panel 2, so panel 1 is not being looked at.
  async function enfocarDos(page) {
    await page.click('#pantalla-2 .panel-title');
    await page.waitForFunction(() => document.querySelector('#pantalla-2').classList.contains('activa'));
  }

  test('count, 99+, dot, nothing; muted once focused, bright again when the count rises', async (t) => {
    const { page } = await shell(t, [registro('1'), registro('2')]);
    await enfocarDos(page);
    const casos = [
      ['(12) Chat', { texto: '12', punto: false }],
      ['(120) Chat', { texto: '99+', punto: false }],
      ['2024 Budget', { texto: '99+', punto: false }],
      ['● Room', { texto: '', punto: true }],
      ['😀 Party', null],
      ['Chat', null],
      ['[3] Room', { texto: '3', punto: false }],
    ];
    for (const [tx, esperado] of casos) {
      await titulo(page, 'wv-1__w1', tx);
      assert.deepEqual(await aviso(page, '1'), esperado, tx);
    }
    assert.equal(await page.evaluate(() => document.querySelectorAll('#pantalla-1 .panel-badge').length), 1, 'one badge');
    const apagado = () => page.evaluate(() => document.querySelector('#pantalla-1 .panel-badge')?.classList.contains('apagada'));
    assert.equal(await apagado(), false);
    await page.click('#pantalla-1 .panel-title');
    await page.waitForFunction(() => document.querySelector('#pantalla-1 .panel-badge')?.classList.contains('apagada'));
    assert.deepEqual(await aviso(page, '1'), { texto: '3', punto: false }, 'the focused panel keeps its badge');
    await enfocarDos(page);
    assert.equal(await apagado(), true, 'a count already seen stays muted');
    await titulo(page, 'wv-1__w1', '[2] Room');
    assert.deepEqual([await aviso(page, '1'), await apagado()], [{ texto: '2', punto: false }, true], 'reading is no news');
    await titulo(page, 'wv-1__w1', '[5] Room');
    assert.deepEqual([await aviso(page, '1'), await apagado()], [{ texto: '5', punto: false }, false], 'a rise is');
  });

  test('a stored title shows its badge at start; a title with markup shows as text', async (t) => {
    const { page } = await shell(t, [registro('1', { tituloPagina: '(4) Stored' }), registro('2')]);
    await enfocarDos(page);
    assert.deepEqual(await aviso(page, '1'), { texto: '4', punto: false });
    const malo = '(5) <img src=x onerror="window.__xss=1"><b>bold</b>';
    await titulo(page, 'wv-1__w1', malo);
    assert.equal(await page.textContent('#pantalla-1 .panel-title'), malo.slice(0, 40) + '…');
    assert.equal(await page.evaluate(() => document.querySelectorAll('#pantalla-1 .panel-title *').length), 0);
    assert.equal(await page.evaluate(() => window.__xss ?? null), null);
    assert.deepEqual(await aviso(page, '1'), { texto: '5', punto: false });
  });
});

describe('links dropped on the board', () => {
  /** Dispatches a drop on the board with the given data at a viewport point. */
  const soltar = (page, datos, x, y) =>
    page.evaluate(([d, px, py]) => {
      const dt = new DataTransfer();
      for (const [tipo, valor] of Object.entries(d)) dt.setData(tipo, valor);
      const board = document.getElementById('board');
      const over = new DragEvent('dragover', { dataTransfer: dt, clientX: px, clientY: py, bubbles: true, cancelable: true });
      board.dispatchEvent(over);
      const drop = new DragEvent('drop', { dataTransfer: dt, clientX: px, clientY: py, bubbles: true, cancelable: true });
      board.dispatchEvent(drop);
      return { aceptado: over.defaultPrevented, cancelado: drop.defaultPrevented };
    }, [datos, x, y]);

  test('the first address of a uri-list opens at the drop point; plain text and other schemes do nothing', async (t) => {
    const { page } = await shell(t);
    const r = await soltar(page, { 'text/plain': 'ignored words' }, 300, 300);
    assert.deepEqual(r, { aceptado: true, cancelado: true }, 'the board accepts drops and the shell never navigates');
    await soltar(page, { 'text/uri-list': 'file:///etc/hosts' }, 300, 300);
    await soltar(page, { 'text/plain': 'mailto:a@b.example' }, 300, 300);
    assert.equal((await registros(page)).length, 0);

    await soltar(page, { 'text/uri-list': '# from a file manager\r\nhttps://drop.example.com/a\r\nhttps://drop.example.com/b' }, 250, 200);
    const [p] = await esperarRegistros(page, 1);
    assert.deepEqual([p.url, p.x, p.y, p.width, p.height], ['https://drop.example.com/a', 250, 200, 400, 300]);
  });

  test('a drop near the right edge is moved inside the board', async (t) => {
    const { page } = await shell(t);
    await soltar(page, { 'text/plain': 'https://edge.example.com/' }, 1200, 700);
    const [p] = await esperarRegistros(page, 1);
    const ancho = await page.evaluate(() => window.innerWidth);
    assert.ok(p.x + p.width <= ancho - 44, JSON.stringify(p));
    assert.ok(p.y + p.height <= 800, JSON.stringify(p));
  });
});

describe('the browser tabs dropdown', () => {
  const items = (page) =>
    page.evaluate(() =>
      [...document.querySelectorAll('#tabsList .tab-item')].map((el) => ({
        titulo: el.querySelector('.tab-title').textContent,
        icono: el.querySelector('img.tab-icon')?.getAttribute('src') ?? (el.querySelector('.tab-icon-defecto') ? 'defecto' : null),
      })),
    );
  const abrir = async (page) => {
    await page.click('#openTabsBtn');
    await page.waitForFunction(() => !document.getElementById('tabsDropdown').classList.contains('hidden'));
  };
  const FAV = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNk+A8AAQUBAScY42YAAAAASUVORK5CYII=';
  const TABS = [
    { url: 'https://a.example.com/', title: '<b>A</b> & co', favIconUrl: FAV },
    { url: 'chrome://settings', title: 'Settings' },
    { url: 'https://b.example.com/', title: '' },
    { url: 'http://c.example.com/', title: 'C', favIconUrl: 'chrome://favicon/x' },
  ];

  test('empty: the message says where to get the extension; tabs arriving while open fill it at once', async (t) => {
    const { page } = await shell(t);
    await abrir(page);
    const vacio = await page.textContent('#tabsList');
    assert.ok(vacio.includes('Looking for tabs...'), vacio);
    assert.ok(vacio.includes('extension'), vacio);
    await emitir(page, 'chrome-tabs-updated', JSON.stringify(TABS));
    assert.deepEqual(await items(page), [
      { titulo: '<b>A</b> & co', icono: FAV },
      { titulo: 'https://b.example.com/', icono: 'defecto' },
      { titulo: 'C', icono: 'defecto' },
    ]);
    assert.equal(await page.evaluate(() => document.querySelectorAll('#tabsList b').length), 0, 'a title is text, never markup');
  });

  test('bad payloads change nothing; an entry without an address is skipped and the others kept; an identical list does not rebuild the open dropdown', async (t) => {
    const { page, errores } = await shell(t);
    await emitir(page, 'chrome-tabs-updated', JSON.stringify(TABS));
    await abrir(page);
    await page.evaluate(() => (document.querySelector('#tabsList .tab-item').__marca = 1));
    // The last one is the same list once its entry without an address is skipped.
    const malos = ['not json', '{"url":"https://x.example.com/"}', 'null', 7, JSON.stringify([...TABS, {}])];
    for (const m of malos) {
      await emitir(page, 'chrome-tabs-updated', m);
      assert.equal(await page.evaluate(() => document.querySelector('#tabsList .tab-item').__marca ?? null), 1, String(m));
    }
    await emitir(page, 'chrome-tabs-updated', JSON.stringify(TABS));
    assert.equal(await page.evaluate(() => document.querySelector('#tabsList .tab-item').__marca ?? null), 1, 'identical list');
    assert.equal((await items(page)).length, 3);
    await emitir(page, 'chrome-tabs-updated', JSON.stringify([{ title: 'no url' }, null, { url: 5 }, TABS[2]]));
    assert.deepEqual(await items(page), [{ titulo: 'https://b.example.com/', icono: 'defecto' }]);
    await emitir(page, 'chrome-tabs-updated', '[]');
    assert.equal((await items(page)).length, 0);
    assert.ok((await page.textContent('#tabsList')).includes('Looking for tabs...'));
    assert.deepEqual(errores, []);
  });

  test('a favicon that fails to load gives way to the default icon; a click opens the tab and closes the dropdown', async (t) => {
    const { page } = await shell(t);
    await emitir(page, 'chrome-tabs-updated', JSON.stringify([{ url: 'https://d.example.com/page', title: 'D', favIconUrl: servidor.url + 'missing.png' }]));
    await abrir(page);
    await page.waitForFunction(() => !!document.querySelector('#tabsList .tab-icon-defecto'));
    await page.click('#tabsList .tab-item');
    const [p] = await esperarRegistros(page, 1);
    assert.equal(p.url, 'https://d.example.com/page');
    assert.equal(await page.evaluate(() => document.getElementById('tabsDropdown').classList.contains('hidden')), true);
  });
});
