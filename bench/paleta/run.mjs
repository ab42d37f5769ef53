// Opening the command palette with 500 history entries: how long from the
// shortcut until its results are painted, in Chromium against the fake host,
// and how long the ranking alone takes for one keystroke. Run by hand:
//
//   node bench/paleta/run.mjs [runs]        (default 30)
//
// The stored history keeps its newest 100 entries, so the shell sees at most
// 100 of the 500 stored; the ranking is also timed over all 500.
import { performance } from 'node:perf_hooks';
import { abrirShell, iniciarServidor, lanzarNavegador } from '../../e2e/harness.js';
import { resultados } from '../../shell/modules/paleta-calculo.js';

const RUNS = Number(process.argv[2] ?? 30);
const HISTORIAL = Array.from({ length: 500 }, (_, i) => ({ url: `https://site-${i}.example/path/${i}?q=${i * 7}`, ts: 1_700_000_000_000 + i }));
const PANELES = Array.from({ length: 12 }, (_, i) => ({
  id: String(i + 1), url: `https://panel-${i}.example/`, x: 20 + (i % 4) * 300, y: 80 + Math.floor(i / 4) * 220, width: 280, height: 200,
  zoom: 0.6, modo: 'adaptar', interactuar: true, zIndex: i + 1,
}));

const mediana = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const rango = (xs) => `${Math.min(...xs).toFixed(2)}–${Math.max(...xs).toFixed(2)}`;

// The ranking alone, over 500 history entries, 12 panels and the actions.
const ofertas = [
  ...PANELES.map((p) => ({ clave: `panel:${p.id}`, tipo: 'panel', titulo: `Panel ${p.id}`, detalle: p.url })),
  ...HISTORIAL.map((v) => ({ clave: `hist:${v.url}`, tipo: 'historial', titulo: v.url.slice(8), detalle: v.url })),
  ...Array.from({ length: 14 }, (_, i) => ({ clave: `act:${i}`, tipo: 'accion', titulo: `Action number ${i}`, detalle: '' })),
];
for (const q of ['', 's', 'site-42', 'stie 4', 'example.org']) {
  const ts = [];
  for (let i = 0; i < RUNS; i++) {
    const t0 = performance.now();
    resultados(q, ofertas, ['hist:https://site-3.example/path/3?q=21']);
    ts.push(performance.now() - t0);
  }
  console.log(`ranking ${JSON.stringify(q).padEnd(14)} ${ofertas.length} offers: median ${mediana(ts).toFixed(2)} ms (${rango(ts)})`);
}

// Opening in the shell: shortcut event → field focused and results painted (next frame).
const servidor = await iniciarServidor();
const navegador = await lanzarNavegador();
const { page, context } = await abrirShell(navegador, servidor.url, {
  almacen: { miniPantallasState: JSON.stringify(PANELES), zt_historial: JSON.stringify(HISTORIAL), zt_autotile: '0', user_lang: 'en' },
});
await page.waitForSelector('#pantalla-12');
const abrir = [];
for (let i = 0; i < RUNS; i++) {
  abrir.push(
    await page.evaluate(async () => {
      const t0 = performance.now();
      window.__FAKE_HOST__.shortcut('palette');
      await new Promise((r) => requestAnimationFrame(() => r(null)));
      const t = performance.now() - t0;
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
      /** @type {HTMLElement} */ (document.querySelector('#zt-palette .paleta-campo')).dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
      return t;
    }),
  );
}
const visibles = await page.evaluate(async () => (await import('/modules/historial.js')).historial().length);
console.log(`open palette (12 panels, ${visibles} history entries kept of 500 stored): median ${mediana(abrir).toFixed(1)} ms (${rango(abrir)}), ${RUNS} runs`);
await context.close();
await navegador.close();
await servidor.cerrar();
