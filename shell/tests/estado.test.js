import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { state, generarId, isStubbornUrl, STUBBORN_DOMAINS } from '../modules/state.js';
import { nuevoId, nuevoWid } from '../modules/utils.js';

describe('record ids', () => {
  test('records made in the same millisecond get distinct decimal ids', (t) => {
    t.mock.method(Date, 'now', () => 1700000000000);
    state.pantallas.length = 0;
    state.pantallas.push({ id: '1700000000001' }); // already on the board
    const ids = [];
    for (let i = 0; i < 5; i++) {
      const id = generarId();
      ids.push(id);
      state.pantallas.push({ id });
    }
    state.pantallas.length = 0;
    assert.equal(new Set(ids).size, 5);
    assert.ok(!ids.includes('1700000000001'));
    for (const id of ids) assert.match(id, /^\d+$/);
    assert.equal(ids[0], '1700000000000');
  });

  test('ids given out are not reused even after their record left the board', (t) => {
    t.mock.method(Date, 'now', () => 1800000000000);
    const a = generarId();
    const b = generarId(); // the board is empty: only the last id given guards this
    assert.notEqual(a, b);
  });

  test('nuevoId skips taken values', () => {
    assert.equal(nuevoId(5, new Set(['5', '6', '8'])), '7');
  });

  test('tab keys: "t" + base-36 time + base-36 random below 1000000', () => {
    assert.equal(nuevoWid(36 ** 3, 0), 't1000' + '0');
    assert.equal(nuevoWid(35, 0.999999999), 'tz' + (999999).toString(36));
  });
});

describe('isStubbornUrl', () => {
  test('the list has 12 host-name fragments', () => {
    assert.equal(STUBBORN_DOMAINS.length, 12);
    assert.equal(new Set(STUBBORN_DOMAINS).size, 12);
  });

  const casos = [
    ['https://web.whatsapp.com/', true],
    ['https://www.github.com/user/repo', true, 'contains a fragment'],
    ['https://gist.github.com.example.org/', true, 'any longer host containing it'],
    ['https://mail.google.com/mail/u/0/', true],
    ['https://accounts.google.com/signin', true],
    ['https://www.google.com/', false],
    ['https://example.com/?u=github.com', false, 'only the host name counts'],
    ['github.com', false, 'not an absolute address'],
    ['', false],
    [null, false],
    ['not a url', false],
  ];
  for (const [url, esperado, nota] of casos) {
    test(`${JSON.stringify(url)} → ${esperado}${nota ? ` (${nota})` : ''}`, () => {
      assert.equal(isStubbornUrl(url), esperado);
    });
  }
});
