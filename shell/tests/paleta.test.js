// The command palette's ranking: for a board, its lists and its actions,
// which offer comes first for what the user types.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { conReciente, distancia, leerRecientes, normalizar, resultados } from '../modules/paleta-calculo.js';

/** @type {import('../modules/paleta-calculo.js').Oferta[]} */
const OFERTAS = [
  { clave: 'panel:1', tipo: 'panel', titulo: 'Inbox (3) - Mail', detalle: 'https://mail.example.com/inbox' },
  { clave: 'panel:2', tipo: 'panel', titulo: 'Weather', detalle: 'https://weather.test/' },
  { clave: 'tab:2:1', tipo: 'tab', titulo: 'Radar map', detalle: 'https://weather.test/radar' },
  { clave: 'fav:https://news.test/', tipo: 'favorito', titulo: 'Daily news', detalle: 'https://news.test/' },
  { clave: 'hist:https://github.test/zt', tipo: 'historial', titulo: 'github.test/zt', detalle: 'https://github.test/zt' },
  { clave: 'hist:https://nature.test/', tipo: 'historial', titulo: 'nature.test', detalle: 'https://nature.test/' },
  { clave: 'tpl:Trabajo', tipo: 'plantilla', titulo: 'Trabajo', detalle: '' },
  { clave: 'tpl:Música', tipo: 'plantilla', titulo: 'Música', detalle: '' },
  { clave: 'act:note', tipo: 'accion', titulo: 'New note', detalle: '' },
  { clave: 'act:theme', tipo: 'accion', titulo: 'Light or dark theme', detalle: '' },
  { clave: 'act:lang-de', tipo: 'accion', titulo: 'Language: Deutsch (DE)', detalle: '' },
  { clave: 'act:menu-history', tipo: 'accion', titulo: 'Open menu: History', detalle: '' },
];

describe('first result for a query', () => {
  // [typed, recent keys, expected first key, why]
  const casos = [
    ['inbox', [], 'panel:1', 'a panel by its title'],
    ['mail.example', [], 'panel:1', 'a panel by its address'],
    ['radar', [], 'tab:2:1', 'a tab inside a panel'],
    ['weather', [], 'panel:2', 'the panel before its tab when both match alike'],
    ['weather', ['tab:2:1'], 'tab:2:1', 'a recent choice wins among close matches'],
    ['news', [], 'fav:https://news.test/', 'a favorite'],
    ['github', [], 'hist:https://github.test/zt', 'a history entry'],
    ['trabajo', [], 'tpl:Trabajo', 'a template'],
    ['musica', [], 'tpl:Música', 'accents do not matter'],
    ['MÚSICA', [], 'tpl:Música', 'nor letter case'],
    ['wether', [], 'panel:2', 'one letter left out'],
    ['weahter', [], 'panel:2', 'two letters swapped'],
    ['note', [], 'act:note', 'an action'],
    ['dark', [], 'act:theme', 'an action by a later word'],
    ['deutsch', [], 'act:lang-de', 'a language'],
    ['example.org', [], 'dir:', 'an address opens as typed'],
    ['https://other.test/page', [], 'dir:', 'a full address'],
    ['weather.test', [], 'panel:2', 'an address already open: the panel first'],
    ['xyzzy plugh', [], 'web:', 'words that match nothing are searched for'],
    ['', ['act:theme'], 'act:theme', 'nothing typed: the recent choice first'],
    ['', [], 'panel:1', 'nothing typed, nothing recent: the open panels'],
  ];
  for (const [texto, recientes, esperado, nota] of casos) {
    test(`${nota} (${JSON.stringify(texto)})`, () => {
      const r = resultados(texto, OFERTAS, recientes);
      assert.ok(r.length > 0, 'no result');
      assert.equal(r[0].clave, esperado, r.map((o) => o.clave).join(', '));
    });
  }
});

describe('matching', () => {
  test('every typed word must match', () => {
    assert.deepEqual(resultados('radar weather', OFERTAS).map((o) => o.clave).slice(0, 1), ['tab:2:1']);
    const r = resultados('radar inbox', OFERTAS).map((o) => o.clave);
    assert.ok(!r.includes('tab:2:1') && !r.includes('panel:1'), r.join(', '));
  });
  test('short terms forgive no typo', () => {
    const r = resultados('wrx', OFERTAS).map((o) => o.clave);
    assert.deepEqual(r, ['web:']);
  });
  test('at most the asked number of results', () => {
    assert.equal(resultados('', OFERTAS, [], 5).length, 5);
  });
  test('distance counts an exchange of neighbours as one edit and stops past its bound', () => {
    assert.equal(distancia('weahter', 'weather', 2), 1);
    assert.equal(distancia('abc', 'abc', 1), 0);
    assert.equal(distancia('abcdef', 'uvwxyz', 2), 3);
    assert.equal(normalizar('  Crème   Brûlée '), 'creme brulee');
  });
});

describe('recent choices', () => {
  test('newest first, once each, within the bound; typed addresses are not kept', () => {
    let r = conReciente([], 'a');
    r = conReciente(r, 'b');
    r = conReciente(r, 'a');
    assert.deepEqual(r, ['a', 'b']);
    assert.deepEqual(conReciente(r, 'dir:'), ['a', 'b']);
    assert.equal(conReciente(Array.from({ length: 30 }, (_, i) => `k${i}`), 'n').length, 20);
  });
  test('a stored list that does not read is empty', () => {
    assert.deepEqual(leerRecientes('["a",3,"b"]'), ['a', 'b']);
    for (const t of [null, '', '{', '{"a":1}']) assert.deepEqual(leerRecientes(t), [], String(t));
  });
});
