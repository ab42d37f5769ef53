// The keyboard shortcuts' pure half: names to actions, the keys shown in the
// user's language, the board order the panel shortcuts walk, what Ctrl+W
// closes.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  LISTA_ATAJOS,
  accionDeAtajo,
  nombreDePayload,
  panelVecino,
  panelesEnOrden,
  queCerrar,
  textoTeclas,
} from '../modules/atajos-calculo.js';
import { TEXTOS } from '../modules/i18n.js';

describe('shortcut names', () => {
  const casos = [
    ['close-tab', { accion: 'close-tab' }],
    ['panel-1', { accion: 'panel', n: 1 }],
    ['panel-9', { accion: 'panel', n: 9 }],
    ['panel-0', null],
    ['panel-10', null],
    ['select-all', null],
    [42, null],
  ];
  for (const [nombre, esperado] of casos) {
    test(String(nombre), () => assert.deepEqual(accionDeAtajo(nombre), esperado));
  }
  test('payloads: the host JSON object, anything else is no shortcut', () => {
    assert.equal(nombreDePayload('{"name":"palette"}'), 'palette');
    for (const p of ['palette', '{"nombre":"x"}', 'null', '{"name":3}', null]) assert.equal(nombreDePayload(p), null, String(p));
  });
  test('every native shortcut name is known to the shell', () => {
    const nativos = ['new-panel', 'focus-address', 'close-tab', 'reopen-closed', 'next-panel', 'previous-panel', 'reload', 'zoom-in', 'zoom-out', 'zoom-reset', 'back', 'forward', 'palette'];
    for (const n of nativos) assert.ok(accionDeAtajo(n), n);
  });
});

describe('keys in the user language', () => {
  const t = (lang) => (k) => TEXTOS[lang][k] ?? TEXTOS.en[k] ?? k;
  const casos = [
    ['en', ['Ctrl', 'Shift', 'T'], 'Ctrl+Shift+T'],
    ['de', ['Ctrl', 'Shift', 'T'], 'Strg+Umschalt+T'],
    ['fr', ['Ctrl', 'Shift', 'Tab'], 'Ctrl+Maj+Tab'],
    ['es', ['Alt', 'Left'], 'Alt+←'],
    ['pt', ['F5'], 'F5'],
  ];
  for (const [lang, teclas, esperado] of casos) {
    test(`${lang} ${teclas.join('+')}`, () => assert.equal(textoTeclas(teclas, t(lang)), esperado));
  }
  test('every row of the card has its text in all five languages', () => {
    for (const { clave } of LISTA_ATAJOS) {
      for (const lang of Object.keys(TEXTOS)) assert.ok(TEXTOS[lang][clave], `${lang} ${clave}`);
    }
  });
});

describe('board order', () => {
  const pantallas = [{ id: 'a' }, { id: 'b', flotante: true, burbuja: true }, { id: 'c', flotante: true }, { id: 'd', isNote: true }];
  test('bubbles kept in the dock are skipped; open bubbles and notes count', () => {
    assert.deepEqual(panelesEnOrden(pantallas), ['a', 'c', 'd']);
  });
  const ids = ['a', 'c', 'd'];
  const casos = [
    ['a', 1, 'c', 'next'],
    ['d', 1, 'a', 'next wraps round'],
    ['a', -1, 'd', 'previous wraps round'],
    [null, 1, 'a', 'no current panel: forward starts at the first'],
    [null, -1, 'd', 'no current panel: backward starts at the last'],
    ['b', 1, 'a', 'a current panel off the list counts as none'],
  ];
  for (const [actual, paso, esperado, nota] of casos) {
    test(nota, () => assert.equal(panelVecino(ids, actual, paso), esperado));
  }
  test('an empty board has no neighbour', () => assert.equal(panelVecino([], null, 1), null));
});

describe('closing and bringing back', () => {
  test('Ctrl+W closes the active tab of a panel with several, else the panel', () => {
    assert.deepEqual(queCerrar({ id: '1', tabs: [{ url: 'a', titulo: null }, { url: 'b', titulo: null }], tabActiva: 1 }), { tipo: 'tab', indice: 1 });
    assert.deepEqual(queCerrar({ id: '1', tabs: [{ url: 'a', titulo: null }] }), { tipo: 'panel' });
    assert.deepEqual(queCerrar({ id: '1' }), { tipo: 'panel' });
    assert.deepEqual(queCerrar({ id: '1', isNote: true }), { tipo: 'panel' });
  });
});
