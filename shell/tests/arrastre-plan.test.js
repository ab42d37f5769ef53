import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { pasoArrastre } from '../modules/manipulacion.js';

// The host follows a lifted panel with the same rules; its unit test runs
// the same table (native/tests/unit/lift_follow_test.cpp).
const tabla = JSON.parse(readFileSync(new URL('../../native/tests/fixtures/lift_follow.json', import.meta.url), 'utf8'));
const p = tabla.plan;
const caja = ([x, y, width, height]) => ({ x, y, width, height });

for (const c of tabla.cases) {
  test(`drag geometry: ${c.name}`, () => {
    const plan = {
      px: p.press[0], py: p.press[1], sx: p.start[0], sy: p.start[1], width: p.size[0], height: p.size[1],
      tablero: { ancho: p.board.width, top: p.board.top, alto: p.board.bottom },
      iman: c.snap.map(caja), intercambio: c.swap.map(caja),
    };
    const r = pasoArrastre(plan, c.pointer[0], c.pointer[1]);
    assert.deepEqual(
      { x: r.x, y: r.y, guideV: r.guiaV, guideH: r.guiaH, swap: r.intercambio },
      c.expect,
    );
  });
}
