// The calendar page: every day a cell, every screen once, placeholders with
// their reason, and no database text able to break out of its element.
#include "dbtool/html_page.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "config/config.h"
#include "testing/test_support.h"

namespace dayvex {
namespace {

using dayvex::testing::IniText;
using dayvex::testing::MakeRecord;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(HtmlPageTest, EscapesAndBase64) {
  EXPECT_EQ("a&amp;b&lt;/td&gt;&quot;x&#39;", HtmlEscape("a&b</td>\"x'"));
  EXPECT_EQ(R"("\u003c/script\u003e \"q\" \\ \u000a \u2028 é")",
            JsonString("</script> \"q\" \\ \n \xE2\x80\xA8 \xC3\xA9"));
  const std::pair<const char*, const char*> kBase64[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}};
  for (auto [in, out] : kBase64) {
    std::string text(in);
    EXPECT_EQ(out, Base64({reinterpret_cast<const uint8_t*>(text.data()),
                           text.size()}));
  }
}

class HtmlPageBoard : public ::testing::Test {
 protected:
  std::string Page(CivilDate today = {2027, 1, 1}) {
    std::vector<HolidayRecord> table = {
        MakeRecord("Default", "D1.ANS", kDefaultScreen),
        MakeRecord("</script><b>x", "TAG.ANS", kFixedDate, 7, 4),
        MakeRecord("Lost", "LOST.ANS", kFixedDate, 12, 25),
        MakeRecord("Second", "D1.ANS", kFixedDate, 12, 25),
    };
    // Four more holidays on D1.ANS: its caption names six.
    for (int i = 3; i <= 6; ++i) {
      table.push_back(MakeRecord("Name " + std::to_string(i), "D1.ANS",
                                 kFixedDate, 1, 10 + i));
    }
    table[0].month = static_cast<int16_t>(table.size());
    Settings settings = ParseSettings(
        IniText({"SOURCEPATH=ART", "TARGETPATH=SHOW", "TARGETFILE1=ONE",
                 "TARGETFILE2=TWO", "TARGETFILE3=", "ARCHIVE=", "ANSI=.ANS",
                 "ASCII=.ASC", "SEQUENCE=2", "LAST=0"}));
    CalendarPlan plan = PlanYear(settings, table, 2027, today);
    return CalendarHtml(
        plan, {}, [this](const ScreenEntry& e) -> const auto& {
          return e.screenFile.starts_with("LOST") ? lost_ : good_;
        });
  }

  ScreenPicture good_{
      {0x89, 'P', 'N', 'G'}, {'t', 'h', 'u'}, "", "ART\\D1.ANS"};
  ScreenPicture lost_{{}, {}, "not in the source directory <here>", ""};
};

TEST_F(HtmlPageBoard, EveryDayIsACellAndEveryScreenIsInThePageOnce) {
  const std::string page = Page();
  const std::regex cell(R"re(<td class="day[^"]*" id="d2027-(\d\d)-(\d\d)")re");
  std::set<std::string> days;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), cell);
       it != std::sregex_iterator(); ++it) {
    days.insert((*it)[1].str() + (*it)[2].str());
  }
  EXPECT_EQ(365u, days.size());
  EXPECT_TRUE(days.count("0229") == 0 && days.count("1231") == 1);
  // Three screens: D1, TAG and LOST (which falls to target 2 on 25 December).
  EXPECT_THAT(page, HasSubstr("<img id=\"s0\""));
  EXPECT_THAT(page, HasSubstr("src=\"data:image/png;base64,iVBORw==\""));
  EXPECT_THAT(page, HasSubstr("<div class=\"placeholder\" id=\"s"));
  EXPECT_THAT(page, HasSubstr("LOST.ANS cannot be shown: not in the source "
                              "directory &lt;here&gt;</div>"));
  EXPECT_THAT(page, Not(HasSubstr("id=\"s3\"")));
}

// The page is whole without its script: every cell holds its thumbnail
// (or says why there is none), and the legend, the collisions and every
// holiday of a screen are in the text.
TEST_F(HtmlPageBoard, ThumbnailsLegendAndCollisionsAreInThePage) {
  const std::string page = Page();
  const std::regex thumb(
      R"re(<td class="[^"]*" id="d2027-(\d\d-\d\d)"[^>]*>(?:<span[^>]*>[^<]*</span>)*<img class="thumb" alt="[^"]+" src="data:image/png;base64,dGh1"></td>)re");
  std::set<std::string> with_thumb;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), thumb);
       it != std::sregex_iterator(); ++it) {
    with_thumb.insert((*it)[1].str());
  }
  EXPECT_EQ(364u, with_thumb.size());
  EXPECT_EQ(0u, with_thumb.count("12-25"));
  EXPECT_THAT(page, HasSubstr("<span class=\"missing\" title=\"not in the "
                              "source directory &lt;here&gt;\">no picture"));
  EXPECT_THAT(page, HasSubstr("<h2 id=\"legend\">Legend</h2>"));
  EXPECT_THAT(page, HasSubstr("Days without a holiday: SEQUENCE=2"));
  EXPECT_THAT(page, HasSubstr("<h2 id=\"collisions\">Collisions</h2>"));
  EXPECT_THAT(page, HasSubstr("<li>2027-12-25: ONE: Lost (LOST.ANS), TWO: "
                              "Second (D1.ANS)</li>"));
  EXPECT_THAT(page, HasSubstr("<td class=\"day shared\" id=\"d2027-12-25\""));
  EXPECT_THAT(page,
              HasSubstr("D1.ANS from ART\\D1.ANS: Default, Name 3, Name 4, "
                        "Name 5 <details><summary>and 2 more</summary>Name 6, "
                        "Second</details></figcaption>"));
}

TEST_F(HtmlPageBoard, NothingComesFromElsewhereAndNoTextBreaksOut) {
  const std::string page = Page();
  for (const char* outside :
       {"http:", "https:", "<link", "<iframe", "@import", "<script src"}) {
    EXPECT_THAT(page, Not(HasSubstr(outside))) << outside;
  }
  EXPECT_THAT(page, Not(HasSubstr("</script><b>")));
  EXPECT_THAT(page, HasSubstr("title=\"&lt;/script&gt;&lt;b&gt;x\""));
  EXPECT_THAT(page, HasSubstr(R"("name":"\u003c/script\u003e\u003cb\u003ex")"));
}

}  // namespace
}  // namespace dayvex
