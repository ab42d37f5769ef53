// @ts-check
// Texts of the shell. Every user-visible text is looked up by key: elements of
// the document carry `data-i18n` (their text, or an input's placeholder) and
// `data-i18n-title` (their tooltip) and are filled by `applyTranslations`;
// texts built while drawing use `t(key)` at that moment.
//
// English is the default and the fallback. The other four tables live in
// i18n/ beside this file, one module per language, key for key with English.

import ES from './i18n/es.js';
import PT from './i18n/pt.js';
import DE from './i18n/de.js';
import FR from './i18n/fr.js';

/** Codes in the order the selectors offer them, with their labels. */
export const IDIOMAS = Object.freeze([
  ['en', 'English (EN)'],
  ['es', 'Español (ES)'],
  ['pt', 'Português (PT)'],
  ['de', 'Deutsch (DE)'],
  ['fr', 'Français (FR)'],
]);

export const CLAVE_IDIOMA = 'user_lang';

/** @type {Record<string, string>} */
const EN = {
  welcome_title: "Welcome to Zentile",
  welcome_subtitle: "Please select your language to continue",
  welcome_btn: "Continue",
  close_btn: "Close",
  // Keyboard shortcuts and the command palette.
  settings_shortcuts: "Keyboard shortcuts",
  key_ctrl: "Ctrl",
  key_shift: "Shift",
  shortcut_palette: "Command palette",
  shortcut_new_panel: "New mini-screen",
  shortcut_focus_address: "Go to the address bar",
  shortcut_close_tab: "Close tab or mini-screen",
  shortcut_reopen_closed: "Reopen what was closed",
  shortcut_next_panel: "Next mini-screen",
  shortcut_previous_panel: "Previous mini-screen",
  shortcut_panel_n: "Mini-screen 1 to 9",
  shortcut_reload: "Reload the page",
  shortcut_zoom_in: "Zoom in",
  shortcut_zoom_out: "Zoom out",
  shortcut_zoom_reset: "Reset zoom",
  shortcut_back: "Back",
  shortcut_forward: "Forward",
  palette_label: "Search panels, pages, templates and actions",
  palette_placeholder: "Type to search, or an address…",
  palette_none: "Nothing found",
  palette_kind_panel: "Mini-screen",
  palette_kind_tab: "Tab",
  palette_kind_favorite: "Favorite",
  palette_kind_history: "History",
  palette_kind_template: "Template",
  palette_kind_action: "Action",
  palette_open_address: "Open {text}",
  palette_search_web: "Search the web for {text}",
  palette_action_note: "New note",
  palette_action_new_in_container: "New mini-screen in {container}",
  palette_action_autotile: "Auto-arrange on or off",
  palette_action_theme: "Light or dark theme",
  palette_action_language: "Language: {name}",
  palette_action_menu: "Open menu: {name}",
  btn_settings: "Settings",
  btn_tabs_title: "My Open Tabs",
  btn_tabs: "My Tabs",
  tabs_header: "Open Tabs",
  btn_workspaces_title: "Saved templates",
  btn_workspaces: "Templates",
  workspaces_header: "Your templates",
  workspace_placeholder: "Template name...",
  btn_save: "Save",
  storage_not_saving: "Changes are not being saved",
  storage_not_saving_why: "Storage is full, so nothing you change is kept. Clearing the history frees room.",
  storage_clear_history: "Clear history",
  workspace_store_failed: "Storage is full: this template change was not saved. Clear the history to make room, then try again.",
  btn_add_screen: "+ Add Screen",
  btn_autotile: "Auto-ordenar",
  btn_autotile_title: "Auto-arrange: new screens tile themselves",
  autotile_equal: "Equal",
  autotile_priority: "Priority",
  tooltip_tier: "Size when auto-arranging by priority",
  menu_tier: "Priority size",
  order_done: "Board rearranged",
  btn_undo: "Undo",
  toast_board_replaced: "Board replaced",
  toast_board_added: "Panels added to the board",
  toast_panel_closed: "Panel closed",
  btn_replace_board: "Replace board",
  btn_add_to_board: "Add to board",
  tooltip_add_bubble: "Add floating note",
  tier_large: "Large",
  tier_medium: "Medium",
  tier_small: "Small",
  bubble_note: "Note",
  bubble_from_screen: "Open mini-screen",
  btn_add_note_title: "Add Note",
  btn_add_note: "Note",
  btn_dark_mode: "Dark Mode",
  empty_title: "Welcome to Zentile",
  empty_desc: "Your board is empty. Here is how to get started:",
  empty_1_strong: "Add a screen:",
  empty_1_text: " click '+ Add Screen' and paste a link or choose an open Chrome tab.",
  empty_2_strong: "Move it",
  empty_2_text: " by dragging it from its top bar, and ",
  empty_2_strong2: "adjust the size",
  empty_2_text2: " from the edges or bottom right corner.",
  empty_3_strong: "Crop what matters:",
  empty_3_text: " click the scissors button and draw a rectangle over the area you want to see (e.g., just the player). The same button restores the full view.",
  empty_4_strong: "Interactive / Locked:",
  empty_4_text: " after cropping, the screen locks (red lock) so you can arrange the crop by dragging. Unlock it to interact with the web.",
  empty_5_strong: "Save templates",
  empty_5_text: " of your board from the 'Templates' menu to return to them in one click.",
  empty_footer: "Everything you do is saved automatically.",
  tooltip_restore_view: "Restore View",
  tooltip_crop_view: "Crop Area",
  tooltip_crop_reset: "Reset crop",
  tooltip_draw_crop: "Draw the area to crop (Esc to cancel)",
  msg_no_workspaces: "No saved templates.",
  msg_no_tabs: "Looking for tabs... Make sure the companion Zentile extension is installed and active in Chrome.",
  msg_no_tabs_where: "Get it from the “extension” folder that comes with Zentile: open chrome://extensions, turn on Developer mode and choose “Load unpacked”.",
  tooltip_interact_active: "Interactive: scroll and click enabled",
  tooltip_locked_active: "Locked: you can move and crop",
  label_mini_note: "Mini Note",
  label_mini_screen: "Mini Screen",
  tooltip_reload: "Reload",
  label_interactive: "Interactive",
  label_locked: "Locked",
  placeholder_note: "Write your note here...",
  label_background: "In background",
  label_close_tab: "Close {name}",
  label_page_content: "Page: press Enter to use it",
  label_sleeping: "Sleeping",
  label_page_stopped: "This page stopped",
  btn_reload_page: "Reload",
  settings_sleep_after: "Put hidden pages to sleep",
  settings_sleep_never: "Never",
  settings_sleep_10: "After 10 minutes",
  settings_sleep_30: "After 30 minutes",
  settings_sleep_60: "After 60 minutes",
  settings_separate_process: "Separate process for every page",
  settings_back_click_focus_only: "A click on a page in the back only brings it forward",
  tooltip_delete: "Delete",
  msg_update_available: "There is a new version available ({version}). Do you want to download and install it now?",
  msg_update_installed: "Update installed. Please close and reopen Zentile to apply the changes.",
  update_downloading: "Downloading version {version}…",
  update_cancel: "Cancel",
  msg_update_cancelled: "The update was cancelled. Zentile was not changed.",
  msg_update_failed: "The update failed. Zentile was not changed.\n\nDetails: {reason}",
  tooltip_minimize_panel: "Minimize (header only)",
  tooltip_rename: "Double-click to rename",
  btn_downloads: "Downloads",
  btn_history: "History",
  history_header: "History",
  history_clear: "Clear",
  history_empty: "Nothing here yet.",
  tooltip_back: "Back",
  tooltip_go: "Go",
  tooltip_newtab: "New tab",
  tooltip_forward: "Forward",
  downloads_header: "Downloads",
  downloads_empty: "No downloads yet.",
  downloads_done: "Show in folder",
  downloads_failed: "Interrupted",
  downloads_progress: "Downloading…",
  downloads_missing: "That file is no longer there.",
  downloads_show_failed: "That file could not be shown.",
  tooltip_zoom_out: "Zoom the page out",
  tooltip_zoom_in: "Zoom the page in",
  downloads_saved: "Saved {name}",
  downloads_no_file_manager: "No file manager was found to show this file.",
  popups_blocked: "{n} popups blocked",
  popups_blocked_one: "1 popup blocked",
  popups_blocked_title: "Open the blocked popups",
  tooltip_restore_panel: "Restore panel",
  msg_invalid_link: "Please enter a valid link",
  btn_favorites: "Favorites",
  btn_favorites_title: "Your Favorites",
  favorites_header: "Your Favorites",
  msg_no_favorites: "No favorites yet. Click ⭐ on any screen to save it.",
  tooltip_add_favorite: "Save to Favorites",
  // The drag handle's tooltip and the toolbar's overflow button.
  tooltip_drag: "Drag to move",
  tooltip_more: "More",
  // The bubble dock's toggle.
  tooltip_dock: "Bubbles",
  // Pages' notifications: the prompt, the settings list and the panel's mute.
  notif_prompt: "{site} wants to show notifications",
  // Containers.
  notif_prompt_container: "{site} wants to show notifications in the container {container}",
  notif_site_in_container: "{site} in {container}",
  container_default: "Default",
  tooltip_container: "Container",
  container_new: "New container…",
  container_name: "Container name",
  container_color: "Colour",
  container_create: "Create",
  container_cancel: "Cancel",
  container_reload_note: "Moving reloads the page in that container",
  container_tooltip: "Container: {container}",
  container_color_blue: "Blue",
  container_color_turquoise: "Turquoise",
  container_color_green: "Green",
  container_color_yellow: "Yellow",
  container_color_orange: "Orange",
  container_color_red: "Red",
  container_color_pink: "Pink",
  container_color_purple: "Purple",
  settings_containers: "Containers",
  settings_containers_none: "No containers yet: make one from a mini-screen's container button",
  container_panels: "{n} mini-screens",
  container_panels_one: "1 mini-screen",
  container_delete: "Delete",
  container_delete_ask: "Delete the container {container}? Its cookies, storage and cache are removed from disk.",
  container_delete_move: "Move its mini-screens to the default container",
  container_delete_close: "Close its mini-screens",
  container_delete_failed: "The container was not deleted: {reason}",
  container_save_failed: "The container could not be saved",
  container_name_for: "Name of {container}",
  container_color_for: "Colour of {container}",
  container_current: "Current container",
  notif_allow: "Allow",
  notif_block: "Block",
  notif_allowed: "Allowed",
  notif_blocked: "Blocked",
  settings_notifications: "Notifications",
  settings_notifications_none: "No site has asked yet",
  settings_do_not_disturb: "Do not disturb",
  tooltip_mute_notifications: "Mute notifications",
  tooltip_unmute_notifications: "Unmute notifications",
};

/** @type {Record<string, Record<string, string>>} */
export const TEXTOS = Object.freeze({ en: EN, es: ES, pt: PT, de: DE, fr: FR });

let _actual = 'en';

/** @returns {string|null} */
function _guardado() {
  try {
    return localStorage.getItem(CLAVE_IDIOMA);
  } catch {
    return null;
  }
}

/** @param {unknown} lang */
function _soportado(lang) {
  return typeof lang === 'string' && Object.prototype.hasOwnProperty.call(TEXTOS, lang);
}

/** The stored code, or "en" when none is stored (not checked against the table). */
export function getLanguage() {
  return _guardado() ?? 'en';
}

/** The language the texts are shown in. */
export function idiomaActual() {
  return _actual;
}

/**
 * The current language's text for `key`; the English one when that is missing
 * or empty; the key itself when English lacks it too. Never empty.
 * @param {string} key
 */
export function t(key) {
  const propio = TEXTOS[_actual]?.[key];
  if (propio) return propio;
  const ingles = EN[key];
  if (ingles) return ingles;
  return key;
}

/**
 * Puts values into a text's `{name}` placeholders. Values are inserted as they
 * are: "$&" or "$'" in a value stay literal. Unknown placeholders stay.
 * @param {string} texto @param {Record<string, string>} valores
 */
export function rellenar(texto, valores) {
  return texto.replace(/\{(\w+)\}/g, (marca, nombre) =>
    Object.prototype.hasOwnProperty.call(valores, nombre) ? String(valores[nombre]) : marca,
  );
}

/** Fills every marked element of the document with the current texts. */
export function applyTranslations() {
  if (typeof document === 'undefined') return;
  for (const el of document.querySelectorAll('[data-i18n], [data-i18n-title]')) {
    const clave = el.getAttribute('data-i18n');
    if (clave) {
      const texto = t(clave);
      if (el instanceof HTMLInputElement && el.hasAttribute('placeholder')) {
        el.placeholder = texto;
      } else if (el instanceof HTMLTextAreaElement && el.hasAttribute('placeholder')) {
        el.placeholder = texto;
      } else {
        const icono = el.querySelector('svg') || el.querySelector('img');
        if (icono) el.replaceChildren(icono, document.createTextNode(' ' + texto));
        else el.textContent = texto;
      }
    }
    const claveTitulo = el.getAttribute('data-i18n-title');
    if (claveTitulo) el.setAttribute('title', t(claveTitulo));
  }
}

/** What redraws texts built while drawing, run after every language change. @type {(() => void)[]} */
const _alCambiar = [];

/**
 * Registers a redraw of texts that `applyTranslations` cannot reach (texts
 * made from state, such as a panel's tier or a bubble's tooltip); it runs
 * after every language change.
 * @param {() => void} fn
 */
export function alCambiarIdioma(fn) {
  _alCambiar.push(fn);
}

/** Starts the texts: the stored language when the table has it, else English. */
export function initI18n() {
  const g = _guardado();
  _actual = _soportado(g) ? /** @type {string} */ (g) : 'en';
  applyTranslations();
}

/**
 * Makes `lang` current, stores it and translates the document; an unknown
 * code changes nothing.
 * @param {unknown} lang
 */
export function setLanguage(lang) {
  if (!_soportado(lang)) return;
  _actual = /** @type {string} */ (lang);
  try {
    localStorage.setItem(CLAVE_IDIOMA, _actual);
  } catch (e) {
    console.error('No se pudo guardar el idioma', e);
  }
  applyTranslations();
  for (const fn of _alCambiar) {
    try {
      fn();
    } catch (e) {
      console.error('No se pudo rotular de nuevo', e);
    }
  }
}
