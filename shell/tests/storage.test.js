import { test, describe, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { AlmacenFalso } from './almacen-falso.js';
import { state } from '../modules/state.js';
import {
  _guardarEn,
  _leerEstado,
  alCambiarGuardado,
  cargarEstado,
  guardadoActivo,
  guardarEstado,
  registrarDiario,
  registrarLiberador,
} from '../modules/storage.js';
import { costeEscritura, nombresEnOrden, PRESUPUESTO_ALMACEN } from '../modules/almacen-calculo.js';
import { ponerWorkspace } from '../modules/workspaces-calculo.js';
import { agregarFavorito } from '../modules/favoritos.js';

const CLAVES = ['miniPantallasState', 'workspacesState', 'zt_workspaces_orden', 'favoritesState', 'isDarkMode'];

function estado({ pantallas = [], workspaces = {}, favorites = [], ordenWorkspaces = Object.keys(workspaces) } = {}) {
  return { pantallas, workspaces, ordenWorkspaces, favorites };
}

const recorteGuardado = {
  id: '1700000000000',
  url: 'https://example.com/',
  x: 10, y: 50, width: 420, height: 310,
  modo: 'recortar',
  crop: { absX: 5, absY: 6, absW: 300, absH: 200, origWebviewW: 1280, origWebviewH: 720 },
  freezeSize: true, origW: 400, origH: 300,
  tabs: [{ url: 'https://example.com/', titulo: null, wid: 'tabc' }], tabActiva: 7,
  campoDesconocido: { a: [1, 2] },
};

describe('saving and reading the state', () => {
  test('writes the keys in order, and reads every field back unchanged', () => {
    const store = new AlmacenFalso();
    const st = estado({
      pantallas: [recorteGuardado, { id: '2', isNote: true, url: '', noteText: 'hola <b>', x: 1, y: 2, width: 300, height: 200, modo: 'adaptar' }],
      workspaces: { Estudio: [{ id: 'ws-1', url: 'https://a.example/', zoom: 1 }] },
      favorites: [{ name: 'Example', url: 'https://example.com/', addedAt: 5 }],
    });
    assert.equal(_guardarEn(store, st, true, new Map()), true);
    assert.deepEqual(store.escrituras, CLAVES);
    const leido = _leerEstado(store, new Map());
    assert.deepEqual(leido, { ...st, oscuro: true });
    // Every save rewrites every key, even when nothing changed.
    _guardarEn(store, st, false, new Map());
    assert.deepEqual(store.escrituras, [...CLAVES, ...CLAVES]);
    assert.equal(store.getItem('isDarkMode'), 'false');
  });

  test('absent keys read as an empty board, no templates, no favorites, light theme', () => {
    assert.deepEqual(_leerEstado(new AlmacenFalso(), new Map()), {
      pantallas: undefined, workspaces: undefined, ordenWorkspaces: undefined, favorites: undefined, oscuro: false,
    });
  });
});

describe('unreadable stored values', () => {
  const casos = [
    ['miniPantallasState', '[{"id":"1",'],
    ['miniPantallasState', '{"id":"1"}'],
    ['workspacesState', 'not json'],
    ['workspacesState', '[[]]'],
    ['favoritesState', '{}'],
    ['isDarkMode', 'yes'],
  ];
  for (const [clave, texto] of casos) {
    test(`${clave} = ${texto}: kept under a backup key, that part starts empty, the rest loads`, (t) => {
      t.mock.method(console, 'error', () => {});
      const buenos = {
        miniPantallasState: JSON.stringify([{ id: '9' }]),
        workspacesState: JSON.stringify({ W: [] }),
        favoritesState: JSON.stringify([{ name: 'n', url: 'u', addedAt: 1 }]),
        isDarkMode: 'true',
      };
      const store = new AlmacenFalso({ items: { ...buenos, [clave]: texto } });
      const protegidas = new Map();
      const leido = _leerEstado(store, protegidas);
      assert.equal(store.getItem(clave + '.corrupt'), texto);
      const esperado = {
        pantallas: [{ id: '9' }], workspaces: { W: [] }, ordenWorkspaces: undefined, favorites: [{ name: 'n', url: 'u', addedAt: 1 }], oscuro: true,
        miniPantallasState: ['pantallas', undefined], workspacesState: ['workspaces', undefined],
        favoritesState: ['favorites', undefined], isDarkMode: ['oscuro', false],
      };
      const [campo, vacio] = esperado[clave];
      assert.deepEqual(leido[campo], vacio);
      for (const otro of ['pantallas', 'workspaces', 'favorites', 'oscuro']) {
        if (otro !== campo) assert.deepEqual(leido[otro], esperado[otro]);
      }
      // The next save overwrites the key but never the backup.
      _guardarEn(store, estado(), false, protegidas);
      assert.equal(store.getItem(clave + '.corrupt'), texto);
      assert.equal(protegidas.size, 0);
    });
  }

  test('an earlier, different backup is not overwritten', (t) => {
    t.mock.method(console, 'error', () => {});
    const store = new AlmacenFalso({ items: { favoritesState: 'v2{', 'favoritesState.corrupt': 'v1{' } });
    _leerEstado(store, new Map());
    assert.equal(store.getItem('favoritesState.corrupt'), 'v1{');
    const copias = [...store.m.keys()].filter((k) => k.startsWith('favoritesState.corrupt.'));
    assert.equal(copias.length, 1);
    assert.equal(store.getItem(copias[0]), 'v2{');
  });

  test('when the backup cannot be written, later saves leave the unreadable key alone', (t) => {
    t.mock.method(console, 'error', () => {});
    const texto = '[{"id":"1", broken';
    const store = new AlmacenFalso({ items: { miniPantallasState: texto } });
    store.cuota = store._tamano(); // no room for a copy
    const protegidas = new Map();
    assert.equal(_leerEstado(store, protegidas).pantallas, undefined);
    assert.equal(store.getItem('miniPantallasState.corrupt'), null);
    store.cuota = Infinity;
    assert.equal(_guardarEn(store, estado({ favorites: [{ name: 'a', url: 'b', addedAt: 1 }] }), false, protegidas), true);
    assert.equal(store.getItem('miniPantallasState'), texto);
    assert.equal(store.getItem('favoritesState'), '[{"name":"a","url":"b","addedAt":1}]');
  });
});

describe('a save refused for lack of space', () => {
  const previo = estado({ pantallas: [{ id: '1', url: 'https://a.example/' }], favorites: [{ name: 'a', url: 'b', addedAt: 1 }] });

  for (const [quien, crecer] of [
    ['the first key', (st) => st.pantallas.push({ id: '2', noteText: 'x'.repeat(5000) })],
    ['a later key', (st) => st.favorites.push({ name: 'x'.repeat(5000), url: 'u', addedAt: 2 })],
  ]) {
    test(`failing on ${quien} leaves the previous state stored and readable`, (t) => {
      t.mock.method(console, 'error', () => {});
      const store = new AlmacenFalso();
      _guardarEn(store, previo, false, new Map());
      const antes = new Map(store.m);
      store.cuota = store._tamano() + 1000;
      const nuevo = structuredClone(previo);
      crecer(nuevo);
      nuevo.pantallas[0].url = 'https://changed.example/';
      assert.equal(_guardarEn(store, nuevo, true, new Map()), false);
      assert.deepEqual(store.m, antes);
      assert.deepEqual(_leerEstado(store, new Map()), { ...previo, oscuro: false });
      assert.ok(console.error.mock.callCount() >= 1, 'the refusal is logged');
    });
  }
});

describe('cargarEstado', () => {
  let store;
  beforeEach(() => {
    store = new AlmacenFalso();
    globalThis.localStorage = store;
    state.pantallas.length = 0;
    for (const k of Object.keys(state.workspaces)) delete state.workspaces[k];
    state.favorites.length = 0;
  });
  afterEach(() => {
    delete globalThis.localStorage;
  });

  test('refills the containers in place and keeps the identity of records in memory', () => {
    const { pantallas, workspaces, favorites } = state;
    const a = { id: 'a', url: 'https://a.example/', x: 1 };
    state.pantallas.push(a, { id: 'b', url: 'https://b.example/' });
    state.workspaces.Viejo = [];
    assert.equal(guardarEstado(), true);

    a.x = 999; // changed in memory, not saved
    a.soloEnMemoria = true;
    cargarEstado();
    cargarEstado();
    assert.equal(state.pantallas, pantallas);
    assert.equal(state.workspaces, workspaces);
    assert.equal(state.favorites, favorites);
    assert.equal(state.pantallas[0], a, 'same record object');
    assert.equal(a.x, 1, 'stored value wins');
    assert.equal(a.soloEnMemoria, true, 'fields the stored record lacks stay');
    assert.deepEqual(state.pantallas.map((p) => p.id), ['a', 'b']);
    assert.deepEqual(Object.keys(state.workspaces), ['Viejo']);
  });

  test('a stored empty list leaves the records in memory untouched; templates and favorites are replaced', () => {
    store.setItem('miniPantallasState', '[]');
    store.setItem('workspacesState', '{"Nuevo":[]}');
    store.setItem('favoritesState', '[{"name":"n","url":"u","addedAt":1}]');
    const a = { id: 'a' };
    state.pantallas.push(a);
    state.workspaces.Viejo = [];
    state.favorites.push({ name: 'old', url: 'o', addedAt: 0 });
    let vacio = 0;
    cargarEstado(undefined, () => vacio++);
    assert.deepEqual(state.pantallas, [a]);
    assert.deepEqual(state.workspaces, { Nuevo: [] });
    assert.deepEqual(state.favorites, [{ name: 'n', url: 'u', addedAt: 1 }]);
    assert.equal(vacio, 1);
  });

  test('a record with an out-of-range tabActiva loads unchanged', () => {
    store.setItem('miniPantallasState', JSON.stringify([recorteGuardado]));
    cargarEstado();
    assert.deepEqual(state.pantallas, [recorteGuardado]);
  });
});

describe('stored lists with damaged entries', () => {
  const buena = { id: 'a', url: 'https://a.example/', tabs: [{ url: 'https://a.example/', wid: 't1' }, null, { titulo: 'sin url' }, { url: 'https://a2.example/', wid: 't2' }], tabActiva: 3 };
  const casos = [
    {
      clave: 'miniPantallasState', campo: 'pantallas',
      guardado: [null, buena, 7, { url: 'https://sin-id.example/' }, { id: 'a', url: 'https://repetido.example/' }, { id: 'n', url: 5 }, { id: 'b', isNote: true, noteText: 'x' }],
      leido: [{ ...buena, tabs: [buena.tabs[0], buena.tabs[3]], tabActiva: 1 }, { id: 'b', isNote: true, noteText: 'x' }],
      omitidas: 7,
      cambiar: (st) => st.pantallas.pop(),
    },
    {
      clave: 'workspacesState', campo: 'workspaces',
      guardado: { Uno: [buena, null], Roto: 'x', Dos: [] },
      leido: { Uno: [{ ...buena, tabs: [buena.tabs[0], buena.tabs[3]], tabActiva: 1 }], Dos: [] },
      omitidas: 4,
      cambiar: (st) => delete st.workspaces.Dos,
    },
    {
      clave: 'favoritesState', campo: 'favorites',
      guardado: [null, 3, { name: 'sin url' }, { name: 'u', url: 5 }, { name: 'A', url: 'https://a.example/', addedAt: 1 }, { url: 'https://b.example/' }],
      leido: [{ name: 'A', url: 'https://a.example/', addedAt: 1 }, { url: 'https://b.example/' }],
      omitidas: 4,
      cambiar: (st) => st.favorites.push({ name: 'C', url: 'https://c.example/', addedAt: 2 }),
    },
  ];
  for (const { clave, campo, guardado, leido, omitidas, cambiar } of casos) {
    test(`${clave}: the readable entries load, the rest are logged; the stored text stays until that list changes, then is kept aside`, (t) => {
      const lineas = [];
      registrarDiario((l) => lineas.push(l));
      t.after(() => registrarDiario((l) => console.error(l)));
      const texto = JSON.stringify(guardado);
      const store = new AlmacenFalso({ items: { [clave]: texto } });
      const originales = new Map();
      const l = _leerEstado(store, originales);
      assert.deepEqual(l[campo], leido);
      assert.equal(lineas.filter((x) => x.includes(clave)).length, omitidas, lineas.join('\n'));
      const st = estado({ [campo]: l[campo] });
      assert.equal(_guardarEn(store, st, false, originales), true);
      assert.equal(store.getItem(clave), texto, 'unchanged: the stored text is left as it was');
      assert.equal(store.getItem(clave + '.corrupt'), null);
      cambiar(st);
      assert.equal(_guardarEn(store, st, false, originales), true);
      assert.equal(store.getItem(clave + '.corrupt'), texto, 'kept aside before it is written over');
      assert.deepEqual(JSON.parse(store.getItem(clave)), st[campo]);
    });
  }

  test('a backup that does not fit fails the save that would write over the text, until room is made', (t) => {
    t.mock.method(console, 'error', () => {});
    const texto = JSON.stringify([null, { name: 'A', url: 'https://a.example/', addedAt: 1 }]);
    const store = new AlmacenFalso({ items: { favoritesState: texto, relleno: 'x'.repeat(100) } });
    const originales = new Map();
    const st = estado({ favorites: _leerEstado(store, originales).favorites });
    st.favorites.push({ name: 'B', url: 'https://b.example/', addedAt: 2 });
    store.cuota = store._tamano() + 120;
    let pedidos = 0;
    assert.equal(_guardarEn(store, st, false, originales, () => (pedidos++, 0)), false);
    assert.ok(pedidos > 0, 'room was asked for');
    assert.equal(store.getItem('favoritesState'), texto);
    // The caller frees room (here: the filler goes) and the next save works.
    assert.equal(_guardarEn(store, st, false, originales, () => (store.removeItem('relleno'), 107)), true);
    assert.equal(store.getItem('favoritesState.corrupt'), texto);
    assert.deepEqual(JSON.parse(store.getItem('favoritesState')), st.favorites);
  });
});

describe('template order', () => {
  test('names that look like numbers keep the order they were stored in, through saving and loading', () => {
    const store = new AlmacenFalso();
    const workspaces = {};
    const ordenWorkspaces = [];
    for (const n of ['Zeta', '7', 'Alfa', '2024', '__proto__']) ponerWorkspace(workspaces, n, [], ordenWorkspaces);
    assert.deepEqual(Object.keys(workspaces), ['7', '2024', 'Zeta', 'Alfa', '__proto__'], 'the map alone cannot keep it');
    assert.equal(_guardarEn(store, { pantallas: [], workspaces, ordenWorkspaces, favorites: [] }, false, new Map()), true);
    const l = _leerEstado(store, new Map());
    assert.deepEqual(nombresEnOrden(l.workspaces, l.ordenWorkspaces), ['Zeta', '7', 'Alfa', '2024', '__proto__']);
    assert.deepEqual(JSON.parse(store.getItem('workspacesState')), { 7: [], 2024: [], Zeta: [], Alfa: [], ['__proto__']: [] }, 'the map is stored as older versions wrote it');
  });

  const mapa = { 7: [], A: [], B: [] };
  const casos = [
    ['no stored order (older versions): the map order', undefined, ['7', 'A', 'B']],
    ['a full order', ['B', '7', 'A'], ['B', '7', 'A']],
    ['a partial order: the names it lacks follow', ['B'], ['B', '7', 'A']],
    ['names of deleted templates, repeats and non-text are ignored', ['X', 'A', 5, 'A', null, '7'], ['A', '7', 'B']],
    ['not a list', 'B,A', ['7', 'A', 'B']],
  ];
  for (const [nombre, orden, esperado] of casos) test(nombre, () => assert.deepEqual(nombresEnOrden(mapa, orden), esperado));

  test('a stored order that is not a list loads as no order', (t) => {
    t.mock.method(console, 'error', () => {});
    const store = new AlmacenFalso({ items: { workspacesState: '{"B":[],"A":[]}', zt_workspaces_orden: '{"x":1}' } });
    const l = _leerEstado(store, new Map());
    assert.equal(l.ordenWorkspaces, undefined);
    assert.deepEqual(nombresEnOrden(l.workspaces, l.ordenWorkspaces), ['B', 'A']);
  });
});

describe('the budget', () => {
  const st = () => estado({ pantallas: [{ id: '1', noteText: 'n'.repeat(2000) }] });

  test('what a write costs: new texts and new keys less what they replace', () => {
    const leer = (k) => ({ a: 'xxxx', b: 'yy' })[k] ?? null;
    assert.equal(costeEscritura(leer, [['a', 'x'], ['b', 'yyyyy'], ['nueva', '123']]), -3 + 3 + 5 + 3);
  });

  test('a refused write frees room and is tried again; the shrinking keys go first then', (t) => {
    t.mock.method(console, 'error', () => {});
    const store = new AlmacenFalso({ items: { historial: 'h'.repeat(5000), workspacesState: JSON.stringify({ Grande: [{ id: 'g', noteText: 'g'.repeat(1500) }] }) } });
    store.cuota = store._tamano() + 1000;
    const pedidos = [];
    const liberar = (n) => {
      pedidos.push(n);
      const antes = store.getItem('historial').length;
      store.setItem('historial', 'h'.repeat(Math.max(0, antes - n)));
      return antes - store.getItem('historial').length;
    };
    const nuevo = st(); // the board grows by 2000, the templates shrink by 1500
    assert.equal(_guardarEn(store, nuevo, false, new Map(), liberar), true);
    assert.equal(pedidos.length, 1);
    assert.ok(pedidos[0] >= 1024);
    assert.deepEqual(JSON.parse(store.getItem('miniPantallasState')), nuevo.pantallas);
    assert.deepEqual(JSON.parse(store.getItem('workspacesState')), {});
  });

  test('a write that would pass the budget frees room before it is tried', () => {
    const store = new AlmacenFalso({ items: { relleno: 'r'.repeat(PRESUPUESTO_ALMACEN - 1000) } });
    const pedidos = [];
    assert.equal(_guardarEn(store, st(), false, new Map(), (n) => (pedidos.push(n), 0)), true, 'the store itself has room');
    assert.equal(pedidos.length, 1);
    assert.ok(pedidos[0] > 1000 && pedidos[0] < 3000, String(pedidos[0]));
  });

  test('when nothing more can be freed the save answers false and the previous snapshot stays', (t) => {
    t.mock.method(console, 'error', () => {});
    const store = new AlmacenFalso();
    _guardarEn(store, estado(), false, new Map());
    const antes = new Map(store.m);
    store.cuota = store._tamano() + 100;
    let llamadas = 0;
    assert.equal(_guardarEn(store, st(), false, new Map(), () => (llamadas++ < 2 ? 10 : 0)), false);
    assert.equal(llamadas, 3, 'asked until nothing more came');
    assert.deepEqual(store.m, antes);
  });

  describe('guardarEstado and who listens', () => {
    let store;
    beforeEach(() => {
      store = new AlmacenFalso();
      globalThis.localStorage = store;
      state.pantallas.length = 0;
    });
    afterEach(() => {
      delete globalThis.localStorage;
      state.pantallas.length = 0;
    });
    test('hears once when saving stops and once when it works again; the history step makes room', (t) => {
      t.mock.method(console, 'error', () => {});
      registrarDiario(() => {});
      const oidos = [];
      alCambiarGuardado((ok) => oidos.push(ok));
      let sobra = 0;
      registrarLiberador((n) => {
        const libre = Math.min(n, sobra);
        sobra -= libre;
        if (libre > 0) store.setItem('otro', 'o'.repeat(store.getItem('otro').length - libre));
        return libre;
      });
      store.setItem('otro', 'o'.repeat(10_000));
      assert.equal(guardarEstado(), true);
      store.cuota = store._tamano() + 10;
      state.pantallas.push({ id: '1', noteText: 'x'.repeat(3000) });
      assert.equal(guardarEstado(), false);
      assert.equal(guardarEstado(), false);
      assert.equal(guardadoActivo(), false);
      sobra = 5000;
      state.pantallas[0].x = 1; // the next change tries again
      assert.equal(guardarEstado(), true);
      assert.equal(guardadoActivo(), true);
      assert.deepEqual(oidos, [false, true]);
      assert.equal(JSON.parse(store.getItem('miniPantallasState'))[0].x, 1);
      registrarDiario((l) => console.error(l));
    });
  });
});

describe('favorites with damaged entries', () => {
  beforeEach(() => {
    globalThis.localStorage = new AlmacenFalso({ items: { favoritesState: JSON.stringify([null, 4, { name: 'x' }, { name: 'A', url: 'https://a.example/', addedAt: 1 }]) } });
    state.favorites.length = 0;
  });
  afterEach(() => {
    delete globalThis.localStorage;
    state.favorites.length = 0;
  });
  test('the star still adds, once, and an address too long for a list is not added', (t) => {
    t.mock.method(console, 'error', () => {});
    cargarEstado();
    assert.deepEqual(state.favorites.map((f) => f.url), ['https://a.example/']);
    assert.equal(agregarFavorito('https://b.example/'), true);
    assert.equal(agregarFavorito('https://b.example/'), false);
    assert.equal(agregarFavorito('https://a.example/#' + 'x'.repeat(9000)), false);
    assert.deepEqual(JSON.parse(localStorage.getItem('favoritesState')).map((f) => f.url), ['https://a.example/', 'https://b.example/']);
  });
});
