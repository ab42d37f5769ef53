import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  calcularRedimension, candidatoIntercambio, imanArrastre, imanRedimension, intercambiar, limitarArrastre, ratioRecorte,
} from '../modules/manipulacion.js';
import { siguienteZoom, textoZoom } from '../modules/zoom.js';

// A 1280 × 800 window: usable width 1236, toolbar 38 high.
const T = { ancho: 1236, alto: 800, top: 38 };

describe('drag bounds', () => {
  const casos = [
    [[100, 100], [100, 100], 'inside: unchanged'],
    [[-30, 100], [0, 100], 'past the left edge'],
    [[1000, 100], [836, 100], 'past the usable width (1236 − 400)'],
    [[100, 10], [100, 38], 'under the toolbar'],
    [[100, 650], [100, 500], 'past the bottom (800 − 300)'],
    [[-5, -5], [0, 38], 'a corner'],
  ];
  for (const [[x, y], esperado, nota] of casos) {
    test(nota, () => assert.deepEqual(limitarArrastre(x, y, 400, 300, T), { x: esperado[0], y: esperado[1] }));
  }
});

describe('drag snapping', () => {
  const otro = { x: 500, y: 100, width: 300, height: 200 }; // right 800, bottom 300
  const caja = (x, y) => ({ x, y, width: 200, height: 150 });
  const casos = [
    [caja(809, 400), { x: 800, y: 400, guiaV: 800, guiaH: null }, 'left edge 9 px from its right edge'],
    [caja(810, 400), { x: 810, y: 400, guiaV: null, guiaH: null }, 'exactly 10 px does not snap'],
    [caja(291, 400), { x: 300, y: 400, guiaV: 500, guiaH: null }, 'right edge to its left edge'],
    [caja(505, 400), { x: 500, y: 400, guiaV: 500, guiaH: null }, 'left edge to left edge'],
    [caja(595, 400), { x: 600, y: 400, guiaV: 800, guiaH: null }, 'right edge to right edge'],
    [caja(100, 305), { x: 100, y: 300, guiaV: null, guiaH: 300 }, 'top to its bottom'],
    [caja(100, -45), { x: 100, y: -50, guiaV: null, guiaH: 100 }, 'bottom to its top'],
    [caja(100, 95), { x: 100, y: 100, guiaV: null, guiaH: 100 }, 'top to top'],
    [caja(100, 155), { x: 100, y: 150, guiaV: null, guiaH: 300 }, 'bottom to bottom'],
    [caja(804, 296), { x: 800, y: 300, guiaV: 800, guiaH: 300 }, 'both axes at once'],
  ];
  for (const [c, esperado, nota] of casos) {
    test(nota, () => assert.deepEqual(imanArrastre(c, [otro]), esperado));
  }

  test('edge order: near-to-far wins over near-to-near on the same record', () => {
    // A 5 px wide neighbour: the left edge is within 10 of both its left (505) and right (510).
    const fino = { x: 505, y: 0, width: 5, height: 10 };
    assert.equal(imanArrastre(caja(508, 400), [fino]).x, 510);
  });

  test('the first record in board order that snaps an axis decides it', () => {
    const a = { x: 0, y: 600, width: 100, height: 100 }; // right edge 100
    const b = { x: 0, y: 700, width: 95, height: 50 }; // right edge 95
    const r = imanArrastre(caja(97, 100), [b, a]);
    assert.equal(r.x, 95);
    assert.equal(r.guiaV, 95);
    assert.equal(imanArrastre(caja(97, 100), [a, b]).x, 100);
  });
});

describe('swap target', () => {
  const otros = [
    { id: 'min', x: 0, y: 0, width: 1000, height: 1000, minimizado: true },
    { id: 'a', x: 500, y: 100, width: 300, height: 200 },
    { id: 'b', x: 500, y: 100, width: 300, height: 200 },
  ];
  const casos = [
    [{ x: 550, y: 150, width: 100, height: 100 }, 'a', 'centre inside: the first non-minimised record'],
    [{ x: 750, y: 250, width: 100, height: 100 }, 'a', 'centre exactly on the corner (800, 300) counts'],
    [{ x: 751, y: 250, width: 100, height: 100 }, null, 'centre one pixel outside'],
  ];
  for (const [c, esperado, nota] of casos) {
    test(nota, () => assert.equal(candidatoIntercambio(c, otros)?.id ?? null, esperado));
  }

  test('the dragged panel takes the target place and size; the target its start place and the dragged size', () => {
    const arrastrado = { x: 700, y: 200, width: 400, height: 300 };
    const objetivo = { x: 600, y: 100, width: 250, height: 180 };
    intercambiar(arrastrado, { x: 20, y: 60 }, objetivo);
    assert.deepEqual(arrastrado, { x: 600, y: 100, width: 250, height: 180 });
    assert.deepEqual(objetivo, { x: 20, y: 60, width: 400, height: 300 });
  });
});

describe('resize', () => {
  const inicio = { x: 300, y: 200, width: 400, height: 300 };
  const marco = { w: 10, h: 33 };
  const r = (dir, dx, dy, extra = {}) => calcularRedimension({ dir, inicio, dx, dy, marco, ratio: null, tablero: T, ...extra });

  const casos = [
    ['e', 50, 99, { x: 300, y: 200, width: 450, height: 300 }],
    ['w', 50, 99, { x: 350, y: 200, width: 350, height: 300 }],
    ['s', 99, 40, { x: 300, y: 200, width: 400, height: 340 }],
    ['n', 99, 40, { x: 300, y: 240, width: 400, height: 260 }],
    ['se', 20, 30, { x: 300, y: 200, width: 420, height: 330 }],
    ['nw', 20, 30, { x: 320, y: 230, width: 380, height: 270 }],
    ['ne', 20, 30, { x: 300, y: 230, width: 420, height: 270 }],
    ['sw', 20, 30, { x: 320, y: 200, width: 380, height: 330 }],
  ];
  for (const [dir, dx, dy, esperado] of casos) {
    test(`${dir} by (${dx}, ${dy})`, () => assert.deepEqual(r(dir, dx, dy), esperado));
  }

  const limites = [
    ['w', -400, 0, { x: 0, y: 200, width: 700, height: 300 }, 'the left edge stops at 0, the right stays'],
    ['n', 0, -300, { x: 300, y: 38, width: 400, height: 462 }, 'the top stops under the toolbar'],
    ['e', 900, 0, { x: 300, y: 200, width: 936, height: 300 }, 'the right edge stops at the usable width'],
    ['s', 0, 900, { x: 300, y: 200, width: 400, height: 600 }, 'the bottom stops at the window bottom'],
    ['e', -350, 0, { x: 300, y: 200, width: 200, height: 300 }, 'minimum width from the east'],
    ['w', 350, 0, { x: 500, y: 200, width: 200, height: 300 }, 'minimum width from the west keeps the right edge (700)'],
    ['n', 0, 290, { x: 300, y: 350, width: 400, height: 150 }, 'minimum height from the north keeps the bottom edge (500)'],
    ['se', -1000, -1000, { x: 300, y: 200, width: 200, height: 150 }, 'a corner below both minimums'],
  ];
  for (const [dir, dx, dy, esperado, nota] of limites) {
    test(nota, () => assert.deepEqual(r(dir, dx, dy), esperado));
  }

  describe('a cropped panel keeps the content proportion', () => {
    // Content 390 × 267 at the start would be ratio ≈ 1.46; the crop says 2.
    const ratio = 2;
    const contenido = (c) => (c.width - marco.w) / (c.height - marco.h);
    const casosRecorte = [
      ['e', 90, 0, 'east: height from width, vertical centre kept'],
      ['w', -90, 0, 'west: height from width, right edge kept'],
      ['s', 0, 40, 'south: width from height, horizontal centre kept'],
      ['n', 0, -40, 'north: width from height, bottom edge kept'],
      ['se', 60, 10, 'corner, dx larger: height from width, top-left kept'],
      ['nw', 10, 60, 'corner, dy larger: width from height, bottom-right kept'],
      ['sw', -5, 30, 'sw: top-right kept'],
      ['ne', 40, -5, 'ne: bottom-left kept'],
    ];
    for (const [dir, dx, dy, nota] of casosRecorte) {
      test(nota, () => {
        const c = r(dir, dx, dy, { ratio });
        assert.ok(Math.abs(contenido(c) - ratio) < 1e-9, `proportion ${contenido(c)}`);
        const cx = (b) => b.x + b.width / 2;
        const cy = (b) => b.y + b.height / 2;
        if (dir === 'e' || dir === 'w') assert.equal(cy(c), cy(inicio));
        if (dir === 'n' || dir === 's') assert.equal(cx(c), cx(inicio));
        if (dir.includes('w')) assert.equal(c.x + c.width, inicio.x + inicio.width);
        if (dir.includes('e')) assert.equal(c.x, inicio.x);
        if (dir.includes('n')) assert.equal(c.y + c.height, inicio.y + inicio.height);
        if (dir.includes('s')) assert.equal(c.y, inicio.y);
      });
    }

    test('when the board edge stops one side, the other follows the proportion', () => {
      const c = r('e', 900, 0, { ratio });
      assert.equal(c.x + c.width <= T.ancho, true);
      assert.ok(Math.abs(contenido(c) - ratio) < 1e-9, `proportion ${contenido(c)}`);
      // Too wide once the bottom edge cut the height: the width shrinks about the centre.
      const d = r('s', 0, 900, { ratio: 0.5 });
      assert.ok(d.y + d.height <= T.alto);
      assert.ok(Math.abs(contenido(d) - 0.5) < 1e-9, `proportion ${contenido(d)}`);
      assert.equal(d.x + d.width / 2, inicio.x + inicio.width / 2, 'neither w nor e: centred');
    });

    test('ratioRecorte: absW / absH, the start size without them, at least 0.1', () => {
      assert.equal(ratioRecorte({ absW: 300, absH: 150 }, inicio), 2);
      assert.equal(ratioRecorte({}, inicio), 400 / 300);
      assert.equal(ratioRecorte({ absW: 10, absH: 1000 }, inicio), 0.1);
    });
  });

  describe('snapping', () => {
    const otro = { x: 800, y: 100, width: 200, height: 300 }; // right 1000, bottom 400
    const casos = [
      ['e', { x: 300, y: 200, width: 491, height: 300 }, { width: 500, guiaV: 800 }, 'right edge to its left edge (9 px)'],
      ['e', { x: 300, y: 200, width: 490, height: 300 }, { width: 490, guiaV: null }, 'not at 10 px'],
      ['e', { x: 300, y: 200, width: 705, height: 300 }, { width: 700, guiaV: 1000 }, 'right edge to its right edge'],
      ['w', { x: 995, y: 200, width: 100, height: 300 }, { x: 1000, width: 95, guiaV: 1000 }, 'left edge to its right edge first'],
      ['w', { x: 805, y: 200, width: 100, height: 300 }, { x: 800, width: 105, guiaV: 800 }, 'left edge to its left edge'],
      ['s', { x: 0, y: 50, width: 300, height: 45 }, { height: 50, guiaH: 100 }, 'bottom to its top'],
      ['n', { x: 0, y: 396, width: 300, height: 100 }, { y: 400, height: 96, guiaH: 400 }, 'top to its bottom'],
      ['s', { x: 300, y: 200, width: 491, height: 300 }, { width: 491, guiaV: null }, 'a south handle never snaps sideways'],
    ];
    for (const [dir, caja, esperado, nota] of casos) {
      test(nota, () => {
        const res = imanRedimension(caja, dir, [otro]);
        for (const [k, v] of Object.entries(esperado)) assert.equal(res[k], v, k);
      });
    }
  });
});

describe('zoom step', () => {
  const casos = [
    [0.6, true, 0.7],
    [0.7, true, 0.8],
    [0.6, false, 0.5],
    [undefined, true, 1.1, 'absent counts as 1'],
    [4.95, true, 5, 'capped at 500 %'],
    [0.15, false, 0.1, 'floored at 10 %'],
    [0.1, false, 0.1],
  ];
  for (const [z, arriba, esperado, nota] of casos) {
    test(`${z} ${arriba ? 'up' : 'down'} → ${esperado}${nota ? ` (${nota})` : ''}`, () => assert.equal(siguienteZoom(z, arriba), esperado));
  }
  test('ten steps up from 0.6 land exactly on 1.6 and show "160%"', () => {
    let z = 0.6;
    for (let i = 0; i < 10; i++) z = siguienteZoom(z, true);
    assert.equal(z, 1.6);
    assert.equal(textoZoom(z), '160%');
    assert.equal(textoZoom(0.6), '60%');
  });
});
