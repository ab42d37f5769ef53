// Auto-arrange, free spot, window-resize rescale and start-up repair, to the
// pixel, on a 1280 × 800 window with a 38-pixel toolbar (W 1236, H 762).
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  cajaRecorteEnTeja, fueraDelRiel, ordenEquitativo, ordenPorTiers, posicionLibreEn, ratios, reescalarCaja, sanearCaja, siguienteEstado, tierDe,
} from '../modules/orden-calculo.js';
import { estadoAutoTile } from '../modules/orden.js';
import { AlmacenFalso } from './almacen-falso.js';

const T = { ancho: 1236, alto: 800, top: 38 };
/** @param {number} x @param {number} y @param {number} width @param {number} height */
const c = (x, y, width, height) => ({ x, y, width, height });

describe('equal mode', () => {
  const casos = [
    ['one panel fills the whole usable area', 1, [c(0, 38, 1236, 762)]],
    ['two panels: side-by-side columns', 2, [c(0, 38, 618, 762), c(618, 38, 618, 762)]],
    ['three panels: two on top, one full width below', 3, [c(0, 38, 618, 381), c(618, 38, 618, 381), c(0, 419, 1236, 381)]],
    [
      'five panels: 3 + 2, the short row stretched',
      5,
      [c(0, 38, 412, 381), c(412, 38, 412, 381), c(824, 38, 412, 381), c(0, 419, 618, 381), c(618, 419, 618, 381)],
    ],
    ['none: nothing', 0, []],
  ];
  for (const [nombre, n, esperado] of casos) {
    test(nombre, () => assert.deepEqual(ordenEquitativo(n, T), esperado));
  }

  test('edges are computed first: neighbours share edges and every row spans the width exactly', () => {
    // 7 columns of 1000/7 px do not divide evenly; rounded sizes would drift.
    const cajas = ordenEquitativo(49, { ancho: 1000, alto: 700, top: 33 });
    for (let fila = 0; fila < 7; fila++) {
      const f = cajas.slice(fila * 7, fila * 7 + 7);
      assert.equal(f[0].x, 0);
      for (let i = 1; i < 7; i++) assert.equal(f[i].x, f[i - 1].x + f[i - 1].width, `row ${fila}, col ${i}`);
      assert.equal(f[6].x + f[6].width, 1000);
      if (fila > 0) assert.equal(f[0].y, cajas[(fila - 1) * 7].y + cajas[(fila - 1) * 7].height);
    }
    assert.equal(cajas[48].y + cajas[48].height, 700);
  });

  test('cells below 200 × 150 are stored as computed (no minimum in equal mode)', () => {
    const cajas = ordenEquitativo(36, T);
    assert.equal(cajas.length, 36);
    assert.equal(cajas[0].width, 206);
    assert.equal(cajas[0].height, 127);
    const pequeno = ordenEquitativo(64, T);
    assert.ok(pequeno[0].width < 200 && pequeno[0].height < 150);
  });
});

describe('priority mode', () => {
  test('tiers 2,1,3,2,2,3: bands 381 / 254 / 127 down to the window bottom, board order inside a band', () => {
    assert.deepEqual(ordenPorTiers([2, 1, 3, 2, 2, 3], T), [
      c(0, 419, 412, 254),
      c(0, 38, 1236, 381),
      c(0, 673, 618, 127),
      c(412, 419, 412, 254),
      c(824, 419, 412, 254),
      c(618, 673, 618, 127),
    ]);
  });

  test('eight tier-2 panels: one full-height band, at most 6 columns', () => {
    const fila1 = [0, 206, 412, 618, 824, 1030].map((x) => c(x, 38, 206, 381));
    assert.deepEqual(ordenPorTiers(Array(8).fill(2), T), [...fila1, c(0, 419, 618, 381), c(618, 419, 618, 381)]);
  });

  test('the last band takes the remainder, so rounding leaves no gap', () => {
    // H = 761: tier 1 band round(761 × 3 / 4) = 571, tier 3 band 800 − 38 − 571 = 190.
    const cajas = ordenPorTiers([3, 1], { ancho: 1236, alto: 800, top: 39 });
    assert.deepEqual(cajas, [c(0, 610, 1236, 190), c(0, 39, 1236, 571)]);
  });

  test('a narrow board still gets one column', () => {
    const cajas = ordenPorTiers([2, 2], { ancho: 150, alto: 500, top: 38 });
    assert.deepEqual(cajas, [c(0, 38, 150, 231), c(0, 269, 150, 231)]);
  });

  const tiers = [
    [1, 1], [2, 2], [3, 3], [undefined, 2], [0, 2], [4, 2], ['1', 2], [null, 2], [1.5, 2],
  ];
  for (const [tier, esperado] of tiers) {
    test(`tierDe(${JSON.stringify(tier)}) = ${esperado}`, () => assert.equal(tierDe({ tier }), esperado));
  }
});

describe('auto-arrange switch', () => {
  const leidos = [
    [null, '1', 'absent: equal mode on'],
    ['1', '1'],
    ['2', '2'],
    ['0', '0'],
    ['true', '1', 'older form'],
    ['false', '0', 'older form'],
    ['yes', '1', 'anything else'],
  ];
  for (const [guardado, esperado, nota] of leidos) {
    test(`stored ${JSON.stringify(guardado)} reads as "${esperado}"${nota ? ` (${nota})` : ''}`, () => {
      const previo = globalThis.localStorage;
      globalThis.localStorage = /** @type {any} */ (new AlmacenFalso({ items: guardado === null ? {} : { zt_autotile: guardado } }));
      try {
        assert.equal(estadoAutoTile(), esperado);
      } finally {
        globalThis.localStorage = previo;
      }
    });
  }

  test('the button cycles 1 → 2 → 0 → 1', () => {
    assert.deepEqual(['1', '2', '0'].map(siguienteEstado), ['2', '0', '1']);
  });
});

describe('free spot', () => {
  test('a board fully covered by one panel gives the cascade position (40, 78)', () => {
    assert.deepEqual(posicionLibreEn(T, [c(0, 38, 1236, 762)], 1, 400, 300), { x: 40, y: 78 });
  });

  test('touching edges do not count as occupied', () => {
    // A panel ending exactly at x 402 leaves the candidate at 402 free.
    assert.deepEqual(posicionLibreEn(T, [c(0, 0, 402, 800)], 1, 400, 300), { x: 402, y: 50 });
  });
});

describe('window-resize rescale (manual mode)', () => {
  test('proportional to the window; y measured from the toolbar', () => {
    const r = ratios({ w: 1000, h: 538 }, { w: 1500, h: 1038 }, 38);
    assert.deepEqual(r, { rx: 1.5, ry: 2 });
    assert.deepEqual(reescalarCaja(c(100, 138, 300, 200), r.rx, r.ry, { w: 1500, h: 1038 }, 38), c(150, 238, 450, 400));
  });

  test('sizes are bounded by the window and never below 200 × 150', () => {
    assert.deepEqual(reescalarCaja(c(0, 38, 900, 700), 3, 3, { w: 1280, h: 800 }, 38), c(0, 38, 1280, 762));
    assert.deepEqual(reescalarCaja(c(10, 48, 300, 200), 0.1, 0.1, { w: 128, h: 100 }, 38), c(1, 39, 200, 150));
  });

  const riel = [
    // 1000 → 800: a panel that ended at the rail (956) scales to 765, 9 px under the rail at 756.
    ['a panel under the rail moves left to end at the usable width', c(489, 60, 276, 200), 756, c(480, 60, 276, 200)],
    ['a panel that ends at the usable width stays', c(480, 60, 276, 200), 756, c(480, 60, 276, 200)],
    ['a panel wider than the board goes to x 0', c(100, 60, 800, 200), 756, c(0, 60, 800, 200)],
  ];
  for (const [nombre, caja, ancho, esperado] of riel) {
    test(nombre, () => assert.deepEqual(fueraDelRiel(caja, ancho), esperado));
  }

  test('opening and closing the window repeatedly does not grow panels without limit', () => {
    let p = c(0, 38, 1200, 700);
    let viejo = { w: 1280, h: 800 };
    for (let i = 0; i < 20; i++) {
      const nuevo = i % 2 ? { w: 1280, h: 800 } : { w: 640, h: 300 };
      const r = ratios(viejo, nuevo, 38);
      p = reescalarCaja(p, r.rx, r.ry, nuevo, 38);
      viejo = nuevo;
    }
    assert.ok(p.width <= 1280 && p.height <= 762, JSON.stringify(p));
  });

  const saltos = [
    ['old width below 10', { w: 9, h: 800 }, { w: 1280, h: 800 }],
    ['old height below 10', { w: 1280, h: 0 }, { w: 1280, h: 800 }],
    ['new width 0', { w: 1280, h: 800 }, { w: 0, h: 800 }],
    ['new height at the toolbar', { w: 1280, h: 800 }, { w: 1280, h: 38 }],
    ['new height NaN', { w: 1280, h: 800 }, { w: 1280, h: NaN }],
  ];
  for (const [nombre, viejo, nuevo] of saltos) {
    test(`skipped: ${nombre}`, () => assert.equal(ratios(viejo, nuevo, 38), null));
  }
});

describe('start-up repair', () => {
  const V = { w: 1280, h: 800, top: 38 };
  const casos = [
    ['a width of 194797 is capped at the window width', { x: 20, y: 60, width: 194797, height: 300 }, { x: 20, y: 60, width: 1280, height: 300 }],
    ['a NaN width becomes 400', { x: 20, y: 60, width: NaN, height: 300 }, { x: 20, y: 60, width: 400, height: 300 }],
    ['null (NaN after JSON) becomes 400 × 300', { x: 20, y: 60, width: null, height: null }, { x: 20, y: 60, width: 400, height: 300 }],
    ['too small: 149 × 99', { x: 20, y: 60, width: 149, height: 99 }, { x: 20, y: 60, width: 400, height: 300 }],
    ['a text is not a number', { x: '5', y: 60, width: '500', height: 300 }, { x: 20, y: 60, width: 400, height: 300 }],
    ['missing x and y', { width: 400, height: 300 }, { x: 20, y: 48, width: 400, height: 300 }],
    ['far right and below', { x: 5000, y: 5000, width: 400, height: 300 }, { x: 1200, y: 740, width: 400, height: 300 }],
    ['left of 0 and above the toolbar', { x: -30, y: 0, width: 400, height: 9000 }, { x: 0, y: 38, width: 400, height: 800 }],
  ];
  for (const [nombre, p, esperado] of casos) {
    test(nombre, () => {
      const q = { ...p };
      assert.equal(sanearCaja(q, V), true);
      assert.deepEqual(q, esperado);
    });
  }

  test('sound geometry is left alone and reported unchanged', () => {
    const q = { x: 0, y: 38, width: 1280, height: 762 };
    assert.equal(sanearCaja(q, V), false);
    assert.deepEqual(q, { x: 0, y: 38, width: 1280, height: 762 });
  });
});

describe('a cropped panel in its tile', () => {
  // Frame of a panel: 2 px of border across, header and border down.
  const M = { w: 2, h: 62 };
  const crop = (absW, absH) => ({ absX: 30, absY: 500, absW, absH, origWebviewW: 1280, origWebviewH: 720 });
  const casos = [
    // content 616 × 308 (scale 1.54, held by the width); 11 px left over down, centred
    ['a wide crop in a wide tile', c(0, 38, 618, 381), crop(400, 200), c(0, 44, 618, 370)],
    // content 350 × 700 (scale 7/6, held by the height); centred across
    ['a tall crop in the full board', c(0, 38, 1236, 762), crop(300, 600), c(442, 38, 352, 762)],
    ['a crop of the tile’s own proportion fills it', c(618, 419, 618, 381), crop(616, 319), c(618, 419, 618, 381)],
    ['a very wide strip keeps the minimum height, centred', c(0, 38, 618, 381), crop(600, 20), c(0, 154, 618, 150)],
    ['a tile below the minimum size stays the tile', c(0, 38, 150, 100), crop(400, 200), c(0, 38, 150, 100)],
    ['a crop without a size stays the tile', c(0, 38, 618, 381), crop(0, 200), c(0, 38, 618, 381)],
    ['a tile with no room for content stays the tile', c(0, 38, 618, 50), crop(400, 200), c(0, 38, 618, 50)],
  ];
  for (const [nombre, teja, cr, esperado] of casos) {
    test(nombre, () => assert.deepEqual(cajaRecorteEnTeja(teja, cr, M), esperado));
  }

  test('the crop’s proportion holds in every tile of an arrangement', () => {
    for (const teja of ordenEquitativo(5, T)) {
      const b = cajaRecorteEnTeja(teja, crop(480, 270), M);
      assert.ok(Math.abs((b.width - M.w) / (b.height - M.h) - 480 / 270) < 0.02, JSON.stringify(b));
      assert.ok(b.x >= teja.x && b.y >= teja.y && b.x + b.width <= teja.x + teja.width && b.y + b.height <= teja.y + teja.height);
    }
  });
});
