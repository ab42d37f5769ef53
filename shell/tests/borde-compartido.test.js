// Resize handles reach 7 px past their panel's edge, so on a border shared
// by two panels the handle on top covers the edge of the panel beside it.
// A press resizes the panel the pointer is over.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { direccionBajoPuntero, elegirRedimension } from '../modules/manipulacion.js';

const A = { x: 0, y: 40, width: 400, height: 300 }; // left; its right edge at 400
const B = { x: 400, y: 40, width: 400, height: 300 }; // right of A, sharing x = 400
const C = { x: 0, y: 340, width: 400, height: 200 }; // under A, sharing y = 340

test('the handle under a point, as the style sheet draws them', () => {
  const casos = [
    [407, 200, 'e'],
    [393, 200, 'e'],
    [408, 200, null],
    [392, 200, null],
    [-7, 200, 'w'],
    [200, 33, 'n'],
    [200, 347, 's'],
    // Corners: 22 px squares reaching 7 px out and 15 px in, above the sides.
    [405, 38, 'ne'],
    [386, 54, 'ne'],
    [384, 45, 'n'],
    [384, 54, null],
    [1, 339, 'sw'],
    [200, 200, null],
  ];
  for (const [px, py, dir] of casos) assert.equal(direccionBajoPuntero(A, px, py), dir, `${px},${py}`);
});

test('a press on a shared border resizes the panel under the pointer', () => {
  const otros = [
    { id: 'a', caja: A, z: 1 },
    { id: 'b', caja: B, z: 2 },
    { id: 'c', caja: C, z: 3 },
  ];
  // [whose handle took the press, its direction, pointer, panel resized and direction]
  const casos = [
    // B is on top: its west handle reaches over A's right edge.
    ['b', 'w', [396, 200], { id: 'a', dir: 'e' }],
    ['b', 'w', [403, 200], { id: 'b', dir: 'w' }],
    // A on top: its east handle reaches over B's left edge.
    ['a', 'e', [404, 200], { id: 'b', dir: 'w' }],
    ['a', 'e', [398, 200], { id: 'a', dir: 'e' }],
    // C's north handle over A's bottom edge; A's bottom handle is 's'.
    ['c', 'n', [200, 336], { id: 'a', dir: 's' }],
    // Over A's bottom-right corner from C's north-east corner handle.
    ['c', 'ne', [395, 336], { id: 'a', dir: 'se' }],
    // Outside every panel (the bare board): the handle's own panel.
    ['a', 'e', [404, 30], { id: 'a', dir: 'e' }],
  ];
  for (const [id, dir, [px, py], esperado] of casos) {
    const propio = otros.find((o) => o.id === id);
    assert.deepEqual(elegirRedimension({ id, caja: /** @type {any} */ (propio).caja, dir }, otros, px, py), esperado, `${id} ${dir} at ${px},${py}`);
  }
});

test('a handle over the middle of an overlapping panel keeps resizing its own', () => {
  const D = { x: 395, y: 0, width: 300, height: 400 }; // overlaps A: A's right edge lies inside D
  const otros = [
    { id: 'a', caja: A, z: 5 },
    { id: 'd', caja: D, z: 1 },
  ];
  assert.deepEqual(elegirRedimension({ id: 'a', caja: A, dir: 'e' }, otros, 405, 200), { id: 'a', dir: 'e' });
});
