// The shell predicts the zoom factor that the host applies (a page's desired
// state is compared with what it was sent): its copy of the host's rule must
// answer the host's own rows, kept with the command contract.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { factorZoom } from '../modules/mascaras.js';

const ESPECIALES = { NaN: NaN, Infinity: Infinity, '-Infinity': -Infinity };
/** @param {number|string} v */
const numero = (v) => (typeof v === 'string' ? ESPECIALES[v] : v);

test("factorZoom applies the host's zoom rule to every row of the contract", async () => {
  const contrato = JSON.parse(await readFile(new URL('../../e2e/command-contract.json', import.meta.url), 'utf8'));
  assert.ok(contrato.zoomFactors.length >= 8);
  for (const [pedido, aplicado] of contrato.zoomFactors) {
    assert.ok(typeof pedido === 'number' || pedido in ESPECIALES, String(pedido));
    assert.equal(factorZoom(numero(pedido)), numero(aplicado), `factor ${pedido}`);
  }
});
