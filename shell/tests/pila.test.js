// The raises that turn the stacking the host has into the one the board asks for.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { elevacionesNecesarias } from '../modules/vistas/plan-calculo.js';

const casos = [
  ['already in order: nothing', ['a', 'b', 'c'], ['a', 'b', 'c'], []],
  ['one brought to the front: only it', ['a', 'b', 'c'], ['b', 'c', 'a'], ['a']],
  ['a new view the host stacked nowhere known: it alone', ['a', 'b'], ['a', 'b', 'n'], ['n']],
  ['nothing known (a start): every view, bottom to top', [], ['c', 'a', 'b'], ['c', 'a', 'b']],
  ['the bottom one must rise: all above it follow', ['a', 'b', 'c'], ['b', 'a', 'c'], ['a', 'c']],
  ['views the board no longer shows are ignored', ['x', 'a', 'y', 'b'], ['a', 'b'], []],
];
for (const [nombre, conocido, deseado, esperado] of casos) {
  test(nombre, () => assert.deepEqual(elevacionesNecesarias(conocido, deseado), esperado));
}
