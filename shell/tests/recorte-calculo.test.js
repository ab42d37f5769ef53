// Crop arithmetic and message reading: scale and offsets, the panel size
// after a crop, and the clean-up of form-encoded payloads.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { argsClip, escalaRecorte } from '../modules/mascaras.js';
import { _leerMensajeRecorte, _tamanoTrasRecorte, limpiarPayloadRecorte } from '../modules/recorte.js';

describe('crop scale and offsets', () => {
  const casos = [
    ['same proportion, same size: scale 1, no offsets', { width: 300, height: 200 }, { absW: 300, absH: 200 }, { s: 1, offX: 0, offY: 0 }],
    ['panel enlarged keeping the proportion: region enlarged with it', { width: 600, height: 400 }, { absW: 300, absH: 200 }, { s: 2, offX: 0, offY: 0 }],
    ['panel smaller: region shrinks', { width: 150, height: 100 }, { absW: 300, absH: 200 }, { s: 0.5, offX: 0, offY: 0 }],
    ['wider area: fits the height, centred horizontally', { width: 800, height: 200 }, { absW: 300, absH: 200 }, { s: 1, offX: 250, offY: 0 }],
    ['taller area: fits the width, centred vertically', { width: 300, height: 400 }, { absW: 300, absH: 200 }, { s: 1, offX: 0, offY: 100 }],
  ];
  for (const [nombre, r, crop, esperado] of casos) {
    test(nombre, () => assert.deepEqual(escalaRecorte(r, crop), esperado));
  }

  const nulos = [
    ['area narrower than 2 px', { width: 1, height: 100 }, { absW: 100, absH: 100 }],
    ['area lower than 2 px', { width: 100, height: 1.5 }, { absW: 100, absH: 100 }],
    ['crop narrower than 2', { width: 100, height: 100 }, { absW: 1, absH: 100 }],
    ['crop without height', { width: 100, height: 100 }, { absW: 100 }],
  ];
  for (const [nombre, r, crop] of nulos) {
    test(`nothing when the ${nombre}`, () => assert.equal(escalaRecorte(r, /** @type {any} */ (crop)), null));
  }
});

describe('the clip of a cropped page', () => {
  const rect = (width, height) => ({ left: 100, top: 50, width, height, right: 100 + width, bottom: 50 + height });
  const recortado = (absW, absH) => ({ id: '1', modo: 'recortar', crop: { absX: 40, absY: 900, absW, absH, origWebviewW: 1280, origWebviewH: 720 } });
  const casos = [
    // (x, y, w, h) of the region, device pixel ratio
    ['a content area of the crop’s proportion: the whole area', rect(600, 400), recortado(300, 200), 1, [0, 0, 600, 400]],
    ['a strip held at the minimum height: only the strip, centred', rect(618, 150), recortado(600, 20), 1, [0, 65, 618, 21]],
    ['a square crop in a wide area: only the square, centred', rect(400, 100), recortado(100, 100), 1, [150, 0, 100, 100]],
    ['in physical pixels', rect(400, 100), recortado(100, 100), 2, [300, 0, 200, 200]],
    ['a page that is not cropped: the whole area', rect(400, 100), { id: '1', modo: 'adaptar' }, 1, [0, 0, 400, 100]],
  ];
  for (const [nombre, r, data, d, esperado] of casos) {
    test(nombre, () => {
      const a = argsClip(r, [], d, /** @type {any} */ (data));
      assert.deepEqual(a && [a.x, a.y, a.w, a.h], esperado);
    });
  }
});

describe('panel size after a crop', () => {
  const tablero = { ancho: 1236, alto: 800 };
  const marco = { w: 10, h: 50 };
  const casos = [
    ['selection plus frame', { width: 300.4, height: 200.5 }, { x: 100, y: 100 }, { width: 310, height: 251 }],
    ['near the right edge: limited to the usable width from its position', { width: 700, height: 200 }, { x: 800, y: 100 }, { width: 436, height: 250 }],
    ['near the bottom: limited to the window height from its position', { width: 300, height: 700 }, { x: 100, y: 300 }, { width: 310, height: 500 }],
    ['tiny selection: never below 200 × 150', { width: 20, height: 20 }, { x: 100, y: 100 }, { width: 200, height: 150 }],
    ['the minimum wins over the edge', { width: 700, height: 700 }, { x: 1200, y: 780 }, { width: 200, height: 150 }],
  ];
  for (const [nombre, sel, pos, esperado] of casos) {
    test(nombre, () => assert.deepEqual(_tamanoTrasRecorte(sel, marco, pos, tablero), esperado));
  }
});

describe('crop payloads', () => {
  const J = '{"id":"1","x":2}';
  const limpiezas = [
    [J, J],
    [J + '=', J],
    [J + '= ', J],
    [J + '=""', J],
    [J + '=""  \n', J],
    [J + '=\t""', J],
    ['{"s":"a="}', '{"s":"a="}', 'an "=" inside the JSON stays'],
    [J + '==', J + '=', 'only one trailing "=" goes'],
  ];
  for (const [entrada, esperado, nota] of limpiezas) {
    test(`clean-up of ${JSON.stringify(entrada)}${nota ? ` (${nota})` : ''}`, () => {
      assert.equal(limpiarPayloadRecorte(entrada), esperado);
    });
  }

  const base = { id: '17', x: 10, y: 2000, width: 300, height: 200, absW: 500, absH: 333, windowWidth: 1280, windowHeight: 720 };
  test('a message becomes the record crop (document offsets, document size, viewport)', () => {
    assert.deepEqual(_leerMensajeRecorte(base), {
      id: '17', width: 300, height: 200,
      crop: { absX: 10, absY: 2000, absW: 500, absH: 333, origWebviewW: 1280, origWebviewH: 720 },
    });
  });

  test('absW and absH fall back to the on-screen size when missing or 0', () => {
    const m = _leerMensajeRecorte({ ...base, absW: 0, absH: undefined, id: 17 });
    assert.deepEqual(m && [m.id, m.crop.absW, m.crop.absH], ['17', 300, 200]);
  });

  const malos = [
    ['not an object', '{"id":"1"}'],
    ['an array', [base]],
    ['no id', { ...base, id: undefined }],
    ['x not a number', { ...base, x: '10' }],
    ['width 0', { ...base, width: 0 }],
    ['viewport missing', { ...base, windowWidth: undefined }],
  ];
  for (const [nombre, m] of malos) {
    test(`refused: ${nombre}`, () => assert.equal(_leerMensajeRecorte(m), null));
  }
});
