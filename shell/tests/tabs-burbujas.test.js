// Tab names, the active tab after a close, and the bubble dock's colour,
// placement and unread rules.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { indiceTrasCerrar, nombreTab } from '../modules/tabs.js';
import { ajusteAlRiel, colocacionFlotante, colorBurbuja, posicionNuevaBurbuja, textoBadge, textoColorBurbuja } from '../modules/burbujas.js';
import { _noLeidosDelTitulo } from '../modules/links-calculo.js';

describe('tab names in the strip', () => {
  const casos = [
    [{ url: 'about:blank', titulo: null }, '—', 'a blank tab has no host'],
    [{ url: 'https://www.example.com/a', titulo: null }, 'Example.com', 'host without www, first letter upper case'],
    [{ url: 'https://mail.site.org/', titulo: '   ' }, 'Mail.site.org', 'a blank title is no title'],
    [{ url: 'https://x.org/', titulo: '  Inbox  ' }, 'Inbox', 'trimmed'],
    [{ url: 'https://x.org/', titulo: 'abcdefghijklmnopqr' }, 'abcdefghijklmnopqr', '18 characters stay whole'],
    [{ url: 'https://x.org/', titulo: 'abcdefghijklmnopqrstuvwxy' }, 'abcdefghijklmnopqr…', '25 characters: the first 18 and an ellipsis'],
    [{ url: 'https://x.org/', titulo: '😀'.repeat(20) }, '😀'.repeat(18) + '…', 'characters, not UTF-16 units'],
    [{ url: 'not an address', titulo: null }, '—', 'an address that does not parse'],
  ];
  for (const [tab, nombre, nota] of casos) {
    test(nota, () => assert.equal(nombreTab(tab), nombre));
  }
});

describe('the active tab after a close', () => {
  // [active, closed, tabs before the close, active after]
  const casos = [
    [1, 1, 3, 1, 'the active middle tab: the one to its right'],
    [2, 2, 3, 1, 'the active last tab: the one to its left'],
    [2, 0, 3, 1, 'a tab left of the active one: the same page stays active'],
    [0, 2, 3, 0, 'a tab right of the active one: nothing moves'],
    [0, 0, 2, 0, 'the active first of two: the other one'],
    [3, 1, 5, 2, 'left of the active one in a longer strip'],
  ];
  for (const [activa, i, n, esperado, nota] of casos) {
    test(nota, () => assert.equal(indiceTrasCerrar(activa, i, n), esperado));
  }

  test('the result always names the same page, or the neighbour when the active one closed', () => {
    for (let n = 2; n <= 6; n++) {
      for (let activa = 0; activa < n; activa++) {
        for (let i = 0; i < n; i++) {
          const tabs = [...Array(n).keys()];
          const paginaActiva = tabs[activa];
          tabs.splice(i, 1);
          const nueva = indiceTrasCerrar(activa, i, n);
          assert.ok(nueva >= 0 && nueva < tabs.length, `${activa}/${i}/${n}`);
          if (i !== activa) assert.equal(tabs[nueva], paginaActiva, `${activa}/${i}/${n}`);
          else assert.equal(tabs[nueva], activa < n - 1 ? activa + 1 : activa - 1, `${activa}/${i}/${n}`);
        }
      }
    }
  });
});

describe('bubble colour', () => {
  test('hue = (h × 31 + code unit) mod 360 over the text', () => {
    assert.equal(colorBurbuja('abc'), 234);
    assert.equal(colorBurbuja(''), 0);
    assert.equal(colorBurbuja('a'), 97);
  });
  const casos = [
    [{ id: '7', url: 'https://www.chat.example/x' }, 'chat.example', 'host without www'],
    [{ id: '7', url: '', isNote: true }, '7', 'a note: its id'],
    [{ id: '8', url: 'nonsense' }, '8', 'an address that does not parse: the id'],
  ];
  for (const [data, texto, nota] of casos) test(nota, () => assert.equal(textoColorBurbuja(data), texto));
});

describe('floating placement', () => {
  const v = { w: 1280, h: 800, top: 38 };
  test('new bubbles open against the rail at 1280 px: a note at x 906, a web bubble at x 846', () => {
    assert.deepEqual(posicionNuevaBurbuja(320, v), { x: 906, y: 46 });
    assert.deepEqual(posicionNuevaBurbuja(380, v), { x: 846, y: 46 });
    assert.deepEqual(colocacionFlotante({ width: 320, height: 240 }, v), { x: 906, y: 46, width: 320, height: 240 });
    assert.deepEqual(colocacionFlotante({ width: 380, height: 520 }, v), { x: 846, y: 46, width: 380, height: 520 });
  });
  // [record, window, expected box, reason]
  const casos = [
    [{ burbW: 500, burbH: 300, width: 380, height: 520 }, v, { x: 726, y: 46, width: 500, height: 300 }, 'the preferred size wins over the size'],
    [{}, v, { x: 866, y: 46, width: 360, height: 460 }, 'no size at all: 360 × 460'],
    [{ burbW: 5000, burbH: 5000 }, v, { x: 2, y: 46, width: 1224, height: 746 }, 'clamped to railX − 12 and the height under the toolbar'],
    [{ burbW: 100, burbH: 50 }, v, { x: 1006, y: 46, width: 220, height: 160 }, 'never below 220 × 160'],
    [{ burbW: 400, burbH: 400 }, { w: 200, h: 150, top: 38 }, { x: 0, y: 46, width: 220, height: 160 }, 'a tiny window: the minimums, at x 0'],
    [{ burbW: 'x', burbH: -3, width: 300, height: 200 }, v, { x: 926, y: 46, width: 300, height: 200 }, 'a preferred size that is no positive number is ignored'],
  ];
  for (const [data, ventana, esperado, nota] of casos) {
    test(nota, () => assert.deepEqual(colocacionFlotante(data, ventana), esperado));
  }

  test('an open window that reaches over the rail after a resize moves left of it', () => {
    const estrecha = { w: 900, h: 800, top: 38 };
    assert.equal(ajusteAlRiel({ x: 100, y: 60, width: 380, height: 500 }, estrecha), null, 'left of the rail: unchanged');
    assert.deepEqual(ajusteAlRiel({ x: 846, y: 60, width: 380, height: 500 }, estrecha), { x: 466, y: 60, width: 380, height: 500 });
    assert.deepEqual(ajusteAlRiel({ x: 846, y: 60, width: 380, height: 500 }, { w: 300, h: 800, top: 38 }), { x: 2, y: 60, width: 244, height: 500 });
  });
});

describe('bubble badges', () => {
  const casos = [
    ['(3) Chat', 3, '3'],
    ['Inbox (120)', 120, '99+'],
    ['• Chat', 0, ''],
    ['Chat', null, null],
    ['(0) Inbox', null, null],
  ];
  for (const [titulo, n, texto] of casos) {
    test(JSON.stringify(titulo), () => {
      assert.equal(_noLeidosDelTitulo(titulo), n);
      if (n !== null) assert.equal(textoBadge(n), texto);
    });
  }
});
