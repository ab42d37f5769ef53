// @ts-check
// Pure helpers of the shell: ids, labels, geometry. Nothing here touches the
// document, the storage or the host, so node:test covers all of it.

/**
 * @typedef {{ url: string, titulo: string|null, wid?: string, [k: string]: any }} Tab
 * @typedef {{ id: string, url?: string, tabs?: Tab[], tabActiva?: number,
 *   modo?: string, crop?: any, freezeSize?: boolean, minimizado?: boolean,
 *   flotante?: boolean, burbuja?: boolean, zoom?: number, interactuar?: boolean,
 *   isNote?: boolean, [k: string]: any }} Pantalla
 * @typedef {{ left: number, top: number, width: number, height: number }} Rect
 */

/** Rounds to the nearest integer, halves upwards. @param {number} v */
export function redondear(v) {
  return Math.floor(v + 0.5);
}

/**
 * A record id: the time in milliseconds as a decimal string. When that text
 * is already taken (several records made in one millisecond), the next free
 * millisecond value after it is used, so ids stay unique decimal strings.
 * @param {number} ahora milliseconds since the epoch
 * @param {Set<string>} usados ids that must not be returned
 */
export function nuevoId(ahora, usados) {
  let n = Math.floor(ahora);
  while (usados.has(String(n))) n++;
  return String(n);
}

/**
 * Stable tab key: "t" + time in base 36 + random integer below 1000000 in base 36.
 * @param {number} [ahora]
 * @param {number} [azar] a number in [0, 1)
 */
export function nuevoWid(ahora = Date.now(), azar = Math.random()) {
  return 't' + Math.floor(ahora).toString(36) + Math.floor(azar * 1000000).toString(36);
}

/** @param {Pantalla} data */
export function indiceTabActiva(data) {
  const n = Array.isArray(data.tabs) ? data.tabs.length : 0;
  const i = data.tabActiva;
  return typeof i === 'number' && Number.isInteger(i) && i >= 0 && i < n ? i : 0;
}

/** @param {string} id @param {Tab|undefined} tab */
export function labelDeTab(id, tab) {
  return tab && tab.wid ? `wv-${id}__${tab.wid}` : `wv-${id}`;
}

/** Label of the active page of a mini-screen. @param {Pantalla} data */
export function labelActivo(data) {
  if (!Array.isArray(data.tabs) || data.tabs.length === 0) return `wv-${data.id}`;
  return labelDeTab(data.id, data.tabs[indiceTabActiva(data)]);
}

/** Labels of every page of a mini-screen. @param {Pantalla} data */
export function labelsDe(data) {
  if (!Array.isArray(data.tabs) || data.tabs.length === 0) return [`wv-${data.id}`];
  return [...new Set(data.tabs.map((t) => labelDeTab(data.id, t)))];
}

/**
 * The mini-screen id inside a label: the text after "wv-" up to "__".
 * @param {string} label
 * @returns {string|null}
 */
export function idDeLabel(label) {
  if (typeof label !== 'string' || !label.startsWith('wv-')) return null;
  const resto = label.slice(3);
  const corte = resto.indexOf('__');
  const id = corte >= 0 ? resto.slice(0, corte) : resto;
  return id === '' ? null : id;
}

/** @param {Pantalla} data */
export function esRecortado(data) {
  return data.modo === 'recortar' && !!data.crop;
}

/** Minimised, or a bubble collapsed into the dock: none of its web views shows. @param {Pantalla} data */
export function ocultoPorEstado(data) {
  return !!data.minimizado || (!!data.flotante && !!data.burbuja);
}

/**
 * Where and how large a new web view is made over a content rectangle.
 * @param {Rect} r content rectangle
 * @param {Pantalla} data
 * @returns {{ x: number, y: number, width: number, height: number }}
 */
export function tamanoCreacion(r, data) {
  let width;
  let height;
  if (data.freezeSize && data.crop) {
    width = Number(data.crop.origWebviewW);
    height = Number(data.crop.origWebviewH);
  } else {
    width = Math.round(r.width);
    height = Math.round(r.height);
  }
  if (!(width > 0)) width = 400;
  if (!(height > 0)) height = 300;
  return { x: Math.round(r.left), y: Math.round(r.top), width: Math.round(width), height: Math.round(height) };
}

/**
 * Size of an existing web view placed over a content rectangle. A frozen crop
 * never makes the web view smaller than the viewport the crop was drawn in.
 * @param {Rect} r
 * @param {Pantalla} data
 * @returns {{ width: number, height: number, recorte: boolean }}
 */
export function tamanoColocacion(r, data) {
  if (data.freezeSize && esRecortado(data)) {
    return {
      width: Math.round(Math.max(Number(data.crop.origWebviewW) || 0, r.width)),
      height: Math.round(Math.max(Number(data.crop.origWebviewH) || 0, r.height)),
      recorte: true,
    };
  }
  return { width: Math.round(r.width), height: Math.round(r.height), recorte: false };
}

/**
 * Intersection of two rectangles, or null when it has no area.
 * @param {Rect} a @param {Rect} b
 * @returns {Rect|null}
 */
export function intersectar(a, b) {
  const left = Math.max(a.left, b.left);
  const top = Math.max(a.top, b.top);
  const right = Math.min(a.left + a.width, b.left + b.width);
  const bottom = Math.min(a.top + a.height, b.top + b.height);
  if (right - left <= 0 || bottom - top <= 0) return null;
  return { left, top, width: right - left, height: bottom - top };
}

/**
 * Clip holes, in physical pixels relative to the content rectangle's corner,
 * for the overlay rectangles that intersect it.
 * @param {Rect} r content rectangle
 * @param {Rect[]} overlays
 * @param {number} d device pixel ratio
 * @returns {number[][]}
 */
export function huecos(r, overlays, d) {
  const out = [];
  for (const o of overlays) {
    const i = intersectar(r, o);
    if (!i) continue;
    out.push([
      redondear((i.left - r.left) * d),
      redondear((i.top - r.top) * d),
      redondear(i.width * d),
      redondear(i.height * d),
    ]);
  }
  return out;
}

/**
 * Two rectangles overlap only when they share interior area.
 * @param {{x:number,y:number,width:number,height:number}} a
 * @param {{x:number,y:number,width:number,height:number}} b
 */
export function seSolapan(a, b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

/** @param {number} ms */
export function esperar(ms) {
  return new Promise((res) => setTimeout(res, ms));
}

/** Resolves once two frames have been painted: what changed before the call is on screen. */
export function dosFrames() {
  return new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(() => ok(undefined))));
}
