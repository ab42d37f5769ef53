// Undo and redo as data: what a step holds, what undoing and redoing it do
// to the board, the gesture filter, the bounded stack, and closed panels
// and tabs brought back from it.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  PASOS_MAX, aplicarPlan, apilar, conTabRepuesta, crearPila, foto, pasoDeGesto, pasoDeTab, pasoEntre, planDe, planDeReapertura,
  tomarCierre, tomarParaDeshacer, tomarParaRehacer,
} from '../modules/deshacer-calculo.js';

const web = (id, extra = {}) => ({
  id, url: `https://site-${id}.example/`, x: 10, y: 50, width: 400, height: 300, zoom: 0.6, modo: 'adaptar', interactuar: true, zIndex: 2,
  tabs: [{ url: `https://site-${id}.example/`, titulo: 'T' + id, wid: 'ta' }], tabActiva: 0, ...extra,
});
const nota = (id, texto, extra = {}) => ({ id, url: '', isNote: true, noteText: texto, x: 500, y: 60, width: 300, height: 200, ...extra });

/** Applies one side of a step to a copy of a board; answers the board and the plan. */
function llevar(board, paso, sentido) {
  const lista = foto(board);
  const plan = planDe(lista, paso, sentido);
  aplicarPlan(lista, plan);
  return { lista, plan };
}

const A = [web('1'), web('2', { x: 420 }), nota('3', 'Mis apuntes')];
// Changes of the board A, each as the board after it.
const CAMBIOS = [
  ['a move', A.map((p) => (p.id === '2' ? { ...p, x: 600, y: 90 } : p))],
  ['a resize from the top-left corner', A.map((p) => (p.id === '1' ? { ...p, x: 0, y: 40, width: 520, height: 410 } : p))],
  ['a close', A.filter((p) => p.id !== '2')],
  [
    'a crop (fields that did not exist appear)',
    A.map((p) =>
      p.id === '1'
        ? { ...p, modo: 'recortar', crop: { absX: 5, absY: 9, absW: 300, absH: 120, origWebviewW: 800, origWebviewH: 600 }, freezeSize: true, interactuar: false, origW: 400, origH: 300, width: 302, height: 182 }
        : p,
    ),
  ],
  [
    'a template replacing the board with two panels, a bubble and a note with text',
    [
      web('t1', { tabs: [{ url: 'https://a.example/', titulo: 'A', wid: 'ta' }, { url: 'https://b.example/', titulo: 'B', wid: 'tb' }], tabActiva: 1 }),
      web('t2', { x: 600 }),
      nota('t3', 'Mis apuntes…', { flotante: true, burbuja: true, burbW: 260, burbH: 200 }),
      nota('3', 'otra nota, mismo id'),
    ],
  ],
  ['panels added to the board', [...A, web('n1', { x: 800 }), nota('n2', 'añadida')]],
  ['arrangement reordering the board', [A[2], A[0], { ...A[1], x: 0, y: 400 }]],
];

describe('a step undone and redone', () => {
  for (const [nombre, despues] of CAMBIOS) {
    test(`${nombre}: undo gives the board before exactly, redo the board after`, () => {
      const paso = pasoEntre(foto(A), foto(despues), 'x');
      assert.ok(paso, 'the change is a step');
      const atras = llevar(despues, paso, 'deshacer');
      assert.deepEqual(atras.lista, foto(A));
      const adelante = llevar(atras.lista, paso, 'rehacer');
      assert.deepEqual(adelante.lista, foto(despues));
    });
  }

  test('records that stay keep their identity; fields set back to absent are deleted', () => {
    const despues = foto(CAMBIOS[3][1]);
    const paso = pasoEntre(foto(A), despues, 'recorte');
    const antes1 = despues[0];
    aplicarPlan(despues, planDe(despues, paso, 'deshacer'));
    assert.equal(despues[0], antes1, 'same object: the panel holds it');
    for (const k of ['crop', 'freezeSize', 'origW', 'origH']) assert.equal(k in despues[0], false, k);
    assert.equal(despues[0].modo, 'adaptar');
  });

  test('what a panel needs: boxes, crop, lock and zoom in place; note text, tabs or a bubble drawn again', () => {
    const casos = [
      ['move', { x: 99 }, false],
      ['crop', { crop: { absX: 0, absY: 0, absW: 50, absH: 50 }, modo: 'recortar', freezeSize: true }, false],
      ['zoom and lock', { zoom: 1, interactuar: false }, false],
      ['note text', { noteText: 'cambiada' }, true],
      ['tabs', { tabActiva: 1 }, true],
      ['bubble', { flotante: true }, true],
    ];
    for (const [nombre, cambio, redibujar] of casos) {
      const antes = [nota('3', 'x', { tabActiva: 0 })];
      const paso = pasoEntre(antes, [{ ...antes[0], ...cambio }], 'x');
      const plan = planDe([{ ...antes[0], ...cambio }], paso, 'deshacer');
      assert.deepEqual(plan.cambiar.map((c) => c.redibujar), [redibujar], nombre);
    }
  });

  test('undoing a close while a newer panel is on the board puts the closed one back at its place and keeps the newer one', () => {
    const despues = [...foto(CAMBIOS[2][1]), web('9')];
    const paso = pasoEntre(foto(A), foto(CAMBIOS[2][1]), 'cerrar');
    const { lista, plan } = llevar(despues, paso, 'deshacer');
    assert.deepEqual(plan.poner.map((p) => p.registro.id), ['2']);
    assert.deepEqual(lista.map((p) => p.id), ['1', '2', '3', '9']);
    assert.deepEqual(lista[1], foto(A)[1], 'the whole record, tabs included');
  });

  test('a record to put back that is already on the board gets its stored form back; a change of a record gone is dropped', () => {
    const paso = pasoEntre(foto(A), foto(CAMBIOS[2][1]), 'cerrar');
    const ahora = [...foto(CAMBIOS[2][1]), web('2', { url: 'https://otra.example/', x: 5 })];
    const { lista, plan } = llevar(ahora, paso, 'deshacer');
    assert.deepEqual(plan.cambiar.map((c) => [c.id, c.redibujar]), [['2', true]]);
    assert.deepEqual(lista.find((p) => p.id === '2'), foto(A)[1]);
    const mover = pasoEntre(foto(A), foto(CAMBIOS[0][1]), 'gesto');
    assert.deepEqual(planDe(foto(CAMBIOS[2][1]), mover, 'deshacer').cambiar, []);
  });

  test('nothing changed, or only the order of keys: no step', () => {
    assert.equal(pasoEntre(foto(A), foto(A), 'x'), null);
    const reordenado = A.map((p) => Object.fromEntries(Object.entries(p).reverse()));
    assert.equal(pasoEntre(foto(A), reordenado, 'x'), null);
  });
});

describe('a pointer gesture on a panel', () => {
  const casos = [
    ['a move is a step of the box only', A.map((p) => (p.id === '1' ? { ...p, x: 300, zIndex: 9, tabs: [] } : p)), [{ id: '1', antes: { x: 10 }, despues: { x: 300 } }]],
    ['a swap moves two panels', A.map((p) => (p.id === '1' ? { ...p, x: 420 } : p.id === '2' ? { ...p, x: 10 } : p)), [{ id: '1', antes: { x: 10 }, despues: { x: 420 } }, { id: '2', antes: { x: 420 }, despues: { x: 10 } }]],
    ['a minimise is not a move', A.map((p) => (p.id === '1' ? { ...p, minimizado: true, height: 28 } : p)), null],
    ['a bubble opening is not a move', A.map((p) => (p.id === '3' ? { ...p, flotante: true, x: 900 } : p)), null],
    ['the crop button is not a resize', A.map((p) => (p.id === '1' ? { ...p, zoom: 1, width: 401 } : p)), null],
    ['raising a panel changes no box', A.map((p) => (p.id === '1' ? { ...p, zIndex: 40 } : p)), null],
    ['a panel closed by the click is the close step’s', A.slice(1), null],
  ];
  for (const [nombre, despues, cambios] of casos) {
    test(nombre, () => {
      const paso = pasoDeGesto(foto(A), foto(despues));
      assert.deepEqual(paso ? paso.cambios : null, cambios);
    });
  }
});

describe('the stack', () => {
  const paso = (n) => ({ etiqueta: String(n), ordenAntes: [], ordenDespues: [], soloAntes: [], soloDespues: [], cambios: [] });

  test(`holds the last ${PASOS_MAX} steps; undo and redo walk it; a new step drops what was undone`, () => {
    const pila = crearPila();
    for (let i = 1; i <= PASOS_MAX + 5; i++) apilar(pila, paso(i));
    assert.equal(pila.hechos.length, PASOS_MAX);
    assert.equal(pila.hechos[0].etiqueta, '6', 'the oldest fall off');
    assert.equal(tomarParaDeshacer(pila).etiqueta, String(PASOS_MAX + 5));
    assert.equal(tomarParaDeshacer(pila).etiqueta, String(PASOS_MAX + 4));
    assert.equal(tomarParaRehacer(pila).etiqueta, String(PASOS_MAX + 4));
    apilar(pila, paso('nuevo'));
    assert.equal(tomarParaRehacer(pila), null, 'nothing to redo after a new step');
    assert.equal(pila.hechos.at(-1).etiqueta, 'nuevo');
  });

  test('an empty stack has nothing to undo or redo', () => {
    const pila = crearPila(3);
    assert.equal(tomarParaDeshacer(pila), null);
    assert.equal(tomarParaRehacer(pila), null);
  });
});

describe('closed panels and tabs brought back', () => {
  const tab = (wid) => ({ url: `https://${wid}.example/`, titulo: null, wid });
  const TRES = [tab('ta'), tab('tb'), tab('tc')];

  test('a tab goes back to its place in the strip, or to its end when the strip grew shorter', () => {
    const casos = [
      // [name, tabs now, active now, closed tab at, was shown, tabs after, active after]
      ['the middle tab, shown', [TRES[0], TRES[2]], 1, 1, true, ['ta', 'tb', 'tc'], 1],
      ['the first tab, in the background: the shown one keeps showing', [TRES[1], TRES[2]], 1, 0, false, ['ta', 'tb', 'tc'], 2],
      ['behind the shown one', [TRES[0], TRES[1]], 0, 2, false, ['ta', 'tb', 'tc'], 0],
      ['a place past the end', [TRES[0]], 0, 4, true, ['ta', 'tc'], 1],
    ];
    for (const [nombre, tabs, activa, indice, mostrada, wids, activaDespues] of casos) {
      const r = conTabRepuesta(tabs, activa, { id: '1', tab: nombre === 'a place past the end' ? TRES[2] : TRES[indice], indice, activa: mostrada });
      assert.deepEqual([r.tabs.map((x) => x.wid), r.activa], [wids, activaDespues], nombre);
    }
    assert.equal(conTabRepuesta(TRES, 0, { id: '1', tab: TRES[1], indice: 1, activa: true }), null, 'a tab already there is not doubled');
  });

  test('the step keeps the tab whole (any field of it) as it stood', () => {
    const vivo = { ...tab('tb'), contenedor: 'trabajo' };
    const paso = pasoDeTab({ id: '1', tab: vivo, indice: 1, activa: true });
    vivo.url = 'https://later.example/';
    assert.deepEqual(paso.tab.tab, { ...tab('tb'), contenedor: 'trabajo' });
  });

  test('Ctrl+Shift+T takes the newest close, panel or tab, past other steps, and each only once', () => {
    const pila = crearPila();
    const otro = (n) => ({ etiqueta: n, ordenAntes: [], ordenDespues: [], soloAntes: [], soloDespues: [], cambios: [] });
    const cierre = pasoEntre(foto(A), foto(CAMBIOS[2][1]), 'cerrar');
    const deTab = pasoDeTab({ id: '1', tab: tab('tb'), indice: 1, activa: true });
    for (const p of [cierre, otro('gesto'), deTab, otro('recorte')]) apilar(pila, p);
    assert.deepEqual(tomarCierre(pila), { paso: deTab, arriba: false });
    assert.deepEqual(tomarCierre(pila), { paso: cierre, arriba: false });
    assert.equal(tomarCierre(pila), null, 'nothing closed is left');
    assert.deepEqual(pila.hechos.map((p) => p.etiqueta), ['gesto', 'recorte'], 'the other steps stay to undo');
    assert.deepEqual(tomarParaRehacer(pila), cierre, 'redoing closes it again');
    assert.equal(tomarCierre(pila).arriba, true, 'the last step: the same as an undo');
    assert.equal(tomarParaDeshacer(pila).etiqueta, 'recorte', 'and an undo never brings it back a second time');
  });

  test('a panel closed before later steps comes back after the panel before it; the later changes stay', () => {
    const cierre = pasoEntre(foto(A), foto(CAMBIOS[2][1]), 'cerrar');
    // Since the close: panel 1 moved and a new panel 9 came first.
    const ahora = [web('9'), { ...foto(A)[0], x: 700 }, foto(A)[2]];
    const lista = foto(ahora);
    aplicarPlan(lista, planDeReapertura(lista, cierre));
    assert.deepEqual(lista.map((p) => p.id), ['9', '1', '2', '3']);
    assert.equal(lista[1].x, 700);
    assert.deepEqual(lista[2], foto(A)[1]);
    const sinVecino = foto([foto(A)[2]]);
    aplicarPlan(sinVecino, planDeReapertura(sinVecino, pasoEntre(foto(A), foto([A[2]]), 'cerrar')));
    assert.deepEqual(sinVecino.map((p) => p.id), ['1', '2', '3'], 'none of those before it left: first, in their order');
    assert.deepEqual(planDeReapertura(foto(A), cierre).poner, [], 'already back: nothing put twice');
  });
});
