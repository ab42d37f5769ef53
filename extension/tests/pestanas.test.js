// The payload the extension sends: which tabs go, and with what.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { MAX_FAVICON_INLINE, pestanasParaEnviar } from '../pestanas.js';
import { DESTINO } from '../destino.js';

const ICONO_PEQUENO = 'data:image/png;base64,' + 'A'.repeat(200);
const ICONO_ENORME = 'data:image/png;base64,' + 'A'.repeat(MAX_FAVICON_INLINE);
const tab = (o) => ({ url: 'https://a.example/', title: 'A', favIconUrl: 'https://a.example/f.ico', incognito: false, ...o });

test('which tabs are sent, and their fields', () => {
  const filas = [
    ['an ordinary tab', [tab()], [{ url: 'https://a.example/', title: 'A', favIconUrl: 'https://a.example/f.ico' }]],
    ['plain http', [tab({ url: 'http://127.0.0.1:8080/x?q=1#h' })], [{ url: 'http://127.0.0.1:8080/x?q=1#h', title: 'A', favIconUrl: 'https://a.example/f.ico' }]],
    ['incognito tab', [tab({ incognito: true })], []],
    ...['chrome://settings/', 'about:blank', 'data:text/html,<p>x', 'file:///etc/passwd', 'chrome-extension://abc/p.html', 'view-source:https://a.example/', 'javascript:alert(1)', 'moz-extension://x/y', '', 'https://', 'not a url']
      .map((url) => [`scheme or address ${JSON.stringify(url)}`, [tab({ url })], []]),
    ['a tab without url', [{ title: 'T', incognito: false }], []],
    ['a loading tab counts with its pending address', [tab({ url: '', pendingUrl: 'https://b.example/' })], [{ url: 'https://b.example/', title: 'A', favIconUrl: 'https://a.example/f.ico' }]],
    ['a pending non-web address is not sent', [tab({ url: 'about:blank', pendingUrl: 'chrome://newtab/' })], []],
    ['missing title', [tab({ title: undefined })], [{ url: 'https://a.example/', title: '', favIconUrl: 'https://a.example/f.ico' }]],
    ['title of spaces', [tab({ title: '  Mail  ' })], [{ url: 'https://a.example/', title: 'Mail', favIconUrl: 'https://a.example/f.ico' }]],
    ['title that is markup stays text', [tab({ title: '<b>x</b>' })], [{ url: 'https://a.example/', title: '<b>x</b>', favIconUrl: 'https://a.example/f.ico' }]],
    ['missing favicon', [tab({ favIconUrl: undefined })], [{ url: 'https://a.example/', title: 'A', favIconUrl: '' }]],
    ['small inline favicon kept', [tab({ favIconUrl: ICONO_PEQUENO })], [{ url: 'https://a.example/', title: 'A', favIconUrl: ICONO_PEQUENO }]],
    ['huge inline favicon dropped', [tab({ favIconUrl: ICONO_ENORME })], [{ url: 'https://a.example/', title: 'A', favIconUrl: '' }]],
    ['huge inline favicon in capitals dropped', [tab({ favIconUrl: 'DATA:' + ICONO_ENORME.slice(5) })], [{ url: 'https://a.example/', title: 'A', favIconUrl: '' }]],
    ['browser-internal favicon dropped', [tab({ favIconUrl: 'chrome://favicon/https://a.example/' })], [{ url: 'https://a.example/', title: 'A', favIconUrl: '' }]],
    ['javascript favicon dropped', [tab({ favIconUrl: 'javascript:alert(1)' })], [{ url: 'https://a.example/', title: 'A', favIconUrl: '' }]],
    ['extra fields of the browser are not sent', [tab({ id: 7, windowId: 2, active: true, audible: true })], [{ url: 'https://a.example/', title: 'A', favIconUrl: 'https://a.example/f.ico' }]],
    ['garbage entries are skipped', [null, 3, 'https://x.example/', tab()], [{ url: 'https://a.example/', title: 'A', favIconUrl: 'https://a.example/f.ico' }]],
    ['not a list', { url: 'https://a.example/' }, []],
  ];
  for (const [caso, entrada, esperado] of filas) {
    assert.deepEqual(pestanasParaEnviar(entrada), esperado, caso);
  }
});

test('keeps the browser order and mixes kept and dropped tabs', () => {
  const tabs = [tab({ url: 'https://1.example/' }), tab({ url: 'about:blank' }), tab({ url: 'https://2.example/', incognito: true }), tab({ url: 'HTTP://3.example/' })];
  assert.deepEqual(pestanasParaEnviar(tabs).map((p) => p.url), ['https://1.example/', 'HTTP://3.example/']);
});

test('the favicon limit is inclusive and the destination is the local bridge', () => {
  const justo = 'data:' + 'a'.repeat(MAX_FAVICON_INLINE - 5);
  assert.equal(pestanasParaEnviar([tab({ favIconUrl: justo })])[0].favIconUrl, justo);
  assert.equal(pestanasParaEnviar([tab({ favIconUrl: justo + 'a' })])[0].favIconUrl, '');
  assert.equal(DESTINO, 'http://127.0.0.1:14233/tabs');
});
