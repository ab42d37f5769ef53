// @ts-check
// Start-up of the shell document. (The toolbar's dropdowns, theme, language,
// dock, templates and update check are wired by their own modules later.)
import { cargarEstado } from './storage.js';
import { $ } from './dom.js';
import { cargarTokenPuente } from './log.js';
import { renderPantalla } from './panel.js';
import { actualizarEmptyState, crearNota, crearPantallaVacia } from './pantallas.js';
import { instalarCierreAlDescargar, sincronizarVisibilidadWebviews } from './webviews.js';

function iniciar() {
  cargarTokenPuente();
  instalarCierreAlDescargar();
  cargarEstado(renderPantalla, actualizarEmptyState);
  $('addBtn')?.addEventListener('click', () => crearPantallaVacia());
  $('addNoteBtn')?.addEventListener('click', () => crearNota());
  // Every click in the shell may have opened or closed something over a web view.
  document.addEventListener('click', () => sincronizarVisibilidadWebviews());
}

iniciar();
