// The data behind the history, downloads and templates menus: recording
// visits, reading stored history, the time label on a fixed clock, the
// download events' payloads, template names and fitting a loaded board.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { conVisita, direccionCorta, etiquetaHora, HISTORIAL_MINIMO, leerHistorial, MAX_CARACTERES_HISTORIAL, MAX_HISTORIAL, recortarHistorial } from '../modules/historial-calculo.js';
import { aplicarEstado, conDescarga, leerEstado, leerInicio, MAX_DESCARGAS, nombreArchivo } from '../modules/descargas-calculo.js';
import { copiaProfunda, encajarWorkspace, PLANTILLAS_EJEMPLO, ponerWorkspace, sembrarEn, tieneWorkspace } from '../modules/workspaces-calculo.js';
import { nombreFavorito } from '../modules/favoritos.js';

describe('recording a visit', () => {
  const base = [
    { url: 'https://b.test/', ts: 20 },
    { url: 'https://a.test/', ts: 10 },
  ];
  const lleno = Array.from({ length: MAX_HISTORIAL }, (_, i) => ({ url: `https://s${i}.test/`, ts: 1000 - i }));
  const casos = [
    ['a new address goes on top', base, 'https://c.test/', [{ url: 'https://c.test/', ts: 99 }, ...base]],
    ['a repeated address moves to the top with the later time, once', base, 'https://a.test/', [{ url: 'https://a.test/', ts: 99 }, base[0]]],
    ['a scheme in capitals is recorded as written', base, 'HTTPS://Caps.test/', [{ url: 'HTTPS://Caps.test/', ts: 99 }, ...base]],
    ['about:blank is not recorded', base, 'about:blank', null],
    ['ftp is not recorded', base, 'ftp://files.test/x', null],
    ['a scheme-less text is not recorded', base, 'www.a.test', null],
    ['not a text', base, 42, null],
    ['the 101st address pushes out the oldest', lleno, 'https://nuevo.test/', [{ url: 'https://nuevo.test/', ts: 99 }, ...lleno.slice(0, 99)]],
    ['an address longer than 8 KiB is not recorded', base, 'https://a.test/#' + 'x'.repeat(8 * 1024), null],
    ['an address of exactly 8 KiB is', base, 'https://a.test/#' + 'x'.repeat(8 * 1024 - 16), [{ url: 'https://a.test/#' + 'x'.repeat(8 * 1024 - 16), ts: 99 }, ...base]],
  ];
  for (const [nombre, lista, url, esperado] of casos) {
    test(nombre, () => assert.deepEqual(conVisita(/** @type {any} */ (lista), url, 99), esperado));
  }

  test('a page that keeps its document in its address fills the history only up to its size bound, newest kept', () => {
    let lista = [];
    for (let i = 0; i < 100; i++) lista = conVisita(lista, `https://editor.test/#${i}-` + 'd'.repeat(8000), i);
    const tamano = JSON.stringify(lista).length;
    assert.ok(tamano <= MAX_CARACTERES_HISTORIAL, `${tamano} characters`);
    assert.ok(lista.length > 20 && lista.length < 100, `${lista.length} entries`);
    assert.deepEqual(lista.map((v) => v.ts), Array.from({ length: lista.length }, (_, k) => 99 - k));
  });
});

describe('giving up room', () => {
  const lista = Array.from({ length: 30 }, (_, i) => ({ url: `https://s${i}.test/`, ts: 100 - i }));
  const tamano = (l) => JSON.stringify(l).length;
  const casos = [
    ['a little: only the oldest entry goes', 1, 29],
    ['more: the oldest go until enough is freed', 200, 24],
    ['more than the list holds: the newest few stay', 1e9, HISTORIAL_MINIMO],
    ['nothing asked: nothing goes', 0, 30],
  ];
  for (const [nombre, pedido, quedan] of casos) {
    test(nombre, () => {
      const r = recortarHistorial(lista, pedido);
      assert.deepEqual(r.lista, lista.slice(0, quedan));
      assert.equal(r.liberados, tamano(lista) - tamano(r.lista));
    });
  }
  test('a list at its minimum frees nothing', () => {
    assert.deepEqual(recortarHistorial(lista.slice(0, HISTORIAL_MINIMO), 500), { lista: lista.slice(0, HISTORIAL_MINIMO), liberados: 0 });
  });
});

describe('reading the stored history', () => {
  const casos = [
    ['absent: empty, nothing to keep aside', null, { lista: [], ilegible: false, omitidas: 0 }],
    ['a list of visits', '[{"url":"https://a.test/","ts":5}]', { lista: [{ url: 'https://a.test/', ts: 5 }], ilegible: false, omitidas: 0 }],
    ['not JSON', '{oops', { lista: [], ilegible: true, omitidas: 0 }],
    ['JSON but not a list', '{"url":"https://a.test/"}', { lista: [], ilegible: true, omitidas: 0 }],
    ['entries that are no visit are skipped, the rest load', '[null,{"url":"https://a.test/","ts":5},"https://b.test/",7,{"url":"https://c.test/"},{"url":"https://d.test/","ts":3}]',
      { lista: [{ url: 'https://a.test/', ts: 5 }, { url: 'https://d.test/', ts: 3 }], ilegible: false, omitidas: 4 }],
    ['an address too long for a list is left out', JSON.stringify([{ url: 'https://a.test/#' + 'x'.repeat(9000), ts: 2 }, { url: 'https://b.test/', ts: 1 }]),
      { lista: [{ url: 'https://b.test/', ts: 1 }], ilegible: false, omitidas: 0 }],
  ];
  for (const [nombre, texto, esperado] of casos) {
    test(nombre, () => assert.deepEqual(leerHistorial(texto), esperado));
  }
});

describe('time label on a fixed clock', () => {
  // Local times: the label follows the local calendar day, whatever the zone.
  const ahora = new Date(2026, 2, 15, 18, 30).getTime();
  const casos = [
    ['earlier today: hour and minute', new Date(2026, 2, 15, 9, 5).getTime(), '09:05'],
    ['just after midnight today', new Date(2026, 2, 15, 0, 1).getTime(), '00:01'],
    ['yesterday, late: day and month', new Date(2026, 2, 14, 23, 59).getTime(), '14 Mar'],
    ['same day of another month', new Date(2026, 1, 15, 12, 0).getTime(), '15 Feb'],
    ['same day and month of another year', new Date(2025, 2, 15, 12, 0).getTime(), '15 Mar'],
    ['a time that cannot be formatted', NaN, ''],
  ];
  for (const [nombre, ts, esperado] of casos) {
    test(nombre, () => assert.equal(etiquetaHora(ts, ahora, 'en-GB'), esperado));
  }
});

test("the address line drops the scheme and keeps 46 characters without splitting an emoji", () => {
  assert.equal(direccionCorta('HTTPS://example.com/a'), 'example.com/a');
  const largo = 'https://e.test/' + 'x'.repeat(30) + '😀😀';
  assert.equal(direccionCorta(largo), 'e.test/' + 'x'.repeat(30) + '😀😀');
  const cortado = direccionCorta('https://e.test/' + 'y'.repeat(38) + '😀tail');
  assert.equal(cortado, 'e.test/' + 'y'.repeat(38) + '😀');
});

describe('download payloads', () => {
  const ruta = '/home/u/Descargas/a;b.txt';
  const url = 'https://x.test/get?a=1;b=2';
  const inicios = [
    ['";" in path and address stays whole', JSON.stringify({ ruta, url, label: 'wv-1__t1' }), { ruta, url, label: 'wv-1__t1' }],
    ['missing address and label read as empty', JSON.stringify({ ruta }), { ruta, url: '', label: '' }],
    ['the host\'s word on a page shown is kept', JSON.stringify({ ruta, url, label: 'wv-2', documento: false }), { ruta, url, label: 'wv-2', documento: false }],
    ['a word that is not true or false is left out', JSON.stringify({ ruta, documento: 'no' }), { ruta, url: '', label: '' }],
    ['no path', JSON.stringify({ url }), null],
    ['empty path', JSON.stringify({ ruta: '', url }), null],
    ['the old joined text', `${ruta};${url}`, null],
    ['not an object', '["a"]', null],
    ['nothing', undefined, null],
  ];
  for (const [nombre, payload, esperado] of inicios) {
    test('started: ' + nombre, () => assert.deepEqual(leerInicio(payload), esperado));
  }
  const estados = [
    ['completed', JSON.stringify({ ruta, estado: 'completada' }), { ruta, estado: 'completada' }],
    ['interrupted', JSON.stringify({ ruta, estado: 'interrumpida' }), { ruta, estado: 'interrumpida' }],
    ['an unknown word', JSON.stringify({ ruta, estado: 'done' }), null],
    ['the old joined text', `${ruta};completada`, null],
  ];
  for (const [nombre, payload, esperado] of estados) {
    test('state: ' + nombre, () => assert.deepEqual(leerEstado(payload), esperado));
  }
});

test('downloads list: newest first, 20 at most, a state reaches the newest row of that path only', () => {
  let lista = [];
  for (let i = 0; i < 21; i++) lista = conDescarga(lista, { ruta: `/d/f${i}`, url: '', label: '' });
  assert.equal(lista.length, MAX_DESCARGAS);
  assert.equal(lista[0].ruta, '/d/f20');
  assert.equal(lista.at(-1).ruta, '/d/f1', 'the first download fell off');
  lista = conDescarga(lista, { ruta: '/d/f20', url: '', label: '' });
  assert.equal(aplicarEstado(lista, { ruta: '/d/f20', estado: 'completada' }), true);
  assert.deepEqual([lista[0].estado, lista[1].estado], ['completada', 'en_curso']);
  assert.equal(aplicarEstado(lista, { ruta: '/nowhere', estado: 'completada' }), false);
});

test('file names from paths', () => {
  assert.equal(nombreArchivo('/home/u/a;b.txt'), 'a;b.txt');
  assert.equal(nombreArchivo('C:\\Users\\u\\x.zip'), 'x.zip');
  assert.equal(nombreArchivo('/home/u/dir/'), '/home/u/dir/');
});

test('favorite names drop only a leading "www."', () => {
  assert.equal(nombreFavorito('https://www.example.com/'), 'example.com');
  assert.equal(nombreFavorito('https://wwwx.test/'), 'wwwx.test');
  assert.equal(nombreFavorito('https://shop.www.example.com/'), 'shop.www.example.com');
  assert.equal(nombreFavorito('not an address'), 'not an address');
});

describe('template names are plain keys', () => {
  for (const nombre of ['__proto__', 'constructor', '2', 'toString']) {
    test(JSON.stringify(nombre) + ' survives storing and reading back', () => {
      const mapa = {};
      ponerWorkspace(mapa, 'Antes', [{ id: 'a' }]);
      ponerWorkspace(mapa, nombre, [{ id: 'b' }]);
      assert.equal(Object.getPrototypeOf(mapa), Object.prototype);
      assert.ok(tieneWorkspace(mapa, nombre));
      const leido = JSON.parse(JSON.stringify(mapa));
      assert.deepEqual(Object.getOwnPropertyDescriptor(leido, nombre)?.value, [{ id: 'b' }]);
      assert.ok(!tieneWorkspace({}, nombre), 'an inherited member is no template');
    });
  }
});

test('seeding adds the examples the map lacks and keeps a user template of the same name', () => {
  const propio = [{ id: 'mio', url: 'https://mine.test/' }];
  const mapa = {};
  ponerWorkspace(mapa, 'Mia', []);
  ponerWorkspace(mapa, 'Trading', propio);
  assert.equal(sembrarEn(mapa), true);
  assert.deepEqual(Object.keys(mapa), ['Mia', 'Trading', 'Estudio', 'Trabajo remoto']);
  assert.equal(mapa.Trading, propio);
  assert.equal(sembrarEn(mapa), false);
  mapa.Estudio[0].x = 999;
  assert.equal(PLANTILLAS_EJEMPLO[0][1][0].x, 16, 'the examples are copied, not shared');
});

test('the examples fill (16, 52)–(1264, 690) with 12 px and 8 px gaps and no overlap', () => {
  for (const [nombre, paneles] of PLANTILLAS_EJEMPLO) {
    const der = Math.max(...paneles.map((p) => p.x + p.width));
    const aba = Math.max(...paneles.map((p) => p.y + p.height));
    assert.deepEqual([Math.min(...paneles.map((p) => p.x)), Math.min(...paneles.map((p) => p.y)), der, aba], [16, 52, 1264, 690], nombre);
    const area = paneles.reduce((s, p) => s + p.width * p.height, 0);
    // No overlap and the gaps: every pair is separated by at least 12 px horizontally or 8 px vertically.
    for (const a of paneles) for (const b of paneles) {
      if (a === b) continue;
      const sep = b.x >= a.x + a.width + 12 || a.x >= b.x + b.width + 12 || b.y >= a.y + a.height + 8 || a.y >= b.y + b.height + 8;
      assert.ok(sep, `${nombre}: ${a.id} and ${b.id}`);
    }
    assert.ok(area < (1264 - 16) * (690 - 52), nombre);
  }
});

describe('fitting a loaded board into the window', () => {
  const estudio = () => copiaProfunda(PLANTILLAS_EJEMPLO[0][1]);
  test('at 800 × 600 every panel ends inside the usable board and neighbours do not overlap', () => {
    const t = { ancho: 800 - 44, alto: 600, top: 38 };
    const ps = estudio();
    encajarWorkspace(ps, t);
    for (const p of ps) {
      assert.ok(p.x >= 0 && p.x + p.width <= t.ancho - 12, `${p.id} x ${p.x}+${p.width}`);
      assert.ok(p.y >= t.top && p.y + p.height <= t.alto - 12, `${p.id} y ${p.y}+${p.height}`);
    }
    for (const a of ps) for (const b of ps) {
      if (a === b) continue;
      const sep = b.x >= a.x + a.width || a.x >= b.x + b.width || b.y >= a.y + a.height || a.y >= b.y + b.height;
      assert.ok(sep, `${a.id} and ${b.id} overlap`);
    }
  });
  test('a window large enough leaves the template as it is', () => {
    const ps = estudio();
    encajarWorkspace(ps, { ancho: 1400, alto: 800, top: 38 });
    assert.deepEqual(ps, estudio());
  });
  test('a bubble window is left to the dock', () => {
    const ps = [...estudio(), { id: 'b', x: 3000, y: 900, width: 300, height: 200, flotante: true }];
    encajarWorkspace(ps, { ancho: 756, alto: 600, top: 38 });
    assert.deepEqual(ps.at(-1), { id: 'b', x: 3000, y: 900, width: 300, height: 200, flotante: true });
  });
});
