import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  PALETA,
  PATRON_ID,
  contenedorEfectivo,
  esIdContenedor,
  limpiarNombre,
  nuevoIdContenedor,
  olvidarEnPlantillas,
  panelesPorContenedor,
  planBorrado,
  ponerContenedor,
  sanearContenedores,
} from '../modules/contenedores-calculo.js';
import { AlmacenFalso } from './almacen-falso.js';
import { claveRespuesta, conRespuesta, leerRespuestas, listaSitios, partirClave, sinContenedor } from '../modules/notificaciones-calculo.js';

const TRABAJO = { id: 'cwork0001', nombre: 'Work', color: PALETA[0].color };
const CASA = { id: 'chome0002', nombre: 'Home', color: PALETA[2].color };

/** Relative luminance of a #rrggbb colour (WCAG). */
function luminancia(hex) {
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255).map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4));
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}
const contraste = (a, b) => {
  const [x, y] = [luminancia(a), luminancia(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
};

describe('container ids and the palette', () => {
  test('ids follow the host\'s pattern; new ones are distinct from those in use', () => {
    const casos = [
      ['c1', true], ['0', true], ['a-b-c', true], ['x'.repeat(32), true],
      ['', false], ['-a', false], ['A1', false], ['a/b', false], ['..', false], ['a b', false], ['x'.repeat(33), false], [7, false], [null, false],
    ];
    for (const [v, ok] of casos) assert.equal(esIdContenedor(v), ok, String(v));
    // A random source that repeats itself: the second id cannot be the first.
    const serie = [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5];
    let i = 0;
    const azar = () => serie[i++];
    const primero = nuevoIdContenedor([], azar);
    assert.equal(primero, 'c00000000');
    assert.equal(nuevoIdContenedor([primero], azar), 'ciiiiiiii');
    for (let k = 0; k < 50; k++) assert.match(nuevoIdContenedor([]), PATRON_ID);
  });

  test('every colour keeps 3:1 against the header of both themes', () => {
    assert.equal(new Set(PALETA.map((p) => p.color)).size, PALETA.length);
    for (const { color } of PALETA) {
      for (const fondo of ['#f8f9fb', '#ffffff', '#202023', '#1e1e20']) {
        assert.ok(contraste(color, fondo) >= 3, `${color} on ${fondo}: ${contraste(color, fondo).toFixed(2)}`);
      }
    }
  });

  test('names are trimmed, runs of spaces made one, bounded', () => {
    const casos = [['  Work  ', 'Work'], ['a \n\t b', 'a b'], ['   ', ''], [42, ''], ['x'.repeat(60), 'x'.repeat(40)]];
    for (const [v, esperado] of casos) assert.equal(limpiarNombre(v), esperado, String(v));
  });
});

describe('the stored list', () => {
  test('good entries kept, bad ones named; not a list reads as nothing', () => {
    assert.equal(sanearContenedores({}), null);
    assert.equal(sanearContenedores('x'), null);
    const r = sanearContenedores([
      TRABAJO,
      { id: '../etc', nombre: 'Bad id', color: PALETA[0].color },
      { id: 'cwork0001', nombre: 'Twice', color: PALETA[1].color },
      { id: 'cnocolor1', nombre: 'No colour', color: '#123456' },
      { id: 'cnoname01', nombre: '  ', color: PALETA[1].color },
      null,
      { ...CASA, extra: true },
    ]);
    assert.deepEqual(r.valor, [TRABAJO, CASA]);
    assert.equal(r.omitidas.length, 5);
  });

  test('a record\'s container: its field when listed, else the default; counts per container; setting it', () => {
    const lista = [TRABAJO, CASA];
    const board = [
      { id: '1', contenedor: TRABAJO.id },
      { id: '2', contenedor: TRABAJO.id },
      { id: '3' },
      { id: '4', contenedor: 'cgone0003' },
      { id: '5', contenedor: '' },
      { id: '6', isNote: true, contenedor: CASA.id },
    ];
    assert.deepEqual(board.map((p) => contenedorEfectivo(p, lista)), [TRABAJO.id, TRABAJO.id, '', '', '', CASA.id]);
    assert.equal(contenedorEfectivo(null, lista), '');
    assert.deepEqual([...panelesPorContenedor(board, lista)], [[TRABAJO.id, 2], [CASA.id, 0]]);

    const p = { id: '9' };
    assert.equal(ponerContenedor(p, CASA.id), true);
    assert.deepEqual(p, { id: '9', contenedor: CASA.id });
    assert.equal(ponerContenedor(p, CASA.id), false);
    assert.equal(ponerContenedor(p, ''), true);
    assert.deepEqual(p, { id: '9' }, 'the default container leaves no field');
  });

  test('deleting: its panels are moved or closed, notes and other panels stay; templates forget it', () => {
    const board = [{ id: '1', contenedor: TRABAJO.id }, { id: '2' }, { id: '3', contenedor: CASA.id }, { id: '4', contenedor: TRABAJO.id }, { id: '5', isNote: true, contenedor: TRABAJO.id }];
    assert.deepEqual(planBorrado(board, TRABAJO.id, 'mover'), { mover: ['1', '4'], cerrar: [] });
    assert.deepEqual(planBorrado(board, TRABAJO.id, 'cerrar'), { mover: [], cerrar: ['1', '4'] });
    assert.deepEqual(planBorrado(board, 'cnone0000', 'cerrar'), { mover: [], cerrar: [] });
    const plantillas = { A: [{ id: 'a', contenedor: TRABAJO.id }, { id: 'b', contenedor: CASA.id }], B: [{ id: 'c' }] };
    assert.equal(olvidarEnPlantillas(plantillas, TRABAJO.id), true);
    assert.deepEqual(plantillas, { A: [{ id: 'a' }, { id: 'b', contenedor: CASA.id }], B: [{ id: 'c' }] });
    assert.equal(olvidarEnPlantillas(plantillas, TRABAJO.id), false);
  });
});

describe('notification answers per container', () => {
  test('keys: the site alone for the default container, "<id> <site>" for another; anything else is not a key', () => {
    assert.equal(claveRespuesta('', 'https://a.example'), 'https://a.example');
    assert.equal(claveRespuesta(TRABAJO.id, 'https://a.example'), 'cwork0001 https://a.example');
    const casos = [
      ['https://a.example', { contenedor: '', sitio: 'https://a.example' }],
      ['cwork0001 https://a.example', { contenedor: 'cwork0001', sitio: 'https://a.example' }],
      ['CWORK https://a.example', null],
      ['cwork0001 https://a.example/', null],
      ['cwork0001', null],
      [' https://a.example', null],
    ];
    for (const [k, esperado] of casos) assert.deepEqual(partirClave(k), esperado, k);
  });

  test('old answers read as the default container\'s; one container\'s answers are kept apart and forgotten alone', () => {
    const viejo = JSON.stringify({ 'https://a.example': 'block' });
    let r = leerRespuestas(viejo).respuestas;
    r = conRespuesta(r, 'https://a.example', true, TRABAJO.id);
    r = conRespuesta(r, 'https://b.example', false, CASA.id);
    assert.deepEqual(r, { 'https://a.example': 'block', 'cwork0001 https://a.example': 'allow', 'chome0002 https://b.example': 'block' });
    assert.deepEqual(leerRespuestas(JSON.stringify(r)), { respuestas: r, descartadas: [] });
    assert.deepEqual(listaSitios(r), [
      { sitio: 'https://a.example', permitido: false },
      { sitio: 'https://b.example', permitido: false, contenedor: CASA.id },
      { sitio: 'https://a.example', permitido: true, contenedor: TRABAJO.id },
    ]);
    assert.deepEqual(sinContenedor(r, TRABAJO.id), { 'https://a.example': 'block', 'chome0002 https://b.example': 'block' });
    assert.deepEqual(leerRespuestas(JSON.stringify({ 'bad/id https://a.example': 'allow' })).descartadas, ['bad/id https://a.example']);
  });
});

describe('the store', () => {
  let n = 0;
  /** A fresh copy of the store module over `almacen` (it reads the list once). */
  async function tienda(almacen) {
    globalThis.localStorage = almacen;
    return import(`../modules/contenedores.js?${++n}`);
  }

  test('an unreadable list is kept under .corrupt and starts empty; a good one reads back', async (t) => {
    const previo = globalThis.localStorage;
    t.after(() => (globalThis.localStorage = previo));
    const errores = t.mock.method(console, 'error', () => {});
    const roto = new AlmacenFalso({ items: { zt_contenedores: '[{"id":' } });
    const c = await tienda(roto);
    assert.deepEqual(c.listaContenedores(), []);
    assert.equal(roto.getItem('zt_contenedores.corrupt'), '[{"id":');
    assert.equal(errores.mock.callCount(), 1);
    const bueno = await tienda(new AlmacenFalso({ items: { zt_contenedores: JSON.stringify([TRABAJO]) } }));
    assert.deepEqual(bueno.listaContenedores(), [TRABAJO]);
    assert.equal(bueno.contenedorDe({ id: '1', contenedor: TRABAJO.id }), TRABAJO.id);
    assert.equal(bueno.contenedorDe({ id: '1', contenedor: 'cgone0003' }), '');
  });

  test('a change the store refuses is not kept, and says so', async (t) => {
    const previo = globalThis.localStorage;
    t.after(() => (globalThis.localStorage = previo));
    t.mock.method(console, 'error', () => {});
    const texto = JSON.stringify([TRABAJO]);
    const almacen = new AlmacenFalso({ items: { zt_contenedores: texto } });
    const c = await tienda(almacen);
    const oidos = [];
    c.alCambiarContenedores(() => oidos.push(c.listaContenedores().length));
    almacen.cuota = 0;
    assert.equal(c.crearContenedor('Home', PALETA[1].color), null);
    assert.equal(c.cambiarContenedor(TRABAJO.id, { nombre: 'Office' }), false);
    assert.equal(c.quitarContenedor(TRABAJO.id), false);
    assert.deepEqual(c.listaContenedores(), [TRABAJO]);
    assert.equal(almacen.getItem('zt_contenedores'), texto);
    assert.deepEqual(oidos, []);
    almacen.cuota = Infinity;
    // Bad input changes nothing either.
    assert.equal(c.crearContenedor('  ', PALETA[1].color), null);
    assert.equal(c.crearContenedor('Home', '#000000'), null);
    assert.equal(c.cambiarContenedor(TRABAJO.id, { color: 'red' }), false);
    const casa = c.crearContenedor(' Home ', PALETA[1].color);
    assert.deepEqual([casa.nombre, casa.color], ['Home', PALETA[1].color]);
    assert.equal(c.cambiarContenedor(TRABAJO.id, { nombre: 'Office' }), true);
    assert.deepEqual(JSON.parse(almacen.getItem('zt_contenedores')).map((x) => x.nombre), ['Office', 'Home']);
    assert.deepEqual(oidos, [2, 2]);
  });
});
