// @ts-check
// Undo and redo of board changes as data: a step is what one change did to
// the board's records (which records it closed, which it created, which
// fields of the others it changed, and the board's order before and after);
// undoing puts the "before" side back, redoing the "after" side. The steps
// sit on a bounded stack. Pure, so node:test covers it; deshacer.js takes
// the pictures of the board and draws what a step changes.

/** @typedef {import('./utils.js').Pantalla} Pantalla */
/** @typedef {import('./utils.js').Tab} Tab */

/** How many steps can be undone. */
export const PASOS_MAX = 50;

/** Where a panel is and how large: what a move or a resize changes. */
export const CAMPOS_GEOMETRIA = Object.freeze(['x', 'y', 'width', 'height', 'burbW', 'burbH']);

/**
 * Fields that an undo can give a shown panel without drawing it again: its
 * box, its stacking, its crop, its lock and its zoom. A change of any other
 * field (tabs, address, note text, minimised or floating state, name…)
 * draws the panel again.
 */
export const CAMPOS_EN_SITIO = Object.freeze([...CAMPOS_GEOMETRIA, 'zIndex', 'crop', 'modo', 'freezeSize', 'origW', 'origH', 'interactuar', 'zoom']);

/**
 * Fields whose change during a pointer gesture on a panel means that the
 * gesture was not a move or a resize (a minimise, a bubble, the crop button).
 */
export const CAMPOS_NO_GESTO = Object.freeze(['minimizado', 'flotante', 'burbuja', 'crop', 'modo', 'zoom', 'freezeSize', 'isEmpty']);

/**
 * @typedef {Record<string, unknown>} Valores field → value; undefined: the field is absent
 * @typedef {{ id: string, antes: Valores, despues: Valores }} Cambio
 * @typedef {{ id: string, tab: Tab, indice: number, activa: boolean }} TabCerrada
 *   a tab closed in its panel: the panel's id, the tab (whole), its place in
 *   the strip and whether it was the one shown
 * @typedef {{ etiqueta: string, ordenAntes: string[], ordenDespues: string[],
 *   soloAntes: Pantalla[], soloDespues: Pantalla[], cambios: Cambio[], tab?: TabCerrada }} Paso
 *   soloAntes: records the change took off the board (whole); soloDespues:
 *   records it put on the board (whole); tab: the step closed one tab of a
 *   panel that stays (no record is taken or put, and undoing it puts that
 *   tab back into the strip as the strip is then)
 * @typedef {{ hechos: Paso[], deshechos: Paso[], max: number }} Pila
 * @typedef {{ quitar: string[], poner: { registro: Pantalla, i: number }[],
 *   cambiar: { id: string, valores: Valores, redibujar: boolean }[], orden: string[] }} Plan
 */

/**
 * A copy of the board's records in their stored form, to compare and to put
 * back; entries that are not records are left out.
 * @param {unknown[]} pantallas
 * @returns {Pantalla[]}
 */
export function foto(pantallas) {
  return JSON.parse(JSON.stringify(pantallas.filter((p) => p && typeof p === 'object' && 'id' in p)));
}

/** The same value whatever the order of its keys. @param {unknown} v @returns {string} */
function _canonico(v) {
  if (v === undefined) return 'u';
  if (v === null || typeof v !== 'object') return JSON.stringify(v);
  if (Array.isArray(v)) return '[' + v.map(_canonico).join(',') + ']';
  const o = /** @type {Record<string, unknown>} */ (v);
  return (
    '{' +
    Object.keys(o)
      .filter((k) => o[k] !== undefined)
      .sort()
      .map((k) => JSON.stringify(k) + ':' + _canonico(o[k]))
      .join(',') +
    '}'
  );
}

/** @param {unknown} v */
function _copia(v) {
  return v === undefined ? undefined : JSON.parse(JSON.stringify(v));
}

/** @param {Pantalla[]} lista */
function _porId(lista) {
  /** @type {Map<string, Pantalla>} */
  const m = new Map();
  for (const p of lista) if (!m.has(String(p.id))) m.set(String(p.id), p);
  return m;
}

/**
 * The step that takes the board from `antes` to `despues`, or null when
 * nothing differs. With `campos`, only those fields of records on both sides
 * count, and records on one side only are not part of it.
 * @param {Pantalla[]} antes @param {Pantalla[]} despues @param {string} etiqueta
 * @param {readonly string[]} [campos]
 * @returns {Paso|null}
 */
export function pasoEntre(antes, despues, etiqueta, campos) {
  const a = _porId(antes);
  const d = _porId(despues);
  /** @type {Paso} */
  const paso = {
    etiqueta,
    ordenAntes: [...a.keys()],
    ordenDespues: [...d.keys()],
    soloAntes: campos ? [] : [...a.values()].filter((p) => !d.has(String(p.id))).map((p) => _copia(p)),
    soloDespues: campos ? [] : [...d.values()].filter((p) => !a.has(String(p.id))).map((p) => _copia(p)),
    cambios: [],
  };
  for (const [id, pa] of a) {
    const pd = d.get(id);
    if (!pd) continue;
    const ra = /** @type {Record<string, unknown>} */ (/** @type {unknown} */ (pa));
    const rd = /** @type {Record<string, unknown>} */ (/** @type {unknown} */ (pd));
    const claves = campos ?? [...new Set([...Object.keys(ra), ...Object.keys(rd)])];
    /** @type {Cambio} */
    const c = { id, antes: {}, despues: {} };
    for (const k of claves) {
      if (_canonico(ra[k]) === _canonico(rd[k])) continue;
      c.antes[k] = _copia(ra[k]);
      c.despues[k] = _copia(rd[k]);
    }
    if (Object.keys(c.antes).length > 0) paso.cambios.push(c);
  }
  const ordenIgual = paso.ordenAntes.join('\u0000') === paso.ordenDespues.join('\u0000');
  if (paso.cambios.length === 0 && paso.soloAntes.length === 0 && paso.soloDespues.length === 0 && (campos || ordenIgual)) return null;
  return paso;
}

/**
 * The step of a pointer gesture on a panel (a move or a resize, a swap
 * included): only the boxes, and nothing when the gesture did something
 * else to a record (a minimise, a bubble, a crop) or added or closed one.
 * @param {Pantalla[]} antes @param {Pantalla[]} despues
 */
export function pasoDeGesto(antes, despues) {
  const todo = pasoEntre(antes, despues, 'gesto', [...CAMPOS_NO_GESTO, ...CAMPOS_GEOMETRIA]);
  if (!todo) return null;
  if (todo.ordenAntes.length !== todo.ordenDespues.length || todo.ordenAntes.some((id) => !todo.ordenDespues.includes(id))) return null;
  if (todo.cambios.some((c) => Object.keys(c.antes).some((k) => CAMPOS_NO_GESTO.includes(k)))) return null;
  return pasoEntre(antes, despues, 'gesto', CAMPOS_GEOMETRIA);
}

/**
 * What bringing the board to one side of a step does to the board as it is
 * now: which records to take off, which to put on (at which place in the
 * order), which fields to set on which record (and whether that record must
 * be drawn again), and the order the board ends in. A record to put on that
 * is already there gets its whole stored form back instead; a change of a
 * record that is no longer there is dropped.
 * @param {Pantalla[]} pantallas the board now
 * @param {Paso} paso @param {'deshacer'|'rehacer'} sentido
 * @returns {Plan}
 */
export function planDe(pantallas, paso, sentido) {
  const atras = sentido === 'deshacer';
  const poner = atras ? paso.soloAntes : paso.soloDespues;
  const quitar = atras ? paso.soloDespues : paso.soloAntes;
  const orden = atras ? paso.ordenAntes : paso.ordenDespues;
  const ahora = _porId(pantallas);
  /** @type {Plan} */
  const plan = { quitar: [], poner: [], cambiar: [], orden: [...orden] };
  for (const p of quitar) if (ahora.has(String(p.id))) plan.quitar.push(String(p.id));
  for (const p of poner) {
    const id = String(p.id);
    const actual = ahora.get(id);
    const registro = /** @type {Pantalla} */ (_copia(p));
    if (!actual) {
      plan.poner.push({ registro, i: Math.max(0, orden.indexOf(id)) });
      continue;
    }
    /** @type {Valores} */
    const valores = {};
    const r = /** @type {Record<string, unknown>} */ (/** @type {unknown} */ (registro));
    for (const k of new Set([...Object.keys(actual), ...Object.keys(r)])) valores[k] = r[k];
    plan.cambiar.push({ id, valores, redibujar: true });
  }
  for (const c of paso.cambios) {
    if (!ahora.has(c.id)) continue;
    const valores = /** @type {Valores} */ (_copia(atras ? c.antes : c.despues)) ?? {};
    for (const k of Object.keys(atras ? c.antes : c.despues)) if (!(k in valores)) valores[k] = undefined;
    plan.cambiar.push({ id: c.id, valores, redibujar: Object.keys(valores).some((k) => !CAMPOS_EN_SITIO.includes(k)) });
  }
  return plan;
}

/**
 * Carries a plan out on the list of records, in place: the records that
 * stay keep their identity (the panels hold them), fields set to undefined
 * are deleted, and the list ends in the plan's order, with records the plan
 * does not know (made after the step) after those it knows, in their order.
 * Answers the records put on the list.
 * @param {Pantalla[]} pantallas @param {Plan} plan
 * @returns {Pantalla[]}
 */
export function aplicarPlan(pantallas, plan) {
  const fuera = new Set(plan.quitar);
  const quedan = pantallas.filter((p) => !fuera.has(String(p.id)));
  const ahora = _porId(quedan);
  for (const c of plan.cambiar) {
    const p = /** @type {Record<string, unknown>|undefined} */ (/** @type {unknown} */ (ahora.get(c.id)));
    if (!p) continue;
    for (const [k, v] of Object.entries(c.valores)) {
      if (v === undefined) delete p[k];
      else p[k] = _copia(v);
    }
  }
  const puestos = [];
  for (const { registro } of plan.poner) {
    if (ahora.has(String(registro.id))) continue;
    ahora.set(String(registro.id), registro);
    quedan.push(registro);
    puestos.push(registro);
  }
  const rango = new Map(plan.orden.map((id, i) => [id, i]));
  const ordenados = quedan
    .map((p, i) => ({ p, i, r: rango.has(String(p.id)) ? /** @type {number} */ (rango.get(String(p.id))) : Infinity }))
    .sort((a, b) => a.r - b.r || a.i - b.i)
    .map((e) => e.p);
  pantallas.splice(0, pantallas.length, ...ordenados);
  return puestos;
}

// --- Closing a tab, and bringing back what was closed --------------------------------

/** The label of a step that closed one tab. */
export const ETIQUETA_CERRAR_TAB = 'cerrar_tab';
/** The label of a step that closed a panel. */
export const ETIQUETA_CERRAR = 'cerrar';

/**
 * The step of closing one tab of a panel that keeps others: the tab is
 * copied as it stood, so later changes to the live object do not reach it.
 * @param {TabCerrada} cerrada
 * @returns {Paso}
 */
export function pasoDeTab(cerrada) {
  return { etiqueta: ETIQUETA_CERRAR_TAB, ordenAntes: [], ordenDespues: [], soloAntes: [], soloDespues: [], cambios: [], tab: _copia(cerrada) };
}

/**
 * A panel's tabs with a closed tab back: at its old place (the end when the
 * strip has grown shorter than that), shown again when it was the one shown,
 * the shown one otherwise kept. Nothing changes (null) when a tab with its
 * key is already there.
 * @param {Tab[]} tabs @param {number} activa @param {TabCerrada} cerrada
 * @returns {{ tabs: Tab[], activa: number, indice: number }|null}
 */
export function conTabRepuesta(tabs, activa, cerrada) {
  if (cerrada.tab.wid && tabs.some((t) => t.wid === cerrada.tab.wid)) return null;
  const indice = Math.min(Math.max(0, Math.trunc(cerrada.indice) || 0), tabs.length);
  const nuevas = [...tabs.slice(0, indice), _copia(cerrada.tab), ...tabs.slice(indice)];
  const sigue = activa >= indice ? activa + 1 : activa;
  return { tabs: nuevas, activa: cerrada.activa || tabs.length === 0 ? indice : sigue, indice };
}

/** Whether a step closed a panel or a tab: what Ctrl+Shift+T brings back. @param {Paso} paso */
export function esCierre(paso) {
  return !!paso.tab || (paso.etiqueta === ETIQUETA_CERRAR && paso.soloAntes.length > 0);
}

/**
 * The newest step on the undo side that closed a panel or a tab, taken off
 * that side and put on the redo side as an undo would (redoing it closes the
 * same again); `arriba` says whether it was the last step, so bringing it
 * back is the same as undoing. Null when no close is left to undo.
 * @param {Pila} pila
 * @returns {{ paso: Paso, arriba: boolean }|null}
 */
export function tomarCierre(pila) {
  for (let i = pila.hechos.length - 1; i >= 0; i--) {
    const paso = pila.hechos[i];
    if (!esCierre(paso)) continue;
    pila.hechos.splice(i, 1);
    pila.deshechos.push(paso);
    return { paso, arriba: i === pila.hechos.length };
  }
  return null;
}

/**
 * What bringing back the panels of a close that later steps came after does
 * to the board as it is now: only those records are put back, each after the
 * nearest panel that came before it then and is still on the board (first
 * when none is); the other panels keep what later steps gave them. A record
 * already on the board stays as it is.
 * @param {Pantalla[]} pantallas @param {Paso} paso
 * @returns {Plan}
 */
export function planDeReapertura(pantallas, paso) {
  const orden = [...new Set(pantallas.map((p) => String(p.id)))];
  /** @type {Plan} */
  const plan = { quitar: [], poner: [], cambiar: [], orden };
  for (const p of paso.soloAntes) {
    const id = String(p.id);
    if (orden.includes(id)) continue;
    const previos = paso.ordenAntes.slice(0, Math.max(0, paso.ordenAntes.indexOf(id)));
    let i = 0;
    for (let k = orden.length - 1; k >= 0; k--) {
      if (previos.includes(orden[k])) {
        i = k + 1;
        break;
      }
    }
    orden.splice(i, 0, id);
    plan.poner.push({ registro: /** @type {Pantalla} */ (_copia(p)), i });
  }
  return plan;
}

// --- The stack ---------------------------------------------------------------------

/** @param {number} [max] @returns {Pila} */
export function crearPila(max = PASOS_MAX) {
  return { hechos: [], deshechos: [], max: Math.max(1, max) };
}

/**
 * A new step: on top of the stack (the oldest falls off past the bound);
 * what was undone can no longer be redone.
 * @param {Pila} pila @param {Paso} paso
 */
export function apilar(pila, paso) {
  pila.hechos.push(paso);
  if (pila.hechos.length > pila.max) pila.hechos.splice(0, pila.hechos.length - pila.max);
  pila.deshechos.length = 0;
}

/** The step to undo, moved to the redo side; null when there is none. @param {Pila} pila */
export function tomarParaDeshacer(pila) {
  const paso = pila.hechos.pop() ?? null;
  if (paso) pila.deshechos.push(paso);
  return paso;
}

/** The step to redo, moved back to the undo side; null when there is none. @param {Pila} pila */
export function tomarParaRehacer(pila) {
  const paso = pila.deshechos.pop() ?? null;
  if (paso) pila.hechos.push(paso);
  return paso;
}
