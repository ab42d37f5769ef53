/*
 * Checks how the views to make at start are read from JSON, kept on disk and matched to a window.
 * A plan goes through parse_start_plan, which either accepts it or answers with an error text,
 * then write_start_plan and read_start_plan carry it through a file, and views_to_prepare and
 * start_window_size decide what it is used for. The file tests share a fixture whose scratch
 * folder is cleared before and removed after each of them.
 */
#include "core/start_plan.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zt {
namespace {

using nlohmann::json;

// A view without the optional fields. The tests below extend this text or replace pieces of it, so
// its exact spelling matters to them.
const char* kView = R"({"label":"wv-1__a","url":"https://a.test/p","x":10,"y":-4,"width":300,"height":200,"zoom":0.6})";

json plan_with(const std::string& view) {
  return json::parse(R"({"window":{"width":800,"height":600},"views":[)" + view + "]}");
}

TEST(StartPlan, ChecksWhatTheShellSends) {
  struct Row {
    std::string plan;   // JSON
    const char* error;  // "" = accepted
  };
  const std::string v = kView;
  // Swaps one piece of kView for another and wraps the result in a whole plan. The piece must
  // occur in kView exactly as written: otherwise find() gives npos and replace() throws. Two empty
  // strings leave the view as it is.
  auto with = [&](const std::string& from, const std::string& to) {
    std::string s = v;
    s.replace(s.find(from), from.size(), to);
    return R"({"window":{"width":800,"height":600},"views":[)" + s + "]}";
  };
  const Row rows[] = {
      {with("", ""), ""},
      {with(
           R"("zoom":0.6)",
           R"("zoom":0.6,"separate":true,"clip":{"x":0,"y":0,"w":300,"h":200,"radius":8,"holes":[[1,2,3,4]],"enable":true})"),
       ""},
      {with(R"("zoom":0.6)", R"("zoom":0.6,"container":"c1a2b3c4d")"), ""},
      {with(R"("zoom":0.6)", R"("zoom":0.6,"container":"")"), ""},
      {with(R"("zoom":0.6)", R"("zoom":0.6,"container":"../profile")"),
       "start plan view 0: a container id is 1 to 32 lowercase letters, digits or '-', starting with a letter or "
       "digit"},
      {R"({"window":{"width":800,"height":600},"views":[]})", ""},
      {"[]", "start plan: expected an object"},
      {R"({"views":[]})", "start plan: `window` must be {width, height}"},
      {R"({"window":{"width":0,"height":600},"views":[]})",
       "start plan: `window` must be {width, height} in whole pixels"},
      {R"({"window":{"width":800,"height":600}})", "start plan: `views` must be a list"},
      {with("https://a.test/p", "javascript:alert(1)"),
       "start plan view 0: only http and https addresses are made at start"},
      {with("https://a.test/p", "zentile://app/index.html"),
       "start plan view 0: only http and https addresses are made at start"},
      {with("https://a.test/p", "https://"), "start plan view 0: only http and https addresses are made at start"},
      {with(R"("label":"wv-1__a")", R"("label":"")"), "start plan view 0: empty label"},
      {with(R"("width":300)", R"("width":-1)"), "start plan view 0: place out of range"},
      {with(R"("x":10)", R"("x":99999)"), "start plan view 0: place out of range"},
      {with(R"("zoom":0.6)", R"("zoom":0)"), "start plan view 0: zoom out of range"},
      {with(R"("zoom":0.6)", R"("zoom":"big")"),
       "invalid args `zoom` for command `start plan view 0`: invalid type: string \"big\", expected a number"},
      {with(R"("height":200,)", ""), "command start plan view 0 missing required key height"},
      {with(R"("zoom":0.6)", R"("zoom":0.6,"clip":{"x":0})"), "command start plan view 0 clip missing required key y"},
      {R"({"window":{"width":800,"height":600},"views":[)" + v + "," + v + "]}",
       "start plan: label `wv-1__a` appears twice"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.plan);
    auto r = parse_start_plan(json::parse(row.plan));
    // An empty expected text has '\0' as its first character, so this picks the rows that must
    // fail.
    if (*row.error) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), row.error);
    } else {
      ASSERT_TRUE(r.ok()) << r.error();
    }
  }
  json many = json::parse(R"({"window":{"width":800,"height":600},"views":[]})");
  // The loop includes the limit itself and so makes one view too many: 0 to 64 is 65 views. Each
  // gets its own label, or the duplicate-label error could be the answer instead.
  for (std::size_t i = 0; i <= kStartPlanMaxViews; ++i) {
    json one = json::parse(kView);
    one["label"] = "wv-" + std::to_string(i);
    many["views"].push_back(one);
  }
  EXPECT_EQ(parse_start_plan(many).error(), "start plan: more than 64 views");
}

class StartPlanFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("zt-plan-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    // The folder "sub" isn't created here: the round trip below relies on write_start_plan making
    // it.
    file = dir / "sub" / "start-plan.json";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir, file;
};

TEST_F(StartPlanFile, RoundTripsAndIsReplacedWhole) {
  ASSERT_TRUE(read_start_plan(file).ok());  // none yet: an empty plan
  EXPECT_TRUE(read_start_plan(file).value().views.empty());

  json sent = plan_with(std::string(kView) +
                        R"(,{"label":"wv-2__b","url":"http://b.test/","x":0,"y":0,"width":5,)"
                        R"("height":5,"zoom":1,"separate":true,"container":"work","clip":{"x":0,"y":0,"w":5,)"
                        R"("h":5,"radius":0,"roundHoles":[[1,1,2]],"enable":false}})");
  auto plan = parse_start_plan(sent);
  ASSERT_TRUE(plan.ok()) << plan.error();
  ASSERT_TRUE(write_start_plan(file, plan.value()).ok());
  auto back = read_start_plan(file);
  ASSERT_TRUE(back.ok()) << back.error();
  // Compared through their JSON, so one check covers the fields that start_plan_json writes.
  EXPECT_EQ(start_plan_json(back.value()), start_plan_json(plan.value()));
  ASSERT_EQ(back.value().views.size(), 2u);
  EXPECT_EQ(back.value().views[1].label, "wv-2__b");  // the stacking order is kept
  EXPECT_TRUE(back.value().views[1].separate_process);
  EXPECT_EQ(back.value().views[1].container, "work");
  // A view of the default container is answered without the field, as before containers.
  EXPECT_FALSE(planned_view_json(back.value().views[0]).contains("container"));
  EXPECT_EQ(planned_view_json(back.value().views[1])["container"], "work");
  EXPECT_FALSE(back.value().views[1].clip->enable);
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));

  // Only a plan made for this window size is used.
  EXPECT_EQ(views_to_prepare(back.value(), 800, 600).size(), 2u);
  EXPECT_TRUE(views_to_prepare(back.value(), 1280, 760).empty());

  // An empty plan goes over one with two views: anything left from the old file would show up in
  // the next read.
  ASSERT_TRUE(write_start_plan(file, StartPlan{800, 600, {}}).ok());
  EXPECT_TRUE(read_start_plan(file).value().views.empty());
}

// The first pair of numbers is the size to fall back on, the second the room there is. A plan's
// size is taken or refused whole: 2000x900 against 1920x1080 gives 800x600, not a width cut to
// 1920. A size equal to the room, 1400x900 in 1400x900, still fits.
TEST(StartPlan, TheWindowOpensAtThePlansSizeWhenItFits) {
  const StartPlan none{};
  const StartPlan big{1400, 900, {}};
  const StartPlan wide{2000, 900, {}};
  EXPECT_EQ(start_window_size(none, 800, 600, 1920, 1080), std::pair(800, 600));
  EXPECT_EQ(start_window_size(big, 800, 600, 1920, 1080), std::pair(1400, 900));
  EXPECT_EQ(start_window_size(big, 800, 600, 1400, 900), std::pair(1400, 900));
  EXPECT_EQ(start_window_size(wide, 800, 600, 1920, 1080), std::pair(800, 600));
  EXPECT_EQ(start_window_size(big, 800, 600, 1920, 850), std::pair(800, 600));
}

TEST_F(StartPlanFile, AFileThatCannotBeUsedIsAnError) {
  std::filesystem::create_directories(file.parent_path());
  // The last row is one byte over the limit and made of blanks, which aren't JSON either;
  // expecting the size error means the size is judged before the text is parsed.
  const std::pair<std::string, const char*> rows[] = {
      {"{not json", "not JSON"},
      {R"({"window":{"width":800,"height":600},"views":[{"label":"x"}]})", "missing required key url"},
      {std::string(kStartPlanMaxBytes + 1, ' '), "larger than 1 MiB"},
  };
  for (const auto& [text, error] : rows) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is read.
    std::ofstream(file, std::ios::trunc) << text;
    auto r = read_start_plan(file);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find(error), std::string::npos) << r.error();
  }
}

}  // namespace
}  // namespace zt
