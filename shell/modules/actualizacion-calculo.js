// @ts-check
// What the update prompt shows of a running download: pure, tested by tables.

/**
 * A byte count as people read it: "950 B", "12.5 KB", "48.0 MB".
 * @param {number} bytes
 */
export function tamanoLegible(bytes) {
  const b = Math.max(0, Math.floor(Number(bytes) || 0));
  if (b < 1024) return b + ' B';
  if (b < 1024 * 1024) return (b / 1024).toFixed(1) + ' KB';
  return (b / (1024 * 1024)).toFixed(1) + ' MB';
}

/**
 * The download's progress as the prompt shows it. `porcentaje` is null when
 * the size was not announced (total 0); it never passes 100.
 * @param {{ received: number, total: number }} p
 * @returns {{ porcentaje: number|null, texto: string }}
 */
export function progresoDescarga({ received, total }) {
  const r = Math.max(0, Number(received) || 0);
  const tot = Math.max(0, Number(total) || 0);
  if (tot === 0) return { porcentaje: null, texto: tamanoLegible(r) };
  const porcentaje = Math.min(100, Math.floor((r * 100) / tot));
  return { porcentaje, texto: tamanoLegible(Math.min(r, tot)) + ' / ' + tamanoLegible(tot) + ' (' + porcentaje + '%)' };
}
