import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  conRespuesta,
  cuentaAviso,
  esSitio,
  leerEvento,
  leerRespuestas,
  listaSitios,
  pasosAlClic,
  sinEscritorio,
  sitioDe,
} from '../modules/notificaciones-calculo.js';

test('the site of an address matches the host\'s', () => {
  const casos = [
    ['https://mail.example/inbox?x#y', 'https://mail.example'],
    ['HTTP://Chat.Example:8080/', 'http://chat.example:8080'],
    ['https://mail.example:443/', 'https://mail.example'],
    ['https://user:pw@mail.example/', 'https://mail.example'],
    ['http://127.0.0.1:9000/a', 'http://127.0.0.1:9000'],
    ['file:///tmp/a.html', null],
    ['about:blank', null],
    ['not an address', null],
    [42, null],
  ];
  for (const [url, sitio] of casos) assert.equal(sitioDe(url), sitio, String(url));
  assert.ok(esSitio('https://mail.example'));
  assert.ok(!esSitio('https://mail.example/'));
  assert.ok(!esSitio('https://Mail.example'));
});

test('stored answers: bad entries are dropped and named, good ones kept', () => {
  const casos = [
    [null, {}, []],
    ['', {}, []],
    ['{', {}, ['{']],
    ['[]', {}, ['[]']],
    ['{"https://a.example":"allow","https://b.example":"block"}', { 'https://a.example': 'allow', 'https://b.example': 'block' }, []],
    ['{"https://a.example":"yes","https://a.example/x":"allow","https://c.example":"block"}', { 'https://c.example': 'block' },
      ['https://a.example', 'https://a.example/x']],
  ];
  for (const [texto, respuestas, descartadas] of casos) {
    assert.deepEqual(leerRespuestas(texto), { respuestas, descartadas }, String(texto));
  }
  const r0 = { 'https://b.example': 'allow' };
  const r1 = conRespuesta(r0, 'https://a.example', false);
  assert.deepEqual(r0, { 'https://b.example': 'allow' }, 'the old answers are not changed');
  const r2 = conRespuesta(r1, 'https://b.example', false);
  assert.deepEqual(listaSitios(r2), [
    { sitio: 'https://a.example', permitido: false },
    { sitio: 'https://b.example', permitido: false },
  ]);
  assert.deepEqual(leerRespuestas(JSON.stringify(r2)).respuestas, r2, 'what is written reads back');
});

test('mute, do not disturb and the badge', () => {
  assert.equal(sinEscritorio({}, false), false);
  assert.equal(sinEscritorio({ silenciado: true }, false), true);
  assert.equal(sinEscritorio({ silenciado: false }, true), true);
  const casos = [
    // [count from the pages' titles, a notification waits, badge]
    [null, false, null],
    [null, true, 0],
    [0, false, 0],
    [3, true, 3],
    [3, false, 3],
  ];
  for (const [titulos, pendiente, esperado] of casos) {
    assert.equal(cuentaAviso(titulos, pendiente), esperado, JSON.stringify([titulos, pendiente]));
  }
});

test('a click brings forward what hides the page', () => {
  const tabs = [{ wid: 'a' }, { wid: 'b' }];
  const casos = [
    [{}, 'wv-p', { restaurar: false, abrirBurbuja: false, tab: null }],
    [{ minimizado: true }, 'wv-p', { restaurar: true, abrirBurbuja: false, tab: null }],
    [{ flotante: true, burbuja: true }, 'wv-p', { restaurar: false, abrirBurbuja: true, tab: null }],
    [{ flotante: true, burbuja: false }, 'wv-p', { restaurar: false, abrirBurbuja: false, tab: null }],
    [{ tabs, tabActiva: 0 }, 'wv-p__b', { restaurar: false, abrirBurbuja: false, tab: 1 }],
    [{ tabs, tabActiva: 1 }, 'wv-p__b', { restaurar: false, abrirBurbuja: false, tab: null }],
    [{ tabs, tabActiva: 0 }, 'wv-p__gone', { restaurar: false, abrirBurbuja: false, tab: null }],
  ];
  for (const [data, label, esperado] of casos) assert.deepEqual(pasosAlClic(data, 'p', label), esperado, label);
});

test('event payloads are checked before use', () => {
  assert.deepEqual(leerEvento('{"label":"wv-1","site":"https://a.example"}', ['label', 'site']),
    { label: 'wv-1', site: 'https://a.example' });
  assert.equal(leerEvento('{"label":1}', ['label']), null);
  assert.equal(leerEvento('nope', ['label']), null);
  assert.equal(leerEvento('{"label":"l","title":"t","desktop":"yes"}', ['label', 'title'], ['desktop']), null);
  assert.ok(leerEvento('{"label":"l","title":"t","desktop":false}', ['label', 'title'], ['desktop']));
});
