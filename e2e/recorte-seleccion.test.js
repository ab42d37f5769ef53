// The crop selection script in a real page: the overlay, drawing with the
// mouse in document coordinates, the 15-pixel minimum, Escape, and the three
// routes by which the crop message leaves the page.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { navegador, usarNavegador } from './harness.js';
import { scriptSeleccionRecorte } from '../shell/modules/recorte.js';

const TOKEN = 'abcdefabcdefabcdefabcdefabcdef12';
// The bridge's port as the host tells it (any port: the host chooses).
const PUERTO = 40123;
const PAGINA = `<!doctype html><html><head><title>Original</title></head>
<body style="margin:0"><div style="width:2400px;height:3000px;background:linear-gradient(#fff,#ccc)">page</div></body></html>`;

usarNavegador({ conServidor: false });

/**
 * A page at `url` (served by the test, no network) with the bridge's crop
 * route recorded. `canal`: 'ok' or 'falla' installs a page channel whose
 * postMessage resolves or rejects, as the host's isolated world offers it.
 */
async function pagina(t, url = 'https://pagina.example/', canal = null) {
  const context = await navegador.newContext({ viewport: { width: 1000, height: 700 } });
  t.after(() => context.close());
  const page = await context.newPage();
  const posts = [];
  await page.route(url, (r) => r.fulfill({ status: 200, contentType: 'text/html', body: PAGINA }));
  await page.route('http://127.0.0.1:*/**', (r) => {
    const q = r.request();
    posts.push({ method: q.method(), url: q.url(), body: q.postData(), tipo: q.headers()['content-type'] });
    r.fulfill({ status: 200, body: 'OK', headers: { 'Access-Control-Allow-Origin': '*' } });
  });
  await page.goto(url);
  if (canal) {
    await page.evaluate((modo) => {
      window.__canal = [];
      window.webkit = {
        messageHandlers: {
          zentile: {
            postMessage(m) {
              window.__canal.push(m);
              return modo === 'ok' ? Promise.resolve(null) : Promise.reject(new Error('no'));
            },
          },
        },
      };
    }, canal);
  }
  return { page, posts };
}

/** Scrolls, runs the selection script and drags from (x1, y1) to (x2, y2) in viewport pixels. */
async function dibujar(page, [x1, y1, x2, y2], scroll = [0, 0], puerto = PUERTO) {
  await page.evaluate(([sx, sy]) => window.scrollTo(sx, sy), scroll);
  await page.evaluate(scriptSeleccionRecorte('7', TOKEN, puerto));
  await page.mouse.move(x1, y1);
  await page.mouse.down();
  await page.mouse.move((x1 + x2) / 2, (y1 + y2) / 2, { steps: 3 });
  await page.mouse.move(x2, y2, { steps: 3 });
  await page.mouse.up();
}

/** Waits (bounded) until the bridge route got a request. */
async function hastaPost(page, posts) {
  for (let i = 0; i < 100 && posts.length === 0; i++) await page.waitForTimeout(20);
}

const overlay = (page) => page.evaluate(() => !!document.getElementById('mp-crop-ui'));

describe('crop selection script', () => {
  test('draws in document coordinates (scroll included) and posts the message to the bridge as plain text', async (t) => {
    const { page, posts } = await pagina(t);
    await page.evaluate(() => (document.documentElement.style.zoom = '0.6'));
    await page.evaluate(() => window.scrollTo(30, 500));
    await page.evaluate(scriptSeleccionRecorte('7', TOKEN, PUERTO));
    const ui = await page.evaluate(() => {
      const el = document.getElementById('mp-crop-ui');
      const cs = getComputedStyle(el);
      return { w: el.offsetWidth, h: el.offsetHeight, z: cs.zIndex, cursor: cs.cursor, zoom: document.documentElement.style.zoom };
    });
    assert.deepEqual(ui, { w: 2400, h: 3000, z: '2147483647', cursor: 'crosshair', zoom: '1' });

    // Drawn from the bottom-right corner up to the top-left: the smaller corner is reported.
    await page.mouse.move(400, 300);
    await page.mouse.down();
    await page.mouse.move(250, 200, { steps: 3 });
    const caja = await page.evaluate(() => {
      const b = document.querySelector('#mp-crop-ui > div').getBoundingClientRect();
      return [b.left, b.top, b.width, b.height];
    });
    assert.deepEqual(caja, [250, 200, 150, 100], 'the box follows the pointer');
    await page.mouse.move(100, 100, { steps: 3 });
    await page.mouse.up();

    assert.equal(await overlay(page), false, 'the overlay goes on release');
    await hastaPost(page, posts);
    assert.equal(posts.length, 1);
    assert.equal(posts[0].method, 'POST', 'a simple request: no preflight');
    assert.equal(posts[0].url, `http://127.0.0.1:${PUERTO}/crop?t=${TOKEN}`);
    assert.match(posts[0].tipo, /^text\/plain/);
    assert.deepEqual(JSON.parse(posts[0].body), {
      id: '7', x: 130, y: 600, width: 300, height: 200, absW: 300, absH: 200, windowWidth: 1000, windowHeight: 700,
    });
  });

  const cancelados = [
    ['a drag of 15 px in one direction', [100, 100, 400, 115]],
    ['a drag of 15 px in the other', [100, 100, 115, 400]],
  ];
  for (const [nombre, arrastre] of cancelados) {
    test(`${nombre} sends nothing and removes the overlay`, async (t) => {
      const { page, posts } = await pagina(t, 'https://pagina.example/', 'ok');
      await dibujar(page, arrastre);
      assert.equal(await overlay(page), false);
      await page.evaluate(() => new Promise((ok) => setTimeout(ok, 100)));
      assert.deepEqual([posts.length, await page.evaluate(() => window.__canal.length)], [0, 0]);
    });
  }

  test('Escape cancels: the overlay goes and a later drag sends nothing', async (t) => {
    const { page, posts } = await pagina(t);
    await page.evaluate(scriptSeleccionRecorte('7', TOKEN, PUERTO));
    assert.equal(await overlay(page), true);
    await page.keyboard.press('Escape');
    assert.equal(await overlay(page), false);
    await page.mouse.move(100, 100);
    await page.mouse.down();
    await page.mouse.move(400, 400, { steps: 3 });
    await page.mouse.up();
    await page.evaluate(() => new Promise((ok) => setTimeout(ok, 100)));
    assert.equal(posts.length, 0);
  });

  test('running it twice leaves one overlay', async (t) => {
    const { page } = await pagina(t);
    await page.evaluate(scriptSeleccionRecorte('7', TOKEN, PUERTO));
    await page.evaluate(scriptSeleccionRecorte('7', TOKEN, PUERTO));
    assert.equal(await page.evaluate(() => document.querySelectorAll('#mp-crop-ui').length), 1);
  });
});

describe('routes of the crop message', () => {
  test('with the page channel: emitcrop with the message as payload, and no bridge request', async (t) => {
    const { page, posts } = await pagina(t, 'https://pagina.example/', 'ok');
    await dibujar(page, [100, 100, 300, 250]);
    const enviados = await page.evaluate(() => window.__canal);
    assert.equal(enviados.length, 1);
    const m = JSON.parse(enviados[0]);
    assert.deepEqual({ ...m, args: { ...m.args, payload: JSON.parse(m.args.payload) } }, {
      kind: 'invoke',
      cmd: 'emitcrop',
      args: {
        event: 'webview-crop-event',
        payload: { id: '7', x: 100, y: 100, width: 200, height: 150, absW: 200, absH: 150, windowWidth: 1000, windowHeight: 700 },
      },
    });
    await page.evaluate(() => new Promise((ok) => setTimeout(ok, 100)));
    assert.equal(posts.length, 0);
  });

  test('when emitcrop fails the message goes to the bridge', async (t) => {
    const { page, posts } = await pagina(t, 'https://pagina.example/', 'falla');
    await dibujar(page, [100, 100, 300, 250]);
    await hastaPost(page, posts);
    assert.equal(await page.evaluate(() => window.__canal.length), 1);
    assert.equal(posts.length, 1);
    assert.equal(JSON.parse(posts[0].body).width, 200);
  });

  test('when emitcrop fails and the bridge port is unknown, nothing is posted anywhere', async (t) => {
    const { page, posts } = await pagina(t, 'https://pagina.example/', 'falla');
    const otras = [];
    page.on('request', (q) => q.url() !== 'https://pagina.example/' && otras.push(q.url()));
    await dibujar(page, [100, 100, 300, 250], [0, 0], 0);
    await page.waitForFunction(() => window.__canal.length === 1);
    await page.evaluate(() => new Promise((ok) => setTimeout(ok, 200)));
    assert.deepEqual([posts, otras], [[], []]);
  });

  test('on a listed site: the title carries the message for a second, then the former title returns', async (t) => {
    const { page, posts } = await pagina(t, 'https://github.com/', 'ok');
    await dibujar(page, [100, 100, 300, 250]);
    const titulo = await page.title();
    assert.ok(titulo.startsWith('CROP_DATA:'), titulo);
    assert.equal(JSON.parse(titulo.slice(10)).height, 150);
    // A page rewriting its own title loses against the repetition.
    await page.evaluate(() => (document.title = 'Page rewrote it'));
    await page.waitForFunction(() => document.title.startsWith('CROP_DATA:'), null, { timeout: 2000 });
    await page.waitForFunction(() => document.title === 'Original', null, { timeout: 5000 });
    assert.equal(posts.length, 0);
    assert.equal(await page.evaluate(() => window.__canal.length), 0);
  });
});
