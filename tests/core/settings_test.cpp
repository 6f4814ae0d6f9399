#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "base/files.h"
#include "core/i18n.h"
#include "games/steam.h"
#include "platform/platform.h"
#include "support/env.h"
#include "support/system.h"

namespace twk {
namespace {

settings loadFrom(const std::string& json) {
  test::DataRoot root;
  root.writeSettings(json);
  loadSettings();
  return getSettings();
}

TEST(LoadSettings, FieldsOverDefaultsWithValidation) {
  struct Case {
    const char* json;
    std::string lang;
    int fontScale;
    bool bigButtons;
  } cases[] = {
      {R"({"lang":"fr"})", "en", 100, true},
      {R"({"lang":"de","fontScale":90})", "de", 90, true},
      {R"({"fontScale":160,"bigButtons":false})", "en", 160, false},
      {R"({"fontScale":85})", "en", 100, true},
      {R"({"fontScale":165})", "en", 100, true},
      {R"({"fontScale":95,"unknown":{"x":1}})", "en", 95, true},
      {R"({"fontScale":"big","lang":"de"})", "de", 100, true},  // a field of the wrong type is skipped
      {R"({"lang":"de",)", "en", 100, true},                     // malformed: defaults
      {"", "en", 100, true},
  };
  for (const auto& c : cases) {
    auto s = loadFrom(c.json);
    EXPECT_EQ(s.lang, c.lang) << c.json;
    EXPECT_EQ(s.fontScale, c.fontScale) << c.json;
    EXPECT_EQ(s.bigButtons, c.bigButtons) << c.json;
    EXPECT_EQ(lang(), s.lang) << c.json;
  }
}

TEST(LoadSettings, LanguageDefaultFollowsTheDesktop) {
  TWK_LINUX_ONLY("the desktop language from LANG (Windows: GetUserDefaultUILanguage, tests/platform_windows/)");
  test::ScopedEnv de("LANGUAGE", "de_AT:en");
  EXPECT_EQ(loadFrom(R"({"fontScale":110})").lang, "de");
  EXPECT_EQ(loadFrom(R"({"lang":"es"})").lang, "en");  // invalid is "en", not the desktop's
  test::ScopedEnv dk("LANGUAGE", "da_DK");
  EXPECT_EQ(loadFrom("{}").lang, "en");
}

TEST(SaveSettings, WritesKeysInOrderAndLeavesOutEmptyGameDirs) {
  test::DataRoot root;
  settings s = getSettings();
  s.lang = "de";
  s.fontScale = 130;
  s.seen = "0.13.0";
  auto a = saveSettings(s, SaveFrom::page);
  ASSERT_TRUE(a.err) << a.err.error().text;
  EXPECT_EQ(*readFile(root.data() / "settings.json"),
            "{\n  \"lang\": \"de\",\n  \"fontScale\": 130,\n  \"contrast\": false,\n  \"lessMotion\": false,\n"
            "  \"bigButtons\": true,\n  \"autostart\": false,\n  \"seen\": \"0.13.0\"\n}");
  EXPECT_EQ(lang(), "de");
  EXPECT_EQ(L("ja", "yes"), "ja");
}

TEST(SaveSettings, PageSaveKeepsTheProgramsGameFolders) {
  test::DataRoot root;
  root.writeSettings(R"({"gameDirs":{"892970":"/games/valheim"}})");
  loadSettings();
  settings fromPage = getSettings();
  fromPage.gameDirs = {{"251570", "/elsewhere"}};  // a stale or edited copy
  fromPage.contrast = true;
  auto a = saveSettings(fromPage, SaveFrom::page);
  ASSERT_TRUE(a.err);
  EXPECT_EQ(a.stored.gameDirs, (std::map<std::string, std::string>{{"892970", "/games/valheim"}}));
  EXPECT_TRUE(a.stored.contrast);

  fromPage.gameDirs.clear();
  EXPECT_EQ(saveSettings(fromPage, SaveFrom::page).stored.gameDirs.size(), 1u);

  // The program's own save replaces the map; one without folders keeps them.
  settings prog = getSettings();
  prog.gameDirs["251570"] = "/games/7dtd";
  EXPECT_EQ(saveSettings(prog, SaveFrom::program).stored.gameDirs.size(), 2u);
  prog.gameDirs.clear();
  EXPECT_EQ(saveSettings(prog, SaveFrom::program).stored.gameDirs.size(), 2u);

  loadSettings();
  EXPECT_EQ(getSettings().gameDirs.at("251570"), "/games/7dtd");

  // The game-folder call stores its map as it is, the last folder removed too.
  prog = getSettings();
  prog.gameDirs.clear();
  EXPECT_TRUE(saveSettings(prog, SaveFrom::gameFolders).stored.gameDirs.empty());
  loadSettings();
  EXPECT_TRUE(getSettings().gameDirs.empty());
}

// Saves from the page (each control on its own task) and the game-folder
// call at the same moment: every one is answered, the file ends with what
// is in effect, and no change is undone by a save that began before it.
TEST(SaveSettings, ConcurrentSavesAllLandAndTheFileHoldsTheLast) {
  test::DataRoot root;
  loadSettings();
  constexpr int saves = 40;
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < saves; ++i) {
    threads.emplace_back([&, i] {
      Result<void> r;
      if (i % 4 == 0) {
        r = setGameDir(std::to_string(1000 + i), utf8OfPath(root.base()));
      } else {
        settings s = getSettings();
        s.fontScale = 90 + i;
        r = saveSettings(s, SaveFrom::page).err;
      }
      if (!r) ++failed;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failed.load(), 0) << "of " << saves;
  const settings now = getSettings();
  EXPECT_EQ(now.gameDirs.size(), static_cast<size_t>(saves / 4));
  loadSettings();
  EXPECT_EQ(nlohmann::json(getSettings()), nlohmann::json(now));
}

TEST(SaveSettings, FailedWriteKeepsTheNewSettingsInEffect) {
  test::DataRoot root;
  std::filesystem::remove_all(root.data());
  { std::ofstream(root.data()) << "a file where the folder should be"; }
  settings s = getSettings();
  s.lang = "de";
  s.fontScale = 120;
  auto a = saveSettings(s, SaveFrom::page);
  ASSERT_FALSE(a.err);
  EXPECT_EQ(a.stored.fontScale, 120);
  EXPECT_EQ(getSettings().fontScale, 120);
  EXPECT_EQ(lang(), "de");
}

TEST(SaveSettings, InvalidValuesAreReplacedSilently) {
  test::DataRoot root;
  settings s = getSettings();
  s.lang = "";
  s.fontScale = 0;
  auto a = saveSettings(s, SaveFrom::page);
  ASSERT_TRUE(a.err);
  EXPECT_EQ(a.stored.lang, "en");
  EXPECT_EQ(a.stored.fontScale, 100);
}

TEST(SaveSettings, AutostartEntryFollowsTheSwitch) {
  TWK_LINUX_ONLY("the autostart entry as an XDG .desktop file (Windows: the Run key through reg.exe, tests/platform_windows/)");
  test::DataRoot root;
  auto entry = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "autostart" / "tidewick.desktop";
  settings s = getSettings();
  s.autostart = true;
  ASSERT_TRUE(saveSettings(s, SaveFrom::page).err);
  auto text = readFile(entry);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("Exec=\"" + platform::exePath().string() + "\"\n"), std::string::npos) << *text;
  EXPECT_NE(text->find("[Desktop Entry]\nType=Application\n"), std::string::npos);

  s.autostart = false;
  ASSERT_TRUE(saveSettings(s, SaveFrom::page).err);
  EXPECT_FALSE(std::filesystem::exists(entry));
  // Switching off again, with nothing to remove, succeeds.
  s.autostart = true;
  ASSERT_TRUE(saveSettings(s, SaveFrom::page).err);
  std::filesystem::remove(entry);
  s.autostart = false;
  EXPECT_TRUE(saveSettings(s, SaveFrom::page).err);
}

TEST(SaveSettings, FailedAutostartChangesNothing) {
  TWK_LINUX_ONLY("the autostart entry as an XDG .desktop file (Windows: the Run key through reg.exe, tests/platform_windows/)");
  test::DataRoot root;
  test::TempDir cfg;
  { std::ofstream(cfg / "blocked") << "x"; }
  test::ScopedEnv xdg("XDG_CONFIG_HOME", (cfg / "blocked").string());
  settings before = getSettings();

  // An unchanged switch touches no autostart entry, so the blocked folder
  // does not matter.
  settings same = before;
  same.fontScale = 110;
  ASSERT_TRUE(saveSettings(same, SaveFrom::page).err);

  settings s = getSettings();
  s.autostart = true;
  s.lang = "de";
  auto a = saveSettings(s, SaveFrom::page);
  ASSERT_FALSE(a.err);
  EXPECT_EQ(a.err.error().text.rfind("Autostart could not be set: ", 0), 0u) << a.err.error().text;
  EXPECT_EQ(a.stored, getSettings());
  EXPECT_FALSE(getSettings().autostart);
  EXPECT_EQ(lang(), "en");
  EXPECT_EQ(*readFile(root.data() / "settings.json"), R"({
  "lang": "en",
  "fontScale": 110,
  "contrast": false,
  "lessMotion": false,
  "bigButtons": true,
  "autostart": false,
  "seen": ""
})");
}

TEST(SaveSettings, AnEntryThatCannotBeRemovedKeepsAutostartOn) {
  TWK_LINUX_ONLY("the autostart entry as an XDG .desktop file (Windows: the Run key through reg.exe, tests/platform_windows/)");
  test::DataRoot root;
  auto entry = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "autostart" / "tidewick.desktop";
  settings s = getSettings();
  s.autostart = true;
  ASSERT_TRUE(saveSettings(s, SaveFrom::page).err);
  // A folder with content under the entry's name cannot be removed.
  std::filesystem::remove(entry);
  test::writeText(entry / "keep", "x");

  s.autostart = false;
  auto off = saveSettings(s, SaveFrom::page);
  ASSERT_FALSE(off.err);
  EXPECT_EQ(off.err.error().text.rfind("Autostart could not be set: " + utf8OfPath(entry) + ": ", 0), 0u)
      << off.err.error().text;
  EXPECT_TRUE(getSettings().autostart);

  std::filesystem::remove_all(entry);
  EXPECT_TRUE(saveSettings(s, SaveFrom::page).err);
  EXPECT_FALSE(getSettings().autostart);
}

}  // namespace
}  // namespace twk
