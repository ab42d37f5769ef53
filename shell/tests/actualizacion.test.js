// The update prompt's progress text and percentage.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { progresoDescarga, tamanoLegible } from '../modules/actualizacion-calculo.js';

test('byte counts read as B, KB or MB', () => {
  const filas = [
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1024 * 1024, '1.0 MB'],
    [50 * 1024 * 1024 + 300000, '50.3 MB'],
    [-5, '0 B'],
  ];
  for (const [bytes, texto] of filas) assert.equal(tamanoLegible(bytes), texto, String(bytes));
});

test('progress shows bytes and percent, and only bytes when no size was announced', () => {
  const filas = [
    [{ received: 0, total: 2048 }, { porcentaje: 0, texto: '0 B / 2.0 KB (0%)' }],
    [{ received: 1024, total: 2048 }, { porcentaje: 50, texto: '1.0 KB / 2.0 KB (50%)' }],
    [{ received: 2047, total: 2048 }, { porcentaje: 99, texto: '2.0 KB / 2.0 KB (99%)' }], // floor: 100% only when done
    [{ received: 2048, total: 2048 }, { porcentaje: 100, texto: '2.0 KB / 2.0 KB (100%)' }],
    [{ received: 5000, total: 2048 }, { porcentaje: 100, texto: '2.0 KB / 2.0 KB (100%)' }], // a server sending more
    [{ received: 3 * 1024 * 1024, total: 0 }, { porcentaje: null, texto: '3.0 MB' }],
  ];
  for (const [p, esperado] of filas) assert.deepEqual(progresoDescarga(p), esperado, JSON.stringify(p));
});
