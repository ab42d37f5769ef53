// The update download in Chromium against the fake host: the prompt shows the
// fetcher's progress (bytes and percent) with a Cancel button; cancelling and
// failing bring the pages back with a message that says what happened.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { abrir, almacenTablero, esperarLlamadas, registrarDialogos, usarNavegador } from './harness.js';

usarNavegador();

const PANEL = { id: '1', url: 'https://a.example.com/', x: 20, y: 60, width: 400, height: 300, zoom: 1, modo: 'adaptar', interactuar: true, zIndex: 2 };

/** The shell with one page, an update on offer, and the question accepted once the check has run. */
async function conActualizacion(t, update) {
  const { page } = await abrir(t, {
    relojDesde: new Date('2030-01-01T00:00:00Z'),
    almacen: almacenTablero([PANEL]),
    config: { createdDelay: 0, update },
    antes: (p) => registrarDialogos(p, (d) => d.accept()),
  });
  await esperarLlamadas(page, 'hook_popup');
  await page.clock.runFor(4100);
  return page;
}

const dialogo = (page) =>
  page.evaluate(() => {
    const modal = document.getElementById('updateModal');
    const barra = /** @type {HTMLProgressElement} */ (document.getElementById('updateProgress'));
    return {
      visible: getComputedStyle(modal).display !== 'none',
      titulo: document.getElementById('updateTitle').textContent,
      texto: document.getElementById('updateProgressText').textContent,
      valor: barra.hasAttribute('value') ? barra.value : null,
      cancelar: document.getElementById('updateCancelBtn').textContent,
    };
  });
const vistas = (page) => page.evaluate(() => Object.values(window.__FAKE_HOST__.views()).map((v) => v.visible));
/** Whether no page shows: each view is hidden, or its last clip has a hole over all of it. */
const tapadas = (page) =>
  page.evaluate(() =>
    Object.entries(window.__FAKE_HOST__.views()).every(([label, v]) => {
      if (!v.visible) return true;
      const clips = window.__FAKE_HOST__.calls.filter((c) => c.op === 'set_webview_clip' && c.label === label);
      const c = clips.length ? clips[clips.length - 1].args : null;
      return !!c && c.enable && c.holes.some(([x, y, w, h]) => x <= c.x && y <= c.y && x + w >= c.x + c.w && y + h >= c.y + c.h);
    }),
  );

test('the download shows its progress; Cancel stops it and the pages come back with a message', async (t) => {
  const page = await conActualizacion(t, { version: '2.0.0', hold: true });
  await esperarLlamadas(page, 'updater.downloadAndInstall');
  await page.waitForFunction(() => getComputedStyle(document.getElementById('updateModal')).display !== 'none');
  assert.deepEqual(await dialogo(page), {
    visible: true, titulo: 'Downloading version 2.0.0…', texto: '', valor: 0, cancelar: 'Cancel',
  });
  // Hidden, or shown again by a visibility pass but cut away under the dialog.
  await page.clock.runFor(100);
  assert.equal(await tapadas(page), true, 'no page shows over the dialog');

  // The fetcher's progress as the host reports it.
  const pasos = [
    [[1024 * 1024, 4 * 1024 * 1024], '1.0 MB / 4.0 MB (25%)', 25],
    [[3 * 1024 * 1024 + 512 * 1024, 4 * 1024 * 1024], '3.5 MB / 4.0 MB (87%)', 87],
    [[700 * 1024, 0], '700.0 KB', null], // no size announced: bytes only, the bar runs without a value
  ];
  for (const [[recibido, total], texto, valor] of pasos) {
    assert.equal(await page.evaluate(([r, tot]) => window.__FAKE_HOST__.updateProgress(r, tot), [recibido, total]), true);
    const d = await dialogo(page);
    assert.deepEqual([d.texto, d.valor], [texto, valor]);
  }
  // A visibility pass while the download runs leaves every page cut away under the dialog.
  await page.mouse.click(640, 700);
  await page.clock.runFor(100);
  assert.equal(await tapadas(page), true, 'no page shows over the dialog after a click');

  await page.click('#updateCancelBtn');
  await esperarLlamadas(page, 'updater.cancel');
  await page.waitForFunction(() => window.__dialogos.length === 2);
  await page.waitForFunction(() => Object.values(window.__FAKE_HOST__.views()).every((v) => v.visible));
  const dialogos = await page.evaluate(() => window.__dialogos);
  assert.deepEqual(dialogos[1], { tipo: 'alert', texto: 'The update was cancelled. Zentile was not changed.', vistas: [false] });
  assert.equal((await dialogo(page)).visible, false);
});

test('a failed download brings the pages back and says why', async (t) => {
  const page = await conActualizacion(t, { version: '2.0.0', hold: true });
  await esperarLlamadas(page, 'updater.downloadAndInstall');
  await page.evaluate(() => window.__FAKE_HOST__.updateProgress(10, 100));
  const motivo = 'the update could not be installed: cannot download the update: the transfer did not finish in time';
  await page.evaluate((m) => window.__FAKE_HOST__.updateDone(m), motivo);
  await page.waitForFunction(() => window.__dialogos.length === 2);
  await page.waitForFunction(() => Object.values(window.__FAKE_HOST__.views()).every((v) => v.visible));
  const dialogos = await page.evaluate(() => window.__dialogos);
  assert.deepEqual(dialogos[1], {
    tipo: 'alert', texto: 'The update failed. Zentile was not changed.\n\nDetails: ' + motivo, vistas: [false],
  });
  assert.equal((await dialogo(page)).visible, false);
  assert.equal((await page.evaluate(() => window.__FAKE_HOST__.calls.filter((c) => c.op === 'updater.cancel'))).length, 0);
});
