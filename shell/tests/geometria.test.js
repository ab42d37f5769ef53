import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  huecos, idDeLabel, intersectar, labelActivo, labelsDe, ocultoPorEstado, redondear, tamanoColocacion, tamanoCreacion,
} from '../modules/utils.js';
import { asegurarTabs } from '../modules/tabs.js';
import { encajarEn, posicionLibreEn } from '../modules/orden-calculo.js';
import { procesarUrl, respaldoHttp } from '../modules/urls.js';

describe('labels', () => {
  const casos = [
    [{ id: '1' }, 'wv-1', ['wv-1'], 'no tab list'],
    [{ id: '1', tabs: [] }, 'wv-1', ['wv-1'], 'empty tab list'],
    [{ id: '1', tabs: [{ wid: 'ta' }, { wid: 'tb' }], tabActiva: 1 }, 'wv-1__tb', ['wv-1__ta', 'wv-1__tb']],
    [{ id: '1', tabs: [{ wid: 'ta' }, { wid: 'tb' }], tabActiva: 5 }, 'wv-1__ta', ['wv-1__ta', 'wv-1__tb'], 'out of range reads as 0'],
    [{ id: '1', tabs: [{ wid: 'ta' }, { wid: 'tb' }], tabActiva: '1' }, 'wv-1__ta', ['wv-1__ta', 'wv-1__tb'], 'not a number reads as 0'],
    [{ id: '1', tabs: [{ wid: 'ta' }, {}] }, 'wv-1__ta', ['wv-1__ta', 'wv-1'], 'a tab without wid'],
  ];
  for (const [data, activo, todos, nota] of casos) {
    test(`${JSON.stringify(data)}${nota ? ` (${nota})` : ''}`, () => {
      assert.equal(labelActivo(data), activo);
      assert.deepEqual(labelsDe(data), todos);
    });
  }

  test('idDeLabel takes the text between "wv-" and "__"', () => {
    assert.equal(idDeLabel('wv-17__t1'), '17');
    assert.equal(idDeLabel('wv-17'), '17');
    assert.equal(idDeLabel('main'), null);
    assert.equal(idDeLabel('wv-'), null);
  });

  test('asegurarTabs: a tab from the record, a valid index and a distinct wid on every tab', () => {
    const a = { id: '1', url: 'https://a.example/', tituloPagina: 'A' };
    assert.equal(asegurarTabs(a), true);
    assert.equal(a.tabs.length, 1);
    assert.deepEqual({ ...a.tabs[0], wid: undefined }, { url: 'https://a.example/', titulo: 'A', wid: undefined });
    assert.match(a.tabs[0].wid, /^t[0-9a-z]+$/);
    assert.equal(asegurarTabs(a), false, 'normalising twice changes nothing');

    const b = { id: '2', tabs: [{ url: 'x', wid: 'tq' }, { url: 'y', wid: 'tq' }, { url: 'z' }], tabActiva: 3 };
    asegurarTabs(b);
    assert.equal(b.tabActiva, 0);
    assert.equal(new Set(labelsDe(b)).size, 3, 'each tab its own web view');
    assert.equal(b.tabs[0].wid, 'tq', 'existing keys are kept');
  });
});

describe('web-view size rules', () => {
  const r = { left: 10.4, top: 80.6, width: 390.5, height: 265.2 };
  const crop = { absX: 0, absY: 0, absW: 100, absH: 100, origWebviewW: 1280, origWebviewH: 720 };
  const casos = [
    ['plain: the content rectangle, rounded', {}, r, { x: 10, y: 81, width: 391, height: 265 }],
    ['frozen crop: the viewport of the crop', { freezeSize: true, crop, modo: 'recortar' }, r, { x: 10, y: 81, width: 1280, height: 720 }],
    ['crop without frozen size follows the panel', { crop, modo: 'recortar' }, r, { x: 10, y: 81, width: 391, height: 265 }],
    ['zero size becomes 400 × 300', {}, { left: 5, top: 6, width: 0, height: 0 }, { x: 5, y: 6, width: 400, height: 300 }],
    ['negative width only', {}, { left: 0, top: 0, width: -3, height: 50 }, { x: 0, y: 0, width: 400, height: 50 }],
    ['frozen crop missing its viewport', { freezeSize: true, crop: { absW: 1, absH: 1 } }, r, { x: 10, y: 81, width: 400, height: 300 }],
  ];
  for (const [nombre, data, rect, esperado] of casos) {
    test(`creation, ${nombre}`, () => assert.deepEqual(tamanoCreacion(rect, { id: '1', ...data }), esperado));
  }

  test('placement of a frozen crop never goes below the crop viewport, and grows with a larger panel', () => {
    const data = { id: '1', freezeSize: true, crop, modo: 'recortar' };
    assert.deepEqual(tamanoColocacion({ left: 0, top: 0, width: 300, height: 200 }, data), { width: 1280, height: 720, recorte: true });
    assert.deepEqual(tamanoColocacion({ left: 0, top: 0, width: 1500.4, height: 200 }, data), { width: 1500, height: 720, recorte: true });
    assert.deepEqual(tamanoColocacion({ left: 0, top: 0, width: 300, height: 200 }, { id: '1' }), { width: 300, height: 200, recorte: false });
  });

  test('minimised records and collapsed bubbles are hidden, an open bubble is not', () => {
    assert.equal(ocultoPorEstado({ id: '1', minimizado: true }), true);
    assert.equal(ocultoPorEstado({ id: '1', flotante: true, burbuja: true }), true);
    assert.equal(ocultoPorEstado({ id: '1', flotante: true }), false);
    assert.equal(ocultoPorEstado({ id: '1' }), false);
  });
});

describe('geometry helpers', () => {
  test('redondear rounds halves upwards', () => {
    assert.deepEqual([2.5, -2.5, 2.4999, -0.5].map(redondear), [3, -2, 2, 0]);
  });

  test('intersections: touching edges have no area', () => {
    const a = { left: 0, top: 0, width: 10, height: 10 };
    assert.deepEqual(intersectar(a, { left: 5, top: 5, width: 10, height: 10 }), { left: 5, top: 5, width: 5, height: 5 });
    assert.equal(intersectar(a, { left: 10, top: 0, width: 5, height: 5 }), null);
  });

  test('clip holes are the overlays cut to the content area, in physical pixels from its corner', () => {
    const r = { left: 100, top: 50, width: 200, height: 100 };
    const overlays = [
      { left: 250, top: 0, width: 100, height: 80 }, // over the top-right corner
      { left: 0, top: 0, width: 50, height: 50 }, // elsewhere
      { left: 150.25, top: 60, width: 10, height: 10 },
    ];
    assert.deepEqual(huecos(r, overlays, 1.5), [
      [225, 0, 75, 45],
      [75, 15, 15, 15],
    ]);
  });

  const tablero = { ancho: 1236, alto: 800, top: 38 };
  test('free spot: first free place on the 30-pixel grid', () => {
    assert.deepEqual(posicionLibreEn(tablero, [], 0, 400, 300), { x: 12, y: 50 });
    const ocupado = [{ x: 12, y: 50, width: 400, height: 300 }];
    assert.deepEqual(posicionLibreEn(tablero, ocupado, 1, 400, 300), { x: 432, y: 50 });
  });

  test('free spot: cascade by the record count when the board is full', () => {
    const lleno = [{ x: 0, y: 0, width: 2000, height: 2000 }];
    // maxX = 1236-400-12 = 824, maxY = 800-300-12 = 488; n = 3 → 12+84, 50+84
    assert.deepEqual(posicionLibreEn(tablero, lleno, 3, 400, 300), { x: 96, y: 134 });
  });

  const encajes = [
    ['inside: unchanged', { x: 100, y: 100, width: 400, height: 300 }, { x: 100, y: 100, width: 400, height: 300 }],
    ['past the right and bottom edges: moved back in', { x: 1100, y: 700, width: 400, height: 300 }, { x: 824, y: 488, width: 400, height: 300 }],
    ['larger than the board: shrunk to it', { x: 0, y: 0, width: 5000, height: 5000 }, { x: 12, y: 50, width: 1212, height: 738 }],
    ['above the toolbar and left of the margin', { x: -50, y: 0, width: 400, height: 300 }, { x: 12, y: 50, width: 400, height: 300 }],
    ['fractions rounded', { x: 100.6, y: 100.4, width: 399.5, height: 300.2 }, { x: 101, y: 100, width: 400, height: 300 }],
  ];
  for (const [nombre, p, esperado] of encajes) {
    test(`fitting a new panel: ${nombre}`, () => {
      const q = { ...p };
      encajarEn(q, tablero);
      assert.deepEqual(q, esperado);
    });
  }
});

describe('procesarUrl', () => {
  const S = 'https://www.google.com/search?q=';
  const casos = [
    ['  https://example.com/a  ', 'https://example.com/a'],
    ['http://example.com', 'http://example.com'],
    ['example.com', 'https://example.com'],
    ['two words', S + 'two%20words'],
    ['word', S + 'word'],
    ['https://exa mple.com', '', 'a web address with a space is rejected'],
    ['exa mple.com', S + 'exa%20mple.com', 'a space makes it a search even with a dot'],
    ['   ', ''],
    [undefined, ''],
    ['HTTPS://Example.com/A', 'https://Example.com/A', 'the scheme in any letter case, kept in lower case'],
    ['Http://a.com', 'http://a.com'],
    ['HTTPS://exa mple.com', '', 'a capital scheme does not let a space through'],
    ['file:///etc/passwd.txt', S + 'file%3A%2F%2F%2Fetc%2Fpasswd.txt', 'another scheme is a search'],
    ['mailto:ana@example.com', S + 'mailto%3Aana%40example.com', 'never "https://mailto:…", a host b.com'],
    ['javascript:alert(1).x', S + 'javascript%3Aalert(1).x'],
    ['chrome://settings', S + 'chrome%3A%2F%2Fsettings'],
    ['example.com:8080/x', 'https://example.com:8080/x', 'a host with a port is no scheme'],
    // Machines and local network names open over plain http.
    ['127.0.0.1:8000/inbox.html', 'http://127.0.0.1:8000/inbox.html', 'an IPv4 address with a port and a path'],
    ['192.168.1.20', 'http://192.168.1.20'],
    ['localhost', 'http://localhost', 'localhost alone is a host, not a search'],
    ['LOCALHOST:5173/a', 'http://LOCALHOST:5173/a'],
    ['app.localhost:3000', 'http://app.localhost:3000', 'a subdomain of localhost'],
    ['[::1]:3000/x', 'http://[::1]:3000/x', 'an IPv6 address in brackets'],
    ['[::1]', 'http://[::1]'],
    ['[zz]:80', S + '%5Bzz%5D%3A80', 'brackets around no address'],
    ['intranet:8080/x', 'http://intranet:8080/x', 'a single label with a port'],
    ['intranet:8080', 'http://intranet:8080'],
    ['nas/', 'http://nas/', 'a single label with a path'],
    ['wiki/Main_Page', 'http://wiki/Main_Page'],
    ['hello', S + 'hello', 'a single word alone stays a search'],
    ['what?', S + 'what%3F', 'a question is no path'],
    ['intro#2', S + 'intro%232', 'neither is a fragment'],
    ['1/2', S + '1%2F2', 'a label of digits only is no host'],
    ['2130706433', S + '2130706433', 'a number is a search, though it reads as an IPv4 address'],
    ['nas:99999', S + 'nas%3A99999', 'a port out of range'],
    ['localhost.example.com', 'https://localhost.example.com', 'a domain that begins with localhost'],
    ['1.2.3', 'https://1.2.3', 'not four numbers: a domain as typed'],
  ];
  for (const [entrada, esperado, nota] of casos) {
    test(`${JSON.stringify(entrada)}${nota ? ` (${nota})` : ''}`, () => assert.equal(procesarUrl(entrada), esperado));
  }
});

describe('respaldoHttp: the plain address tried when the secure one cannot be reached', () => {
  const casos = [
    [' example.com ', 'http://example.com', 'a domain typed without a scheme'],
    ['example.com:8443/x?a=1', 'http://example.com:8443/x?a=1'],
    ['https://example.com', '', 'typed with https: never'],
    ['HTTPS://example.com', ''],
    ['http://example.com', '', 'already plain'],
    ['127.0.0.1:8000/x', '', 'a machine opens over http at once'],
    ['intranet:8080/x', ''],
    ['two words', '', 'a search'],
    ['hello', ''],
    ['mailto:a@b.com', ''],
    ['', ''],
    [null, ''],
  ];
  for (const [entrada, esperado, nota] of casos) {
    test(`${JSON.stringify(entrada)}${nota ? ` (${nota})` : ''}`, () => assert.equal(respaldoHttp(entrada), esperado));
  }
});
