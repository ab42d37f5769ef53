import { test, describe, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { AlmacenFalso } from './almacen-falso.js';
import { IDIOMAS, TEXTOS, getLanguage, idiomaActual, initI18n, rellenar, setLanguage, t } from '../modules/i18n.js';

const EN = TEXTOS.en;
const OTROS = ['es', 'pt', 'de', 'fr'];

// Rows whose wording is fixed per language (order: es, pt, de, fr).
const FIJAS = {
  btn_autotile: ['Auto-ordenar', 'Auto-ordenar', 'Auto-ordenar', 'Auto-ordenar'],
  autotile_equal: ['Iguales', 'Iguais', 'Gleich', 'Égales'],
  autotile_priority: ['Prioridad', 'Prioridade', 'Priorität', 'Priorité'],
  tier_large: ['Grande', 'Grande', 'Groß', 'Grand'],
  tier_medium: ['Media', 'Média', 'Mittel', 'Moyen'],
  tier_small: ['Chica', 'Pequena', 'Klein', 'Petit'],
  order_done: ['Tablero reordenado', 'Quadro reorganizado', 'Raster neu angeordnet', 'Tableau réorganisé'],
  btn_undo: ['Deshacer', 'Desfazer', 'Rückgängig', 'Annuler'],
  welcome_title: ['Bienvenido a Zentile', 'Bem-vindo ao Zentile', 'Willkommen bei Zentile', 'Bienvenue sur Zentile'],
  welcome_btn: ['Continuar', 'Continuar', 'Weiter', 'Continuer'],
  btn_add_screen: ['+ Agregar Pantalla', '+ Adicionar Tela', '+ Bildschirm Hinzufügen', '+ Ajouter un Écran'],
  bubble_from_screen: ['Mini-pantalla abierta', 'Mini-tela aberta', 'Offenes Mini-Fenster', 'Mini-écran ouvert'],
  downloads_progress: ['Descargando…', 'Baixando…', 'Wird geladen…', 'Téléchargement…'],
  msg_update_available: [
    'Hay una nueva versión disponible ({version}). ¿Deseas descargarla e instalarla ahora?',
    'Há uma nova versão disponível ({version}). Deseja baixá-la e instalá-la agora?',
    'Eine neue Version ist verfügbar ({version}). Möchten Sie sie jetzt herunterladen und installieren?',
    "Une nouvelle version est disponible ({version}). Voulez-vous la télécharger et l'installer maintenant ?",
  ],
};
// Texts that stay as in English in some languages.
// Key names keep their English label on keyboards of those languages.
const COMO_INGLES = {
  es: ['key_ctrl'],
  fr: ['bubble_note', 'btn_add_note', 'label_mini_note', 'key_ctrl', 'palette_kind_action', 'settings_notifications', 'container_color_turquoise', 'container_color_orange'],
  pt: ['btn_downloads', 'downloads_header', 'key_ctrl', 'key_shift'],
  de: ['btn_downloads', 'downloads_header', 'palette_kind_tab', 'tooltip_container', 'container_tooltip', 'notif_site_in_container', 'container_color_orange'],
};

const bordes = (s) => [s.match(/^\s*/)[0], s.match(/\s*$/)[0]];

describe('string tables', () => {
  test('the selectors offer five languages, each with a table', () => {
    assert.deepEqual(IDIOMAS.map(([c]) => c), ['en', 'es', 'pt', 'de', 'fr']);
    assert.deepEqual(Object.keys(TEXTOS), ['en', 'es', 'pt', 'de', 'fr']);
  });

  // The placeholders each text has, once each; every other text has none.
  /** @type {Record<string, string[]>} */
  const MARCAS = {
    msg_update_available: ['{version}'],
    update_downloading: ['{version}'],
    msg_update_failed: ['{reason}'],
    popups_blocked: ['{n}'],
    notif_prompt: ['{site}'],
    notif_prompt_container: ['{site}', '{container}'],
    notif_site_in_container: ['{site}', '{container}'],
    container_tooltip: ['{container}'],
    palette_action_new_in_container: ['{container}'],
    container_panels: ['{n}'],
    container_delete_ask: ['{container}'],
    container_delete_failed: ['{reason}'],
    container_name_for: ['{container}'],
    container_color_for: ['{container}'],
    downloads_saved: ['{name}'],
    label_close_tab: ['{name}'],
    palette_open_address: ['{text}'],
    palette_search_web: ['{text}'],
    palette_action_language: ['{name}'],
    palette_action_menu: ['{name}'],
  };
  for (const lang of ['en', ...OTROS]) {
    test(`${lang}: same keys as English, no empty text, same edge spaces, placeholders only where filled in`, () => {
      const tabla = TEXTOS[lang];
      assert.deepEqual(Object.keys(tabla).sort(), Object.keys(EN).sort());
      for (const [clave, texto] of Object.entries(tabla)) {
        assert.equal(typeof texto, 'string', clave);
        assert.notEqual(texto.trim(), '', clave);
        assert.deepEqual(bordes(texto), bordes(EN[clave]), `edge spaces of ${clave}`);
        assert.deepEqual(texto.match(/\{\w+\}/g) ?? [], MARCAS[clave] ?? [], `placeholders of ${clave}`);
      }
    });
  }

  test('fixed rows read as given in every language', () => {
    for (const [clave, textos] of Object.entries(FIJAS)) {
      assert.deepEqual(OTROS.map((l) => TEXTOS[l][clave]), textos, clave);
    }
    for (const [lang, claves] of Object.entries(COMO_INGLES)) {
      for (const c of claves) assert.equal(TEXTOS[lang][c], EN[c], `${lang} ${c}`);
    }
    assert.equal(TEXTOS.es.btn_history, 'Historial');
  });

  test('the other languages are translated, not copies of English', () => {
    for (const lang of OTROS) {
      const iguales = Object.keys(EN).filter((k) => TEXTOS[lang][k] === EN[k] && k !== 'btn_autotile' && !(COMO_INGLES[lang] ?? []).includes(k));
      assert.deepEqual(iguales, [], lang);
    }
  });
});

describe('placeholders', () => {
  test('values go in literally, replacement patterns included', () => {
    const casos = [
      ['2.0.0', 'There is a new version available (2.0.0). Do you want to download and install it now?'],
      ['$&', 'There is a new version available ($&). Do you want to download and install it now?'],
      ["1.0$'x$`$$", "There is a new version available (1.0$'x$`$$). Do you want to download and install it now?"],
    ];
    for (const [v, esperado] of casos) assert.equal(rellenar(EN.msg_update_available, { version: v }), esperado);
    assert.equal(rellenar('a {otro} b', { version: '1' }), 'a {otro} b', 'an unknown placeholder stays');
  });
});

describe('current language', () => {
  let previo;
  beforeEach(() => {
    previo = globalThis.localStorage;
  });
  afterEach(() => {
    globalThis.localStorage = previo;
  });

  test('an unsupported stored code starts in English and is still reported; setLanguage ignores it', () => {
    const almacen = new AlmacenFalso({ items: { user_lang: 'xx' } });
    globalThis.localStorage = almacen;
    initI18n();
    assert.equal(idiomaActual(), 'en');
    assert.equal(getLanguage(), 'xx');
    assert.equal(t('btn_history'), 'History');
    setLanguage('klingon');
    assert.deepEqual(almacen.escrituras, []);
    setLanguage('es');
    assert.equal(t('btn_history'), 'Historial');
    assert.equal(almacen.getItem('user_lang'), 'es');
    assert.equal(t('no_such_key'), 'no_such_key');
  });
});
