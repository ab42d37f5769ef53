// @ts-check
// The one owner of the mini-screens' child web views, as the rest of the
// shell sees it. It creates and closes them, keeps their registry, and is the
// only place that decides what each one should have: where it lies, whether
// it shows, its clip region with the holes of the overlay list, its zoom, its
// page's layout and style scripts, whether it takes input, its place in the
// native stacking order and its popup hook.
//
// Other modules change records and call `solicitar(id)`. Once per animation
// frame the owner reads the layout of every panel at once, the planner
// (vistas/plan-calculo.js) says what every active web view should have, and
// the owner sends each view only what differs from what it last sent to it.
// Timers and observers are requests too, so when nothing changed nothing is
// sent. What was sent is kept in each view's object in the registry
// (vistas/registro.js); a failed send is forgotten, so the next pass sends it
// again, and a page that commits a load counts as not having its page-side
// state (layout and style scripts).
//
// The parts: vistas/registro.js (one object per mini-screen and per view),
// vistas/pedidos.js (asking for a pass), vistas/plan-calculo.js (the pure
// planner), vistas/reconciliar.js (one pass), vistas/ciclo.js (making,
// adopting, switching and closing views), vistas/dormir.js (sleep and
// sessions), vistas/parada.js (a page whose process ended),
// vistas/plan-inicio.js (the start plan and what an earlier document left),
// vistas/levantar.js (the lift of a dragged panel).
export { estadoDe, focusedPantallaId, marcarPaginaNueva, setFocusedPantallaId, webviewsActivos } from './vistas/registro.js';
export { reconciliado, solicitar, solicitarDurante } from './vistas/pedidos.js';
export { iniciarObservadorMascaras } from './vistas/reconciliar.js';
export {
  activarWebviewTab,
  aplicarMinimizado,
  cerrarWebviewTab,
  desconectarObservers,
  destroyWebview,
  enColaPanel,
  iniciarPanel,
  instalarCierreAlDescargar,
  ocultarTodosLosWebviews,
  pararTimerPeriodico,
  recargarParada,
  recargarWebviewEnSitio,
  registrarManejadoresWebview,
} from './vistas/ciclo.js';
export { seguirDescargas } from './vistas/dormir.js';
export { prepararArranque, soltarPreparadasSobrantes } from './vistas/plan-inicio.js';
export { bajar, levantar, moverLevantada } from './vistas/levantar.js';
