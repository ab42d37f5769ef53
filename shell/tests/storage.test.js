import { test, describe, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { AlmacenFalso } from './almacen-falso.js';
import { state } from '../modules/state.js';
import { _guardarEn, _leerEstado, cargarEstado, guardarEstado } from '../modules/storage.js';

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
