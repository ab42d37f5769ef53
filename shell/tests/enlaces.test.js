// Pure helpers for links, titles and the browser's tab list.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  _noLeidosDelTitulo,
  cortarTexto,
  crearLimitePopups,
  direccionSoltada,
  leerPestanas,
  textoAviso,
} from '../modules/enlaces.js';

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

describe('crearLimitePopups', () => {
  test('the same address within a second opens once; again after a second', () => {
    const limite = crearLimitePopups();
    assert.deepEqual([limite('https://a.com', 0), limite('https://a.com', 500), limite('https://a.com', 999), limite('https://a.com', 1000)], ['ok', 'repetido', 'repetido', 'ok']);
  });
  test('a burst of 20 different popups opens 5, and more only as the ten seconds pass', () => {
    const limite = crearLimitePopups();
    const r = Array.from({ length: 20 }, (_, i) => limite(`https://a.com/${i}`, i * 10));
    assert.equal(r.filter((v) => v === 'ok').length, 5);
    assert.deepEqual(r.slice(0, 6), ['ok', 'ok', 'ok', 'ok', 'ok', 'exceso']);
    assert.equal(limite('https://a.com/late', 9_999), 'exceso');
    assert.equal(limite('https://a.com/later', 10_000), 'ok', 'the first popup left the window');
  });
  test('a clock that goes backwards does not lock popups out', () => {
    const limite = crearLimitePopups();
    for (let i = 0; i < 5; i++) limite(`https://a.com/${i}`, 50_000);
    assert.equal(limite('https://b.com', 1_000), 'ok');
  });
});
