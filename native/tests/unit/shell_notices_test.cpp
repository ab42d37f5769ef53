// The host-to-shell direction: the exact kinds, names and payload texts the
// shell reads, and that the shell's half of the protocol handles each kind.
#include "core/shell_notices.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace zt {
namespace {

using nlohmann::json;

// Each row runs one builder and compares the whole notice: its kind, its name and its optional
// text. An absent text and an empty one are different answers, so std::nullopt for "created" and
// "" for an empty title can't stand in for each other.
TEST(ShellNotices, EachBuilderAnswersTheKindAndTextsTheShellReads) {
  struct Row {
    const char* why;
    ShellNotice got, want;
  };
  // The fields are filled by position: 12.5 and -3 come out as x and y, 40.0 as guideV, the empty
  // optional as guideH and 2 as swap. If the two guides changed places in FollowStep, the row that
  // uses this value would fail.
  FollowStep guided{12.5, -3, 40.0, std::nullopt, 2};
  const Row rows[] = {
      {"created names the view only", notice::created("wv-1__a"), {"created", "wv-1__a", std::nullopt}},
      {"a title travels as it is", notice::title_changed("wv-1", "Ünï \"q\" ;"), {"title", "wv-1", "Ünï \"q\" ;"}},
      {"an empty title is still a title", notice::title_changed("wv-1", ""), {"title", "wv-1", ""}},
      {"committed names the view only", notice::committed("wv-2"), {"committed", "wv-2", std::nullopt}},
      {"a crash", notice::process_ended("wv-3", ProcessEnd::Crashed), {"terminated", "wv-3", "crashed"}},
      {"the memory limit", notice::process_ended("wv-3", ProcessEnd::MemoryLimit), {"terminated", "wv-3", "memory"}},
      {"any other end", notice::process_ended("wv-3", ProcessEnd::Other), {"terminated", "wv-3", "ended"}},
      {"a TLS failure",
       notice::load_failed("wv-6", "https://a.test/", LoadFailure::Tls),
       {"load-failed", "wv-6", R"({"code":"tls","url":"https://a.test/"})"}},
      {"nothing listens",
       notice::load_failed("wv-6", "https://127.0.0.1:9/", LoadFailure::Refused),
       {"load-failed", "wv-6", R"({"code":"refused","url":"https://127.0.0.1:9/"})"}},
      {"an unknown host",
       notice::load_failed("wv-6", "https://nx.test/", LoadFailure::Dns),
       {"load-failed", "wv-6", R"({"code":"dns","url":"https://nx.test/"})"}},
      {"any other failure, with an address that needs escaping",
       notice::load_failed("wv-6", "https://a.test/\"q\"", LoadFailure::Other),
       {"load-failed", "wv-6", R"({"code":"other","url":"https://a.test/\"q\""})"}},
      {"sound starts", notice::audio_changed("wv-4", true), {"audio", "wv-4", "playing"}},
      {"sound stops", notice::audio_changed("wv-4", false), {"audio", "wv-4", "silent"}},
      {"a press names the view only", notice::pressed("wv-6__t2"), {"pressed", "wv-6__t2", std::nullopt}},
      {"a lift step without guides has them null",
       notice::lift_step("wv-5", FollowStep{}),
       {"lift", "wv-5", R"({"guideH":null,"guideV":null,"swap":-1,"x":0.0,"y":0.0})"}},
      {"a lift step with a guide and a swap candidate",
       notice::lift_step("wv-5", guided),
       {"lift", "wv-5", R"({"guideH":null,"guideV":40.0,"swap":2,"x":12.5,"y":-3.0})"}},
      {"download progress",
       notice::update_progress(512, 2048),
       {"update", "progress", R"({"received":512,"total":2048})"}},
      {"a bus event keeps its name and payload",
       notice::bus_event("chrome-tabs-updated", "[{\"url\":1}]"),
       {"event", "chrome-tabs-updated", "[{\"url\":1}]"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.why);
    // The JSON texts are compared character by character, so key order and number form count too:
    // nlohmann's default object sorts its keys, which puts guideH first and y last, and -3 held as
    // a floating-point number is written -3.0.
    EXPECT_EQ(r.got, r.want);
  }
}

// The payloads are parsed back and mostly compared as JSON values, so key order and the way a
// character is escaped don't matter there, but a missing or extra key does.
TEST(ShellNotices, BusEventPayloadsSurviveEveryCharacter) {
  struct Row {
    const char* why;
    std::string path, url, label;
  };
  const Row rows[] = {
      {"separators of the old joined form", "/home/u/Downloads/a;b.txt", "https://x.test/get?a=1;b=2", "wv-1__t1"},
      {"quotes, backslashes and a new line", "/tmp/\"q\"\\n\n.txt", "https://x.test/\"", "wv-2"},
      {"an address that could not be read is empty", "/tmp/f", "", "wv-3__t9"},
      {"non-ASCII names", "/home/ü/Descargas/résumé ✓.pdf", "https://ex.test/ñ", "wv-4"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.why);
    BusEvent started = bus_event::download_started(r.path, r.url, r.label, false);
    EXPECT_EQ(started.name, "descarga-iniciada");
    EXPECT_EQ(json::parse(started.payload),
              (json{{"ruta", r.path}, {"url", r.url}, {"label", r.label}, {"documento", false}}));
    BusEvent popup = bus_event::popup(r.url, r.label, true);
    EXPECT_EQ(popup.name, "crear-minipantalla-popup");
    EXPECT_EQ(json::parse(popup.payload),
              (json{{"url", r.url}, {"label", r.label}, {"gesto", true}, {"pestana", false}}));
    BusEvent tab = bus_event::popup(r.url, r.label, false, true);
    EXPECT_EQ(json::parse(tab.payload),
              (json{{"url", r.url}, {"label", r.label}, {"gesto", false}, {"pestana", true}}));
    for (auto [end, word] :
         {std::pair{DownloadEnd::Completed, "completada"}, {DownloadEnd::Interrupted, "interrumpida"}}) {
      // No size is given here, and the payload must then have no bytes key at all, not a zero or a
      // null.
      BusEvent state = bus_event::download_ended(r.path, end);
      EXPECT_EQ(state.name, "descarga-estado");
      EXPECT_EQ(json::parse(state.payload), (json{{"ruta", r.path}, {"estado", word}}));
    }
    // The size goes with a completed download only: an interrupted one has no file.
    EXPECT_EQ(json::parse(bus_event::download_ended(r.path, DownloadEnd::Completed, 13).payload),
              (json{{"ruta", r.path}, {"estado", "completada"}, {"bytes", 13}}));
    // Zero is a real size: an empty finished file is reported with bytes 0, which keeps it apart
    // from a call that gave no size.
    EXPECT_EQ(json::parse(bus_event::download_ended(r.path, DownloadEnd::Completed, 0).payload),
              (json{{"ruta", r.path}, {"estado", "completada"}, {"bytes", 0}}));
    EXPECT_EQ(json::parse(bus_event::download_ended(r.path, DownloadEnd::Interrupted, 13).payload),
              (json{{"ruta", r.path}, {"estado", "interrumpida"}}));
  }
  // Pages' notifications: titles hold any text; each payload stays one JSON object.
  BusEvent asked = bus_event::notification_permission_requested("wv-1__a", "https://mail.example", "");
  EXPECT_EQ(asked.name, "notification-permission-requested");
  // An empty container is still sent as a key holding "", unlike the download size above, whose
  // key is left out when none was given.
  EXPECT_EQ(json::parse(asked.payload),
            (json{{"label", "wv-1__a"}, {"site", "https://mail.example"}, {"container", ""}}));
  EXPECT_EQ(
      json::parse(bus_event::notification_permission_requested("wv-2__a", "https://mail.example", "work").payload),
      (json{{"label", "wv-2__a"}, {"site", "https://mail.example"}, {"container", "work"}}));
  for (const std::string title : {"New \"mail\";\n", "", "ñ ✓"}) {
    SCOPED_TRACE(title);
    for (bool desktop : {true, false}) {
      BusEvent shown = bus_event::notification_shown("wv-1__a", title, desktop);
      EXPECT_EQ(shown.name, "notification-shown");
      EXPECT_EQ(json::parse(shown.payload), (json{{"label", "wv-1__a"}, {"title", title}, {"desktop", desktop}}));
    }
  }
  EXPECT_EQ(bus_event::notification_clicked("wv-2__b"), (BusEvent{"notification-clicked", R"({"label":"wv-2__b"})"}));
  // The address change keeps the joined form the shell splits at the first ";".
  EXPECT_EQ(bus_event::url_changed("wv-1__t1", "https://x.test/a;b"),
            (BusEvent{"webview-url-changed", "wv-1__t1;https://x.test/a;b"}));
}

// A file name on Linux is a run of bytes and need not be UTF-8, while nlohmann's dump() throws on
// invalid UTF-8 unless told otherwise. These builders have to answer with a payload that still
// parses.
TEST(ShellNotices, BytesThatAreNotUtf8BecomeReplacementCharactersInsteadOfFailing) {
  const std::string path = std::string("/tmp/bad\xff") + "name";
  json started = json::parse(bus_event::download_started(path, "https://x.test/", "wv-1", true).payload);
  // The byte 0xFF can't occur in UTF-8. It alone is replaced, by the three bytes EF BF BD that
  // encode U+FFFD, and the text on both sides of it stays.
  EXPECT_EQ(started["ruta"], "/tmp/bad\xEF\xBF\xBDname");
  EXPECT_EQ(json::parse(bus_event::notification_shown("l", "bad \xFF byte", true).payload)["title"],
            "bad \xEF\xBF\xBD byte");
  EXPECT_EQ(json_literal(std::string("a\xff")), "\"a\xEF\xBF\xBD\"");
}

TEST(ShellNotices, ArgumentLiteralsCarryAnyTextTheShellParsesBack) {
  // The length 10 is needed: three letters, the NUL and six more letters. Without it the
  // constructor would stop at the NUL and the case would only test "nul".
  const std::string texts[] = {"", "plain", std::string("nul\0inside", 10), "\"quoted\" \\ \n\t", "ñ ✓"};
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    const std::string literal = json_literal(text);
    // A GVariant string (and a C string) ends at the first NUL: none may be in it.
    EXPECT_EQ(literal.find('\0'), std::string::npos);
    EXPECT_EQ(json::parse(literal).get<std::string>(), text);
  }
}

// The shell's script is read from the source tree and searched as text, not run, so this ties the
// C++ table to the way the script is written.
TEST(ShellNotices, TheTableNamesEveryMessageOnceAndEveryNoticeIsHandledByTheShellsHalf) {
  std::ifstream file(std::string(ZT_SOURCE_DIR) + "/native/core/host_api.js");
  ASSERT_TRUE(file) << "native/core/host_api.js";
  std::stringstream script;
  script << file.rdbuf();
  const std::string js = script.str();

  std::set<std::string_view> names;
  for (const auto& def : notice_table()) {
    SCOPED_TRACE(std::string(def.name));
    // insert() reports false for a name already in the set. Both channels share the one set, so a
    // bus event and a notice kind can't have the same name either.
    EXPECT_TRUE(names.insert(def.name).second) << "named twice";
    if (def.channel == NoticeDef::Channel::Bus) {
      EXPECT_TRUE(is_valid_event_name(def.name));
    } else {
      // For a name such as created, the text looked for is kind === 'created', with single quotes
      // and these spaces. Rewriting the comparison in the script, for example with double quotes,
      // fails this check even when the behaviour is the same.
      EXPECT_NE(js.find("kind === '" + std::string(def.name) + "'"), std::string::npos)
          << "host_api.js's dispatch() does not handle this kind";
    }
  }
}

}  // namespace
}  // namespace zt
