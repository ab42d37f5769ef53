// Unread badges as data: the count of a mini-screen over all its pages, and
// whether its badge is muted after the user has seen a count.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { noLeidosDePaginas, vistaAviso, vistoTrasCambio } from '../modules/links-calculo.js';

test('the count of a mini-screen sums its pages, background tabs included', () => {
  const casos = [
    [['(3) Inbox'], 3],
    [['Docs', '(3) Inbox'], 3],
    [['(2) Chat', '(3) Inbox', 'Docs'], 5],
    // A dot alone is a dot; beside a count the count says more.
    [['● Room', 'Docs'], 0],
    [['● Room', '(4) Inbox'], 4],
    [['Docs', null, undefined], null],
    [[], null],
  ];
  for (const [titulos, esperado] of casos) assert.equal(noLeidosDePaginas(titulos), esperado, JSON.stringify(titulos));
});

test('a seen count mutes the badge until it rises', () => {
  // [count now, count seen before, seen after, badge]
  const casos = [
    [3, null, null, { texto: '3', punto: false, apagado: false }],
    [3, 3, 3, { texto: '3', punto: false, apagado: true }],
    [2, 3, 2, { texto: '2', punto: false, apagado: true }],
    [4, 3, 3, { texto: '4', punto: false, apagado: false }],
    [0, 0, 0, { texto: '', punto: true, apagado: true }],
    [120, 120, 120, { texto: '99+', punto: false, apagado: true }],
    // The news went away: nothing shows, and the next count is new.
    [null, 3, null, null],
  ];
  for (const [n, antes, despues, vista] of casos) {
    const visto = vistoTrasCambio(n, antes);
    assert.equal(visto, despues, `seen after ${antes} → ${n}`);
    assert.deepEqual(vistaAviso(n, visto), vista, `badge after ${antes} → ${n}`);
  }
});
