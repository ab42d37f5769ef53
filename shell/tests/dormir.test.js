// Which hidden pages may sleep, the bounds around sleeping, and when a page
// that keeps stopping waits for the user.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  estadoGuardable,
  MAX_ESTADO_SESION,
  motivoDespierta,
  plazoCumplido,
  trasParada,
  VENTANA_PARADAS,
} from '../modules/dormir-calculo.js';

describe('which hidden pages may sleep', () => {
  const casos = [
    ['a plain page', {}, null],
    ['a plain title', { titulo: 'Inbox' }, null],
    ['a title with a count in parentheses', { titulo: '(3) Inbox' }, 'no-leidos'],
    ['a title with a count in brackets', { titulo: 'Chat [12]' }, 'no-leidos'],
    ['a title that begins with a dot mark', { titulo: '• Chat' }, 'no-leidos'],
    ['a zero count is no news', { titulo: '(0) Inbox' }, null],
    ['a year in a title is no count', { titulo: 'Report 2024' }, null],
    ['a title that is not text', { titulo: 42 }, null],
    ['a page playing sound', { sonando: true }, 'sonido'],
    ['a page with a download running', { descargando: true }, 'descarga'],
    ['a bubble, even with nothing else', { burbuja: true }, 'burbuja'],
    ['a bubble comes first', { burbuja: true, sonando: true, titulo: '(1) x' }, 'burbuja'],
    ['news come before sound', { titulo: '(2) x', sonando: true, descargando: true }, 'no-leidos'],
  ];
  for (const [nombre, pagina, esperado] of casos) {
    test(nombre, () => assert.equal(motivoDespierta(/** @type {any} */ (pagina)), esperado));
  }
});

describe('the sleep setting', () => {
  const min = 60000;
  const casos = [
    ['never (0)', 0, 0, 10 * 24 * 60 * min, false],
    ['not a number', NaN, 0, 10 * 24 * 60 * min, false],
    ['negative', -5, 0, 10 * 24 * 60 * min, false],
    ['10 minutes, a moment before', 10, 1000, 1000 + 10 * min - 1, false],
    ['10 minutes, exactly', 10, 1000, 1000 + 10 * min, true],
    ['60 minutes after 59', 60, 0, 59 * min, false],
    ['60 minutes after 61', 60, 0, 61 * min, true],
  ];
  for (const [nombre, minutos, desde, ahora, esperado] of casos) {
    test(nombre, () => assert.equal(plazoCumplido(desde, ahora, minutos), esperado));
  }
});

test('a session state is kept only when it is a non-empty text within the bound', () => {
  assert.equal(estadoGuardable('c3RhdGU='), true);
  assert.equal(estadoGuardable('A'.repeat(MAX_ESTADO_SESION)), true);
  assert.equal(estadoGuardable('A'.repeat(MAX_ESTADO_SESION + 1)), false);
  assert.equal(estadoGuardable(''), false);
  assert.equal(estadoGuardable(null), false);
  assert.equal(estadoGuardable(7), false);
});

describe('a page that keeps stopping', () => {
  const V = VENTANA_PARADAS;
  const casos = [
    ['the first stop reloads', [], 1000, { paradas: [1000], recargar: true }],
    ['a second stop within the window waits', [1000], 1000 + V - 1, { paradas: [1000, 1000 + V - 1], recargar: false }],
    ['a stop a full window later reloads again', [1000], 1000 + V, { paradas: [1000 + V], recargar: true }],
    ['a third quick stop (after the user reloaded) still waits', [0, 10], 20, { paradas: [10, 20], recargar: false }],
    ['a stop long after two quick ones reloads', [0, 10], 10 + V, { paradas: [10 + V], recargar: true }],
  ];
  for (const [nombre, previas, ahora, esperado] of casos) {
    test(nombre, () => assert.deepEqual(trasParada(previas, ahora), esperado));
  }
});
