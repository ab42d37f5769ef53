// Pure helpers for links, titles and the browser's tab list.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  _noLeidosDelTitulo,
  cortarTexto,
  conBloqueado,
  crearLimitePopups,
  direccionSoltada,
  leerPopup,
  POPUPS_BLOQUEADOS_MAX,
  leerPestanas,
  textoAviso,
} from '../modules/links-calculo.js';

describe('_noLeidosDelTitulo', () => {
  const casos = [
    ['(3) Chat', 3],
    ['Inbox (99+)', 99],
    ['[2] Room', 2],
    ['5 new', 5],
    ['  12+ messages', 12, 'leading white space and "+"'],
    ['• Chat', 0],
    ['  · Chat', 0],
    ['* Draft', 0],
    ['🔴 Live', 0],
    ['● Room', 0],
    ['(0) Inbox', null],
    ['Chat', null],
    ['', null],
    [null, null],
    [42, null, 'not text'],
    ['😀 Party', null, 'an emoji other than the red circle'],
    ['🟠 Party', null, 'another circle emoji sharing the first UTF-16 unit of 🔴'],
    ['2024 Budget', 2024, 'a year at the start reads as a count'],
    ['2024', null, 'digits with no space after them'],
    ['Chat (1,234)', null, 'a grouped number is not digits in parentheses'],
    ['Mail [0] (7)', null, 'only the leftmost counter is read, and 0 is no count'],
    ['(0) • x', null, 'a zero counter and no leading dot'],
    ['Room [4] (9)', 4, 'the leftmost of several'],
    ['v2 (5)', 5, 'digits not followed by a space are no leading count'],
  ];
  for (const [titulo, esperado, nota] of casos) {
    test(`${JSON.stringify(titulo)}${nota ? ` (${nota})` : ''}`, () => assert.equal(_noLeidosDelTitulo(titulo), esperado));
  }
  test('badge texts', () => {
    assert.deepEqual([1, 99, 100, 2024, 0].map(textoAviso), ['1', '99', '99+', '99+', '']);
  });
});

describe('cortarTexto', () => {
  const casos = [
    ['short', 40, 'short'],
    ['a'.repeat(60), 40, 'a'.repeat(40) + '…'],
    ['a'.repeat(40), 40, 'a'.repeat(40), 'exactly the length: uncut'],
    ['a'.repeat(39) + '😀' + 'bbb', 40, 'a'.repeat(39) + '😀…', 'an emoji at the cut stays whole'],
    ['😀'.repeat(30), 40, '😀'.repeat(30), '60 UTF-16 units but 30 characters: uncut'],
    ['😀'.repeat(20), 18, '😀'.repeat(18) + '…'],
  ];
  for (const [texto, n, esperado, nota] of casos) {
    test(`${n}: ${nota ?? texto.slice(0, 12)}`, () => {
      const r = cortarTexto(texto, n);
      assert.equal(r, esperado);
      assert.equal(r.isWellFormed(), true, 'no lone surrogate');
    });
  }
});

describe('direccionSoltada', () => {
  const casos = [
    ['https://a.com', '', 'https://a.com'],
    ['# comment\r\n\r\nhttps://b.com/x\r\nhttps://c.com', 'ignored', 'https://b.com/x', 'first address line of a list'],
    ['#only a comment\n', '  https://d.com  ', 'https://d.com', 'no address line: the plain text'],
    ['', 'hello', 'hello'],
    [null, undefined, ''],
  ];
  for (const [lista, texto, esperado, nota] of casos) {
    test(nota ?? JSON.stringify([lista, texto]), () => assert.equal(direccionSoltada(lista, texto), esperado));
  }
});

describe('leerPestanas', () => {
  const validas = [{ url: 'https://a.com', title: 'A', favIconUrl: 'https://a.com/f.ico' }, { url: 'https://b.com' }];
  test('a list of tabs is kept, fields that are not text are dropped', () => {
    assert.deepEqual(leerPestanas(JSON.stringify(validas)), validas);
    assert.deepEqual(leerPestanas('[{"url":"https://a.com","title":5,"favIconUrl":null}]'), [{ url: 'https://a.com' }]);
    assert.deepEqual(leerPestanas('[]'), []);
  });
  const malas = ['{"url":"https://a.com"}', '"text"', 'null', '7', 'not json'];
  for (const m of malas) test(`not a tab list: ${m}`, () => assert.equal(leerPestanas(m), null));
  test('an entry without a text url is skipped and the others are kept', () => {
    const lista = [null, { url: 5 }, { title: 'sin url' }, 'https://a.com', validas[0], {}, validas[1]];
    assert.deepEqual(leerPestanas(JSON.stringify(lista)), validas);
  });
  test('fields are bounded: a title is cut to 1000 characters, an inline icon too long is dropped, an address too long skips its tab, at most 500 tabs', () => {
    const largo = { url: 'https://a.com', title: 'x'.repeat(5000), favIconUrl: 'data:image/png;base64,' + 'A'.repeat(20_000) };
    const enorme = { url: 'https://b.com/#' + 'z'.repeat(3 * 1024 * 1024) };
    const [p] = leerPestanas(JSON.stringify([largo, enorme]));
    assert.equal(p.title.length, 1000);
    assert.equal(p.favIconUrl, undefined);
    assert.equal(leerPestanas(JSON.stringify([enorme])).length, 0);
    assert.equal(leerPestanas(JSON.stringify(Array.from({ length: 800 }, (_, i) => ({ url: `https://t${i}.com` })))).length, 500);
  });
});

describe('leerPopup', () => {
  const casos = [
    ['the host\'s object', '{"url":" https://a.com/x ","label":"wv-1__t","gesto":true}', { url: 'https://a.com/x', origen: 'wv-1__t', gesto: true, pestana: false }],
    ['no gesture unless it is true', '{"url":"https://a.com","label":"wv-2","gesto":"yes"}', { url: 'https://a.com', origen: 'wv-2', gesto: false, pestana: false }],
    ['a link opened as a tab', '{"url":"https://a.com/b","label":"wv-3","gesto":true,"pestana":true}', { url: 'https://a.com/b', origen: 'wv-3', gesto: true, pestana: true }],
    ['no tab unless it is true', '{"url":"https://a.com","label":"wv-3","gesto":true,"pestana":1}', { url: 'https://a.com', origen: 'wv-3', gesto: true, pestana: false }],
    ['a bare address has no source', '  https://a.com  ', { url: 'https://a.com', origen: '', gesto: false, pestana: false }],
    ['an object without a text url', '{"label":"wv-1"}', null],
    ['broken JSON', '{"url":', null],
    ['not text', 42, null],
  ];
  for (const [nombre, payload, esperado] of casos) test(nombre, () => assert.deepEqual(leerPopup(payload), esperado));
});

describe('crearLimitePopups', () => {
  const pedido = (url, origen = 'wv-1', gesto = false) => ({ url, origen, gesto });

  test('the same address within a second opens once; again after a second', () => {
    const limite = crearLimitePopups();
    const a = pedido('https://a.com');
    assert.deepEqual([limite(a, 0), limite(a, 500), limite({ ...a, origen: 'wv-2' }, 999), limite(a, 1000)], ['ok', 'repetido', 'repetido', 'ok']);
  });

  test('a burst of 20 from one page opens 5, and more only as the ten seconds pass; another page has its own 5', () => {
    const limite = crearLimitePopups();
    const r = Array.from({ length: 20 }, (_, i) => limite(pedido(`https://a.com/${i}`), i * 10));
    assert.deepEqual(r.slice(0, 6), ['ok', 'ok', 'ok', 'ok', 'ok', 'exceso']);
    assert.equal(r.filter((v) => v === 'ok').length, 5);
    assert.equal(limite(pedido('https://a.com/late'), 9_999), 'exceso');
    const otra = Array.from({ length: 6 }, (_, i) => limite(pedido(`https://b.com/${i}`, 'wv-2'), 300));
    assert.deepEqual(otra, ['ok', 'ok', 'ok', 'ok', 'ok', 'exceso']);
    assert.equal(limite(pedido('https://a.com/later'), 10_000), 'ok', 'the first popup left the window');
  });

  test("the user's own clicks always open and use up nothing of the page's bound", () => {
    const limite = crearLimitePopups();
    const clics = Array.from({ length: 12 }, (_, i) => limite(pedido(`https://c.com/${i % 3}`, 'wv-1', true), i * 10));
    assert.deepEqual(new Set(clics), new Set(['ok']), 'twelve clicks in a second, repeats included');
    const solos = Array.from({ length: 6 }, (_, i) => limite(pedido(`https://d.com/${i}`), 200));
    assert.deepEqual(solos, ['ok', 'ok', 'ok', 'ok', 'ok', 'exceso']);
    assert.equal(limite(pedido('https://c.com/0'), 300), 'repetido', 'a page repeating what a click opened is still a loop');
  });

  test('a clock that goes backwards does not lock popups out', () => {
    const limite = crearLimitePopups();
    for (let i = 0; i < 5; i++) limite(pedido(`https://a.com/${i}`), 50_000);
    assert.equal(limite(pedido('https://b.com'), 1_000), 'ok');
  });
});

describe('conBloqueado', () => {
  test('each address once, in the order blocked, the newest 20', () => {
    let lista = [];
    for (const u of ['a', 'b', 'a', 'c']) lista = conBloqueado(lista, u);
    assert.deepEqual(lista, ['b', 'a', 'c']);
    for (let i = 0; i < 30; i++) lista = conBloqueado(lista, `x${i}`);
    assert.equal(lista.length, POPUPS_BLOQUEADOS_MAX);
    assert.deepEqual([lista[0], lista.at(-1)], ['x10', 'x29']);
  });
});
