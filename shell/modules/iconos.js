// @ts-check
// Inline vector icons of the shell: drawn on a 24-unit grid, no fill, stroked
// in the current text colour with round caps and joins.

const SVG_NS = 'http://www.w3.org/2000/svg';

/** @typedef {[string, Record<string, string|number>]} Trazo */

/** @type {Record<string, Trazo[]>} */
const TRAZOS = {
  grip: [9, 15].flatMap((cx) => [6, 12, 18].map((cy) => /** @type {Trazo} */ (['circle', { cx, cy, r: 1.2, fill: 'currentColor' }]))),
  atras: [['polyline', { points: '15 18 9 12 15 6' }]],
  adelante: [['polyline', { points: '9 18 15 12 9 6' }]],
  recargar: [
    ['path', { d: 'M21 12a9 9 0 1 1-3-6.7' }],
    ['polyline', { points: '21 3 21 9 15 9' }],
  ],
  menos: [['line', { x1: 5, y1: 12, x2: 19, y2: 12 }]],
  mas: [
    ['line', { x1: 12, y1: 5, x2: 12, y2: 19 }],
    ['line', { x1: 5, y1: 12, x2: 19, y2: 12 }],
  ],
  // The page's zoom: a magnifier with a minus or a plus in its lens.
  lupaMenos: [
    ['circle', { cx: 10.5, cy: 10.5, r: 6.5 }],
    ['line', { x1: 15.5, y1: 15.5, x2: 21, y2: 21 }],
    ['line', { x1: 7.5, y1: 10.5, x2: 13.5, y2: 10.5 }],
  ],
  lupaMas: [
    ['circle', { cx: 10.5, cy: 10.5, r: 6.5 }],
    ['line', { x1: 15.5, y1: 15.5, x2: 21, y2: 21 }],
    ['line', { x1: 7.5, y1: 10.5, x2: 13.5, y2: 10.5 }],
    ['line', { x1: 10.5, y1: 7.5, x2: 10.5, y2: 13.5 }],
  ],
  // Minimise to the header: a window whose body folds up into its top bar.
  minimizar: [
    ['rect', { x: 4, y: 5, width: 16, height: 6, rx: 1.5 }],
    ['polyline', { points: '9 15 12 18 15 15' }],
  ],
  // A new tab: a tab's outline with a plus beside it.
  pestanaNueva: [
    ['path', { d: 'M3 19V8a2 2 0 0 1 2-2h5l2 3h3' }],
    ['path', { d: 'M3 19h11' }],
    ['line', { x1: 18.5, y1: 12, x2: 18.5, y2: 20 }],
    ['line', { x1: 14.5, y1: 16, x2: 22.5, y2: 16 }],
  ],
  tijeras: [
    ['circle', { cx: 6, cy: 6, r: 3 }],
    ['circle', { cx: 6, cy: 18, r: 3 }],
    ['line', { x1: 20, y1: 4, x2: 8.1, y2: 15.9 }],
    ['line', { x1: 14.5, y1: 14.5, x2: 20, y2: 20 }],
    ['line', { x1: 8.1, y1: 8.1, x2: 12, y2: 12 }],
  ],
  candadoAbierto: [
    ['rect', { x: 4, y: 11, width: 16, height: 10, rx: 2 }],
    ['path', { d: 'M8 11V7a4 4 0 0 1 7.8-1.2' }],
  ],
  candadoCerrado: [
    ['rect', { x: 4, y: 11, width: 16, height: 10, rx: 2 }],
    ['path', { d: 'M8 11V7a4 4 0 0 1 8 0v4' }],
  ],
  // A container: stacked layers.
  contenedor: [
    ['path', { d: 'M12 2 2 7l10 5 10-5-10-5Z' }],
    ['path', { d: 'm2 12 10 5 10-5' }],
    ['path', { d: 'm2 17 10 5 10-5' }],
  ],
  estrella: [['polygon', { points: '12 2 15.1 8.3 22 9.3 17 14.1 18.2 21 12 17.8 5.8 21 7 14.1 2 9.3 8.9 8.3 12 2' }]],
  abajo: [['polyline', { points: '6 9 12 15 18 9' }]],
  cruz: [
    ['line', { x1: 18, y1: 6, x2: 6, y2: 18 }],
    ['line', { x1: 6, y1: 6, x2: 18, y2: 18 }],
  ],
  pestanas: [
    ['rect', { x: 3, y: 5, width: 18, height: 15, rx: 2 }],
    ['path', { d: 'M3 9h18M9 5v4' }],
  ],
  cuadros: [
    ['rect', { x: 3, y: 3, width: 7, height: 7, rx: 1 }],
    ['rect', { x: 14, y: 3, width: 7, height: 7, rx: 1 }],
    ['rect', { x: 3, y: 14, width: 7, height: 7, rx: 1 }],
    ['rect', { x: 14, y: 14, width: 7, height: 7, rx: 1 }],
  ],
  globo: [
    ['circle', { cx: 12, cy: 12, r: 9 }],
    ['path', { d: 'M3 12h18M12 3a14 14 0 0 1 0 18M12 3a14 14 0 0 0 0 18' }],
  ],
  // A chat bubble with a handset: the messaging service's mark.
  mensajeria: [
    ['path', { d: 'M3.5 20.5l1.3-4.2A8.5 8.5 0 1 1 8 19.4Z' }],
    ['path', { d: 'M9 8.5c0 3 2.5 6 5.5 6.5l1.2-1.4-2-1-0.8.8c-1-.5-2-1.5-2.4-2.4l.8-.8-1-2Z' }],
  ],
  lapiz: [['path', { d: 'M12 20h9M16.5 3.5a2.1 2.1 0 0 1 3 3L7 19l-4 1 1-4Z' }]],
  historial: [
    ['path', { d: 'M3 12a9 9 0 1 0 3-6.7L3 8' }],
    ['polyline', { points: '3 3 3 8 8 8' }],
    ['polyline', { points: '12 7 12 12 15 14' }],
  ],
  descarga: [
    ['path', { d: 'M21 15v4a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2v-4' }],
    ['polyline', { points: '7 10 12 15 17 10' }],
    ['line', { x1: 12, y1: 15, x2: 12, y2: 3 }],
  ],
  archivo: [
    ['path', { d: 'M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8Z' }],
    ['polyline', { points: '14 3 14 8 19 8' }],
  ],
  luna: [['path', { d: 'M21 12.8A9 9 0 1 1 11.2 3a7 7 0 0 0 9.8 9.8z' }]],
  sol: [
    ['circle', { cx: 12, cy: 12, r: 4 }],
    ['path', { d: 'M12 2v2M12 20v2M4.9 4.9l1.4 1.4M17.7 17.7l1.4 1.4M2 12h2M20 12h2M4.9 19.1l1.4-1.4M17.7 6.3l1.4-1.4' }],
  ],
  campana: [['path', { d: 'M6 8a6 6 0 0 1 12 0c0 7 3 9 3 9H3s3-2 3-9M10.3 21a1.94 1.94 0 0 0 3.4 0' }]],
  campanaTachada: [
    ['path', { d: 'M6 8a6 6 0 0 1 12 0c0 7 3 9 3 9H3s3-2 3-9M10.3 21a1.94 1.94 0 0 0 3.4 0' }],
    ['line', { x1: 2, y1: 2, x2: 22, y2: 22 }],
  ],
  puntos: [5, 12, 19].map((cx) => /** @type {Trazo} */ (['circle', { cx, cy: 12, r: 1 }])),
  persona: [
    ['circle', { cx: 12, cy: 8, r: 4 }],
    ['path', { d: 'M4 21v-1a7 7 0 0 1 16 0v1' }],
  ],
};

/**
 * A new icon element.
 * @param {keyof typeof TRAZOS} nombre @param {number} [tam] size in CSS pixels
 */
export function icono(nombre, tam = 16) {
  const svg = document.createElementNS(SVG_NS, 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('width', String(tam));
  svg.setAttribute('height', String(tam));
  svg.setAttribute('fill', 'none');
  svg.setAttribute('stroke', 'currentColor');
  svg.setAttribute('stroke-width', '2');
  svg.setAttribute('stroke-linecap', 'round');
  svg.setAttribute('stroke-linejoin', 'round');
  svg.setAttribute('aria-hidden', 'true');
  svg.dataset.icono = nombre;
  for (const [tag, attrs] of TRAZOS[nombre]) {
    const el = document.createElementNS(SVG_NS, tag);
    for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, String(v));
    svg.append(el);
  }
  return svg;
}

/**
 * Replaces the icon inside an element (its first svg), keeping its size.
 * @param {Element} el @param {keyof typeof TRAZOS} nombre
 */
export function cambiarIcono(el, nombre) {
  const viejo = el.querySelector('svg');
  const tam = viejo ? Number(viejo.getAttribute('width')) || 16 : 16;
  const nuevo = icono(nombre, tam);
  if (viejo) viejo.replaceWith(nuevo);
  else el.prepend(nuevo);
}
