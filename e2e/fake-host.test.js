// The fake host must offer exactly the documented interface and answer like
// the real one where the shell's tests depend on it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { abrir, abrirShell, navegador, servidor, usarNavegador } from './harness.js';

usarNavegador();

test('window.__ZENTILE__ has exactly the documented properties', async (t) => {
  const { page, context } = await abrirShell(navegador, servidor.url);
  t.after(() => context.close());
  const forma = await page.evaluate(() => {
    const zt = window.__ZENTILE__;
    const h = zt.webview.create('wv-forma', 'about:blank', { x: 0, y: 0, width: 1, height: 1 });
    const claves = (o) => Object.keys(o).sort();
    return { zt: claves(zt), webview: claves(zt.webview), updater: claves(zt.updater), handle: claves(h) };
  });
  assert.deepEqual(forma, {
    zt: ['invoke', 'listen', 'updater', 'version', 'webview'],
    webview: ['create', 'dropLift', 'getByLabel', 'labels', 'moveLift', 'prepared', 'startPlan'],
    updater: ['check'],
    handle: ['close', 'focus', 'hide', 'label', 'lift', 'onAudioChanged', 'onLoadCommitted', 'onLoadFailed', 'onPressed', 'onProcessTerminated', 'onTitleChanged', 'once', 'reload', 'sessionState', 'setPosition', 'setSize', 'show'],
  });
});

test('answers: plain-text rejections, whole-number checks, one created, events and configured failures', async (t) => {
  const { page, context } = await abrirShell(navegador, servidor.url, { config: { createdDelay: null } });
  t.after(() => context.close());
  const r = await page.evaluate(async () => {
    const zt = window.__ZENTILE__;
    const fh = window.__FAKE_HOST__;
    const motivo = (p) => p.then(() => 'ok', (e) => e);
    const h = zt.webview.create('wv-1', 'https://a.example/', { x: 1, y: 2, width: 3, height: 4 });
    let creados = 0;
    h.once('created', () => creados++);
    fh.created('wv-1');
    fh.created('wv-1');
    const recibidos = [];
    await zt.listen('webview-url-changed', (e) => recibidos.push(e));
    fh.emit('webview-url-changed', 'wv-1;https://b.example/');
    fh.fail('hook_popup', 'nope');
    const dup = zt.webview.create('wv-1', 'x', { x: 0, y: 0, width: 1, height: 1 });
    const errorDup = await new Promise((ok) => dup.once('error', ok));
    return {
      creados,
      recibidos,
      errorDup,
      desconocida: await motivo(zt.invoke('raise_webview', { label: 'wv-9' })),
      fraccion: await motivo(zt.invoke('set_webview_clip', { label: 'wv-1', x: 0, y: 0, w: 1.5, h: 2, radius: 0, holes: [], enable: true })),
      entero: await motivo(zt.invoke('set_webview_clip', { label: 'wv-1', x: 0, y: 0, w: 1, h: 2, radius: 0, holes: [[0, 0, 1, 1]], enable: true })),
      fallo: await motivo(zt.invoke('hook_popup', { label: 'wv-1' })),
      token: await zt.invoke('get_bridge_token'),
      puerto: await zt.invoke('get_bridge_port'),
      cerrado: await motivo(h.close().then(() => h.show())),
      buscado: await zt.webview.getByLabel('wv-1'),
    };
  });
  assert.deepEqual(r, {
    creados: 1,
    recibidos: [{ event: 'webview-url-changed', payload: 'wv-1;https://b.example/' }],
    errorDup: 'a webview with label wv-1 already exists',
    desconocida: 'Webview wv-9 not found',
    fraccion: 'invalid args `w` for command `set_webview_clip`: invalid value: floating point `1.5`, expected a whole number that fits a signed 32-bit value',
    entero: 'ok',
    fallo: 'nope',
    token: '0123456789abcdef0123456789abcdef',
    puerto: 14233,
    cerrado: 'Webview wv-1 not found',
    buscado: null,
  });
});

test('refuses calls with the real host\'s own texts (shared contract with the native tests)', async (t) => {
  const { readFile } = await import('node:fs/promises');
  const contrato = JSON.parse(await readFile(new URL('./command-contract.json', import.meta.url), 'utf8'));
  const { page, context } = await abrirShell(navegador, servidor.url);
  t.after(() => context.close());
  const obtenidos = await page.evaluate(async (casos) => {
    const zt = window.__ZENTILE__;
    zt.webview.create('wv-1__a', 'about:blank', { x: 0, y: 0, width: 1, height: 1 });
    const out = [];
    // A coded error reads as its text where a text is expected.
    const visto = (e) => (typeof e === 'string' ? e : { code: e.code, message: e.message, texto: String(e) });
    for (const c of casos) out.push(await zt.invoke(c.cmd, c.args).then(() => 'ok', visto));
    return out;
  }, contrato.cases);
  assert.deepEqual(obtenidos, contrato.cases.map((c) => (typeof c.error === 'string' ? c.error : { ...c.error, texto: c.error.message })));
});

test("offers each of the host's web-view operations, and decodes commands by the host's table", async (t) => {
  const { readFile } = await import('node:fs/promises');
  const tablas = JSON.parse(await readFile(new URL('./command-table.json', import.meta.url), 'utf8'));
  const { page } = await abrir(t);
  const r = await page.evaluate(async () => {
    const w = window.__ZENTILE__.webview;
    const h = w.create('wv-ops', 'about:blank', { x: 0, y: 0, width: 1, height: 1 });
    const motivo = (p) => p.then(() => 'ok', (e) => String(e));
    return {
      ofrecidas: [...Object.keys(w), ...Object.keys(h)],
      // Optional lists may be missing; every other argument is required.
      sinHuecos: await motivo(window.__ZENTILE__.invoke('set_webview_clip', { label: 'wv-ops', x: 0, y: 0, w: 1, h: 1, radius: 0, enable: true })),
      sinEnable: await motivo(window.__ZENTILE__.invoke('set_webview_clip', { label: 'wv-ops', x: 0, y: 0, w: 1, h: 1, radius: 0 })),
    };
  });
  // The script interface names the lookup `getByLabel`.
  const faltan = Object.keys(tablas.webviewOps).map((op) => (op === 'get' ? 'getByLabel' : op)).filter((op) => !r.ofrecidas.includes(op));
  assert.deepEqual(faltan, []);
  assert.equal(r.sinHuecos, 'ok');
  assert.equal(r.sinEnable, 'command set_webview_clip missing required key enable');
});
