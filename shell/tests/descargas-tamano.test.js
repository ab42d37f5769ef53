// A finished download's size and end time as the downloads list keeps and
// shows them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { aplicarEstado, conDescarga, leerEstado, tamanoLegible } from '../modules/descargas-calculo.js';

test('sizes read as people read them, in the shell\'s language', () => {
  const casos = [
    [0, 'en', '0 bytes'],
    [820, 'en', '820 bytes'],
    [1023, 'en', '1,023 bytes'],
    [1024, 'en', '1 kB'],
    [9728, 'en', '9.5 kB'],
    [19968, 'en', '20 kB'],
    [1468006, 'en', '1.4 MB'],
    [12 * 1024 * 1024, 'en', '12 MB'],
    [3 * 1024 ** 3, 'en', '3 GB'],
    [9728, 'fr', '9,5 ko'],
    [9728, 'de', '9,5 kB'],
    [-5, 'en', '0 bytes'],
  ];
  for (const [bytes, lang, esperado] of casos) assert.equal(tamanoLegible(bytes, lang).replace(/\s/g, ' '), esperado, `${bytes} ${lang}`);
});

test('a finished state carries its size when the host gives one, and the row its end time', () => {
  const ruta = '/d/a.pdf';
  assert.deepEqual(leerEstado(JSON.stringify({ ruta, estado: 'completada', bytes: 9728 })), { ruta, estado: 'completada', bytes: 9728 });
  for (const malo of [-1, 1.5, '9728', null]) {
    assert.deepEqual(leerEstado(JSON.stringify({ ruta, estado: 'completada', bytes: malo })), { ruta, estado: 'completada' }, String(malo));
  }
  const lista = conDescarga([], { ruta, url: '', label: '' }, 100);
  assert.deepEqual([lista[0].inicio, lista[0].fin, lista[0].bytes], [100, null, null]);
  assert.equal(aplicarEstado(lista, { ruta, estado: 'completada', bytes: 9728 }, 250), true);
  assert.deepEqual([lista[0].estado, lista[0].fin, lista[0].bytes], ['completada', 250, 9728]);
  // A report without a size keeps the one already known.
  aplicarEstado(lista, { ruta, estado: 'interrumpida' }, 300);
  assert.deepEqual([lista[0].fin, lista[0].bytes], [300, 9728]);
});
