// The shell's start-up and its toolbar in Chromium against the fake host:
// dropdown rules, the settings card, themes, the first-run language dialog,
// the version badge, the update check and the diagnostic log line.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { FAKE_HOST, abrir, almacenTablero, esperarLlamadas, navegador, registrarDialogos, servidor, usarNavegador } from './harness.js';

usarNavegador();

const PANEL = { id: '1', url: 'https://a.example.com/', x: 20, y: 60, width: 400, height: 300, zoom: 0.6, modo: 'adaptar', interactuar: true, zIndex: 2 };

const shell = (t, almacen = { user_lang: 'en' }, config) => abrir(t, { almacen, config });

const abiertos = (page) =>
  page.evaluate(() =>
    ['tabsDropdown', 'workspacesDropdown', 'favoritesDropdown', 'historyDropdown', 'downloadsDropdown']
      .filter((id) => !document.getElementById(id).classList.contains('hidden')),
  );
const ajustesVisibles = (page) => page.evaluate(() => getComputedStyle(document.getElementById('accountDropdown')).display !== 'none');

describe('dropdowns', () => {
  test('a click inside the settings card keeps it; a click elsewhere in the shell closes it', async (t) => {
    const { page } = await shell(t);
    await page.click('#accountBtn');
    assert.equal(await page.evaluate(() => document.getElementById('accountDropdown').style.display), 'flex');
    await page.click('#accountLangSelect');
    assert.equal(await ajustesVisibles(page), true, 'a click inside keeps it');
    await page.mouse.click(600, 500);
    assert.equal(await ajustesVisibles(page), false);
  });

  test('a click inside a dropdown keeps it open; a click elsewhere closes it', async (t) => {
    const { page } = await shell(t);
    await page.click('#historyBtn');
    await page.click('#historyDropdown .tabs-dropdown-header');
    assert.deepEqual(await abiertos(page), ['historyDropdown'], 'a click inside keeps it open');
    await page.click('#openWorkspacesBtn');
    await page.mouse.click(600, 500);
    assert.deepEqual(await abiertos(page), []);
  });

  test('an open dropdown over a web view cuts a hole in its clip; closing it removes the hole', async (t) => {
    const { page } = await shell(t, { user_lang: 'en', zt_autotile: '0', miniPantallasState: JSON.stringify([PANEL]) }, { createdDelay: 0 });
    await esperarLlamadas(page, 'hook_popup');
    // Lists are filled by their own modules; a tall row stands in for them.
    await page.evaluate(() => {
      const fila = document.createElement('div');
      fila.style.height = '200px';
      document.getElementById('tabsList').append(fila);
    });
    const huecos = () => page.evaluate(() => window.__FAKE_HOST__.calls.filter((c) => c.op === 'set_webview_clip').at(-1).args.holes);
    await page.click('#openTabsBtn');
    await page.waitForFunction(() => window.__FAKE_HOST__.calls.filter((c) => c.op === 'set_webview_clip').at(-1).args.holes.length === 1);
    const [[hx, hy, hw]] = await huecos();
    const esperado = await page.evaluate(() => {
      const d = document.getElementById('tabsDropdown').getBoundingClientRect();
      const r = document.querySelector('#pantalla-1 .iframe-wrapper').getBoundingClientRect();
      return [Math.round(d.left - r.left), Math.round(Math.min(d.right, r.right) - d.left)];
    });
    assert.deepEqual([hx, hw], esperado);
    assert.equal(hy, 0);
    await page.mouse.click(900, 600);
    await page.waitForFunction(() => window.__FAKE_HOST__.calls.filter((c) => c.op === 'set_webview_clip').at(-1).args.holes.length === 0);
  });
});

describe('theme', () => {
  test('the theme survives a reload, with the sun icon while dark', async (t) => {
    const { page } = await shell(t);
    const icono = () => page.evaluate(() => document.querySelector('#darkModeBtn svg').dataset.icono || 'luna');
    assert.equal(await icono(), 'luna');
    await page.click('#darkModeBtn');
    assert.equal(await icono(), 'sol');
    assert.equal(await page.evaluate(() => localStorage.getItem('isDarkMode')), 'true');
    await page.reload();
    await page.waitForFunction(() => document.readyState === 'complete');
    assert.equal(await page.evaluate(() => document.body.classList.contains('dark-mode')), true);
    assert.equal(await icono(), 'sol');
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(18, 18, 18)');
    await page.click('#darkModeBtn');
    await page.reload();
    await page.waitForFunction(() => document.readyState === 'complete');
    assert.equal(await page.evaluate(() => document.body.classList.contains('dark-mode')), false);
  });

  test('mp_theme "dark" with isDarkMode "false" starts dark; turning it light then stays light', async (t) => {
    const { page } = await shell(t, { user_lang: 'en', mp_theme: 'dark', isDarkMode: 'false' });
    assert.equal(await page.evaluate(() => document.body.classList.contains('dark-mode')), true);
    assert.equal(await page.evaluate(() => document.querySelector('#darkModeBtn svg').dataset.icono), 'sol');
    await page.click('#darkModeBtn');
    await page.reload();
    await page.waitForFunction(() => document.readyState === 'complete');
    assert.equal(await page.evaluate(() => document.body.classList.contains('dark-mode')), false);
  });
});

describe('start-up', () => {
  test('first run: the language dialog with English, the stored board already drawn; Continue stores the choice', async (t) => {
    const { page } = await shell(t, { miniPantallasState: JSON.stringify([PANEL]), zt_autotile: '0' });
    assert.equal(await page.evaluate(() => document.getElementById('langWelcomeModal').style.display), 'flex');
    assert.equal(await page.inputValue('#welcomeLangSelect'), 'en');
    assert.equal(await page.textContent('#welcomeLangBtn'), 'Continue');
    assert.equal(await page.locator('#pantalla-1').count(), 1, 'drawn behind the dialog');
    await page.selectOption('#welcomeLangSelect', 'de');
    assert.equal(await page.evaluate(() => localStorage.getItem('user_lang')), 'de', 'stored at once');
    await page.click('#welcomeLangBtn');
    assert.equal(await page.evaluate(() => document.getElementById('langWelcomeModal').style.display), 'none');
    assert.equal(await page.locator('#pantalla-1').count(), 1, 'no panel drawn twice');
    await page.reload();
    await page.waitForFunction(() => document.readyState === 'complete');
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('langWelcomeModal')).display), 'none');
    assert.equal(await page.inputValue('#accountLangSelect'), 'de');
  });

  test('toolbar texts come from their keys; icons stay with one space before the label', async (t) => {
    const { page } = await shell(t);
    const info = await page.evaluate(() => {
      const b = document.getElementById('openTabsBtn');
      return { hijos: [...b.childNodes].map((n) => n.nodeName), texto: b.textContent, title: b.title, hist: document.getElementById('historyBtn').title };
    });
    assert.deepEqual(info, { hijos: ['svg', '#text'], texto: ' My Tabs', title: 'My Open Tabs', hist: 'History' });
    assert.equal(await page.textContent('#empty-state li:first-child'), "Add a screen: click '+ Add Screen' and paste a link or choose an open Chrome tab.");
  });

  test('version badge, bridge token and the diagnostic log line carrying it', async (t) => {
    const context = await navegador.newContext({ viewport: { width: 1280, height: 800 } });
    t.after(() => context.close());
    const page = await context.newPage();
    const lineas = [];
    await page.route('http://127.0.0.1:14233/**', (r) => {
      lineas.push({ url: r.request().url(), cuerpo: r.request().postData() });
      r.fulfill({ status: 204, body: '' });
    });
    await page.addInitScript((items) => {
      for (const [k, v] of Object.entries(items)) localStorage.setItem(k, v);
    }, { user_lang: 'en', zt_autotile: '0', miniPantallasState: JSON.stringify([PANEL]) });
    await page.addInitScript(() => (window.__FAKE_HOST_CONFIG__ = { createdDelay: 0, version: '9.8.7', token: 'ab'.repeat(16) }));
    await page.addInitScript({ path: FAKE_HOST });
    await page.goto(servidor.url + 'index.html');
    await page.waitForFunction(() => document.getElementById('app-version-badge').textContent === 'v9.8.7');
    await esperarLlamadas(page, 'hook_popup');
    const deadline = Date.now() + 5000;
    while (!lineas.some((l) => l.cuerpo === 'webview creado wv-1') && Date.now() < deadline) await new Promise((ok) => setTimeout(ok, 20));
    const l = lineas.find((x) => x.cuerpo === 'webview creado wv-1');
    assert.ok(l, JSON.stringify(lineas));
    assert.equal(l.url, 'http://127.0.0.1:14233/log?t=' + 'ab'.repeat(16));
  });

  test('without a bridge token the log stays silent', async (t) => {
    const context = await navegador.newContext({ viewport: { width: 1280, height: 800 } });
    t.after(() => context.close());
    const page = await context.newPage();
    const lineas = [];
    await page.route('http://127.0.0.1:14233/**', (r) => {
      lineas.push(r.request().url());
      r.fulfill({ status: 204, body: '' });
    });
    await page.addInitScript(() => localStorage.setItem('user_lang', 'en'));
    await page.addInitScript({ path: FAKE_HOST });
    await page.addInitScript(() => window.__FAKE_HOST__.fail('get_bridge_token', 'no token'));
    await page.goto(servidor.url + 'index.html');
    await page.evaluate(async () => (await import('/modules/pantallas.js')).crearPantalla('https://a.example.com/'));
    await esperarLlamadas(page, 'hook_popup');
    assert.equal(await page.evaluate(async () => (await import('/modules/log.js')).ZT_BRIDGE_TOKEN), '');
    assert.deepEqual(lineas, []);
  });

  test('update check: every web view hides before the question and comes back after it, accepted, declined or failed', async (t) => {
    for (const caso of ['declined', 'accepted', 'install fails']) {
      const aceptar = caso !== 'declined';
      const update = caso === 'install fails' ? { version: '2.0.0', installError: 'the update is refused' } : { version: '2.0.0' };
      // The page's clock stands still from the start: start-up runs as far as
      // the test moves it, whatever the machine's speed.
      const { page } = await abrir(t, {
        reloj: true,
        almacen: almacenTablero([PANEL]),
        config: { createdDelay: 0, update },
        // What the web views look like at the moment each blocking dialog opens.
        antes: (p) => registrarDialogos(p, (d) => (d.type() === 'confirm' && !aceptar ? d.dismiss() : d.accept())),
      });
      await page.clock.runFor(3999);
      await esperarLlamadas(page, 'hook_popup');
      const vistas = () => page.evaluate(() => Object.values(window.__FAKE_HOST__.views()).map((v) => v.visible));
      assert.deepEqual(await vistas(), [true]);
      assert.equal((await page.evaluate(() => window.__dialogos)).length, 0, 'not before 4000 ms');
      await page.clock.runFor(1);
      await page.waitForFunction(() => window.__dialogos.length > 0, null, { timeout: 5000 });
      // The rest of the exchange at the clock's own pace.
      await page.clock.resume();
      await page.waitForFunction(() => window.__dialogos.length > 0 && Object.values(window.__FAKE_HOST__.views()).every((v) => v.visible), null, { timeout: 5000 });
      const dialogos = await page.evaluate(() => window.__dialogos);
      assert.equal(dialogos[0].tipo, 'confirm');
      assert.equal(dialogos[0].texto, 'There is a new version available (2.0.0). Do you want to download and install it now?');
      assert.deepEqual(dialogos[0].vistas, [false], 'hidden before the question');
      const instalado = await page.evaluate(() => window.__FAKE_HOST__.calls.some((c) => c.op === 'updater.downloadAndInstall'));
      assert.equal(instalado, aceptar);
      if (caso === 'install fails') {
        assert.deepEqual(dialogos.slice(1).map((d) => [d.tipo, d.texto, d.vistas]), [
          ['alert', 'The update failed. Zentile was not changed.\n\nDetails: the update is refused', [false]],
        ]);
      } else if (aceptar) {
        assert.deepEqual(dialogos.slice(1).map((d) => [d.tipo, d.texto, d.vistas]), [
          ['alert', 'Update installed. Please close and reopen Zentile to apply the changes.', [false]],
        ]);
      } else {
        assert.equal(dialogos.length, 1);
      }
    }
  });
});
