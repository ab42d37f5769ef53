// @ts-check
// The one way to ask the view owner for a pass. Many requests in one
// animation frame make one pass; every view is reconciled in it (a move of
// one panel changes the holes of the others).

let _frame = /** @type {number|null} */ (null);
/** Until this time (performance.now()), every frame reconciles again. */
let _hasta = 0;
/** @type {(() => void)[]} */
let _esperas = [];
let _paso = () => {};

/** The pass itself, registered once by the reconciler. @param {() => void} paso */
export function registrarPaso(paso) {
  _paso = paso;
}

function _programar() {
  if (_frame === null) _frame = requestAnimationFrame(_alFrame);
}

function _alFrame() {
  _frame = null;
  try {
    _paso();
  } finally {
    if (performance.now() < _hasta) _programar();
    const esperas = _esperas;
    _esperas = [];
    for (const ok of esperas) ok();
  }
}

/**
 * Asks for a pass on the next animation frame: after any change of a record,
 * a menu, geometry or visibility, focus or lock, and on every step of a drag.
 * @param {string} [_id] the mini-screen whose record changed
 */
export function solicitar(_id) {
  _programar();
}

/** Reconciles on every animation frame for `ms` from now (overlays on the move). @param {number} ms */
export function solicitarDurante(ms) {
  _hasta = Math.max(_hasta, performance.now() + ms);
  _programar();
}

/**
 * The periodic check: a pass at once, outside any animation frame, unless a
 * frame is already asked for. It reads the layout and sends only what
 * differs, so a board left alone sends nothing and asks the engine for no
 * frame, and the window and its processes can sleep between checks.
 */
export function revisar() {
  if (_frame !== null) return;
  _paso();
}

/** Completes after the next pass has run. */
export function reconciliado() {
  return new Promise((ok) => {
    _esperas.push(() => ok(undefined));
    _programar();
  });
}
