// @ts-check
// Geometry of moving and resizing a panel by hand: board bounds, magnetic
// snapping with its guides, the swap target of a drag, and the eight resize
// directions (with the proportion of a cropped panel). Pure: records and
// numbers in, numbers out.

/** Snapping distance; matched strictly (exactly 10 px does not snap). */
export const TOLERANCIA_IMAN = 10;
export const MIN_WIDTH = 200;
export const MIN_HEIGHT = 150;
/** How long a dragged panel must rest over another before a drop swaps them. */
export const SWAP_DWELL_MS = 450;

/**
 * @typedef {{ ancho: number, alto: number, top: number }} Tablero
 *   ancho = usable width, alto = window inner height, top = toolbar height
 * @typedef {{ x: number, y: number, width: number, height: number }} Caja
 * @typedef {{ x: number, y: number, guiaV: number|null, guiaH: number|null }} Iman
 */

/** @param {number} a @param {number} b */
const _cerca = (a, b) => Math.abs(a - b) < TOLERANCIA_IMAN;

/**
 * Keeps a dragged panel inside the board: left of the usable width, below the
 * toolbar, above the window's bottom.
 * @param {number} x @param {number} y @param {number} width @param {number} height @param {Tablero} t
 */
export function limitarArrastre(x, y, width, height, t) {
  if (x < 0) x = 0;
  else if (x + width > t.ancho) x = t.ancho - width;
  if (y < t.top) y = t.top;
  else if (y + height > t.alto) y = t.alto - height;
  return { x, y };
}

/**
 * Snaps a dragged panel's edges to the other panels. For each axis the first
 * record (in board order) with a matching edge decides, testing: my near edge
 * to its far edge, my far edge to its near edge, near to near, far to far.
 * @param {Caja} caja the dragged panel at its candidate position
 * @param {Caja[]} otros every other non-bubble panel, in board order
 * @returns {Iman}
 */
export function imanArrastre(caja, otros) {
  let { x, y } = caja;
  const { width: w, height: h } = caja;
  /** @type {number|null} */ let guiaV = null;
  /** @type {number|null} */ let guiaH = null;
  for (const p of otros) {
    if (guiaV === null) {
      const pR = p.x + p.width;
      if (_cerca(x, pR)) {
        x = pR;
        guiaV = x;
      } else if (_cerca(x + w, p.x)) {
        x = p.x - w;
        guiaV = x + w;
      } else if (_cerca(x, p.x)) {
        x = p.x;
        guiaV = x;
      } else if (_cerca(x + w, pR)) {
        x = pR - w;
        guiaV = x + w;
      }
    }
    if (guiaH === null) {
      const pB = p.y + p.height;
      if (_cerca(y, pB)) {
        y = pB;
        guiaH = y;
      } else if (_cerca(y + h, p.y)) {
        y = p.y - h;
        guiaH = y + h;
      } else if (_cerca(y, p.y)) {
        y = p.y;
        guiaH = y;
      } else if (_cerca(y + h, pB)) {
        y = pB - h;
        guiaH = y + h;
      }
    }
    if (guiaV !== null && guiaH !== null) break;
  }
  return { x, y, guiaV, guiaH };
}

/**
 * The panel a drop would swap with: the first other record, not minimised,
 * whose rectangle holds the dragged panel's centre (edges included).
 * @template {Caja & { minimizado?: boolean }} T
 * @param {Caja} caja @param {T[]} otros
 * @returns {T|null}
 */
export function candidatoIntercambio(caja, otros) {
  const cx = caja.x + caja.width / 2;
  const cy = caja.y + caja.height / 2;
  for (const p of otros) {
    if (p.minimizado) continue;
    if (cx >= p.x && cx <= p.x + p.width && cy >= p.y && cy <= p.y + p.height) return p;
  }
  return null;
}

/**
 * A drag's geometry, fixed when it starts: the pointer and the panel's place
 * then, its size, the board, the panels it snaps to and those it may swap
 * with (both in board order). The host follows a lifted panel with the same
 * rules (native/core/lift_follow.cpp; one table of cases checks both).
 * @typedef {{ px: number, py: number, sx: number, sy: number, width: number, height: number,
 *   tablero: Tablero, iman: Caja[], intercambio: Caja[] }} PlanArrastre
 */

/**
 * Where a dragged panel goes with the pointer at (px, py): kept on the board,
 * snapped, with its guides and the index of its swap candidate (-1: none).
 * @param {PlanArrastre} plan @param {number} px @param {number} py
 * @returns {Iman & { intercambio: number }}
 */
export function pasoArrastre(plan, px, py) {
  const { width, height } = plan;
  const { x, y } = limitarArrastre(plan.sx + px - plan.px, plan.sy + py - plan.py, width, height, plan.tablero);
  const r = imanArrastre({ x, y, width, height }, plan.iman);
  const c = candidatoIntercambio({ x: r.x, y: r.y, width, height }, plan.intercambio);
  return { ...r, intercambio: c ? plan.intercambio.indexOf(c) : -1 };
}

/**
 * A swap on release: the dragged panel takes the target's place and size; the
 * target takes the dragged panel's starting place and the dragged panel's size.
 * Changes both records.
 * @param {Caja} arrastrado @param {{x: number, y: number}} inicio @param {Caja} objetivo
 */
export function intercambiar(arrastrado, inicio, objetivo) {
  const previo = { width: arrastrado.width, height: arrastrado.height };
  arrastrado.x = objetivo.x;
  arrastrado.y = objetivo.y;
  arrastrado.width = objetivo.width;
  arrastrado.height = objetivo.height;
  objetivo.x = inicio.x;
  objetivo.y = inicio.y;
  objetivo.width = previo.width;
  objetivo.height = previo.height;
}

/**
 * A resize in progress. `dir`: n, s, e, w, ne, nw, se or sw; `inicio`: the
 * panel when the resize started; `dx`, `dy`: pointer displacement; `marco`:
 * panel size minus content-area size; `ratio`: content proportion of a
 * cropped panel, else null.
 * @typedef {{ dir: string, inicio: Caja, dx: number, dy: number,
 *   marco: { w: number, h: number }, ratio: number|null, tablero: Tablero }} Redimension
 */

/**
 * The content proportion a cropped panel keeps: the crop's absW / absH, or the
 * start width / height when the crop lacks them; never below 0.1.
 * @param {{ absW?: number, absH?: number }|null|undefined} crop @param {Caja} inicio
 */
export function ratioRecorte(crop, inicio) {
  const aw = Number(crop?.absW);
  const ah = Number(crop?.absH);
  const r = aw > 0 && ah > 0 ? aw / ah : inicio.width / inicio.height;
  return Math.max(0.1, Number.isFinite(r) ? r : 1);
}

/**
 * A panel's box while resizing from one handle, before snapping: raw size,
 * crop proportion with its anchor, board bounds, proportion again, minimum size.
 * @param {Redimension} o
 * @returns {Caja}
 */
export function calcularRedimension(o) {
  const { dir, inicio: s, dx, dy, marco, ratio: r, tablero: t } = o;
  const hasE = dir.includes('e');
  const hasW = dir.includes('w');
  const hasN = dir.includes('n');
  const hasS = dir.includes('s');
  let { x, y, width, height } = s;
  if (hasE) width += dx;
  if (hasW) {
    width -= dx;
    x += dx;
  }
  if (hasS) height += dy;
  if (hasN) {
    height -= dy;
    y += dy;
  }

  if (r !== null) {
    const altoDeAncho = () => (width - marco.w) / r + marco.h;
    const anchoDeAlto = () => (height - marco.h) * r + marco.w;
    const lateral = dir.length === 1;
    if (lateral ? hasE || hasW : Math.abs(dx) > Math.abs(dy)) height = altoDeAncho();
    else width = anchoDeAlto();
    // Anchors: the edge or corner opposite the handle stays; a side handle
    // keeps the centre of the other axis.
    if (hasW) x = s.x + s.width - width;
    else if (hasE) x = s.x;
    else x = s.x + s.width / 2 - width / 2;
    if (hasN) y = s.y + s.height - height;
    else if (hasS) y = s.y;
    else y = s.y + s.height / 2 - height / 2;
  }

  if (x < 0) {
    width -= -x;
    x = 0;
  }
  if (y < t.top) {
    height -= t.top - y;
    y = t.top;
  }
  if (x + width > t.ancho) width = t.ancho - x;
  if (y + height > t.alto) height = t.alto - y;

  if (r !== null) {
    const cw = width - marco.w;
    const ch = height - marco.h;
    if (ch > 0 && Math.abs(cw / ch - r) > 0.001) {
      if (cw / ch > r) {
        const nuevo = ch * r + marco.w;
        const dif = width - nuevo;
        if (hasW) x += dif;
        else if (!hasE) x += dif / 2;
        width = nuevo;
      } else {
        const nuevo = cw / r + marco.h;
        const dif = height - nuevo;
        if (hasN) y += dif;
        else if (!hasS) y += dif / 2;
        height = nuevo;
      }
    }
  }

  if (width < MIN_WIDTH) {
    width = MIN_WIDTH;
    if (hasW) x = s.x + s.width - MIN_WIDTH;
  }
  if (height < MIN_HEIGHT) {
    height = MIN_HEIGHT;
    if (hasN) y = s.y + s.height - MIN_HEIGHT;
  }
  return { x, y, width, height };
}

/**
 * Snaps the moving edges of a resized panel to the other panels: the right
 * edge to their left edge first, then to their right edge; the left edge to
 * their right edge first, then their left; likewise bottom and top. May leave
 * the panel below the minimum size.
 * @param {Caja} caja @param {string} dir @param {Caja[]} otros
 * @returns {Caja & { guiaV: number|null, guiaH: number|null }}
 */
export function imanRedimension(caja, dir, otros) {
  let { x, y, width, height } = caja;
  /** @type {number|null} */ let guiaV = null;
  /** @type {number|null} */ let guiaH = null;
  const hasE = dir.includes('e');
  const hasW = dir.includes('w');
  const hasN = dir.includes('n');
  const hasS = dir.includes('s');
  for (const p of otros) {
    const pR = p.x + p.width;
    const pB = p.y + p.height;
    if (guiaV === null) {
      if (hasE) {
        const der = x + width;
        if (_cerca(der, p.x)) guiaV = p.x;
        else if (_cerca(der, pR)) guiaV = pR;
        if (guiaV !== null) width = guiaV - x;
      } else if (hasW) {
        if (_cerca(x, pR)) guiaV = pR;
        else if (_cerca(x, p.x)) guiaV = p.x;
        if (guiaV !== null) {
          width += x - guiaV;
          x = guiaV;
        }
      }
    }
    if (guiaH === null) {
      if (hasS) {
        const abajo = y + height;
        if (_cerca(abajo, p.y)) guiaH = p.y;
        else if (_cerca(abajo, pB)) guiaH = pB;
        if (guiaH !== null) height = guiaH - y;
      } else if (hasN) {
        if (_cerca(y, pB)) guiaH = pB;
        else if (_cerca(y, p.y)) guiaH = p.y;
        if (guiaH !== null) {
          height += y - guiaH;
          y = guiaH;
        }
      }
    }
    if (guiaV !== null && guiaH !== null) break;
  }
  return { x, y, width, height, guiaV, guiaH };
}

/**
 * Which of a panel's eight resize handles lies under a point, as the style
 * sheet draws them: every handle reaches 7 px outside the panel's edge; side
 * handles are 14 px thick and stop 8 px short of the corners; corner handles
 * are 22 px squares, drawn above the sides. null: none.
 * @param {Caja} caja @param {number} px @param {number} py
 * @returns {string|null}
 */
export function direccionBajoPuntero(caja, px, py) {
  const L = caja.x;
  const T = caja.y;
  const R = caja.x + caja.width;
  const B = caja.y + caja.height;
  /** @param {number} v @param {number} a @param {number} b */
  const en = (v, a, b) => v >= a && v <= b;
  const izq = en(px, L - 7, L + 15);
  const der = en(px, R - 15, R + 7);
  const arr = en(py, T - 7, T + 15);
  const aba = en(py, B - 15, B + 7);
  if (arr && izq) return 'nw';
  if (arr && der) return 'ne';
  if (aba && izq) return 'sw';
  if (aba && der) return 'se';
  const dentroX = en(px, L + 8, R - 8);
  const dentroY = en(py, T + 8, B - 8);
  if (dentroX && en(py, T - 7, T + 7)) return 'n';
  if (dentroX && en(py, B - 7, B + 7)) return 's';
  if (dentroY && en(px, R - 7, R + 7)) return 'e';
  if (dentroY && en(px, L - 7, L + 7)) return 'w';
  return null;
}

/** @param {Caja} c @param {number} px @param {number} py */
const _contiene = (c, px, py) => px >= c.x && px < c.x + c.width && py >= c.y && py < c.y + c.height;

/**
 * The panel that a press on a resize handle resizes. Handles reach past
 * their panel's edge, so where two panels share a border the handle drawn
 * on top also covers the edge of the panel beside it. The press resizes the
 * panel the pointer is over: when it lies outside the handle's own panel and
 * inside another one (the topmost there) that has a handle under the
 * pointer, that panel from that handle; otherwise the handle's own panel.
 * @param {{ id: string, caja: Caja, dir: string }} propio
 * @param {{ id: string, caja: Caja, z: number }[]} otros the other panels shown on the board
 * @param {number} px @param {number} py
 * @returns {{ id: string, dir: string }}
 */
export function elegirRedimension(propio, otros, px, py) {
  if (_contiene(propio.caja, px, py)) return { id: propio.id, dir: propio.dir };
  let arriba = null;
  for (const o of otros) if (o.id !== propio.id && _contiene(o.caja, px, py) && (!arriba || o.z >= arriba.z)) arriba = o;
  const dir = arriba ? direccionBajoPuntero(arriba.caja, px, py) : null;
  return arriba && dir ? { id: arriba.id, dir } : { id: propio.id, dir: propio.dir };
}
