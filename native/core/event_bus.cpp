#include "core/event_bus.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <locale.h>

#include <cwctype>
#endif

#include "core/utf8.h"

namespace zt {

namespace {

bool is_alphanumeric(char32_t c) {
  if (c < 0x80) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  }
#if defined(_WIN32)
  // Windows' character types cover the Basic Multilingual Plane only; a
  // name with a character beyond it is refused rather than guessed at.
  if (c > 0xFFFF) return false;
  const wchar_t unit = static_cast<wchar_t>(c);
  WORD type = 0;
  return GetStringTypeW(CT_CTYPE1, &unit, 1, &type) != 0 && (type & (C1_ALPHA | C1_DIGIT)) != 0;
#else
  // C.UTF-8 carries the full Unicode character classes and is always
  // present on glibc, whatever locale the process runs in.
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return utf8 != nullptr && iswalnum_l(static_cast<wint_t>(c), utf8) != 0;
#endif
}

}  // namespace

// "*" is refused here, so the name that means "every event" to listen() cannot itself be emitted.
bool is_valid_event_name(std::string_view name) {
  auto chars = decode_utf8(name);
  if (!chars) return false;
  for (char32_t c : *chars) {
    if (c == '-' || c == '/' || c == ':' || c == '_') continue;
    if (!is_alphanumeric(c)) return false;
  }
  return true;
}

std::string invalid_event_name_error(std::string_view name) {
  return "invalid event name `" + std::string(name) +
         "`: only alphanumeric, '-', '/', ':' and '_' characters are allowed";
}

EventBus::EventBus(Poster poster) : m_poster(std::move(poster)) {}

EventBus::ListenerId EventBus::listen(std::string event, Listener listener) {
  std::lock_guard lock(m_mutex);
  // Ids count up and are not reused, so an old id cannot remove a newer listener.
  ListenerId id = m_next_id++;
  m_entries.push_back(Entry{id, std::move(event), std::move(listener)});
  return id;
}

// A delivery that has already copied its targets still calls the removed listener; an unknown id
// changes nothing.
void EventBus::unlisten(ListenerId id) {
  std::lock_guard lock(m_mutex);
  std::erase_if(m_entries, [id](const Entry& e) { return e.id == id; });
}

Result<void> EventBus::emit(std::string event, std::string payload) {
  if (!is_valid_event_name(event)) return make_error(invalid_event_name_error(event));
  // The task holds a plain `this`, so the bus must outlive the tasks it has queued.
  bool queued = m_poster([this, event = std::move(event), payload = std::move(payload)] { deliver(event, payload); });
  if (!queued) return make_error("the event loop has ended; the event was not emitted");
  return {};
}

void EventBus::deliver(const std::string& event, const std::string& payload) {
  std::vector<Listener> targets;
  {
    std::lock_guard lock(m_mutex);
    for (const Entry& e : m_entries) {
      if (e.event == event || e.event == kAllEvents) targets.push_back(e.listener);
    }
  }
  // Called without the lock so a listener may listen or unlisten.
  for (const Listener& l : targets) l(event, payload);
}

}  // namespace zt
