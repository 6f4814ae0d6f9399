/*
 * Checks the page's building blocks, each against a literal or rebuilt expected text: placeholder
 * filling, script insertion and font rules. One more test saves a language and inspects the whole
 * document that page() returns for it, and the last parses the changelog as JSON. Nothing is
 * carried from one test to the next; only the document test writes settings, and it sets up its
 * own data root first.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/page.h"
#include "base/base64.h"
#include "base/files.h"
#include "build_config.h"
#include "core/i18n.h"
#include "support/env.h"

namespace twk {
namespace {

TEST(Page, PlaceholdersEverywhereInOnePass) {
  EXPECT_EQ(fillPlaceholders("<html lang=\"{{LANG}}\">{{VERSION}} {{BUILD}}/*{{FONTS}}*/{{LANG}}{{OTHER}}{{LAN", "de",
                             "F{{LANG}}/*{{FONTS}}*/"),
            std::string("<html lang=\"de\">") + TWK_VERSION + " " + TWK_BUILD_STAMP +
                "F{{LANG}}/*{{FONTS}}*/de{{OTHER}}{{LAN");
  // Of three braces the outer one is kept, giving {en}. FONTS is replaced only inside its comment
  // marks.
  EXPECT_EQ(fillPlaceholders("{{{LANG}}} /{{FONTS}}", "en", "X"), "{en} /{{FONTS}}");
}

TEST(Page, BridgeGoesBehindTheFirstHeadOnly) {
  EXPECT_EQ(withBridge("<html><head><title>x</title></head><head>", "<script>B</script>"),
            "<html><head><script>B</script><title>x</title></head><head>");
  EXPECT_EQ(withBridge("<html><body>no head</body>", "<script>B</script>"), "<html><body>no head</body>");
}

TEST(Page, FontRulesCarryTheFourFontsInOrder) {
  struct Font {
    const char* family;
    int weight;
    const char* file;
  } fonts[] = {{"Nunito", 400, "nunito/files/nunito-latin-400-normal.woff2"},
               {"Nunito", 700, "nunito/files/nunito-latin-700-normal.woff2"},
               {"Nunito", 800, "nunito/files/nunito-latin-800-normal.woff2"},
               {"Fredoka", 600, "fredoka/files/fredoka-latin-600-normal.woff2"}};
  std::string want;
  for (const auto& f : fonts) {
    auto bytes = readFile(std::filesystem::path(TWK_FONTS_DIR) / f.file);
    ASSERT_TRUE(bytes);
    // A missing file stops the test above; a nearly empty one stops it here.
    ASSERT_GT(bytes->size(), 1000u);
    want += std::string("@font-face{font-family:") + f.family + ";font-weight:" + std::to_string(f.weight) +
            ";font-display:block;src:url(data:font/woff2;base64," + base64(*bytes) + ") format('woff2')}\n";
  }
  EXPECT_EQ(fontCSS(), want);
}

TEST(Page, AssembledDocumentFollowsTheLanguage) {
  test::DataRoot root;
  settings s = getSettings();
  s.lang = "de";
  (void)saveSettings(s, SaveFrom::page);
  // page() takes no language, so the save has to come first.
  std::string html = page();
  EXPECT_EQ(html.rfind("<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n", 0), 0u);
  EXPECT_NE(html.find("var LANG = \"de\";"), std::string::npos);
  EXPECT_NE(html.find("<style>\n@font-face{font-family:Nunito;font-weight:400;"), std::string::npos);
  EXPECT_NE(html.find("const DISCORD = \"" TWK_DISCORD_INVITE "\";"), std::string::npos);
  EXPECT_EQ(html.find("{{"), std::string::npos);
  EXPECT_EQ(html.find("%%"), std::string::npos);
}

TEST(Page, ChangelogIsAListOfVersionRecords) {
  auto j = nlohmann::json::parse(changesJSON());
  ASSERT_TRUE(j.is_array());
  ASSERT_FALSE(j.empty());
  EXPECT_EQ(j[0]["version"], TWK_VERSION);
  for (const auto& r : j) {
    EXPECT_TRUE(r["date"].is_string());
    // Both languages need equally many entries in a record.
    EXPECT_EQ(r["de"].size(), r["en"].size()) << r["version"];
  }
}

}  // namespace
}  // namespace twk
