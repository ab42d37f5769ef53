// The shell runs in WebKit, which honours only the prefixed form of some
// properties: a rule that gives just the standard one does nothing there.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';

const RAIZ = new URL('..', import.meta.url).pathname;
const SOLO_CON_PREFIJO = ['user-select'];

function reglas(css) {
  const sinComentarios = css.replace(/\/\*[\s\S]*?\*\//g, '');
  return [...sinComentarios.matchAll(/([^{}]+)\{([^{}]*)\}/g)].map(([, sel, cuerpo]) => ({
    sel: sel.trim(),
    decl: new Map(
      cuerpo
        .split(';')
        .map((d) => d.split(':').map((x) => x.trim()))
        .filter((d) => d.length >= 2 && d[0])
        .map(([k, ...v]) => [k, v.join(':')])
    ),
  }));
}

test('every standard property that WebKit ignores comes with its prefixed form and value', () => {
  const faltan = [];
  for (const f of readdirSync(RAIZ).filter((n) => n.endsWith('.css'))) {
    for (const { sel, decl } of reglas(readFileSync(join(RAIZ, f), 'utf8'))) {
      for (const p of SOLO_CON_PREFIJO) {
        if (decl.has(p) && decl.get(`-webkit-${p}`) !== decl.get(p)) faltan.push(`${f}: ${sel} { ${p} }`);
      }
    }
  }
  assert.deepEqual(faltan, []);
});

test('the rule reader sees a missing prefix', () => {
  const [r] = reglas('.a { user-select: none; }');
  assert.equal(r.decl.get('user-select'), 'none');
  assert.equal(r.decl.has('-webkit-user-select'), false);
});
