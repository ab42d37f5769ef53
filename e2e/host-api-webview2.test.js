// The host's script interface (native/core/host_api.js) over WebView2's
// channel, in Chromium (the engine WebView2 embeds): each call leaves as
// {call, message} on window.chrome.webview and is settled by the host's
// answer naming it; the host's notices arrive as messages too. The fake
// channel here stands in for the runtime and the Win32 layer.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { navegador, usarNavegador } from './harness.js';

const HOST_API = readFileSync(new URL('../native/core/host_api.js', import.meta.url), 'utf8');

usarNavegador({ conServidor: false });

/**
 * A blank page with a fake window.chrome.webview (and, with `webkit`, a
 * WebKit channel too), then the host's script.
 */
async function pagina(t, { webkit = false } = {}) {
  const context = await navegador.newContext();
  t.after(() => context.close());
  const page = await context.newPage();
  await page.setContent('<!doctype html><title>shell</title>');
  await page.evaluate((conWebkit) => {
    const listeners = [];
    window.__enviados = [];
    window.__webkit = [];
    window.chrome = window.chrome || {};
    window.chrome.webview = {
      postMessage: (m) => window.__enviados.push(m),
      addEventListener: (type, fn) => { if (type === 'message') listeners.push(fn); },
    };
    // The host's side: a message event carrying `data`, as PostWebMessageAsJson gives it.
    window.__delHost = (data) => { for (const fn of listeners) fn(new MessageEvent('message', { data })); };
    if (conWebkit) {
      window.webkit = { messageHandlers: { zentile: { postMessage: (m) => { window.__webkit.push(m); return Promise.resolve('7'); } } } };
    }
  }, webkit);
  await page.addScriptTag({ content: HOST_API });
  return page;
}

describe('host_api.js over WebView2', () => {
  test('calls carry their number, and each answer settles its own call', async (t) => {
    const page = await pagina(t);
    const r = await page.evaluate(async () => {
      const zt = window.__ZENTILE__;
      const labels = zt.webview.labels();
      const version = zt.version();
      const coded = zt.invoke('raise_webview', { label: 'x' }).catch((e) => ({ code: e.code, message: e.message, text: String(e) }));
      const plain = zt.invoke('raise_webview', { label: 'y' }).catch((e) => e);
      const enviados = window.__enviados.map((m) => JSON.parse(m));
      // Answered out of order, and one answer for no call at all.
      window.__delHost({ zentile: 'answer', call: 99, ok: true, value: '"nadie"' });
      window.__delHost({ zentile: 'answer', call: 2, ok: true, value: '"1.0.14"' });
      window.__delHost({ zentile: 'answer', call: 4, ok: false, error: 'no such web view: y' });
      window.__delHost({ zentile: 'answer', call: 1, ok: true, value: '["a","b"]' });
      window.__delHost({ zentile: 'answer', call: 3, ok: false, error: '{"code":"gone","message":"it went"}' });
      return { enviados, labels: await labels, version: await version, coded: await coded, plain: await plain };
    });
    assert.deepEqual(r.enviados.map((m) => m.call), [1, 2, 3, 4]);
    assert.deepEqual(JSON.parse(r.enviados[0].message), { kind: 'webview', op: 'labels' });
    assert.deepEqual(JSON.parse(r.enviados[2].message), { kind: 'invoke', cmd: 'raise_webview', args: { label: 'x' } });
    assert.deepEqual(r.labels, ['a', 'b']);
    assert.equal(r.version, '1.0.14');
    assert.deepEqual(r.coded, { code: 'gone', message: 'it went', text: 'it went' });
    assert.equal(r.plain, 'no such web view: y');
  });

  test('the host\'s notices reach the listeners and the views', async (t) => {
    const page = await pagina(t);
    const oido = await page.evaluate(async () => {
      const zt = window.__ZENTILE__;
      const oido = [];
      const escucha = zt.listen('crear-minipantalla-popup', (e) => oido.push(['evento', e]));
      window.__delHost({ zentile: 'answer', call: 1, ok: true, value: 'null' });
      await escucha;
      const h = zt.webview.create('a', 'https://a.example/', { x: 1, y: 2, width: 3, height: 4 });
      h.once('created', () => oido.push(['creada']));
      h.onTitleChanged((title) => oido.push(['titulo', title]));
      h.onProcessTerminated((why) => oido.push(['terminada', why]));
      window.__delHost({ zentile: 'notice', kind: 'created', a: 'a' });
      window.__delHost({ zentile: 'notice', kind: 'title', a: 'a', b: 'Título "x"' });
      window.__delHost({ zentile: 'notice', kind: 'terminated', a: 'a', b: 'crashed' });
      window.__delHost({ zentile: 'notice', kind: 'event', a: 'crear-minipantalla-popup', b: '{"url":"https://p.example/"}' });
      window.__delHost({ zentile: 'notice', kind: 'title', a: 'otra', b: 'nadie la escucha' });
      window.__delHost('not an object');
      return oido;
    });
    assert.deepEqual(oido, [
      ['creada'],
      ['titulo', 'Título "x"'],
      ['terminada', 'crashed'],
      ['evento', { event: 'crear-minipantalla-popup', payload: '{"url":"https://p.example/"}' }],
    ]);
  });

  test('WebKit\'s channel is used when it is there; with neither there is no interface', async (t) => {
    const both = await pagina(t, { webkit: true });
    const r = await both.evaluate(async () => ({
      value: await window.__ZENTILE__.invoke('get_bridge_port'),
      webkit: window.__webkit,
      webview2: window.__enviados,
    }));
    assert.equal(r.value, 7);
    assert.deepEqual(r.webkit.map((m) => JSON.parse(m)), [{ kind: 'invoke', cmd: 'get_bridge_port', args: {} }]);
    assert.deepEqual(r.webview2, []);

    const context = await navegador.newContext();
    t.after(() => context.close());
    const none = await context.newPage();
    await none.setContent('<!doctype html><title>none</title>');
    await none.addScriptTag({ content: HOST_API });
    assert.equal(await none.evaluate(() => typeof window.__ZENTILE__), 'undefined');
  });

  test('a view is created in its container; the default one sends no field', async (t) => {
    const page = await pagina(t);
    const enviados = await page.evaluate(() => {
      const w = window.__ZENTILE__.webview;
      w.create('a', 'https://a.example/', { x: 0, y: 0, width: 1, height: 1, container: 'c1a2b3c4d' });
      w.create('b', 'https://a.example/', { x: 0, y: 0, width: 1, height: 1, container: '' });
      w.create('c', 'https://a.example/', { x: 0, y: 0, width: 1, height: 1 });
      return window.__enviados.map((m) => JSON.parse(JSON.parse(m).message));
    });
    assert.deepEqual(enviados.map((m) => [m.label, m.container]), [['a', 'c1a2b3c4d'], ['b', undefined], ['c', undefined]]);
    assert.ok(!('container' in enviados[1]) && !('container' in enviados[2]));
  });
});
