/*
 * Covers the logic behind desktop notifications that needs no running notification server. Page
 * text becomes a NotifyCall, NotificationIds links a page's notification to the server's id for
 * it, and PendingIcons holds icon addresses until the matching notification turns up. Permission
 * answers live in NotificationRules, kept by container and site, and go through JSON to a file and
 * back. notification_site gives the form of site that these rules use as a key.
 */
#include "core/desktop_notifications.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace zt {
namespace {

using nlohmann::json;

TEST(DesktopNotifications, NotifyCall) {
  struct Row {
    const char* what;
    std::string name, site, title, body;
    std::string app_name, summary, sent_body;
  };
  // The sender is the name, or the site when the name is empty. Markup is escaped in the body
  // only: the title <b>t</b> goes out as it is. Broken UTF-8 is replaced by U+FFFD, one for each
  // cut-off sequence and not one for each byte, so the two bytes E2 82 become a single replacement
  // character.
  const Row rows[] = {
      {"the panel's name is the sender", "Mail", "https://mail.example", "Hi", "x", "Mail", "Hi", "x"},
      {"no name: the site", "", "https://mail.example", "Hi", "", "https://mail.example", "Hi", ""},
      {"markup in the body is shown as text", "Chat", "s", "<b>t</b>", "a < b & <i>c</i>", "Chat", "<b>t</b>",
       "a &lt; b &amp; &lt;i&gt;c&lt;/i&gt;"},
      {"invalid UTF-8 is repaired", "M\xC3", "s", "T\xFF", "\xE2\x82", "M\xEF\xBF\xBD", "T\xEF\xBF\xBD",
       "\xEF\xBF\xBD"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    NotifyCall call = build_notify_call(row.name, row.site, row.title, row.body, "zentile");
    EXPECT_EQ(call.app_name, row.app_name);
    EXPECT_EQ(call.summary, row.summary);
    EXPECT_EQ(call.body, row.sent_body);
    EXPECT_EQ(call.replaces_id, 0u);
    EXPECT_EQ(call.expire_timeout, -1);
    EXPECT_EQ(call.desktop_entry, "zentile");
    // A click on the body must invoke an action the host listens for.
    ASSERT_EQ(call.actions.size(), 2u);
    // One action takes two entries in this list, and its key comes first.
    EXPECT_EQ(call.actions[0], kDefaultAction);
  }
}

TEST(DesktopNotifications, IdsMapBothWays) {
  NotificationIds ids;
  // The page's id is the key, and each id starts without a server id. A second add with the same
  // id returns false and adds nothing, which is how the caller learns that it has a replacement on
  // its hands.
  EXPECT_TRUE(ids.add(7, "wv-1__a"));
  EXPECT_FALSE(ids.add(7, "wv-1__a"));  // shown again: the caller replaces it
  EXPECT_TRUE(ids.add(8, "wv-1__a"));
  EXPECT_TRUE(ids.add(9, "wv-2__b"));
  // Before the server answers, no server id finds it (0 is never an id).
  EXPECT_FALSE(ids.by_server(0));
  EXPECT_TRUE(ids.set_server_id(7, 41));
  EXPECT_TRUE(ids.set_server_id(9, 42));
  // The server's reply can arrive after the page has closed the notification. An unknown page id
  // is reported as false, and no entry is made for it.
  EXPECT_FALSE(ids.set_server_id(100, 43));  // the page closed it before the reply
  ASSERT_TRUE(ids.by_server(41));
  EXPECT_EQ(ids.by_server(41)->page_id, 7u);
  EXPECT_EQ(ids.by_server(42)->label, "wv-2__b");
  // Notification 8 never got a reply, so its server id is still 0. Code that reads this field has
  // to be ready for that.
  EXPECT_EQ(ids.by_page(8)->server_id, 0u);

  // Removal hands back the removed entries, including number 8, which has no server id. Here they
  // come in the order they were added, so the first is page id 7 with server id 41, and the caller
  // still has the ids after the map has forgotten them.
  auto gone = ids.remove_label("wv-1__a");
  ASSERT_EQ(gone.size(), 2u);
  EXPECT_EQ(gone[0].server_id, 41u);
  EXPECT_FALSE(ids.by_server(41));
  EXPECT_EQ(ids.size(), 1u);
  // The entry is returned as it is removed, so its server id can still be used. A second removal
  // finds nothing and returns an empty result.
  EXPECT_EQ(ids.remove_page(9)->server_id, 42u);
  EXPECT_FALSE(ids.remove_page(9));
  EXPECT_EQ(ids.size(), 0u);
}

TEST(DesktopNotifications, Sites) {
  struct Row {
    const char* uri;
    const char* site;
  };
  // Scheme and host are lowered, and the user part, path, query and fragment are dropped. A port
  // is dropped when it is the default for its scheme, 443 for https and 80 for http, while 8080
  // stays. An IPv6 host keeps its brackets. An empty result means the address has no site that
  // could be given a permission.
  const Row rows[] = {
      {"https://mail.example/inbox?x#y", "https://mail.example"},
      {"HTTP://Chat.Example:8080/", "http://chat.example:8080"},
      {"https://mail.example:443/", "https://mail.example"},
      {"http://mail.example:80", "http://mail.example"},
      {"https://user:pw@mail.example/", "https://mail.example"},
      {"http://[::1]:9000/a", "http://[::1]:9000"},
      {"https://", ""},
      {"https://:80/", ""},
      {"https://a b/", ""},
      {"file:///tmp/a.html", ""},
      {"about:blank", ""},
      {"zentile://app/index.html", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.uri);
    EXPECT_EQ(notification_site(row.uri), row.site);
  }
}

TEST(DesktopNotifications, RulesRoundTripAndRefuseBadFiles) {
  NotificationRules rules;
  rules.set("", "https://mail.example", true);
  rules.set("", "https://ads.example", false);
  rules.set("", "https://chat.example", false);
  rules.set("", "https://chat.example", true);  // the last answer counts
  EXPECT_EQ(rules.answer("", "https://chat.example"), true);
  EXPECT_EQ(rules.answer("", "https://ads.example"), false);
  EXPECT_FALSE(rules.answer("", "https://other.example"));
  // The list is sorted: chat comes before mail although mail was answered first. That keeps the
  // JSON text below the same whatever order the answers came in.
  EXPECT_EQ(rules.sites("", true), (std::vector<std::string>{"https://chat.example", "https://mail.example"}));
  // The default container's answers alone keep the shape of files without containers.
  EXPECT_EQ(rules.to_json(),
            R"({"allowed":["https://chat.example","https://mail.example"],"blocked":["https://ads.example"]})");

  // Each container has answers of its own.
  rules.set("work", "https://mail.example", false);
  rules.set("c-2", "https://ads.example", true);
  EXPECT_EQ(rules.answer("work", "https://mail.example"), false);
  EXPECT_EQ(rules.answer("", "https://mail.example"), true);
  // The default container allows this site, but "work" has no answer for it: containers do not
  // fall back to the default one's answers.
  EXPECT_FALSE(rules.answer("work", "https://chat.example"));
  EXPECT_EQ(rules.sites("c-2", true), std::vector<std::string>{"https://ads.example"});
  // The rules now hold the default container and two others, so this round trip also covers the
  // nested "containers" part of the format.
  auto back = NotificationRules::from_json(rules.to_json());
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back.value(), rules);
  rules.remove_container("work");
  EXPECT_FALSE(rules.answer("work", "https://mail.example"));
  EXPECT_EQ(rules.answer("c-2", "https://ads.example"), true);
  EXPECT_EQ(rules.answer("", "https://mail.example"), true);

  struct Row {
    const char* text;
    const char* error;  // "" = accepted
  };
  // Both lists and the containers object may be left out, but what is there must have the right
  // type. One bad entry refuses the whole file instead of being skipped. Container keys go through
  // the id rule, so ../x is refused, and an error inside a container starts with that container's
  // id.
  const Row rows[] = {
      {R"({})", ""},
      {R"({"allowed": ["https://a.example"]})", ""},
      {R"([])", "not a JSON object"},
      {R"({"allowed": "https://a.example"})", "\"allowed\" is not a list"},
      {R"({"blocked": [3]})", "\"blocked\" holds something that is not a site: 3"},
      {R"({"allowed": ["https://a.example/page"]})", "\"allowed\" holds something that is not a site"},
      {"{", "not a JSON object"},
      {R"({"allowed": [], "containers": {"work": {"blocked": ["https://a.example"]}}})", ""},
      {R"({"containers": []})", "\"containers\" is not an object"},
      {R"({"containers": {"../x": {}}})", "\"containers\" holds a key that is not a container id: ../x"},
      {R"({"containers": {"work": []}})", "the answers of container work are not an object"},
      {R"({"containers": {"work": {"allowed": [1]}}})", "container work: \"allowed\" holds something"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    auto r = NotificationRules::from_json(row.text);
    EXPECT_EQ(r.ok(), *row.error == 0);
    if (!r.ok()) {
      // The error column is matched as a part of the message, so a row can leave out its tail,
      // such as the offending value.
      EXPECT_NE(r.error().find(row.error), std::string::npos) << r.error();
    }
  }
}

TEST(DesktopNotifications, RulesFile) {
  const auto dir = std::filesystem::temp_directory_path() / ("zt-rules-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  const auto file = dir / "profile" / "notification-permissions.json";
  // A file that does not exist yet means that no answers were given, so reading it succeeds with
  // empty rules.
  auto none = read_notification_rules(file);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none.value().sites("", true).empty());

  NotificationRules rules;
  rules.set("", "https://mail.example", true);
  rules.set("work", "https://mail.example", false);
  // The profile folder has not been created at this point, so writing has to create the parent
  // folders too.
  ASSERT_TRUE(write_notification_rules(file, rules).ok());
  auto read = read_notification_rules(file);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value(), rules);
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));

  // A damaged file is an error and is left as it was.
  { std::ofstream(file) << "{\"allowed\": 1}"; }
  auto damaged = read_notification_rules(file);
  ASSERT_FALSE(damaged.ok());
  EXPECT_NE(damaged.error().find(file.string()), std::string::npos);
  // The damaged text is 14 bytes long, so an unchanged size shows that the failed read neither
  // emptied the file nor wrote defaults over it.
  EXPECT_EQ(std::filesystem::file_size(file), 14u);
  std::filesystem::remove_all(dir);
}

TEST(DesktopNotifications, IconAddresses) {
  // The fixed part is 18 bytes long, so this address is exactly kIconUrlMax bytes and still
  // accepted; one more x in the rows below makes it too long.
  const std::string longest_http = "https://a.example/" + std::string(kIconUrlMax - 18, 'x');
  // The prefix is 22 bytes long and counts towards the limit, which applies to the whole address
  // as text and not to the decoded picture.
  const std::string longest_data = "data:image/png;base64," + std::string(kIconBytesMax - 22, 'A');
  const struct {
    std::string url;
    IconSource source;
  } rows[] = {
      {"https://mail.example/icon.png", IconSource::http},
      {"http://127.0.0.1:8080/i?x=1#f", IconSource::http},
      {"HTTPS://Mail.Example/a.png", IconSource::http},
      {longest_http, IconSource::http},
      {longest_http + "x", IconSource::none},
      {"data:image/png;base64,iVBORw0KGgo=", IconSource::data},
      {"DATA:IMAGE/gif,GIF89a", IconSource::data},
      {longest_data, IconSource::data},
      {longest_data + "A", IconSource::none},
      {"data:text/html,<script>", IconSource::none},
      {"data:image", IconSource::none},
      {"file:///etc/passwd", IconSource::none},
      {"ftp://a.example/i.png", IconSource::none},
      {"blob:https://a.example/1", IconSource::none},
      {"javascript:alert(1)", IconSource::none},
      {"https:///nohost", IconSource::none},
      {"https://a.example/a b", IconSource::none},
      {std::string("https://a.example/\n"), IconSource::none},
      {"", IconSource::none},
  };
  // Schemes are matched without regard to case. A data address must be of an image type and go on
  // after it, so data:text/html and a bare data:image are refused. An http address needs a host
  // and may hold no spaces or line breaks.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.url.substr(0, 60));
    EXPECT_EQ(notification_icon_source(row.url), row.source);
  }
}

TEST(DesktopNotifications, PendingIconsPairWithTheirNotification) {
  PendingIcons icons;
  // The fields are title, body, tag and address. An address that is not a usable icon source is
  // turned away here, so it does not take up a place in the queue.
  EXPECT_FALSE(icons.add({"T", "", "", "file:///etc/passwd"}));
  EXPECT_EQ(icons.size(), 0u);
  ASSERT_TRUE(icons.add({"Never shown", "", "", "https://a.example/0.png"}));
  ASSERT_TRUE(icons.add({"Hi", "x", "", "https://a.example/1.png"}));
  ASSERT_TRUE(icons.add({"Hi", "x", "t", "https://a.example/2.png"}));
  ASSERT_TRUE(icons.add({"Hi", "x", "", "https://a.example/3.png"}));
  // Title, body and tag must all match.
  EXPECT_FALSE(icons.take("Hi", "y", ""));
  EXPECT_FALSE(icons.take("hi", "x", ""));
  EXPECT_EQ(icons.size(), 4u);
  // The first match goes, with the one named before it that was never shown.
  EXPECT_EQ(icons.take("Hi", "x", ""), "https://a.example/1.png");
  EXPECT_EQ(icons.size(), 2u);
  // Four icons were queued. The first take matched number 1 and dropped 0 and 1, leaving 2 and 3.
  // This one passes over number 2, whose tag is "t", takes number 3 and drops both, so the search
  // for tag "t" below finds nothing.
  EXPECT_EQ(icons.take("Hi", "x", ""), "https://a.example/3.png");
  EXPECT_EQ(icons.size(), 0u);
  EXPECT_FALSE(icons.take("Hi", "x", "t"));

  // A page that names more than it shows keeps only the latest few.
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(icons.add({"N" + std::to_string(i), "", "", "https://a.example/" + std::to_string(i)}));
  }
  // Ten were added and the oldest had to make room, so N0 is gone and N9 is still there. This
  // relies on kMax being less than ten.
  EXPECT_EQ(icons.size(), PendingIcons::kMax);
  EXPECT_FALSE(icons.take("N0", "", ""));
  EXPECT_EQ(icons.take("N9", "", ""), "https://a.example/9");
}

}  // namespace
}  // namespace zt
