// What the view owner's planner asks of each web view, from one reading of
// the board: visibility, place and size, input, zoom, page scripts and clip.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { ordenDeseado, planVistas } from '../modules/vistas/plan-calculo.js';
import { SCRIPT_LAYOUT_PLANO, scriptEstiloPagina } from '../modules/paginas.js';

/** @param {number} left @param {number} top @param {number} width @param {number} height */
const rect = (left, top, width, height) => ({ left, top, width, height, right: left + width, bottom: top + height });

/** A panel read at x, y, w × h with a 30 px header above its content area. */
const lectura = (id, x, y, w, h, extra = {}) => ({
  id,
  exterior: rect(x, y, w, h),
  contenido: rect(x, y + 30, w, h - 30),
  z: 1,
  mostrado: true,
  nota: false,
  ...extra,
});

const registro = (id, extra = {}) => ({ id, url: `https://${id}.example/`, zoom: 0.8, interactuar: true, modo: 'adaptar', ...extra });

const crop = { absX: 40, absY: 20, absW: 200, absH: 100, origWebviewW: 900, origWebviewH: 700 };

/**
 * Plans one view `a` (focused unless told) on a board that may hold other
 * panels, and answers its wanted state.
 */
function planUno({ data = {}, lect = {}, vista = {}, foco = 'a', menu = false, levantada = null, otros = [], dpr = 1, soloAlFrente } = {}) {
  const propia = lect === null ? undefined : lectura('a', 100.4, 60.6, 400, 300, lect);
  const paneles = new Map([...(propia ? [['a', propia]] : []), ...otros.map((o) => [o.id, o])]);
  const [q] = planVistas({
    vistas: [{ id: 'a', label: 'wv-a__t1', data: registro('a', data), lectura: propia, sinPagina: false, parada: false, ...vista }],
    foco,
    menu,
    levantada,
    fijos: [],
    paneles,
    dpr,
    soloAlFrente,
  });
  return q;
}

describe('visibility, place and size', () => {
  const casos = [
    ['a shown panel: shown at its content area, rounded', {}, { visible: true, pos: { x: 100, y: 91 }, tam: { width: 400, height: 270 } }],
    ['minimised: hidden, left where it is', { data: { minimizado: true }, lect: { contenido: rect(100, 90, 400, 0) } }, { visible: false, pos: null, tam: null }],
    ['a collapsed bubble: hidden', { data: { flotante: true, burbuja: true } }, { visible: false, pos: { x: 100, y: 91 }, tam: { width: 400, height: 270 } }],
    ['an open bubble: shown', { data: { flotante: true, burbuja: false } }, { visible: true, pos: { x: 100, y: 91 }, tam: { width: 400, height: 270 } }],
    ['a page whose process ended: hidden', { vista: { parada: true } }, { visible: false, pos: { x: 100, y: 91 }, tam: { width: 400, height: 270 } }],
    ['lifted for a drag: the host moves it, its size is still followed', { levantada: 'wv-a__t1' }, { visible: true, pos: null, tam: { width: 400, height: 270 } }],
    ['another panel lifted: placed as usual', { levantada: 'wv-b__t1' }, { visible: true, pos: { x: 100, y: 91 }, tam: { width: 400, height: 270 } }],
    ['no content width: left where it is', { lect: { contenido: rect(100, 90, 0, 200) } }, { visible: true, pos: null, tam: null }],
    ['a panel not in the reading: left where it is', { lect: null }, { visible: true, pos: null, tam: null }],
    [
      'a frozen crop in a smaller panel keeps the size it was drawn in',
      { data: { modo: 'recortar', crop, freezeSize: true } },
      { visible: true, pos: { x: 100, y: 91 }, tam: { width: 900, height: 700 } },
    ],
    [
      'a frozen crop in a larger panel grows with it',
      { data: { modo: 'recortar', crop: { ...crop, origWebviewW: 300, origWebviewH: 200 }, freezeSize: true } },
      { visible: true, pos: { x: 100, y: 91 }, tam: { width: 400, height: 270 } },
    ],
  ];
  for (const [nombre, op, esperado] of casos) {
    test(nombre, () => {
      const q = planUno(op);
      assert.deepEqual({ visible: q.visible, pos: q.pos, tam: q.tam }, esperado);
    });
  }
});

describe('input', () => {
  // [pointer, keys]: a click reaches the page; keys reach it too.
  const casos = [
    ['the focused, unlocked panel takes clicks and keys', {}, [true, true]],
    ['a panel in the back takes clicks, not keys', { foco: 'b' }, [true, false]],
    ['nothing focused: clicks, no keys', { foco: null }, [true, false]],
    ['locked and focused: neither', { data: { interactuar: false } }, [false, false]],
    ['locked in the back: neither', { data: { interactuar: false }, foco: 'b' }, [false, false]],
    ['a menu is open: neither', { menu: true }, [false, false]],
    ['a menu is open over a panel in the back: neither', { menu: true, foco: 'b' }, [false, false]],
    ['back clicks only focus: the focused panel takes both', { soloAlFrente: true }, [true, true]],
    ['back clicks only focus: a panel in the back takes neither', { soloAlFrente: true, foco: 'b' }, [false, false]],
    ['back clicks only focus, nothing focused: neither', { soloAlFrente: true, foco: null }, [false, false]],
    ['back clicks only focus, locked: neither', { soloAlFrente: true, data: { interactuar: false } }, [false, false]],
  ];
  for (const [nombre, op, esperado] of casos) {
    test(nombre, () => {
      const q = planUno(op);
      assert.deepEqual([q.interactivo, q.teclado], esperado);
    });
  }
});

describe('zoom and page scripts', () => {
  test('a plain page: its zoom, the plain layout, the unlocked style', () => {
    const q = planUno();
    assert.deepEqual([q.zoom, q.layout, q.estilo], [0.8, SCRIPT_LAYOUT_PLANO, scriptEstiloPagina(false)]);
  });
  test('locked: the style with the pan layer', () => assert.equal(planUno({ data: { interactuar: false } }).estilo, scriptEstiloPagina(true)));
  test('a zoom the host would refuse counts as 1', () => {
    for (const zoom of [0, -1, Number.NaN, 'x', undefined]) assert.equal(planUno({ data: { zoom } }).zoom, 1, String(zoom));
  });
  test('minimised: zoom and layout stay as they are, the style is still due', () => {
    const q = planUno({ data: { minimizado: true } });
    assert.deepEqual([q.zoom, q.layout, q.estilo], [null, null, scriptEstiloPagina(false)]);
  });
  test('before the first commit no script is due, the zoom is', () => {
    const q = planUno({ vista: { sinPagina: true } });
    assert.deepEqual([q.zoom, q.layout, q.estilo], [0.8, null, null]);
  });
  test('a crop: never zoomed natively, its region scaled into the content area', () => {
    const q = planUno({ data: { modo: 'recortar', crop } });
    assert.equal(q.zoom, 1);
    assert.match(q.layout, /scale\(2\) translate\(-40px, -2\.5px\)/);
  });
  test('a crop in a content area too small to scale into keeps its layout', () => {
    const q = planUno({ data: { modo: 'recortar', crop }, lect: { contenido: rect(100, 90, 1, 1) } });
    assert.deepEqual([q.zoom, q.layout], [1, null]);
  });
});

describe('clip region', () => {
  const encima = (extra = {}) => lectura('b', 300, 200, 300, 200, { z: 5, ...extra });
  const casos = [
    ['alone: the whole content area, no holes', {}, []],
    ['a higher panel over it: a hole at its outer rectangle', { otros: [encima()] }, [[200, 109, 200, 161]]],
    ['twice the pixels on a dense screen', { otros: [encima()], dpr: 2 }, [[399, 219, 401, 321]]],
    ['a lower panel: no hole', { otros: [encima({ z: 0 })] }, []],
    ['a note above: no hole', { otros: [encima({ nota: true })] }, []],
    ['a lifted (not shown) panel above: no hole', { otros: [encima({ mostrado: false })] }, []],
  ];
  for (const [nombre, op, huecos] of casos) {
    test(nombre, () => {
      const q = planUno(op);
      const d = op.dpr ?? 1;
      assert.equal(q.clip.w, Math.round(400 * d));
      assert.equal(q.clip.h, Math.round(270 * d));
      assert.deepEqual(q.clip.holes, huecos);
    });
  }
  test('no clip without a content area to clip to', () => {
    assert.equal(planUno({ lect: { contenido: rect(100, 90, 1, 100) } }).clip, null);
    assert.equal(planUno({ lect: null }).clip, null);
  });
});

test('stacking: by the panels\' stacking values, the given order breaking ties, unread panels at 0', () => {
  const v = (label, z) => ({ id: label, label, data: registro(label), lectura: z === null ? undefined : lectura(label, 0, 0, 100, 100, { z }), sinPagina: false, parada: false });
  assert.deepEqual(ordenDeseado([v('a', 3), v('b', 1), v('c', 3), v('d', null), v('e', 2)]), ['d', 'b', 'e', 'a', 'c']);
});
