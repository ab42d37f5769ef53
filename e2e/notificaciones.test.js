// Pages' notifications in Chromium against the fake host: the prompt over the
// asking page (cut out of its view), answers kept per site and handed to the
// host, the settings list, the panel's mute and "do not disturb", the unread
// dot and a click that brings a minimised panel back.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { abrir, almacenTablero, clicEnCabecera, esperarLlamadas, guardado, llamadas, usarNavegador } from './harness.js';
import { TEXTOS } from '../shell/modules/i18n.js';

usarNavegador();

const SITIO = 'https://site-1.example';

function registro(id, extra = {}) {
  return {
    id, url: `https://site-${id}.example/`, isEmpty: false, x: 40 + (Number(id) - 1) * 520, y: 80, width: 480, height: 360,
    zoom: 1, modo: 'adaptar', interactuar: true, zIndex: Number(id),
    tabs: [{ url: `https://site-${id}.example/`, titulo: null, wid: 'ta' }], tabActiva: 0, ...extra,
  };
}

async function tablero(t, registros, almacen = {}) {
  const s = await abrir(t, { almacen: almacenTablero(registros, { user_lang: 'en', ...almacen }), config: { createdDelay: 0 } });
  await s.page.waitForFunction((n) => window.__FAKE_HOST__.calls.filter((c) => c.op === 'hook_popup').length >= n,
    registros.length, { timeout: 8000 });
  return s;
}

const respuestas = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('zt_notification_permissions') ?? 'null'));
const respuestasHost = (page) => page.evaluate(() => window.__FAKE_HOST__.notificationAnswers());
const remitente = (page, label) => page.evaluate((l) => window.__FAKE_HOST__.views()[l]?.notifications ?? null, label);
const pregunta = (page) => page.locator('#notifPrompt');

/** Waits until the view's last clip does (or does not) cut a hole over the whole rectangle (device ratio 1). */
function esperarHueco(page, label, r, hay) {
  return page.waitForFunction(([l, c, h]) => {
    const clip = window.__FAKE_HOST__.calls.filter((x) => x.op === 'set_webview_clip' && x.label === l).at(-1);
    const v = window.__FAKE_HOST__.views()[l];
    if (!clip || !v) return false;
    const cubre = (clip.args.holes ?? []).some(([x, y, w, hh]) =>
      x <= Math.round(c.x) - v.x + 1 && y <= Math.round(c.y) - v.y + 1 &&
      x + w >= Math.round(c.x + c.width) - v.x - 1 && y + hh >= Math.round(c.y + c.height) - v.y - 1);
    return cubre === h;
  }, [label, r, hay], { timeout: 5000 });
}

describe('asking for permission', () => {
  test('the prompt sits over the asking page, is cut out of it, and its answer is kept and handed over', async (t) => {
    const { page, errores } = await tablero(t, [registro('1')]);
    await page.evaluate((s) => window.__FAKE_HOST__.notificationPermission('wv-1__ta', s), SITIO);
    await pregunta(page).waitFor({ state: 'visible' });
    assert.equal(await pregunta(page).locator('.notif-prompt-text').textContent(), `${SITIO} wants to show notifications`);
    const caja = await pregunta(page).boundingBox();
    const panel = await page.locator('#pantalla-1 .iframe-wrapper').boundingBox();
    assert.ok(caja.y >= panel.y && caja.x >= panel.x && caja.x + caja.width <= panel.x + panel.width, 'over the page');
    // The page is cut away under it, and keeps its input.
    await esperarHueco(page, 'wv-1__ta', caja, true);
    assert.notEqual((await page.evaluate(() => window.__FAKE_HOST__.views()['wv-1__ta'])).interactive, false);

    await pregunta(page).locator('.notif-allow').click();
    assert.equal(await pregunta(page).isVisible(), false);
    assert.deepEqual(await respuestas(page), { [SITIO]: 'allow' });
    assert.deepEqual(await respuestasHost(page), { [SITIO]: true });
    // The hole goes with it.
    await esperarHueco(page, 'wv-1__ta', caja, false);
    assert.deepEqual(errores, []);
  });

  test('a second page of an answered site is answered without a prompt; answers go to the host at start', async (t) => {
    const { page } = await tablero(t, [registro('1')], {
      zt_notification_permissions: JSON.stringify({ [SITIO]: 'block', 'https://b.example': 'allow', 'bad': 'allow' }),
    });
    await page.waitForFunction(() => Object.keys(window.__FAKE_HOST__.notificationAnswers()).length === 2);
    assert.deepEqual(await respuestasHost(page), { [SITIO]: false, 'https://b.example': true }, 'a bad entry is not sent');
    const antes = (await llamadas(page, 'set_notification_permission')).length;
    await page.evaluate((s) => window.__FAKE_HOST__.notificationPermission('wv-1__ta', s), SITIO);
    await esperarLlamadas(page, 'set_notification_permission', antes + 1);
    assert.deepEqual((await llamadas(page, 'set_notification_permission')).at(-1).args, { site: SITIO, allowed: false });
    assert.equal(await pregunta(page).count(), 0, 'no prompt was made');
  });

  test('the prompt and the settings list speak the board\'s language', async (t) => {
    for (const lang of ['es', 'pt', 'de', 'fr']) {
      const { page } = await tablero(t, [registro('1')], { user_lang: lang });
      await page.evaluate((s) => window.__FAKE_HOST__.notificationPermission('wv-1__ta', s), SITIO);
      await pregunta(page).waitFor({ state: 'visible' });
      assert.equal(await pregunta(page).locator('.notif-prompt-text').textContent(),
        TEXTOS[lang].notif_prompt.replace('{site}', SITIO), lang);
      assert.equal(await pregunta(page).locator('.notif-block').textContent(), TEXTOS[lang].notif_block, lang);
      await pregunta(page).locator('.notif-block').click();
      assert.equal(await page.locator('#notifSitesList .notif-site select option:checked').textContent(),
        TEXTOS[lang].notif_blocked, lang);
    }
  });
});

describe('settings', () => {
  test('the list shows each site with its answer and changes it', async (t) => {
    const { page } = await tablero(t, [registro('1')], {
      zt_notification_permissions: JSON.stringify({ 'https://z.example': 'allow', [SITIO]: 'block' }),
    });
    await page.click('#accountBtn');
    const filas = page.locator('#notifSitesList .notif-site');
    await filas.first().waitFor({ state: 'visible' });
    assert.deepEqual(await filas.evaluateAll((fs) => fs.map((f) => [f.dataset.site, f.querySelector('select').value])),
      [[SITIO, 'block'], ['https://z.example', 'allow']]);
    await filas.nth(0).locator('select').selectOption('allow');
    assert.deepEqual(await respuestas(page), { 'https://z.example': 'allow', [SITIO]: 'allow' });
    assert.equal((await respuestasHost(page))[SITIO], true);
  });
});

describe('mute and do not disturb', () => {
  test('the panel menu mutes one panel (kept with its record); do not disturb mutes all', async (t) => {
    const { page } = await tablero(t, [registro('1'), registro('2', { nombre: 'Work mail' })]);
    // A panel the user named sends its name; one that follows its page's title sends nothing.
    await page.waitForFunction(() => window.__FAKE_HOST__.views()['wv-2__ta']?.notifications);
    assert.deepEqual(await remitente(page, 'wv-2__ta'), { name: 'Work mail', muted: false });
    assert.equal(await remitente(page, 'wv-1__ta'), null);
    await clicEnCabecera(page, '1', 'mute-btn');
    await page.waitForFunction(() => window.__FAKE_HOST__.views()['wv-1__ta'].notifications?.muted === true);
    assert.deepEqual(await remitente(page, 'wv-1__ta'), { name: '', muted: true });
    assert.equal((await guardado(page)).find((p) => p.id === '1').silenciado, true);
    assert.equal((await remitente(page, 'wv-2__ta')).muted, false);

    await page.click('#accountBtn');
    await page.check('#doNotDisturbInput');
    await page.waitForFunction(() => window.__FAKE_HOST__.views()['wv-2__ta'].notifications.muted === true);
    await page.uncheck('#doNotDisturbInput');
    await page.waitForFunction(() => window.__FAKE_HOST__.views()['wv-2__ta'].notifications.muted === false);
    assert.equal((await remitente(page, 'wv-1__ta')).muted, true, 'the panel stays muted');
  });
});

describe('the badge and a click', () => {
  test('a notification leaves a dot until its panel is focused', async (t) => {
    const { page } = await tablero(t, [registro('1'), registro('2')]);
    await page.evaluate(async () => {
      const { buscarPantalla } = await import('/modules/state.js');
      const { traerAlFrente } = await import('/modules/frente.js');
      traerAlFrente(buscarPantalla('2'));
    });
    await page.evaluate(() => window.__FAKE_HOST__.notificationShown('wv-1__ta', 'New mail', false));
    const punto = page.locator('#pantalla-1 .panel-badge.solo-punto');
    await punto.waitFor({ state: 'attached' });
    assert.equal(await page.locator('#pantalla-2 .panel-badge').count(), 0);
    await page.click('#pantalla-1 .panel-title');
    await punto.waitFor({ state: 'detached' });
  });

  test('a click on the desktop notification restores a minimised panel and brings it forward', async (t) => {
    const { page } = await tablero(t, [registro('1'), registro('2')]);
    await clicEnCabecera(page, '1', 'min-btn');
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('miniPantallasState')).find((p) => p.id === '1').minimizado);
    await page.evaluate(() => window.__FAKE_HOST__.notificationClicked('wv-1__ta'));
    await page.waitForFunction(() => !JSON.parse(localStorage.getItem('miniPantallasState')).find((p) => p.id === '1').minimizado);
    await page.waitForFunction(() => document.querySelector('#pantalla-1').classList.contains('activa'));
    const z = await page.evaluate(() => [1, 2].map((i) => Number(getComputedStyle(document.querySelector('#pantalla-' + i)).zIndex)));
    assert.ok(z[0] > z[1], 'on top');
  });
});
